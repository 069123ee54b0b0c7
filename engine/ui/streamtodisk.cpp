/*
 * Records the monitored output to a file and shows how it goes. StartStreaming hands the widgets'
 * values to the streamer, MonitorBuffer then feeds it block by block, and RefreshDisplay polls its
 * counters from a timer. The button and the streamer's stop and error callbacks end in
 * StopStreaming on the GUI thread. InitView loads the settings and starts the timer, and an
 * accepted close saves them again. The audible flag links the GUI to MonitorBuffer, so a card's
 * flag should be set before InitView, which writes the silent setting into it.
 */
#include "engine/ui/streamtodisk.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/ui/audiovumeter.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnsysutils.h"
#include "foundation/base/qnsystem.h"
#include "foundation/ui/controls/audioedit.h"
#include "foundation/ui/qnforms.h"
#include "foundation/ui/textfit.h"

// A namespace-scope const is private to its source file by default; the extern declaration in the
// header, seen first, is what lets other files link to this text.
const char* const kNotDuringStreamingText = "Not during streaming!";

namespace {

// Works with whole samples per millisecond: 440 samples at 44100 Hz are 440 / 44 = 10 ms. The
// lower limit of 1 keeps the division valid for rates under 1000, zero included.
QString SampleTime(Cardinal Samples, Cardinal Rate) {
  // The duration in milliseconds as the time texts show it.
  const Cardinal perMs = std::max<Cardinal>(Rate / 1000, 1);
  return AnsiToQString(MsToTimeStr(Integer(Samples / perMs)));
}

}  // namespace

// ---- progress ---------------------------------------------------------------------

TAForm_WorkInfo::TAForm_WorkInfo(QWidget* Parent) : QDialog(Parent) {
  setObjectName("AForm_WorkInfo");
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  auto* l = new QVBoxLayout(this);
  l->addWidget(new QLabel(QStringLiteral("Saving RAM Stream to disk")));
  auto label = [&](const char* n) {
    auto* x = new QLabel;
    x->setObjectName(n);
    l->addWidget(x);
    return x;
  };
  lblBufCount = label("lblBufCount");
  lblBuffersDone = label("lblBuffersDone");
  lblBuffersLeft = label("lblBuffersLeft");
  lblSamplesWritten = label("lblSamplesWritten");
  pbProg = new QProgressBar;
  pbProg->setObjectName("pbProg");
  pbProg->setRange(0, 100);
  l->addWidget(pbProg);
}

void TAForm_WorkInfo::Begin(Integer Chunks) {
  FCount = Chunks;
  lblBufCount->setText("Buffers " + QString::number(Chunks));
  show();
  // Handles waiting events so that the window is painted before the caller goes on with its work.
  // Clicks and queued calls can run in here too, so other handlers may be entered before this
  // returns.
  QCoreApplication::processEvents();
}

void TAForm_WorkInfo::Step(Integer Done, Cardinal BytesSoFar, Integer Left) {
  lblBuffersDone->setText("Buffers done : " + QString::number(Done));
  lblSamplesWritten->setText("Samples Done : " + QString::fromStdString(FormatThousands(Integer(BytesSoFar))));
  lblBuffersLeft->setText("Buffers Left : " + QString::number(Left));
  // The percentage rests on the count Begin stored: 1 of 4 gives 25. A count of zero shows a full
  // bar instead of dividing by it.
  pbProg->setValue(FCount > 0 ? RoundToInt(Single(Done) * 100.0f / Single(FCount)) : 100);
  QCoreApplication::processEvents();
}

void TAForm_WorkInfo::End() { hide(); }

// ---- window ---------------------------------------------------------------------------

