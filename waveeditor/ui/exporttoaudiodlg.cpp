/*
 * Lets the user pick the range, file and encoder format of a song export, and turns the accepted
 * choice into the plain fields of TExportChoice. RunSongExportDialog keeps the format and settings
 * on its stack; the dialog holds pointers to them and edits the format in place. The settings and
 * sequencer must be set before Setup, which fills the fields and loads the stored format. File
 * name and range reach the settings only when Ok is accepted. The encoder kind decides the file
 * extension, so a format refresh also corrects the name.
 */
#include "waveeditor/ui/exporttoaudiodlg.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "foundation/base/qnsysutils.h"
#include "foundation/ui/qnforms.h"
#include "sequencer/song/sequencer.h"
#include "waveeditor/export/audioformat.h"
#include "waveeditor/export/exportwriter.h"
#include "waveeditor/ui/encoderoptions.h"
#include "waveeditor/ui/exportformatdlg.h"
#include "waveeditor/ui/songexport.h"

// ---- Time edit ----------------------------------------------------------------

TExportTimeEdit::TExportTimeEdit(QWidget* parent) : QWidget(parent) {
  // Bars and beats count from 1, ticks from 0. QSpinBox pulls an outside value to the nearest
  // limit, so SetTime needs no checks: a bar of 0 shows as 1.
  edtBar = new QSpinBox(this);
  edtBar->setObjectName("edtBar");
  edtBar->setRange(1, 99999);
  edtBeat = new QSpinBox(this);
  edtBeat->setObjectName("edtBeat");
  edtBeat->setRange(1, 255);
  edtTick = new QSpinBox(this);
  edtTick->setObjectName("edtTick");
  edtTick->setRange(0, 99999);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(1);
  h->addWidget(edtBar, 5);
  h->addWidget(edtBeat, 4);
  h->addWidget(edtTick, 4);
  resize(145, 20);
}

void TExportTimeEdit::SetTime(Integer bar, Integer beat, Integer tick) {
  edtBar->setValue(bar);
  edtBeat->setValue(beat);
  edtTick->setValue(tick);
}

// Without a sequencer the whole value goes into the tick field at bar 1, beat 1, which GetTicks
// reads back unchanged as long as it fits the field's limit of 99999.
void TExportTimeEdit::SetTicks(Integer ticks) {
  Integer bar = 1, beat = 1, tick = ticks;
  if (FSequencer) FSequencer->TickToBarBeat(ticks, bar, beat, tick);
  SetTime(bar, beat, tick);
}

// Works from the bar list, not from a fixed meter. If the fourth and last bar starts at 4608 with
// length 1536 and 384 ticks per beat, then 6:2:10 gives 4608 + 2 x 1536 + 384 + 10 = 8074.
Integer TExportTimeEdit::GetTicks() const {
  Integer bar = edtBar->value(), beat = edtBeat->value(), tick = edtTick->value();
  const TBarList* bars = FSequencer ? FSequencer->Bars() : nullptr;
  // With no bar list there is no meter to convert with, so the bar and beat fields are ignored.
  if (!bars || bars->Count() == 0) return tick;
  Integer count = bars->Count();
  // The field counts from 1 and the list from 0. The minimum keeps the index inside the list, and
  // the field's lower limit of 1 keeps it from going negative.
  const TBarRecord* b = bars->GetBar(std::min(bar, count) - 1);
  Int64 start = b->StartTick;
  // Bars past the list continue in the last bar's meter.
  if (bar > count) start = Int64(b->StartTick) + Int64(bar - count) * b->Length;
  // The beat is not held to the bar's meter: beat 5 of a four-beat bar is the start of the next
  // one. The sum is 64-bit because a high bar number can pass the Integer range before the clamp.
  Int64 t = start + Int64(beat - 1) * b->TicksPerBeat + tick;
  return Integer(std::clamp<Int64>(t, 0, 0x7FFFFFFF));
}

// ---- Dialog -------------------------------------------------------------------

std::function<QString(QWidget*, const QString&)> TAForm_ExportToAudioFile::BrowseHandler;

