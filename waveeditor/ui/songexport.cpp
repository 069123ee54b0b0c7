/*
 * Connects the sequencer's song export to the export dialog, the encoder writers and a progress
 * window, all through installed hooks. The dialog hook copies the user's choice into the export
 * request, whose configuration bytes later let TEncoderFileWriter build the matching encoder.
 * During the render each report reaches the window through TExportProgressWindowView. The window
 * handles GUI events inside that call, and "Stop" only sets a flag, which the view returns to the
 * render as false.
 */
#include "waveeditor/ui/songexport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <random>

#include "foundation/base/qnmath.h"
#include "foundation/base/qnsysutils.h"
#include "sequencer/export/audioexport.h"
#include "sequencer/song/sequencer.h"
#include "sequencer/song/tempomap.h"
#include "waveeditor/export/exportwriterbase.h"

namespace {

// The sequencer's writer interface over one of the encoder writers; the
// settings travel in the record's configuration block as the stored image.
class TEncoderFileWriter : public TAudioFileWriter {
 public:
  // The encoder is built here, not in the constructor, because the settings arrive with the format
  // record. A failed creation reports through the error passed to it; a failed open takes the text
  // from the writer.
  bool Open(const std::string& fileName, const TExportFormatRecord& format, std::string& error) override {
    FWriter = CreateExportWriterFromImage(format.Config, &error);
    if (!FWriter) return false;
    if (!FWriter->Open(fileName, format.Wave.nChannels)) return error = FWriter->ErrorText(), false;
    return true;
  }
  bool Write(const Single* frames, Integer frameCount, std::string& error) override {
    // A negative count must be refused before the cast to size_t, which would turn it into a huge
    // one.
    if (!FWriter || frameCount < 0) return error = "The export file is not open", false;
    if (!FWriter->WriteBlock(frames, size_t(frameCount))) return error = FWriter->ErrorText(), false;
    return true;
  }
  // The writer object is kept after closing, so BytesWritten can still ask it for the size.
  bool Close(std::string& error) override {
    if (!FWriter) return error = "The export file is not open", false;
    if (!FWriter->Close()) return error = FWriter->ErrorText(), false;
    return true;
  }
  void Abort() override {
    if (FWriter) FWriter->Abort();
  }
  Int64 BytesWritten() const override { return FWriter ? FWriter->BytesWritten() : 0; }

 private:
  std::unique_ptr<TExportWriter> FWriter;
};

}  // namespace

void InstallSongExport() {
  InstallExportProgressWindow();
  SetExportDialogHook([](TSequencer* sequencer, TExportRequest& request) {
    TExportChoice choice;
    // Returning false on Cancel leaves the request as the sequencer passed it.
    if (!RunSongExportDialog(sequencer, request.FileName, choice)) return false;
    request.FileName = choice.FileName;
    request.FirstTick = choice.StartTick;
    request.LastTick = choice.EndTick;
    // The kind is passed by number, so TAudioFormatKind and the encoder kinds must keep the same
    // numbering.
    request.Format.Kind = TAudioFormatKind(choice.Kind);
    request.Format.Wave = choice.Wave;
    request.Format.Config = choice.Image;
    return true;
  });
  SetAudioFileWriterFactory([](const TExportFormatRecord& format) -> std::unique_ptr<TAudioFileWriter> {
    // An encoder writer cannot be built without the stored image, so an empty configuration gets
    // no writer either.
    if (format.Kind == afPCM || format.Config.empty()) return nullptr;
    return std::make_unique<TEncoderFileWriter>();
  });
}

// ---- Progress window -------------------------------------------------------------

