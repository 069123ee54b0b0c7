/*
 * Shows captured sound as a waveform, a spectrum or band bars. MonitorBuffer hands sample data to
 * FCapture, and a 30 ms timer calls DrawPending, which takes a finished frame and has DrawFrame
 * paint it into FPicture; the scope view only copies that image to the screen. The constructor
 * builds the menus and controls without any stored values, so InitView has to run afterwards to
 * load the settings, check the menu entries and pass the mode on to the capture. Closing the
 * window writes the settings back.
 */
#include "engine/ui/oscilloscope.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/base/qnmath.h"
#include "foundation/ui/controls/audioedit.h"
#include "foundation/ui/help/helpwindow.h"
#include "foundation/ui/textfit.h"

// The area below the control panel that shows the picture.
class TScopeView : public QWidget {
 public:
  explicit TScopeView(TfrmOscilloscope1* Owner) : QWidget(Owner), FOwner(Owner) {
    setObjectName("pbScope");
    // DrawFrame uses the same 200 by 120 as its lower bound for the picture, so the two sizes
    // belong together.
    setMinimumSize(200, 120);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Until the first frame has been drawn the picture is null, and the view is simply black.
    if (FOwner->Picture().isNull())
      p.fillRect(rect(), Qt::black);
    else
      p.drawImage(0, 0, FOwner->Picture());
  }

 private:
  TfrmOscilloscope1* FOwner;
};

