/*
 * Edits a song's metronome settings and plays the count-in before recording. The settings form
 * copies values between the metronome and its editors, and the song's metronome changes only after
 * OK. The count-in is split over two threads: the multimedia timer steps the position and sends
 * the notes, while a window timer polls the atomic beat count and end flag, updates the label and
 * closes the dialog. RunCountIn installs the sender and arms the count before the window shows, so
 * both are ready when the timer starts.
 */
#include "studio/ui/songdialogs/metronomedialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/timer/mmtimer.h"
#include "foundation/ui/controls/audioedit.h"
#include "sequencer/playback/metronome.h"
#include "sequencer/song/sequencer.h"
#include "sequencer/song/songseams.h"

// ---- Metronome ----------------------------------------------------------------

namespace {

TAudioEdit* NumberEdit(QWidget* Parent, const char* Name, TAudioEditKind Kind, Integer Min, Integer Max) {
  auto* E = new TAudioEdit(Parent);
  E->setObjectName(Name);
  E->SetAudioEditKind(Kind);
  E->SetMinValue(Min);
  E->SetMaxValue(Max);
  E->Loaded();
  return E;
}

}  // namespace

TAForm_Metronome::TAForm_Metronome(QWidget* Parent) : TSongDialog("AForm_Metronome", "Metronome", 1041, Parent) {
  auto Check = [this](const char* Name, const char* Caption) {
    auto* C = new QCheckBox(QString::fromLatin1(Caption), this);
    C->setObjectName(Name);
    return C;
  };
  cbxPlayback = Check("cbxPlayback", "Playback");
  cbxRecording = Check("cbxRecording", "Recording");
  cbxAccent = Check("cbxAccent", "Accent");
  aeCountIn = NumberEdit(this, "aeCountIn", aekInteger, 0, 1024);
  aeNote = NumberEdit(this, "aeNote", aekNote, -24, 127);
  aeChannel = NumberEdit(this, "aeChannel", aekChannel, 1, 16);
  aePort = NumberEdit(this, "aePort", aekInteger, 1, 16);
  aeVelocity = NumberEdit(this, "aeVelocity", aekInteger, 0, 127);
  aeDuration = NumberEdit(this, "aeDuration", aekInteger, 1, 500);
  auto* Body = new QVBoxLayout(this);
  auto* Checks = new QHBoxLayout;
  Checks->addWidget(cbxPlayback);
  Checks->addWidget(cbxRecording);
  Checks->addWidget(cbxAccent);
  Body->addLayout(Checks);
  auto* Form = new QFormLayout;
  Form->addRow(QStringLiteral("Count In"), aeCountIn);
  Form->addRow(QStringLiteral("Note"), aeNote);
  Form->addRow(QStringLiteral("Channel"), aeChannel);
  Form->addRow(QStringLiteral("Port"), aePort);
  Form->addRow(QStringLiteral("Velocity"), aeVelocity);
  Form->addRow(QStringLiteral("Duration"), aeDuration);
  Body->addLayout(Form);
  AddButtons(Body);
}

void TAForm_Metronome::ShowMetronome(const TMetronome& M) {
  cbxPlayback->setChecked(M.FClickWhilePlaying != 0);
  cbxRecording->setChecked(M.FClickWhileRecording != 0);
  cbxAccent->setChecked(M.FThirdSwitch != 0);
  aeCountIn->SetValue(M.FCountInLength);
  // The note byte holds the sequencer's pitches -24..127.
  aeNote->SetValue(ShortInt(M.FNote));
  aeChannel->SetValue(M.FChannel);
  aePort->SetValue(M.FPort);
  aeVelocity->SetValue(M.FVelocity);
  aeDuration->SetValue(M.FLength);
}

// The accent box is backed by FThirdSwitch. A switch byte that is nonzero shows as checked and is
// written back as 1.
void TAForm_Metronome::StoreMetronome(TMetronome& M) const {
  M.FClickWhilePlaying = cbxPlayback->isChecked() ? 1 : 0;
  M.FClickWhileRecording = cbxRecording->isChecked() ? 1 : 0;
  M.FThirdSwitch = cbxAccent->isChecked() ? 1 : 0;
  M.FCountInLength = SmallInt(aeCountIn->IntValue());
  // A pitch of -24 is stored as byte 232, and the signed cast in ShowMetronome turns it back into
  // -24.
  M.FNote = Byte(ShortInt(aeNote->IntValue()));
  M.FChannel = Byte(aeChannel->IntValue());
  M.FPort = Byte(aePort->IntValue());
  M.FVelocity = Byte(aeVelocity->IntValue());
  M.FLength = SmallInt(aeDuration->IntValue());
}

