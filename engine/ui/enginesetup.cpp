/*
 * Builds three modal dialogs over the sound engine and hands their launchers to it as plain
 * function pointers. Sound setup is the hub: its buttons reach the audio driver's own dialog, the
 * MIDI device lists and the engine options. The MIDI and options dialogs load their controls when
 * constructed and write them back on OK. The sound dialog differs, since a driver picked there is
 * set on the engine at once. InstallEngineDialogs has to run before the engine can open one of
 * these through its hooks.
 */
#include "engine/ui/enginesetup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "engine/devices/mididevices.h"
#include "engine/devices/mmaudio.h"
#include "engine/directsound/dsoundaudio.h"
#include "platform/wavedev/wavedev.h"
#include "engine/soundengine.h"
#include "engine/ui/audiosetup.h"
#include "engine/ui/setupcommon.h"
#include "foundation/ui/controls/audioedit.h"
#include "foundation/ui/qnforms.h"

using namespace setupui;

// ---- Midi Setup ----------------------------------------------------------------

TAForm_MidiSetup::TAForm_MidiSetup(TKQMidiDriver* Driver, QWidget* Parent)
    : QDialog(Parent), FDriver(Driver) {
  setObjectName("AForm_MidiSetup");
  setWindowTitle(QStringLiteral("Midi Setup"));
  setWindowFlag(Qt::Tool);
  setProperty("helpContext", 1300);
  auto* layout = new QVBoxLayout(this);
  auto* lists = new QHBoxLayout;
  auto* in = new QGroupBox(QStringLiteral("Midi Input Devices"));
  auto* out = new QGroupBox(QStringLiteral("Midi Output Devices"));
  MidiInLB = new QListWidget;
  MidiInLB->setObjectName("MidiInLB");
  MidiOutLB = new QListWidget;
  MidiOutLB->setObjectName("MidiOutLB");
  // With MultiSelection a plain click toggles a row, so several devices can be chosen without a
  // modifier key.
  for (QListWidget* l : {MidiInLB, MidiOutLB}) l->setSelectionMode(QAbstractItemView::MultiSelection);
  (new QVBoxLayout(in))->addWidget(MidiInLB);
  (new QVBoxLayout(out))->addWidget(MidiOutLB);
  lists->addWidget(in);
  lists->addWidget(out);
  // The two group boxes have no parent until this call; adding the row to the dialog's layout
  // reparents them, so they are deleted with the dialog.
  layout->addLayout(lists);
  AddDialogButtons(this, layout, true, [this] { OkClick(); });
  // Driver may be null: the fill then gets a null device list, and OkClick writes nothing.
  FillDeviceList(MidiInLB, Driver ? Driver->InputList() : nullptr);
  FillDeviceList(MidiOutLB, Driver ? Driver->OutputList() : nullptr);
}

// Asks both questions before touching the engine, so answering no to either leaves the selection
// unwritten and the dialog open. A list with no rows asks nothing, since there is nothing to pick.
void TAForm_MidiSetup::OkClick() {
  if (MidiInLB->count() > 0 && !AnySelected(MidiInLB) &&
      !ShowConfirmation("No midi input selected , you will not be able to synchronize or record "
                        "MIDI . Continue anyway ?"))
    return;
  if (MidiOutLB->count() > 0 && !AnySelected(MidiOutLB) &&
      !ShowConfirmation("No midi output selected , you will not be able to play Midi events "
                        "through Midi tracks . Continue anyway ?"))
    return;
  TKQSoundEngine* engine = FDriver ? FDriver->Engine() : nullptr;
  // The engine stays suspended from here until the port tables match the new selection, so they
  // are not rebuilt under a running engine.
  if (engine) engine->SuspendEngine();
  if (FDriver) {
    WriteSelection(MidiInLB, FDriver->InputList());
    WriteSelection(MidiOutLB, FDriver->OutputList());
    // Built after both lists are written, and before the engine's own port tables below.
    FDriver->BuildPortTables();
  }
  if (engine) {
    engine->BuildPortTables();
    // Listeners hear of the restart once both sets of tables are new, but before the engine is
    // resumed.
    engine->Broadcast(MakeQNMessage(0, kSENotifyRestarted, 0, 0, 0));
    engine->ResumeEngine();
  }
  accept();
}

