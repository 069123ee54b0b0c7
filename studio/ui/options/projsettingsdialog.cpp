/*
 * Builds a tabbed dialog and moves values between its controls and a TProjSettings record.
 * ShowSettings copies the record into the controls and StoreSettings copies them back;
 * ExecuteProjSettingsDialog calls the two around the modal run. The three buttons at the bottom
 * work on temporary records: one saves the controls as the default through the sequencer, the
 * other two only refill the controls. The spin-box ranges given in the constructor matter in both
 * directions, because ShowSettings clamps to them and StoreSettings narrows the values without
 * checking again.
 */
#include "studio/ui/options/projsettingsdialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>

#include "sequencer/song/sequencer.h"
#include "studio/ui/options/optionwidgets.h"

namespace {

// The label starts without a parent; addRow lets it span both columns and hands it to the form's
// page, which then owns it.
void AddNote(QFormLayout* Form, const char* Name, const char* Text) {
  auto* L = Named(new QLabel(QString::fromLatin1(Text)), Name);
  L->setWordWrap(true);
  Form->addRow(L);
}

// The limits are read from the box itself, so a range changed in the constructor needs no second
// edit here. A SyncOutPort of 0, for example, shows as 1 because seSyncPort runs from 1 to 16.
int Clamp(int V, const QSpinBox* S) { return std::clamp(V, S->minimum(), S->maximum()); }

}  // namespace