TAForm_ExportToAudioFile::TAForm_ExportToAudioFile(QWidget* parent) : QDialog(parent) {
  setObjectName("AForm_ExportToAudioFile");
  setWindowTitle("Export Project To Audio File");
  gbRange = new QGroupBox("Begin / End", this);
  gbRange->setObjectName("gbRange");
  LoopStartEdit = new TExportTimeEdit(this);
  LoopStartEdit->setObjectName("LoopStartEdit");
  LoopStartEdit->setToolTip("Start tick from whch to start exporting audio .");
  LoopEndEdit = new TExportTimeEdit(this);
  LoopEndEdit->setObjectName("LoopEndEdit");
  LoopEndEdit->setToolTip("Tick in project when exporting will stop .");
  auto* range = new QGridLayout(gbRange);
  range->addWidget(new QLabel("Start", this), 0, 0);
  range->addWidget(LoopStartEdit, 0, 1);
  range->addWidget(new QLabel("End", this), 1, 0);
  range->addWidget(LoopEndEdit, 1, 1);

  gbFormat = new QGroupBox("Format", this);
  gbFormat->setObjectName("gbFormat");
  lbFormat = new QListWidget(this);
  lbFormat->setObjectName("lbFormat");
  lbFormat->setToolTip("This is a description of the format of the output file .");
  btnChangeFormat = new QPushButton("Change Format ...", this);
  btnChangeFormat->setObjectName("btnChangeFormat");
  btnChangeFormat->setToolTip("Change the format properties of the output file .");
  auto* format = new QVBoxLayout(gbFormat);
  format->addWidget(lbFormat);
  format->addWidget(btnChangeFormat, 0, Qt::AlignRight);

  gbFile = new QGroupBox("To File", this);
  gbFile->setObjectName("gbFile");
  edtFilename = new QLineEdit(this);
  edtFilename->setObjectName("edtFilename");
  edtFilename->setToolTip("Name of file where audio data will be written");
  // The same limit as the cut in OkClick, so the user sees a long name end while typing. It also
  // applies to names set by FixExtension.
  edtFilename->setMaxLength(int(kShortStringMax));
  btnBrowse = new QPushButton("...", this);
  btnBrowse->setObjectName("btnBrowse");
  btnBrowse->setToolTip("Browse for new filename");
  auto* file = new QHBoxLayout(gbFile);
  file->addWidget(edtFilename, 1);
  file->addWidget(btnBrowse);

  btnOk = new QPushButton("Ok", this);
  btnOk->setObjectName("btnOk");
  btnOk->setDefault(true);
  btnCancel = new QPushButton("Cancel", this);
  btnCancel->setObjectName("btnCancel");
  btnHelp = new QPushButton("Help", this);
  btnHelp->setObjectName("btnHelp");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnHelp);
  auto* main = new QVBoxLayout(this);
  main->addWidget(gbRange);
  main->addWidget(gbFormat, 1);
  main->addWidget(gbFile);
  main->addLayout(buttons);
  resize(440, 400);

  // Leaving the edit refreshes even when the text is unchanged (the kind may
  // have changed), so the focus-out itself is watched.
  edtFilename->installEventFilter(this);
  // An installed BrowseHandler replaces the Qt chooser. An empty result means the choice was
  // cancelled and leaves the name as it was.
  connect(btnBrowse, &QPushButton::clicked, this, [this] {
    QString name = BrowseHandler ? BrowseHandler(this, edtFilename->text())
                                 : QFileDialog::getSaveFileName(this, QString(), edtFilename->text());
    if (!name.isEmpty()) FixExtension(name);
  });
  connect(btnChangeFormat, &QPushButton::clicked, this, [this] { ChangeFormat(); });
  connect(btnOk, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnHelp, &QPushButton::clicked, this, [] {
    if (ExportHelpHandler) ExportHelpHandler(0);
  });
}

// Only watches: the event still goes on to the base class and the line edit, which needs it to end
// its own focus state.
bool TAForm_ExportToAudioFile::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edtFilename && event->type() == QEvent::FocusOut) RefreshFormat();
  return QDialog::eventFilter(watched, event);
}

// Call once the settings and sequencer are set. The time edits get the sequencer first, since
// SetTicks converts through it.
void TAForm_ExportToAudioFile::Setup() {
  for (TExportTimeEdit* e : {LoopStartEdit, LoopEndEdit}) {
    e->SetTimeEditType(TExportTimeEdit::tetNormal);
    e->SetSequencer(FSequencer);
  }
  LoopStartEdit->SetTicks(0);
  Integer bar = 1, beat = 1, tick = 0;
  if (FSequencer) FSequencer->TickToBarBeat(TracksEndTick(FSequencer->Tracks()), bar, beat, tick);
  // The end is placed five bars after the end of the tracks, at the same beat and tick: tracks
  // ending at 9:3:0 give 14:3:0. Without a sequencer it is 6:1:0.
  LoopEndEdit->SetTime(bar + 5, beat, tick);
  // The extension set here follows the format as it is before loading. The stored format may be of
  // another kind, so RefreshFormat below corrects the name again.
  if (FSettings) FixExtension(AnsiToQString(FSettings->FileName));
  if (FSettings && FSettings->Format) FSettings->Format->LoadFromFile(SystemDir + kExportFormatFileName);
  RefreshFormat();
}