// ---- Options ---------------------------------------------------------------------

TAForm_EngineOptions::TAForm_EngineOptions(TKQSoundEngine* Engine, QWidget* Parent)
    : QDialog(Parent), FEngine(Engine) {
  setObjectName("AForm_EngineOptions");
  setWindowTitle(QStringLiteral("Zedor Adirid Options"));
  setWindowFlag(Qt::Tool);
  setProperty("helpContext", 1354);
  auto* layout = new QVBoxLayout(this);
  auto* timers = new QGroupBox(QStringLiteral("Timers"));
  auto* tg = new QGridLayout(timers);
  aeTimerInterval = NumberField(this, "aeTimerInterval", 1, 100);
  aeTimerResolution = NumberField(this, "aeTimerResolution", 1, 50);
  AddRow(tg, "Interval", aeTimerInterval);
  AddRow(tg, "Resolution", aeTimerResolution);
  layout->addWidget(timers);
  auto* data = new QGroupBox(QStringLiteral("Data Conversion"));
  auto* dg = new QGridLayout(data);
  auto check = [this](const char* name, const char* caption) {
    auto* c = new QCheckBox(QString::fromLatin1(caption), this);
    c->setObjectName(name);
    return c;
  };
  cbxQuantizeData = check("cbxQuantizeData", "Quantize");
  cbxDitherData = check("cbxDitherData", "Dither");
  tbDitherDepth = new QSlider(Qt::Horizontal, this);
  tbDitherDepth->setObjectName("tbDitherDepth");
  tbDitherDepth->setRange(1, 10000);
  tbDitherDepth->setTickInterval(1000);
  tbDitherDepth->setTickPosition(QSlider::TicksBelow);
  lblDitherDepth = new QLabel(this);
  lblDitherDepth->setObjectName("lblDitherDepth");
  dg->addWidget(cbxQuantizeData, 0, 0);
  dg->addWidget(cbxDitherData, 1, 0);
  dg->addWidget(new QLabel(QStringLiteral("Dither Noise Amt")), 2, 0);
  dg->addWidget(tbDitherDepth, 2, 1);
  dg->addWidget(lblDitherDepth, 2, 2);
  layout->addWidget(data);
  auto* enable = new QGroupBox(QStringLiteral("Enable"));
  auto* eg = new QVBoxLayout(enable);
  cbxAudioEnabled = check("cbxAudioEnabled", "Disable All Audio");
  cbxMidiEnabled = check("cbxMidiEnabled", "Disable All Midi");
  cbxOPenInputFirst = check("cbxOPenInputFirst", "Open Input Devices First");
  QCheckBox* start = check("CheckBox2", "Start Input First");
  start->setEnabled(false);
  for (QCheckBox* c : {cbxAudioEnabled, cbxMidiEnabled, cbxOPenInputFirst, start}) eg->addWidget(c);
  layout->addWidget(enable);
  AddDialogButtons(this, layout, true, [this] { OkClick(); });
  // The slider holds thousandths: 2500 shows as 2.50, and the lowest position, 1, rounds to 0.00.
  connect(tbDitherDepth, &QSlider::valueChanged, this,
          [this](int v) { lblDitherDepth->setText(QString::number(v * 0.001, 'f', 2)); });

  aeTimerInterval->SetValue(Engine->MidiResolution());
  aeTimerResolution->SetValue(Engine->MidiInterval());
  cbxQuantizeData->setChecked(Engine->Quantize());
  cbxDitherData->setChecked(Engine->Dither());
  tbDitherDepth->setValue(Engine->DitherDepth());
  // Set by hand because valueChanged fires only on a change: a depth of 1 equals the slider's
  // value after setRange and would leave the label blank.
  lblDitherDepth->setText(QString::number(tbDitherDepth->value() * 0.001, 'f', 2));
  // The captions say Disable while the engine stores enabled, so both boxes show the negated flag;
  // OkClick negates it back.
  cbxAudioEnabled->setChecked(!Engine->AudioEnabled());
  cbxMidiEnabled->setChecked(!Engine->MidiEnabled());
  cbxOPenInputFirst->setChecked(Engine->OpenInputFirst());
}