// Sequencer is kept as a plain pointer, not owned, and may be null: the button handlers test it
// before use. Controls are created with the dialog as parent and move to their page when addRow
// takes them.
TAForm_ProjSettings::TAForm_ProjSettings(TSequencer* Sequencer, QWidget* Parent)
    : TSongDialog("AForm_ProjSettings", QStringLiteral("Project Settings"), 1040, Parent), FSequencer(Sequencer) {
  PageControl1 = Named(new QTabWidget(this), "PageControl1");
  // The 16-bit fields hold at most 32767.
  QFormLayout* F = AddFormPage(PageControl1, "tsMidi", "Midi");
  // The position in the list is the stored value: ShowSettings selects by MidiInMode and
  // StoreSettings writes the index back. Reordering the entries would change what existing records
  // mean, and the same holds for the other choice lists.
  rgMidiInMode = NamedChoice(this, "rgMidiInMode", {"None", "Current Track", "Channels To Tracks", "Channels To Tonecells"});
  F->addRow(QStringLiteral("Midi Input Mode"), rgMidiInMode);
  cbxChaseEvents = NamedCheck(this, "cbxChaseEvents", "Chase Events Before");
  cbxResetControllers = NamedCheck(this, "cbxResetControllers", "Reset controllers After");
  cbxBroadcastMMC = NamedCheck(this, "cbxBroadcastMMC", "Broadcast MMC");
  seMMCUnit = NamedSpin(this, "seMMCUnit", 0, 32767);
  cbxDetectRPN = NamedCheck(this, "cbxDetectRPN", "Detect RPN and NRPN events .");
  F->addRow(cbxChaseEvents);
  F->addRow(cbxResetControllers);
  F->addRow(cbxBroadcastMMC);
  F->addRow(QStringLiteral("Timecode Masters Unit ID"), seMMCUnit);
  AddNote(F, "lblNoMMC", "Midi machine control is not implemented .");
  F->addRow(cbxDetectRPN);

  F = AddFormPage(PageControl1, "tsMidiSync", "Midi Sync");
  cbxSendSync = NamedCheck(this, "cbxSendSync", "Send Midi Sync messages to port ...");
  seSyncPort = NamedSpin(this, "seSyncPort", 1, 16);
  cbxSendStart = NamedCheck(this, "cbxSendStart", "Send Start Instead Of Continue");
  cbxSendSPP = NamedCheck(this, "cbxSendSPP", "Send Song Position Pointer with Delay");
  seLocalDelay = NamedSpin(this, "seLocalDelay", 0, 1024);
  // The range covers a whole signed 16-bit value, so ShowSettings can set this box without Clamp.
  seSPPOffset = NamedSpin(this, "seSPPOffset", -32768, 32767);
  // The check box stands in the label column, so the switch and its port share one row.
  F->addRow(cbxSendSync, seSyncPort);
  F->addRow(cbxSendStart);
  F->addRow(cbxSendSPP, seLocalDelay);
  F->addRow(QStringLiteral("SPP Offset"), seSPPOffset);

  F = AddFormPage(PageControl1, "tsMidiIn", "Midi In");
  rgThru = NamedChoice(this, "rgThru", {"None", "Manual", "Tracks"});
  seThruPort = NamedSpin(this, "seThruPort", 0, 16);
  seThruChannel = NamedSpin(this, "seThruChannel", 0, 16);
  seThruTranspose = NamedSpin(this, "seThruTranspose", -127, 127);
  seThruVelocity = NamedSpin(this, "seThruVelocity", 0, 127);
  F->addRow(QStringLiteral("Midi Thru"), rgThru);
  F->addRow(Named(new QLabel(QStringLiteral("Custom Midi Thru")), "lblCustomThru"));
  F->addRow(QStringLiteral("Port"), seThruPort);
  F->addRow(QStringLiteral("Channel"), seThruChannel);
  F->addRow(QStringLiteral("Transpose"), seThruTranspose);
  F->addRow(QStringLiteral("Velocity"), seThruVelocity);

  F = AddFormPage(PageControl1, "tsMidiClock", "Midi Clock");
  rgClockSource = NamedChoice(this, "rgClockSource", {"ZedorAdirid Timer", "Midi Sync", "SMPTE"});
  rgSmpteFormat = NamedChoice(this, "rgSmpteFormat", {"24 Frame", "25 Frame", "30 Drop Frame", "30 Frame Non Drop"});
  // Any 32-bit offset fits, negative ones included, so this value also goes in unclamped.
  seSmpteOffset = NamedSpin(this, "seSmpteOffset", INT32_MIN, INT32_MAX);
  F->addRow(QStringLiteral("Clock Source"), rgClockSource);
  F->addRow(QStringLiteral("SMPTE Format"), rgSmpteFormat);
  F->addRow(QStringLiteral("SMPTE Offset"), seSmpteOffset);
  AddNote(F, "lblNoSMPTE", "SMPTE is not implemented .");

  F = AddFormPage(PageControl1, "tsAudio", "Audio");
  rgAudioInMode = NamedChoice(this, "rgAudioInMode", {"No Audio In", "Selected Track", "Tracks"});
  cbxAudioOut = NamedCheck(this, "cbxAudioOut", "Audio Out Enabled");
  cbxChaseAudio = NamedCheck(this, "cbxChaseAudio", "Chase Audio File Events");
  cbxAutoDurations = NamedCheck(this, "cbxAutoDurations", "Auto Update Durations");
  F->addRow(QStringLiteral("Audio In Mode"), rgAudioInMode);
  F->addRow(cbxAudioOut);
  F->addRow(cbxChaseAudio);
  F->addRow(cbxAutoDurations);

  F = AddFormPage(PageControl1, "tsSynthesizer", "Synthesizer");
  seResolution = NamedSpin(this, "seResolution", 1, 10);
  F->addRow(QStringLiteral("Resolution"), seResolution);

  F = AddFormPage(PageControl1, "tsOther", "Other");
  seFastForward = NamedSpin(this, "seFastForward", 1, 32767);
  seRewind = NamedSpin(this, "seRewind", 1, 32767);
  // The upper limit is one more than a SmallInt can hold, which is why StoreSettings writes
  // NumBars without the cast its neighbours have.
  seNumBars = NamedSpin(this, "seNumBars", 255, 32768);
  seEndBeats = NamedSpin(this, "seEndBeats", 1, 4096);
  F->addRow(QStringLiteral("Fast-Forward"), seFastForward);
  F->addRow(QStringLiteral("Rewind"), seRewind);
  F->addRow(QStringLiteral("Project Length (Bars)"), seNumBars);
  F->addRow(QStringLiteral("End Beats"), seEndBeats);

  btnSetDefault = NamedButton(this, "btnSetDefault", "Set As Default");
  btnSetDefault->setToolTip(QStringLiteral("The current project settings will be used for every new project"));
  btnLoadDefault = NamedButton(this, "btnLoadDefault", "Load Default");
  btnLoadDefault->setToolTip(QStringLiteral("Set defaults for this project ."));
  btnOriginal = NamedButton(this, "btnOriginal", "Original");
  btnOriginal->setToolTip(QStringLiteral("Set the original coded settings to this project "));
  // Saves what the controls show at the moment of the click, edits not yet confirmed included. The
  // default is written at once, so a later Cancel does not take it back.
  connect(btnSetDefault, &QPushButton::clicked, this, [this] {
    if (!FSequencer) return;
    // A new record: what the dialog does not show takes the built-in values.
    TProjSettings Record;
    // Must come before StoreSettings, which overwrites just the shown fields; in the opposite
    // order the built-in values would replace what the user entered.
    FSequencer->SetDefaultProjectSettings(Record);
    StoreSettings(Record);
    FSequencer->SaveDefaultProjectSettings(Record);
  });
  // Shown only: the song's record changes on OK.
  connect(btnLoadDefault, &QPushButton::clicked, this, [this] {
    TProjSettings Record;
    if (FSequencer) FSequencer->LoadDefaultProjectSettings(Record);
    ShowSettings(Record);
  });
  // Takes the same way as "Load Default" but starts from the built-in values, whatever "Set As
  // Default" has saved.
  connect(btnOriginal, &QPushButton::clicked, this, [this] {
    TProjSettings Record;
    if (FSequencer) FSequencer->SetDefaultProjectSettings(Record);
    ShowSettings(Record);
  });

  auto* Body = new QVBoxLayout(this);
  // The stretch of 1 gives the pages the spare height, so the button rows stay at the bottom.
  Body->addWidget(PageControl1, 1);
  auto* Row = new QHBoxLayout;
  Row->addWidget(btnSetDefault);
  Row->addWidget(btnLoadDefault);
  Row->addWidget(btnOriginal);
  Row->addStretch(1);
  Body->addLayout(Row);
  AddButtons(Body);
}