bool ExecuteMetronomeDialog(TSequencer* Sequencer, QWidget* Parent) {
  if (!Sequencer || !Sequencer->Metronome()) return false;
  TAForm_Metronome Form(Parent);
  Form.ShowMetronome(*Sequencer->Metronome());
  if (ExecSongDialog(&Form) != QDialog::Accepted) return false;
  // The store comes first, so the switch update and the save that follow find the new values in
  // the song's metronome.
  Form.StoreMetronome(*Sequencer->Metronome());
  Sequencer->UpdateMetronomeSwitch();
  Sequencer->SaveMetronomeSettings();
  return true;
}

// ---- Counting-In --------------------------------------------------------------

TAForm_CountIn::TAForm_CountIn(QWidget* Parent) : QDialog(Parent) {
  setObjectName("AForm_CountIn");
  setWindowTitle(QStringLiteral("Counting-In"));
  // The title bar is requested without a close button, which leaves the Cancel button as the
  // visible way out.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  lblBeatsDone = new QLabel(QStringLiteral("0"), this);
  lblBeatsDone->setObjectName("lblBeatsDone");
  lblBeatsDone->setAlignment(Qt::AlignCenter);
  QFont F = lblBeatsDone->font();
  F.setPointSize(F.pointSize() * 3);
  F.setBold(true);
  lblBeatsDone->setFont(F);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel->setObjectName("btnCancel");
  connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
  auto* Body = new QVBoxLayout(this);
  Body->addWidget(lblBeatsDone, 1);
  Body->addWidget(btnCancel);
  resize(200, 120);
  FTimer = std::make_unique<TMMTimer>();
  FTimer->SetInterval(8);
  FTimer->SetResolution(5);
  FTimer->SetOnTick(&TAForm_CountIn::TimerProc, this);
  // The beat count and the end reach the window here, on its own thread.
  FPoll = new QTimer(this);
  FPoll->setInterval(15);
  connect(FPoll, &QTimer::timeout, this, [this] { Poll(); });
}

// The timer callback carries a raw pointer to this form, so the timer is switched off while the
// members still exist.
TAForm_CountIn::~TAForm_CountIn() { Stop(); }

void TAForm_CountIn::Start(const TMetronome& M, Integer TicksPerQuarter, Single MsPerTick, bool Run) {
  // Stops a count still in progress before the plain, non-atomic fields used by TimerTick are
  // reset.
  Stop();
  // MIDI data bytes have seven bits; the mask keeps the high bit, which marks a status byte,
  // clear.
  FNote = M.FNote & 0x7F;
  // A channel outside 1..16 falls back to 10, the General MIDI percussion channel.
  FChannel = M.FChannel >= 1 && M.FChannel <= 16 ? M.FChannel : 10;
  FPort = M.FPort;
  FVelocity = M.FVelocity & 0x7F;
  FDuration = M.FLength;
  FTicksPerQuarter = TicksPerQuarter > 0 ? TicksPerQuarter : 120;
  FMsPerTick = MsPerTick > 0 ? MsPerTick : 1;
  // The count-in length is in quarters: 4 at 120 ticks per quarter gives 480 ticks.
  FLength = M.FCountInLength * FTicksPerQuarter;
  FElapsed = 0;
  FPosition = 0;
  FNextBeat = 0;
  FNoteOff = 0;
  FBeats = 0;
  // The flags are cleared after the counters, because TimerTick does nothing while either one is
  // set.
  FDone = false;
  FStopped = false;
  FRun = Run;
  lblBeatsDone->setText(QStringLiteral("0"));
  // For a window already on screen; otherwise showEvent starts the timer.
  if (isVisible() && FRun) FTimer->SetEnabled(true);
}

void TAForm_CountIn::Stop() {
  // Raised before the timer is disabled, so a tick that still arrives returns at once. FDone stays
  // as it is, so stopping early does not count as a finished count-in.
  FStopped = true;
  if (FTimer) FTimer->SetEnabled(false);
}