// Writes the fields straight to the engine without suspending or restarting it. The Options button
// in the sound dialog calls Restart once after this dialog is accepted; another place that opens
// it has to see to that itself.
void TAForm_EngineOptions::OkClick() {
  FEngine->SetMidiResolution(aeTimerInterval->IntValue());
  FEngine->SetMidiInterval(aeTimerResolution->IntValue());
  FEngine->SetQuantize(cbxQuantizeData->isChecked());
  FEngine->SetDither(cbxDitherData->isChecked());
  FEngine->SetDitherDepth(tbDitherDepth->value());
  FEngine->SetMidiEnabled(!cbxMidiEnabled->isChecked());
  FEngine->SetAudioEnabled(!cbxAudioEnabled->isChecked());
  FEngine->SetOpenInputFirst(cbxOPenInputFirst->isChecked());
  accept();
}

// ---- Zedor Adirid ----------------------------------------------------------------

TAForm_SoundSetup::TAForm_SoundSetup(TKQSoundEngine* Engine, QWidget* Parent)
    : QDialog(Parent), FEngine(Engine) {
  setObjectName("AForm_SoundSetup");
  setWindowTitle(QStringLiteral("Zedor Adirid"));
  setWindowFlag(Qt::Tool);
  setProperty("helpContext", 1309);
  auto* layout = new QVBoxLayout(this);
  auto* audio = new QGroupBox(QStringLiteral("Audio"));
  auto* ag = new QGridLayout(audio);
  cbxAudioDriver = new QComboBox;
  cbxAudioDriver->setObjectName("cbxAudioDriver");
  // The two drivers run on the same audio servers: the first through wave
  // devices and their buffers, the second through one ring per device.
  const QString servers = QString::fromStdString(AudioServerApiNames());
  // The item order matters: the row number is passed to SetDriverIndex as the driver index, so
  // rows 0 and 1 must match the engine's numbering.
  cbxAudioDriver->addItem(QStringLiteral("Audio Devices (%1)").arg(servers));
  cbxAudioDriver->addItem(QStringLiteral("Audio Ring Buffers (%1)").arg(servers));
  ag->addWidget(new QLabel(QStringLiteral("Audio Driver")), 0, 0);
  ag->addWidget(cbxAudioDriver, 0, 1);
  auto* driverSetup = Button(this, "btnDriverSetup", "Driver Setup ...");
  ag->addWidget(driverSetup, 1, 1);
  layout->addWidget(audio);
  auto* other = new QGroupBox(QStringLiteral("Other"));
  auto* og = new QGridLayout(other);
  auto* midi = Button(this, "btnMidiSetup", "Midi Setup ...");
  auto* options = Button(this, "btnOptions", "Options ...");
  og->addWidget(midi, 0, 0);
  og->addWidget(new QLabel(QStringLiteral("Setup MIDI devices .")), 0, 1);
  og->addWidget(options, 1, 0);
  og->addWidget(new QLabel(QStringLiteral("Configure other parameters of the sound system .")), 1, 1);
  layout->addWidget(other);
  // What the engine's start had to say about the devices, as one line.
  if (const std::string note = SoundEngineStartNote(); !note.empty()) {
    auto* lbl = new QLabel(QString::fromStdString(note));
    lbl->setObjectName("lblStartNote");
    lbl->setWordWrap(true);
    layout->addWidget(lbl);
  }
  auto* version = new QLabel(QStringLiteral("Zedor Adirid 1.1"));
  version->setObjectName("lblVersion");
  layout->addWidget(version);
  AddDialogButtons(this, layout, false, [this] { OkClick(); });

  const Byte index = Engine->DriverIndex();
  // An index above kAudioDriverDirectSound has no row, and -1 leaves the combo with nothing
  // selected.
  cbxAudioDriver->setCurrentIndex(index <= kAudioDriverDirectSound ? index : -1);
  // activated fires on a user's choice and not on setCurrentIndex, so correcting the row inside
  // the handler does not call it again. The switch happens right away; OkClick just checks for an
  // active output, and closing the dialog another way does not undo the choice.
  connect(cbxAudioDriver, &QComboBox::activated, this, [this](int i) {
    FEngine->SetDriverIndex(Byte(i));
    // The engine may have fallen back to another driver.
    const Byte now = FEngine->DriverIndex();
    cbxAudioDriver->setCurrentIndex(now <= kAudioDriverDirectSound ? now : -1);
  });
  connect(driverSetup, &QPushButton::clicked, this, [this] {
    // The driver is asked for at click time, since a choice in the combo may have replaced it
    // after the dialog opened.
    if (FEngine->AudioDriver()) FEngine->AudioDriver()->ShowSetupDialog();
  });
  connect(midi, &QPushButton::clicked, this, [this] {
    if (FEngine->MidiDriver()) FEngine->MidiDriver()->ShowSetupDialog();
  });
  connect(options, &QPushButton::clicked, this, [this] {
    TAForm_EngineOptions d(FEngine, this);
    // Cancel skips the restart, as the options dialog has then written nothing.
    if (d.exec() == QDialog::Accepted) FEngine->Restart();
  });
}