// Accepts records with values outside the controls' ranges. Each choice index is capped at the
// last entry of its list, so a MidiInMode of 7 selects entry 3. Without the cap the combo box
// would have no selection, its index would be -1, and StoreSettings would write 255. The caps of 3
// and 2 must follow the lists when entries are added.
void TAForm_ProjSettings::ShowSettings(const TProjSettings& S) {
  rgMidiInMode->setCurrentIndex(std::min<int>(S.MidiInMode, 3));
  cbxSendSync->setChecked(S.SendSync != 0);
  cbxSendStart->setChecked(S.SendStartNotContinue != 0);
  cbxSendSPP->setChecked(S.DelaySongPosition != 0);
  seLocalDelay->setValue(Clamp(S.LocalDelay, seLocalDelay));
  seSyncPort->setValue(Clamp(S.SyncOutPort, seSyncPort));
  cbxChaseEvents->setChecked(S.ChaseEvents != 0);
  cbxResetControllers->setChecked(S.ResetControllers != 0);
  cbxBroadcastMMC->setChecked(S.BroadcastMMC != 0);
  seMMCUnit->setValue(Clamp(S.MMCUnit, seMMCUnit));
  seFastForward->setValue(Clamp(S.FastForwardStep, seFastForward));
  seRewind->setValue(Clamp(S.RewindStep, seRewind));
  // A record with 100 bars shows as 255, the box's minimum, and keeps 255 once the dialog is
  // accepted.
  seNumBars->setValue(Clamp(S.NumBars, seNumBars));
  rgAudioInMode->setCurrentIndex(std::min<int>(S.AudioInMode, 2));
  // Only 1 selects "Midi Sync"; every other value, 2 included, shows the first entry.
  // StoreSettings applies the same rule on the way back.
  rgClockSource->setCurrentIndex(S.ClockSource == 1 ? 1 : 0);
  rgSmpteFormat->setCurrentIndex(std::min<int>(S.SmpteFormat, 3));
  seSmpteOffset->setValue(S.SmpteOffset);
  seSPPOffset->setValue(S.SongPosOffset);
  rgThru->setCurrentIndex(std::min<int>(S.ThruMode, 2));
  seThruPort->setValue(Clamp(S.ThruPort, seThruPort));
  seThruChannel->setValue(Clamp(S.ThruChannel, seThruChannel));
  seThruTranspose->setValue(Clamp(S.ThruTranspose, seThruTranspose));
  seThruVelocity->setValue(Clamp(S.ThruVelocity, seThruVelocity));
  seResolution->setValue(Clamp(S.BufferResolution, seResolution));
  cbxAudioOut->setChecked(S.AudioOutEnabled != 0);
  cbxChaseAudio->setChecked(S.ChaseAudio != 0);
  cbxAutoDurations->setChecked(S.AutoNoteDurations != 0);
  // A zero is shown as 8 beats; Clamp alone would have turned it into 1. After OK the record holds
  // the 8, no longer the zero.
  seEndBeats->setValue(Clamp(S.StopAfterBeats == 0 ? 8 : S.StopAfterBeats, seEndBeats));
}