void TAForm_CountIn::Send(Integer Status, Integer Data1, Integer Data2) {
  // The status goes into the lowest byte: 0x99, 42 and 100 pack to 0x00642A99. Without a sender
  // the count runs silently.
  if (FSend) FSend(FPort, Cardinal(Status) | (Cardinal(Data1) << 8) | (Cardinal(Data2) << 16));
}

// With 120 ticks per quarter, 4 ms per tick, duration 10 and length 480, the first 8 ms step
// reaches position 2 and starts beat 1. Its note ends once the position passes 10, the next beat
// starts just after 120, and the count finishes at 480, after 1920 ms.
bool TAForm_CountIn::TimerTick(Integer ElapsedMs) {
  if (FStopped.load() || FDone.load()) return FDone.load();
  FElapsed += Single(ElapsedMs);
  FPosition = FElapsed > 0 ? FElapsed / FMsPerTick : 0;
  if (Single(FNextBeat) < FPosition) {
    FBeats = FBeats.load() + 1;
    // A duration of nearly a quarter or longer is cut to end 10 ticks before the next beat, so the
    // note is released before it is struck again: at 120 ticks per quarter the first one ends at
    // 110.
    FNoteOff = FDuration < FTicksPerQuarter - 1 ? FNextBeat + FDuration : FNextBeat + FTicksPerQuarter - 10;
    FNextBeat += FTicksPerQuarter;
    Send(0x90 + FChannel - 1, FNote, FVelocity);
  }
  if (Single(FNoteOff) < FPosition) {
    Send(0x80 + FChannel - 1, FNote, 0);
    // Parking the note-off at the next beat keeps it from being sent again on each step; when that
    // beat comes, the block above moves it on first.
    FNoteOff = FNextBeat;
  }
  // The last note is released before FDone is raised, so no click keeps sounding. A length of 0
  // ends on the first step.
  if (!(Single(FLength) > FPosition)) {
    Send(0x80 + FChannel - 1, FNote, 0);
    FDone = true;
  }
  return FDone.load();
}

void TAForm_CountIn::TimerProc(void* Owner, TSoundEngineTimerInfo* Info) {
  auto* Form = static_cast<TAForm_CountIn*>(Owner);
  // Only the flag is set on the timer's thread; disabling the timer is left to Poll. A missing
  // Info counts as 0 ms.
  if (Form->TimerTick(Info ? Info->Elapsed : 0)) Form->FStopped = true;
}

void TAForm_CountIn::Poll() {
  // The label is updated before the end is checked, so the final count is shown even when both
  // arrive in the same poll.
  lblBeatsDone->setText(QString::number(FBeats.load()));
  if (FDone.load()) {
    Stop();
    FPoll->stop();
    done(QDialog::Accepted);
  }
}

void TAForm_CountIn::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  if (FRun && !FStopped.load()) FTimer->SetEnabled(true);
  // Polling starts even when Run was false, so a count stepped by hand still updates the label and
  // closes the window.
  FPoll->start();
}

void TAForm_CountIn::reject() {
  Stop();
  // Without this, a poll after Cancel could still find FDone set and accept the dialog.
  FPoll->stop();
  QDialog::reject();
}

void TAForm_CountIn::closeEvent(QCloseEvent* Event) {
  // Closing is a cancel; the form stays for the next count-in.
  Stop();
  FPoll->stop();
  QDialog::closeEvent(Event);
}

bool RunCountIn(TSequencer* Sequencer, TMetronome* Metronome, Integer TicksPerQuarter, Single MsPerTick,
                QWidget* Parent) {
  // With nothing to click the count-in counts as completed, so the caller may go on.
  if (!Sequencer || !Metronome) return true;
  TAForm_CountIn Form(Parent);
  Form.SetSender([Sequencer](Integer Port, Cardinal Message) {
    // The engine is looked up for each message, on the timer's thread; while there is none, the
    // clicks are dropped and the count goes on.
    if (TSequencerEngine* E = Sequencer->Engine()) E->SendShortMidi(Port, Message);
  });
  Form.Start(*Metronome, TicksPerQuarter, MsPerTick);
  return ExecSongDialog(&Form) == QDialog::Accepted;
}