TAForm_ExportProgress::TAForm_ExportProgress(QWidget* parent) : QDialog(parent) {
  setObjectName("AForm_ExportProgress");
  setWindowTitle(QStringLiteral("Export To Audio File"));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  // The background is filled from the palette, which lets UpdateProgress recolour the whole window
  // by changing one palette entry.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  pal.setColor(QPalette::WindowText, Qt::white);
  setPalette(pal);
  auto* grid = new QGridLayout;
  // Adds one row of caption and value and returns the value label. The leading ": " is repeated by
  // each later update, as setText replaces the whole text.
  auto value = [&](const char* name, const char* caption, int row) {
    auto* c = new QLabel(QString::fromLatin1(caption), this);
    c->setObjectName(QString::fromLatin1(name) + "Caption");
    auto* v = new QLabel(QStringLiteral(": "), this);
    v->setObjectName(name);
    grid->addWidget(c, row, 0);
    grid->addWidget(v, row, 1);
    return v;
  };
  lblFormatStr = value("lblFormatStr", "Format", 0);
  lblTicksDone = value("lblTicksDone", "Ticks Done", 1);
  lblSongPosition = value("lblSongPosition", "Song Position", 2);
  lblTimeDone = value("lblTimeDone", "Song Time Done", 3);
  lblActualTime = value("lblActualTime", "Actual Time Taken", 4);
  lblBytesDone = value("lblBytesDone", "Bytes Written", 5);
  pnlProg = new QFrame(this);
  pnlProg->setObjectName("pnlProg");
  pnlProg->setFixedHeight(24);
  ProgressBar1 = new QProgressBar(pnlProg);
  ProgressBar1->setObjectName("ProgressBar1");
  // A thousand steps, so the bar moves in tenths of a percent.
  ProgressBar1->setRange(0, 1000);
  ProgressBar1->setTextVisible(false);
  (new QVBoxLayout(pnlProg))->addWidget(ProgressBar1);
  pnlProg->layout()->setContentsMargins(0, 0, 0, 0);
  btnCancel = new QPushButton(QStringLiteral("Stop"), this);
  btnCancel->setObjectName("btnCancel");
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  auto* body = new QVBoxLayout(this);
  body->setContentsMargins(12, 12, 12, 12);
  body->addLayout(grid);
  // Room for the animation above the bar: twice the panel's height.
  body->addSpacing(2 * 24 + 10);
  body->addWidget(pnlProg);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(btnCancel);
  body->addLayout(row);
  resize(420, 300);
  // 48 is twice the panel's height, the band Animate draws in. The width need not match the panel,
  // since paintEvent scales the image to it.
  FBitmap = std::make_unique<QImage>(420, 48, QImage::Format_RGB32);
  FBitmap->fill(Qt::black);
}

// Defined here because the header only declares QImage, and unique_ptr needs the full type to
// delete it.
TAForm_ExportProgress::~TAForm_ExportProgress() = default;

void TAForm_ExportProgress::SetRange(Integer totalTicks, TSequencer* sequencer, const std::string& formatText) {
  FTotalTicks = totalTicks;
  FSequencer = sequencer;
  lblFormatStr->setText(QStringLiteral(": ") + QString::fromStdString(Trim(formatText)));
}