// Writes into the record it is given instead of building a new one, so the caller decides what the
// fields without a control contain. The casts lose nothing as long as the box ranges fit the field
// types: seThruTranspose's -127 to 127 fits a signed 8-bit ShortInt, and seThruVelocity's 0 to 127
// fits a Byte. Widening a range in the constructor means checking the cast here.
void TAForm_ProjSettings::StoreSettings(TProjSettings& S) const {
  S.MidiInMode = Byte(rgMidiInMode->currentIndex());
  S.SendSync = cbxSendSync->isChecked();
  S.SendStartNotContinue = cbxSendStart->isChecked();
  S.DelaySongPosition = cbxSendSPP->isChecked();
  S.LocalDelay = SmallInt(seLocalDelay->value());
  S.SyncOutPort = SmallInt(seSyncPort->value());
  S.ChaseEvents = cbxChaseEvents->isChecked();
  S.ResetControllers = cbxResetControllers->isChecked();
  S.BroadcastMMC = cbxBroadcastMMC->isChecked();
  S.MMCUnit = SmallInt(seMMCUnit->value());
  S.FastForwardStep = SmallInt(seFastForward->value());
  S.RewindStep = SmallInt(seRewind->value());
  S.NumBars = seNumBars->value();
  S.AudioInMode = Byte(rgAudioInMode->currentIndex());
  // The SMPTE clock is not there: it runs on the engine's timer.
  S.ClockSource = rgClockSource->currentIndex() == 1 ? 1 : 0;
  S.SmpteFormat = Byte(rgSmpteFormat->currentIndex());
  S.SmpteOffset = seSmpteOffset->value();
  S.SongPosOffset = SmallInt(seSPPOffset->value());
  S.ThruMode = Byte(rgThru->currentIndex());
  S.ThruPort = SmallInt(seThruPort->value());
  S.ThruChannel = Byte(seThruChannel->value());
  S.ThruTranspose = ShortInt(seThruTranspose->value());
  S.ThruVelocity = Byte(seThruVelocity->value());
  S.BufferResolution = Byte(seResolution->value());
  S.AudioOutEnabled = cbxAudioOut->isChecked();
  S.ChaseAudio = cbxChaseAudio->isChecked();
  S.AutoNoteDurations = cbxAutoDurations->isChecked();
  S.StopAfterBeats = SmallInt(seEndBeats->value());
}

// Settings is both the source and the target, so fields the dialog does not show survive, and on
// Cancel the record is left untouched. OK can change it even without an edit, since values that
// were clamped for display are stored as shown.
bool ExecuteProjSettingsDialog(TSequencer* Sequencer, TProjSettings& Settings, QWidget* Parent) {
  TAForm_ProjSettings Form(Sequencer, Parent);
  Form.ShowSettings(Settings);
  if (ExecSongDialog(&Form) != QDialog::Accepted) return false;
  Form.StoreSettings(Settings);
  return true;
}