TAForm_StreamToDisk::TAForm_StreamToDisk(QWidget* Parent) : QMainWindow(Parent) {
  setObjectName("AForm_StreamToDisk");
  setWindowTitle(QStringLiteral("Stream To Disk"));
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  // An accepted close deletes the window, so it has to be created with new and its pointer must
  // not be used after that. A refused close leaves it alive.
  setAttribute(Qt::WA_DeleteOnClose);
  setProperty("helpContext", 1081);
  // A usable format from the start; InitView replaces it with the card's.
  MakePCMFormat(2, 44100, 16, FFormat);
  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  auto* file = new QHBoxLayout;
  file->addWidget(new QLabel(QStringLiteral("Stream To File")));
  edtStreamFile = new QLineEdit;
  edtStreamFile->setObjectName("edtStreamFile");
  file->addWidget(edtStreamFile, 1);
  btnFilename = new QPushButton(QStringLiteral("Browse ..."));
  btnFilename->setObjectName("btnFilename");
  file->addWidget(btnFilename);
  layout->addLayout(file);
  auto* grid = new QGridLayout;
  aeBufSize = new TAudioEdit;
  aeBufSize->setObjectName("aeBufSize");
  aeBufSize->SetAudioEditKind(aekInteger);
  aeBufSize->SetMinValue(64);
  aeBufSize->SetMaxValue(100000);
  aeBufSize->Loaded();
  grid->addWidget(new QLabel(QStringLiteral("Buffer Size")), 0, 0);
  grid->addWidget(aeBufSize, 0, 1);
  auto check = [&](const char* name, const char* caption, int row, int col) {
    auto* c = new QCheckBox(QString::fromLatin1(caption));
    c->setObjectName(name);
    grid->addWidget(c, row, col);
    return c;
  };
  cbxOverwrite = check("cbxOverwrite", "Overwrite file", 1, 0);
  cbxSilentStream = check("cbxSilentStream", "Silent Stream", 1, 1);
  cbxRamStream = check("cbxRamStream", "Ram Stream", 2, 0);
  cbxCueToProject = check("cbxCueToProject", "Cue to project", 2, 1);
  layout->addLayout(grid);
  auto* meters = new QGridLayout;
  VULeft = new TAudioVUMeter;
  VULeft->setObjectName("VULeft");
  vuRight = new TAudioVUMeter;
  vuRight->setObjectName("vuRight");
  VULeft->SetSource(&FStreamer.Left());
  vuRight->SetSource(&FStreamer.Right());
  for (TAudioVUMeter* m : {VULeft, vuRight}) m->setFixedHeight(14);
  meters->addWidget(new QLabel(QStringLiteral("L")), 0, 0);
  meters->addWidget(VULeft, 0, 1);
  meters->addWidget(new QLabel(QStringLiteral("R")), 1, 0);
  meters->addWidget(vuRight, 1, 1);
  btnVUOnOff = new QPushButton;
  btnVUOnOff->setObjectName("btnVUOnOff");
  meters->addWidget(btnVUOnOff, 0, 2, 2, 1);
  layout->addLayout(meters);
  auto label = [&](const char* n, const char* text = "") {
    auto* l = new QLabel(QString::fromLatin1(text));
    l->setObjectName(n);
    layout->addWidget(l);
    return l;
  };
  lblSamplesWritten = label("lblSamplesWritten");
  lblTimeDone = label("lblTimeDone");
  lblNumClipped = label("lblNumClipped");
  lblFileSize = label("lblFileSize");
  lblTimeLeft = label("lblTimeLeft", "Time Left On Disk");
  btnControl = new QPushButton(QStringLiteral("Start Streaming"));
  btnControl->setObjectName("btnControl");
  layout->addWidget(btnControl);
  setCentralWidget(central);

  // The window owns the progress dialog as its Qt parent; the streamer is only given a pointer for
  // its reports.
  FWorkInfo = new TAForm_WorkInfo(this);
  FStreamer.Streamer().SetProgress(FWorkInfo);
  // A failed disk write or a RAM chunk that could not be had stops the
  // stream; the writer thread's call moves to the GUI thread.
  QPointer<TAForm_StreamToDisk> self(this);
  FStreamer.Streamer().SetOnStop([self] {
    // The call is posted to qApp, so the calling thread does not touch the window. The pointer is
    // tested on the GUI thread, where the window is also deleted, so a window closed in the
    // meantime turns the call into nothing.
    QMetaObject::invokeMethod(qApp, [self] { if (self) self->StopStreaming(); }, Qt::QueuedConnection);
  });
  FStreamer.Streamer().SetOnError([self] {
    QMetaObject::invokeMethod(qApp, [self] { if (self) self->StopStreaming(); }, Qt::QueuedConnection);
  });

  // One button serves both ways. Streaming() also counts a streamer that is still active, so a
  // click in that state stops and does not start anew.
  connect(btnControl, &QPushButton::clicked, this, [this] {
    if (Streaming())
      StopStreaming();
    else
      StartStreaming();
  });
  connect(btnFilename, &QPushButton::clicked, this, [this] {
    const QString f = QFileDialog::getSaveFileName(this, QStringLiteral("Stream to file"), edtStreamFile->text(),
                                                   QStringLiteral("Wave files (*.wav)"));
    if (f.isEmpty()) return;
    // "take" becomes "take.wav", while "TAKE.WAV" stays as it is.
    edtStreamFile->setText(f.endsWith(".wav", Qt::CaseInsensitive) ? f : f + ".wav");
    // The save dialog has already asked about replacing an existing file, so StartStreaming need
    // not ask again.
    FBrowsed = true;
  });
  // textEdited comes from typing and not from setText, so the Browse handler's own setText leaves
  // the flag alone, while a name changed by hand is asked about again.
  connect(edtStreamFile, &QLineEdit::textEdited, this, [this] { FBrowsed = false; });
  // clicked is not emitted by setChecked, which is why InitView calls ApplySilent itself after
  // loading the box.
  connect(cbxSilentStream, &QCheckBox::clicked, this, [this] { ApplySilent(); });
  connect(cbxCueToProject, &QCheckBox::toggled, this, [this](bool on) { FStreamer.SetCueToProject(on); });
  connect(btnVUOnOff, &QPushButton::clicked, this, [this] {
    FStreamer.SetMetersOn(!FStreamer.MetersOn());
    ShowMeterButton();
  });
  FTimer = new QTimer(this);
  FTimer->setInterval(200);  // the display refreshes at most every 200 ms
  connect(FTimer, &QTimer::timeout, this, [this] { RefreshDisplay(); });
}