// Must run on the GUI thread. It also handles pending events, so "Stop" may already be set when it
// returns.
void TAForm_ExportProgress::UpdateProgress(const TExportProgress& p) {
  if (FStopped) return;
  auto show = [](QLabel* l, const std::string& text) { l->setText(QStringLiteral(": ") + QString::fromStdString(Trim(text))); };
  // The formatter takes an Integer, so larger byte counts stay at 2147483647 instead of wrapping.
  show(lblBytesDone, FormatThousands(Integer(std::min<Int64>(p.Bytes, 0x7FFFFFFF))));
  show(lblTimeDone, MsToTimeStrF(Single(p.Blocks)));
  show(lblTicksDone, std::to_string(p.Ticks) + " of " + std::to_string(p.TotalTicks));
  if (FSequencer) show(lblSongPosition, FormatBarBeatTick(FSequencer->PlayPositionTick(), FSequencer));
  show(lblActualTime, MsToTimeStrF(Single(p.ElapsedMs)));
  // An empty range counts as done, which also avoids dividing by zero. 480 of 1920 ticks give
  // 0.25, a bar value of 250.
  FFraction = p.TotalTicks > 0 ? std::clamp(Single(p.Ticks) / Single(p.TotalTicks), 0.0f, 1.0f) : 1.0f;
  ProgressBar1->setValue(RoundToInt(FFraction * 1000.0f));
  const Integer c = RoundToInt(FFraction * 127.0f);
  QPalette pal = palette();
  // The background goes from grey to blue with c from 0 to 127: (128, 128, 128) at the start,
  // (136, 132, 192) at c = 64 and (143, 135, 255) at the end.
  pal.setColor(QPalette::Window, QColor(((c >> 3) & 31) | 128, ((c >> 4) & 15) | 128, c + 128));
  setPalette(pal);
  // Only schedules the repaint; the event handling below carries it out, for at most about 50 ms.
  update();
  // The render runs on this thread: the window draws and takes "Stop" here.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void TAForm_ExportProgress::btnCancelClick() { FStopped = true; }

// Closing the window during a render is refused, because the render still reports to it.
void TAForm_ExportProgress::closeEvent(QCloseEvent* event) {
  if (FStopped || FFinished)
    event->accept();
  else
    event->ignore();
}

void TAForm_ExportProgress::reject() {
  // Escape stops the render like "Stop"; the window goes when it ends.
  if (FStopped || FFinished)
    QDialog::reject();
  else
    FStopped = true;
}

// Draws 0 to 99 more columns on each repaint, continuing from the state the last call left. The
// fixed seed gives the same sequence in each run of the program.
void TAForm_ExportProgress::Animate() {
  static std::minstd_rand random(12345);
  const Integer h = pnlProg->height();
  const Integer steps = Integer(random() % 100);
  QPainter g(FBitmap.get());
  for (Integer i = 0; i < steps; ++i) {
    FPhase += FPhaseStep;
    const Integer y = RoundToInt(Single(std::sin(FPhase) * h * FAmplitude));
    g.setPen(QPen(FBluePen ? QColor(Qt::blue) : QColor(Qt::white), FBluePen ? 2 : 1));
    // The sine swings around zero, so h moves it to the middle of the bitmap. With h = 24 and an
    // amplitude below 1, y + h stays within 0 to 48.
    g.drawLine(FX, FLastY + h, FX, y + h);
    FLastY = y;
    FX += FDirection;
    if (FX >= FBitmap->width()) {
      FDirection = -1;
    } else if (FX <= 0) {
      // Each return to the left edge changes the pen, the step (0 to 0.399) and the amplitude (0.1
      // to 0.999). A step of 0 draws a flat line. Every third return clears the bitmap; until then
      // the curves pile up.
      FDirection = 1;
      FPhaseStep = double(random() % 400) / 1000.0;
      FBluePen = !FBluePen;
      FAmplitude = 0.1 + double(random() % 900) / 1000.0;
      if (++FSweeps % 3 == 0) FBitmap->fill(Qt::black);
    }
  }
}

void TAForm_ExportProgress::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  ++FPaintCount;
  if (FStopped) return;
  QPainter g(this);
  // The frame thickens from 3 to 28 pixels with progress. It is centred on the window's edge, so
  // about half of it is visible.
  g.setPen(QPen(Qt::black, RoundToInt(FFraction * 25.0f) + 3));
  g.drawRect(rect().adjusted(0, 0, -1, -1));
  Animate();
  // The band ends 10 pixels above the panel and is twice its height, filling the space reserved in
  // the constructor. Change both together.
  const QRect target(pnlProg->x(), pnlProg->y() - 2 * pnlProg->height() - 10, pnlProg->width(), 2 * pnlProg->height());
  // With OR, the bitmap's black leaves the background as it is and only the drawn lines show.
  g.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
  g.drawImage(target, *FBitmap);
}

namespace {

class TExportProgressWindowView : public TExportProgressView {
 public:
  TExportProgressWindowView(TSequencer* sequencer, const TExportRequest& request)
      : FForm(nullptr) {
    // A window of its own: the project window is disabled while it renders.
    FForm.setWindowModality(Qt::ApplicationModal);
    FForm.SetRange(request.LastTick - request.FirstTick, sequencer, request.Format.GetDescription());
    FForm.show();
    FForm.raise();
    // Lets the window appear before the first report, which may take a while to come.
    QCoreApplication::processEvents();
  }
  ~TExportProgressWindowView() override {
    // Must come before close, which closeEvent refuses while the window is neither stopped nor
    // finished.
    FForm.SetFinished();
    FForm.close();
  }
  bool Update(const TExportProgress& p) override {
    // Checked before and after the update: a stop may have come since the last report, or through
    // the events UpdateProgress handles.
    if (FForm.Stopped()) return false;
    // The export's modal lock disabled every window shown before it,
    // this one too; "Stop" must stay within reach.
    FForm.setEnabled(true);
    FForm.UpdateProgress(p);
    return !FForm.Stopped();
  }

 private:
  TAForm_ExportProgress FForm;
};

}  // namespace

// The window lives inside the returned view, so destroying the view at the end of the export
// closes it.
void InstallExportProgressWindow() {
  SetExportProgressHook([](TSequencer* sequencer, const TExportRequest& request) -> std::unique_ptr<TExportProgressView> {
    return std::make_unique<TExportProgressWindowView>(sequencer, request);
  });
}