TfrmOscilloscope1::TfrmOscilloscope1(QWidget* Parent) : QMainWindow(Parent) {
  setObjectName("frmOscilloscope1");
  setWindowTitle(QStringLiteral("Oscilloscope"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  // The window deletes itself once a close is accepted, so an owner must give up its pointer by
  // the time OnClosed returns.
  setAttribute(Qt::WA_DeleteOnClose);
  setProperty("helpContext", 1073);
  // 64 is both the largest count in the Bands menu and the upper clamp in DrawBands, which indexes
  // these vectors by band number. Raising one means raising all three.
  FBandAcc.assign(64, 0.0f);
  for (auto& h : FBandHeights) h.assign(64, 0.0f);

  auto* file = menuBar()->addMenu(QStringLiteral("&File"));
  FSaveAs = file->addAction(QStringLiteral("Save &As..."));
  FSaveAs->setObjectName("miSaveAs");
  auto* exit = file->addAction(QStringLiteral("E&xit"));
  exit->setObjectName("miExit");
  // Exit goes through close(), so closeEvent still saves the settings and calls OnClosed.
  connect(exit, &QAction::triggered, this, &QWidget::close);
  connect(FSaveAs, &QAction::triggered, this, [this] {
    const QString f = QFileDialog::getSaveFileName(this, QStringLiteral("Save oscilloscope display"),
                                                   QString(), QStringLiteral("Bitmap Files (*.bmp)"));
    // A cancelled dialog returns an empty name and nothing is written. A name without the
    // extension gets it added, so "wave" is saved as "wave.bmp", while "wave.BMP" is kept as
    // typed.
    if (!f.isEmpty()) FPicture.save(f.endsWith(".bmp", Qt::CaseInsensitive) ? f : f + ".bmp", "BMP");
  });
  auto* settings = menuBar()->addMenu(QStringLiteral("Settings"));
  FModeGroup = new QActionGroup(this);
  int mode = 0;
  for (const char* n : {"Amplitude", "EQ", "FFT Spectrum"}) {
    QAction* a = settings->addAction(QString::fromLatin1(n));
    a->setCheckable(true);
    a->setObjectName(QString("miMode%1").arg(mode));
    // The menu lists EQ second; the modes are 0 amplitude, 1 spectrum, 2 bands.
    a->setData(mode == 0 ? 0 : mode == 1 ? 2 : 1);
    FModeGroup->addAction(a);
    ++mode;
  }
  connect(FModeGroup, &QActionGroup::triggered, this, [this](QAction*) { ApplyMode(); });
  auto* sizes = settings->addMenu(QStringLiteral("FFT FrameSize"));
  FSizeGroup = new QActionGroup(this);
  for (int n = 128; n <= 8192; n *= 2) {
    QAction* a = sizes->addAction(QString::number(n));
    a->setCheckable(true);
    a->setData(n);
    a->setObjectName(QString("miFFT%1").arg(n));
    FSizeGroup->addAction(a);
  }
  connect(FSizeGroup, &QActionGroup::triggered, this,
          [this](QAction* a) { FCapture.SetFFTSize(a->data().toInt()); });
  auto* bands = settings->addMenu(QStringLiteral("Bands"));
  FBandGroup = new QActionGroup(this);
  for (int n : {4, 8, 16, 32, 48, 64}) {
    QAction* a = bands->addAction(QString::number(n));
    a->setCheckable(true);
    a->setData(n);
    a->setObjectName(QString("miBands%1").arg(n));
    FBandGroup->addAction(a);
  }
  // The capture need not know the band count: DrawBands reads FBands while drawing, so a new
  // choice shows with the next frame.
  connect(FBandGroup, &QActionGroup::triggered, this, [this](QAction* a) { FBands = a->data().toInt(); });
  FFading = settings->addAction(QStringLiteral("Do Color Fading"));
  FFading->setObjectName("miDoColorFading");
  FFading->setCheckable(true);
  FPause = menuBar()->addAction(QStringLiteral("Pause"));
  FPause->setObjectName("miPause");
  // Pausing stops the capture and also makes DrawPending refuse frames. Saving is enabled only
  // while paused, so the picture cannot change while the file dialog is open.
  connect(FPause, &QAction::triggered, this, [this] {
    FRunning = !FRunning;
    FCapture.SetRunning(FRunning);
    FPause->setText(FRunning ? QStringLiteral("Pause") : QStringLiteral("Continue"));
    FSaveAs->setEnabled(!FRunning);
  });
  QAction* help = menuBar()->addMenu(QStringLiteral("Help"))->addAction(QStringLiteral("Oscilloscope"));
  help->setObjectName("miHelpOscilloscope");
  connect(help, &QAction::triggered, this, [this] { ShowHelpFor(this); });

  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* panel = new QWidget;
  panel->setObjectName("pnlControls");
  auto* row = new QHBoxLayout(panel);
  aeScale = new TAudioEdit(panel);
  aeScale->setObjectName("aeScale");
  aeScale->SetAudioEditKind(aekInteger);
  aeScale->SetMinValue(1);
  aeScale->SetMaxValue(1000);
  aeScale->Loaded();
  aeFrameRate = new TAudioEdit(panel);
  aeFrameRate->setObjectName("aeFrameRate");
  aeFrameRate->SetAudioEditKind(aekInteger);
  aeFrameRate->SetMinValue(1);
  aeFrameRate->SetMaxValue(15);
  aeFrameRate->Loaded();
  aeScale->setMinimumWidth(80);
  aeFrameRate->setMinimumWidth(60);
  tbFrqPct = new QSlider(Qt::Horizontal, panel);
  tbFrqPct->setObjectName("tbFrqPct");
  tbFrqPct->setRange(1, 100);
  tbFrqPct->setTickInterval(10);
  tbFrqPct->setTickPosition(QSlider::TicksBelow);
  row->addWidget(new QLabel(QStringLiteral("Scale")));
  row->addWidget(aeScale);
  row->addWidget(new QLabel(QStringLiteral("FPS")));
  row->addWidget(aeFrameRate);
  row->addWidget(new QLabel(QStringLiteral("FFT Range")));
  row->addWidget(tbFrqPct, 1);
  layout->addWidget(panel);
  FView = new TScopeView(this);
  layout->addWidget(FView, 1);
  setCentralWidget(central);
  connect(aeScale, &TAudioEdit::OnChange, this, [this](TAudioEdit* e) { FScale = e->IntValue(); });
  connect(aeFrameRate, &TAudioEdit::OnChange, this,
          [this](TAudioEdit* e) { FCapture.SetFPS(e->IntValue()); });

  FDrawTimer = new QTimer(this);
  // The frame rate box allows at most 15 frames a second, about one every 67 ms, so polling every
  // 30 ms keeps up with it.
  FDrawTimer->setInterval(30);
  connect(FDrawTimer, &QTimer::timeout, this, [this] { DrawPending(); });
  FDrawTimer->start();
}

TfrmOscilloscope1::~TfrmOscilloscope1() = default;

// Channel counts from 0 but is shown from 1: channel 0 reads "Output channel 1". A negative value
// stands for the master output.
void TfrmOscilloscope1::SetWatched(const std::string& CardName, Integer Channel) {
  const QString name = QString::fromStdString(CardName);
  setWindowTitle(Channel < 0 ? "Oscilloscope - " + name + " , Master Output"
                             : "Oscilloscope - " + name + " , Output channel " + QString::number(Channel + 1));
  WidenToCaption(this);
}

void TfrmOscilloscope1::InitView() {
  LoadScopeSettings(ScopeSettingsPath(), FSettings);
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                         : QRect(0, 0, 1024, 768);
  // A negative stored value counts as unset. On the 1024 by 768 fallback screen that gives a
  // window of 512 by 384 at 256, 192.
  int l = FSettings.Left < 0 ? screen.width() / 4 : FSettings.Left;
  int t = FSettings.Top < 0 ? screen.height() / 4 : FSettings.Top;
  // If either coordinate lies past the screen, both are reset, so the window does not open out of
  // sight.
  if (l > screen.width() || t > screen.height()) l = t = 0;
  resize(FSettings.Width < 0 ? screen.width() / 2 : FSettings.Width,
         FSettings.Height < 0 ? screen.height() / 2 : FSettings.Height);
  move(l, t);
  aeScale->SetValue(FSettings.Scale);
  aeFrameRate->SetValue(FSettings.FPS);
  tbFrqPct->setValue(FSettings.FrqScale);
  FFading->setChecked(FSettings.DoFading);
  for (QAction* a : FModeGroup->actions()) a->setChecked(a->data().toInt() == FSettings.Type);
  for (QAction* a : FSizeGroup->actions()) a->setChecked(a->data().toInt() == FSettings.FFTSize);
  bool found = false;
  for (QAction* a : FBandGroup->actions()) found |= a->data().toInt() == FSettings.EqBands;
  // A band count the menu does not offer checks 16 but is used as it is.
  for (QAction* a : FBandGroup->actions())
    a->setChecked(a->data().toInt() == (found ? FSettings.EqBands : 16));
  // Checking an action from code does not emit the group's triggered signal, so the band count is
  // set here by hand, and ApplyMode is called below for the mode and FFT size.
  FBands = FSettings.EqBands;
  ApplyMode();
}

// Pushes the state of the controls into the capture. With no action checked, for instance after
// loading a value the menu lacks, it falls back to mode 0 and an FFT size of 512. The range slider
// is disabled for the waveform, which does not use it.
void TfrmOscilloscope1::ApplyMode() {
  const QAction* m = FModeGroup->checkedAction();
  FCapture.SetMode(m ? m->data().toInt() : 0);
  FScale = aeScale->IntValue();
  FCapture.SetFPS(aeFrameRate->IntValue());
  const QAction* s = FSizeGroup->checkedAction();
  FCapture.SetFFTSize(s ? s->data().toInt() : 512);
  tbFrqPct->setEnabled(FCapture.Mode() != smAmplitude);
  FSaveAs->setEnabled(!FRunning);
}

void TfrmOscilloscope1::SaveSettings() {
  FSettings.Scale = aeScale->IntValue();
  FSettings.FPS = aeFrameRate->IntValue();
  FSettings.FrqScale = tbFrqPct->value();
  FSettings.Type = FCapture.Mode();
  FSettings.FFTSize = FCapture.FFTSize();
  FSettings.EqBands = FBands;
  FSettings.DoFading = FFading->isChecked();
  // x() and y() include the window frame while width() and height() do not, which matches what
  // move() and resize() expect in InitView.
  FSettings.Left = x();
  FSettings.Top = y();
  FSettings.Width = width();
  FSettings.Height = height();
  SaveScopeSettings(ScopeSettingsPath(), FSettings);
}

// Settings are read from the live widgets first, then drawing stops, and only then is the owner
// told. The deletion requested in the constructor follows after the event is accepted.
void TfrmOscilloscope1::closeEvent(QCloseEvent* Event) {
  SaveSettings();
  FDrawTimer->stop();
  if (OnClosed) OnClosed();
  Event->accept();
}

// Runs on the render thread, so it must touch only FCapture and no widget or drawing state.
void TfrmOscilloscope1::MonitorBuffer(Single* Data, Integer Count, Integer TimeMs) {
  FCapture.Feed(Data, Count, TimeMs);
}

bool TfrmOscilloscope1::DrawPending() {
  // The frame is taken before the pause is checked, so one that finishes just as Pause is pressed
  // is dropped and the picture stays still.
  const TScopeFrame* f = FCapture.TakeFrame();
  if (f == nullptr || !FRunning) return false;
  DrawFrame(*f);
  return true;
}

void TfrmOscilloscope1::DrawFrame(const TScopeFrame& F) {
  // The lower bound also keeps the width and height above zero for the divisions in the drawing
  // methods.
  const QSize size = FView->size().expandedTo(QSize(200, 120));
  if (FPicture.size() != size) FPicture = QImage(size, QImage::Format_RGB32);
  FPicture.fill(FBackground);
  QPainter p(&FPicture);
  if (F.Mode == smAmplitude)
    DrawAmplitude(p, F);
  else if (F.Mode == smSpectrum)
    DrawSpectrum(p, F);
  else
    DrawBands(p, F);
  // The painter has to let go of FPicture before the view paints from it or a later frame replaces
  // it.
  p.end();
  FView->update();
}

void TfrmOscilloscope1::DrawAmplitude(QPainter& P, const TScopeFrame& F) {
  const int w = FPicture.width(), h = FPicture.height();
  const int centre[2] = {h / 4, h * 3 / 4};
  P.setPen(Qt::white);
  P.drawText(3, 3 + 10, QStringLiteral("Left Channel"));
  P.drawText(3, h / 2 + 3 + 10, QStringLiteral("Right Channel"));
  const Integer frames = F.Values / 2;
  // Values counts the samples of both channels, so half of it is the number of frames, and k is
  // the frames per pixel column. With 8820 values and 600 pixels, 4410 / 600 = 7.35 gives k = 7.
  // When there are fewer frames than columns, k is 1 and the trace ends before the right edge.
  const Integer k = std::max<Integer>(1, TruncToInt(Single(F.Values) * 0.5f / Single(w)));
  const Single scale = Single(FScale);
  Integer at = 0;
  for (int x = 0; x < w && at < frames; ++x) {
    for (int c = 0; c < 2; ++c) {
      // Both peaks start at 0, so a column whose samples all have one sign is still drawn from the
      // centre line.
      Single hi = 0, lo = 0;
      for (Integer j = 0; j < k && at + j < frames; ++j) {
        // Samples are interleaved: the left channel is at even indexes, the right at odd ones.
        const Single v = F.Samples[size_t(2 * (at + j) + c)];
        if (v > hi) hi = v;
        if (v < lo) lo = v;
      }
      QColor pen = FTrace;
      if (FFading->isChecked()) {
        // Brightness follows the mean of the two peaks, but never falls below half. Peaks of 1.0
        // and -0.5 give 0.75, turning green 255 into 191; silence gives 127. The cap at 255 covers
        // peaks above 1.
        const double f = std::max(0.5, (std::fabs(hi) + std::fabs(lo)) / 2.0);
        pen = QColor(std::min(255, int(pen.red() * f)), std::min(255, int(pen.green() * f)),
                     std::min(255, int(pen.blue() * f)));
      }
      P.setPen(pen);
      // Screen y grows downward: a positive value rises above the line.
      if (hi == 0 && lo == 0) {
        P.drawPoint(x, centre[c]);
      } else {
        if (hi > 0) P.drawLine(x, centre[c], x, centre[c] - int(hi * scale));
        if (lo < 0) P.drawLine(x, centre[c], x, centre[c] - int(lo * scale));
      }
    }
    at += k;
  }
}

void TfrmOscilloscope1::DrawSpectrum(QPainter& P, const TScopeFrame& F) {
  const int w = FPicture.width(), h = FPicture.height();
  const Integer half = F.FFTSize / 2;
  const Single range = Single(tbFrqPct->value()) * 0.01f;
  // FFT bins per pixel. An FFT size of 512 at 50 percent over 640 pixels gives 256 x 0.5 / 640 =
  // 0.2.
  const Single perPixel = Single(half) * range / Single(w);
  const int base[2] = {h / 2 - 20, h - 20};
  for (int c = 0; c < 2; ++c) {
    auto Y = [&](Integer j) {
      // At full range the bin after the last one is also asked for: with 64 bins on 200 pixels, x
      // = 199 gives g = 63.68 and i2 = 64, which is held at 63.
      j = std::clamp<Integer>(j, 0, half - 1);
      return Single(base[c]) - std::fabs(F.Real[c][size_t(j)]) * Single(FScale) * 0.01f;
    };
    P.setPen(FTrace);
    QPoint last(0, base[c]);
    for (int x = 0; x < w; ++x) {
      const Single g = Single(x) * perPixel;
      const Integer i = TruncToInt(g), i2 = TruncToInt(g + 1);
      const Single f = FracPart(g);
      const QPoint pt(x, RoundToInt(Y(i) * f + Y(i2) * (1 - f)));
      P.drawLine(last, pt);
      last = pt;
      // Labels are drawn only in the lower channel's pass and serve both. At 44100 Hz with an FFT
      // size of 1024, g = 99.3 is labelled "4.3khz".
      if (c == 1 && x % 97 == 0) {
        P.setPen(Qt::white);
        // Bin g lies at g x rate / n (rate / (n / 2) would label twice
        // the frequency shown).
        P.drawText(x, h - 4,
                   QString::number(Single(F.SampleRate) / Single(F.FFTSize) * g * 0.001f, 'f', 1) + "khz");
        P.setPen(FTrace);
      }
    }
  }
}

void TfrmOscilloscope1::DrawBands(QPainter& P, const TScopeFrame& F) {
  const int w = FPicture.width(), h = FPicture.height();
  FPicture.fill(Qt::black);
  const Integer half = F.FFTSize / 2;
  const Integer t = RoundToInt(Single(half) * Single(tbFrqPct->value()) * 0.01f);
  // FBands may come straight from the settings, so the clamp prevents a division by zero and an
  // index past the 64 slots.
  const Integer bands = std::clamp<Integer>(FBands, 1, 64);
  // Bins per band, at least 1 so that j % b is defined. 128 bins over 32 bands gives 4.
  const Integer b = bands < t ? t / bands : 1;
  const int bandWidth = w / bands;
  const int top[2] = {5, h / 2}, bottom[2] = {h / 2 - 5, h - 5};
  P.setPen(Qt::white);
  P.drawText(3, 15 + 10, QStringLiteral("Left Channel"));
  P.drawText(3, h / 2 + 10 + 10, QStringLiteral("Right Channel"));
  QFont small = P.font();
  small.setPointSize(7);
  for (int c = 0; c < 2; ++c) {
    Integer band = 0;
    std::vector<QString> captions(static_cast<size_t>(bands));
    // Each band sums only its own bins of this frame: sums carried over
    // from earlier frames or the other channel would grow without end.
    std::fill(FBandAcc.begin(), FBandAcc.end(), 0.0f);
    for (Integer j = 0; j < t && band < bands; ++j) {
      FBandAcc[size_t(band)] += F.Real[c][size_t(j)];
      if (j != 0 && j % b == 0) {
        // The sum becomes a height in pixels: 800 over 4 bins at Scale 20 gives 200 x 20 x 0.01 =
        // 40.
        FBandHeights[c][size_t(band)] = std::fabs(FBandAcc[size_t(band)] / Single(b)) * Single(FScale) * 0.01f;
        captions[size_t(band)] =
            QString::number(Single(F.SampleRate) / Single(F.FFTSize) * Single(j) * 0.001f, 'f', 1) + "khz";
        ++band;
      }
    }
    const int area = bottom[c] - top[c];
    // Starts far to the left so that the first caption, at x = 0, passes the overlap test below.
    int lastCaptionEnd = -1000;
    P.setFont(small);
    for (Integer k = 0; k < bands; ++k) {
      const int x = int(k) * bandWidth;
      // Limited to the channel's own area, so a loud band cannot run into the other half of the
      // picture.
      const int height = std::min(area, int(FBandHeights[c][size_t(k)]));
      // Steps of three pixels give a striped bar; a height of 15 draws five lines.
      for (int y = bottom[c]; y > bottom[c] - height; y -= 3) {
        P.setPen(y > top[c] + area / 2 ? QColor(255, 0, 0) : QColor(0, 255, 0));
        P.drawLine(x + 3, y, x + bandWidth - 3, y);
      }
      const QString& cap = captions[size_t(k)];
      const int cw = P.fontMetrics().horizontalAdvance(cap);
      // A caption that would begin before the previous one ends is left out, so narrow bands label
      // only some of the bars.
      if (!cap.isEmpty() && x > lastCaptionEnd) {
        P.setPen(Qt::white);
        P.drawText(x, top[c] + 10, cap);
        lastCaptionEnd = x + cw;
      }
    }
  }
}