TAForm_StreamToDisk::~TAForm_StreamToDisk() {
  // Covers a window deleted without a close, which would otherwise leave the card silent. The
  // flag's owner therefore has to outlive the window.
  if (FAudible) *FAudible = 1;
}

// A negative Channel stands for the master output; others count from zero and are shown from one,
// so 0 reads "Output channel 1".
void TAForm_StreamToDisk::SetWatched(const std::string& CardName, Integer Channel) {
  const QString name = QString::fromStdString(CardName);
  setWindowTitle(Channel < 0 ? "Stream To Disk - " + name + " , Master Output"
                             : "Stream To Disk - " + name + " , Output channel " + QString::number(Channel + 1));
  WidenToCaption(this);
}

// The caption names what the next click does, not the present state: "VU Off" while the meters
// run.
void TAForm_StreamToDisk::ShowMeterButton() {
  btnVUOnOff->setText(FStreamer.MetersOn() ? QStringLiteral("VU Off") : QStringLiteral("VU On"));
}

// Writes 0 for silent and 1 for audible into the card's flag, or into the window's own when no
// card flag was given. MonitorBuffer makes the same choice, so both have to change together.
void TAForm_StreamToDisk::ApplySilent() {
  Byte* flag = FAudible ? FAudible : &FOwnAudible;
  *flag = cbxSilentStream->isChecked() ? 0 : 1;
}

void TAForm_StreamToDisk::InitView(const TWaveFormat& Format) {
  FFormat = Format;
  const TStreamSettings s = LoadStreamSettings(StreamSettingsPath(), AppDir);
  aeBufSize->SetValue(s.BufferSize);
  cbxOverwrite->setChecked(s.Overwrite);
  cbxSilentStream->setChecked(s.Silent);
  cbxRamStream->setChecked(s.Ram);
  edtStreamFile->setText(AnsiToQString(s.FileName));
  // The file name shows whole where the screen has room for it.
  WidenToText(edtStreamFile, 480);
  FStreamer.SetMetersOn(s.MetersOn);
  ApplySilent();
  ShowMeterButton();
  VULeft->SetSampleRate(Integer(Format.nSamplesPerSec));
  vuRight->SetSampleRate(Integer(Format.nSamplesPerSec));
  RefreshDisplay();
  FTimer->start();
}

// The meter state comes from the streamer because no check box holds it. "Cue to project" is not
// among the saved values, so a new window starts with it off.
void TAForm_StreamToDisk::SaveSettings() {
  TStreamSettings s;
  s.BufferSize = aeBufSize->IntValue();
  s.Overwrite = cbxOverwrite->isChecked();
  s.Silent = cbxSilentStream->isChecked();
  s.Ram = cbxRamStream->isChecked();
  s.FileName = QStringToAnsi(edtStreamFile->text());
  s.MetersOn = FStreamer.MetersOn();
  if (!SaveStreamSettings(StreamSettingsPath(), s))
    ShowErrorMessage("The stream settings could not be saved .");
}