// Puts the name in the edit with the extension of the current encoder kind. For an MP3 kind
// "song.wav" becomes "song.mp3" and "song" gains ".mp3". The comparison is case-sensitive, so
// "song.WAV" is rewritten as "song.wav" for PCM. Without a format the PCM extension is used.
void TAForm_ExportToAudioFile::FixExtension(const QString& name) {
  Byte kind = FSettings && FSettings->Format ? FSettings->Format->EncoderKind() : Byte(ekPCM);
  std::string needed = (kind == ekBladeEnc || kind == ekLame) ? ".mp3" : kind == ekVorbis ? ".ogg" : ".wav";
  std::string file = QStringToAnsi(name);
  std::string ext = ExtractFileExt(file);
  if (ext != needed) file = file.substr(0, file.size() - ext.size()) + needed;
  edtFilename->setText(AnsiToQString(file));
}

// Rebuilds the description from the format itself, so it must run after every change to the
// format. The name is corrected last, from the same encoder kind.
void TAForm_ExportToAudioFile::RefreshFormat() {
  lbFormat->clear();
  if (FSettings && FSettings->Format) {
    std::string name;
    TAudioFormat::GetEncoderKindName(FSettings->Format->EncoderKind(), name);
    lbFormat->addItem(AnsiToQString("Export style :- " + name));
    std::vector<std::string> lines;
    FSettings->Format->Describe(lines);
    for (const std::string& l : lines) lbFormat->addItem(AnsiToQString(l));
  }
  FixExtension(edtFilename->text());
}

void TAForm_ExportToAudioFile::ChangeFormat() {
  if (!FSettings || !FSettings->Format) return;
  TAudioFormat& f = *FSettings->Format;
  // Either way both rates end up equal. With a sample rate of 44100, a resample rate of 22050
  // makes both 22050, while 0 makes both 44100.
  if (ExecuteExportFormatDialog(f) && f.EncoderKind() == ekLame) {
    // The render runs at the encoder's input rate; follow a chosen resample.
    if (f.Lame.ReSampleRate != 0) f.Lame.SampleRate = f.Lame.ReSampleRate;
    else f.Lame.ReSampleRate = f.Lame.SampleRate;
  }
  RefreshFormat();
}

// Both early returns leave the dialog open and the settings untouched, so the user can correct the
// name or keep the existing file.
void TAForm_ExportToAudioFile::OkClick() {
  std::string name = QStringToAnsi(edtFilename->text());
  if (Trim(name).empty()) {
    ShowErrorMessage("Must have a filename ...");
    return;
  }
  if (FileExists(name) && !ShowConfirmation("That file already exists , do you want to overwrite it ?")) return;
  if (FSettings) {
    FSettings->FileName = name.substr(0, kShortStringMax);
    FSettings->StartTick = LoopStartEdit->GetTicks();
    FSettings->EndTick = LoopEndEdit->GetTicks();
    // The format is written to disk only here, so a change followed by Cancel is not there for the
    // next Setup to load.
    if (FSettings->Format) FSettings->Format->SaveToFile(SystemDir + kExportFormatFileName);
  }
  accept();
}

// The option dialogs are installed first because "Change Format" can open them while this dialog
// runs. The range and file name in the settings are the user's only when this returns true.
bool ExecuteExportDialog(TSequencer* sequencer, TExportSettings& settings) {
  InstallExportFormatDialogs();
  TAForm_ExportToAudioFile d;
  d.SetExportSettings(&settings);
  d.SetSequencer(sequencer);
  d.Setup();
  return d.exec() == QDialog::Accepted;
}

// The wave format has two meanings. For PCM it is the format of the file itself; for the other
// kinds it is a 16-bit PCM description carrying the output's rate and channel count.
void FillExportChoice(const TAudioFormat& format, TExportChoice& choice) {
  choice.Kind = format.EncoderKind();
  format.ToBytes(choice.Image);
  format.GetDescription(choice.Description);
  if (choice.Kind == ekPCM) {
    choice.Wave = format.PCMFormat;
    // The tag is what tells 32-bit float samples from 32-bit integers.
    if (choice.Wave.wBitsPerSample == 32) choice.Wave.wFormatTag = kWaveFormatIEEEFloat;
  } else {
    // This writer is created only to ask for its channel count and is never opened. If none can be
    // created, stereo is assumed.
    std::unique_ptr<TExportWriter> w = CreateExportWriter(format);
    MakePCMFormat(Word(w ? w->FileChannels() : 2), format.ExportSampleRate(), 16, choice.Wave);
  }
}

// On Cancel the choice is left untouched. On Ok it gets the settings as bytes, so it stays usable
// after the local format is gone.
bool RunSongExportDialog(TSequencer* sequencer, const std::string& proposedFileName, TExportChoice& choice) {
  TAudioFormat format(sequencer);
  TExportSettings settings;
  settings.FileName = proposedFileName;
  settings.Format = &format;
  if (!ExecuteExportDialog(sequencer, settings)) return false;
  choice.FileName = settings.FileName;
  choice.StartTick = settings.StartTick;
  choice.EndTick = settings.EndTick;
  FillExportChoice(format, choice);
  return true;
}