void TAForm_SoundSetup::OkClick() {
  // No driver at all counts like a driver without an active output; the null test comes first to
  // guard the call.
  if ((FEngine->AudioDriver() == nullptr || !FEngine->AudioDriver()->HasActiveOutput()) &&
      !ShowConfirmation("At least one audio output and input device should be selected .\r\n\r\n"
                        "Click the driver setup button to select the devices .\r\n\r\n"
                        "Would you like to continue with no device's selected ?"))
    return;
  accept();
}

// Runs modally with no parent and returns true just for OK. The signature has to fit
// SetSoundSetupDialogProc.
bool ShowSoundSetupDialog(TKQSoundEngine* Engine) {
  TAForm_SoundSetup d(Engine);
  return d.exec() == QDialog::Accepted;
}

bool ShowMidiSetupDialog(TKQMidiDriver* Driver) {
  TAForm_MidiSetup d(Driver);
  return d.exec() == QDialog::Accepted;
}

namespace {
void ShowEngineInformation(const std::string& Text) { ShowSetupInfo(QApplication::activeWindow(), Text); }
}  // namespace

void InstallEngineDialogs() {
  SetSoundSetupDialogProc(&ShowSoundSetupDialog);
  // The engine's information ("devices have changed") is no error.
  SetSoundEngineInfoProc(&ShowEngineInformation);
  SetMMESetupDialogProc(&ShowMMESetupDialog);
  SetDSSetupDialogProc(&ShowDirectSoundSetupDialog);
  SetMidiSetupDialogProc(&ShowMidiSetupDialog);
}

// Clears the same five hooks that InstallEngineDialogs sets; a hook added there needs its line
// here too, or the pointer stays behind.
void RemoveEngineDialogs() {
  SetSoundSetupDialogProc(nullptr);
  SetSoundEngineInfoProc(nullptr);
  SetMMESetupDialogProc(nullptr);
  SetDSSetupDialogProc(nullptr);
  SetMidiSetupDialogProc(nullptr);
}