// The start/stop and VU buttons are left out on purpose of use: they have to work while a stream
// runs.
void TAForm_StreamToDisk::EnableControls(bool On) {
  for (QWidget* w : std::initializer_list<QWidget*>{edtStreamFile, btnFilename, aeBufSize, cbxOverwrite,
                                                    cbxSilentStream, cbxRamStream, cbxCueToProject})
    w->setEnabled(On);
}

void TAForm_StreamToDisk::StartStreaming() {
  const std::string name = QStringToAnsi(edtStreamFile->text().trimmed());
  if (name.empty()) {
    ShowErrorMessage("No file name for the stream .");
    return;
  }
  // The question comes up only for an existing file whose name was not picked in the save dialog;
  // answering no leaves everything as it was.
  if (QFileInfo::exists(edtStreamFile->text()) && !FBrowsed &&
      !ShowConfirmation("The filename is already being used , do you want to overwrite it anyway ?"))
    return;
  // Name, format and modes are set before Start, and the controls are locked afterwards so that
  // the widgets keep matching the running stream.
  TAudioDiskStreamer& s = FStreamer.Streamer();
  s.SetFileName(name);
  s.SetFormat(FFormat);
  s.SetRamMode(cbxRamStream->isChecked());
  s.SetOverwrite(cbxOverwrite->isChecked());
  // A start that fails returns before the button and the controls change, so the window stays
  // ready for another try.
  if (!FStreamer.Start(aeBufSize->IntValue())) return;
  btnControl->setText(QStringLiteral("Stop Streaming"));
  EnableControls(false);
}

void TAForm_StreamToDisk::StopStreaming() {
  // The writer flushes on its own thread; the render only ever queues.
  FStreamer.Stop();
  btnControl->setText(QStringLiteral("Start Streaming"));
  EnableControls(true);
  // Shows the final counts at once instead of at the next timer tick.
  RefreshDisplay();
}

bool TAForm_StreamToDisk::CanChange() {
  if (!Streaming()) return true;
  ShowErrorMessage(kNotDuringStreamingText);
  return false;
}

void TAForm_StreamToDisk::closeEvent(QCloseEvent* Event) {
  // A refused close leaves early: nothing is saved, the timer runs on and the audible flag keeps
  // its value.
  if (!CanChange()) {
    Event->ignore();
    return;
  }
  SaveSettings();
  FTimer->stop();
  if (FAudible) *FAudible = 1;
  // Runs while the window still exists, as the deletion follows only after the accepted event.
  if (OnClosed) OnClosed();
  Event->accept();
}

void TAForm_StreamToDisk::MonitorBuffer(Single* Data, Integer Count, Integer) {
  // Recording comes before the clearing below; the other way round a silent stream would record
  // zeros. Count is the number of values over both channels, 88 for 44 stereo pairs. Without a
  // playing query the project counts as stopped.
  FStreamer.Feed(Data, Count, FPlaying ? FPlaying() : false);
  // A silent stream still records; what the rack hands on is cleared.
  const Byte* flag = FAudible ? FAudible : &FOwnAudible;
  if (*flag == 0 && Data != nullptr) std::fill(Data, Data + Count, 0.0f);
}

void TAForm_StreamToDisk::RefreshDisplay() {
  const TAudioDiskStreamer& s = FStreamer.Streamer();
  lblSamplesWritten->setText("Samples Written " + QString::number(s.SamplesWritten()));
  // The counter takes in both channels, so half of it is the length: 880 values are 440 pairs, or
  // 10 ms at 44100 Hz.
  lblTimeDone->setText("Total Streaming Time " + SampleTime(s.SamplesWritten() / 2, FFormat.nSamplesPerSec));
  lblNumClipped->setText("Samples clipped (32767..-32768) = " + QString::number(FStreamer.Clipped()));
  // The 44 bytes are the WAV header in front of the samples: 1760 bytes of data show as 1804.
  lblFileSize->setText("File size = " + QString::fromStdString(FormatThousands(Integer(s.BytesWritten() + 44))) +
                       " bytes");
  if (FStreamer.MetersOn()) {
    VULeft->Draw();
    vuRight->Draw();
  } else {
    // Empties the meters when they are off, so that they do not stand still at their last level.
    VULeft->Clear();
    vuRight->Clear();
  }
}
