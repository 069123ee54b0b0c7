/*
 * Fills a form from the stored conversion settings, lets the user edit them, and converts a song
 * onto sampler cards once OK has accepted them. The controls are the only place the form keeps the
 * options: ShowOptions writes them and Options reads them back, and loading, defaults, checking
 * and saving go through that pair. A missing bank file is replaced on the way into the controls,
 * not on the way out, so OK checks and saves what the user sees.
 */
#include "studio/ui/songdialogs/importmididialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmessages.h"
#include "foundation/ui/qnforms.h"
#include "sampler/files/samplerdialogs.h"
#include "studio/projects/project.h"

namespace {

constexpr Integer kImportMidiHelpContext = 0;

QCheckBox* NewBox(QWidget* Parent, const char* Name, const char* Caption) {
  auto* B = new QCheckBox(QString::fromLatin1(Caption), Parent);
  B->setObjectName(Name);
  return B;
}

}  // namespace

// Returned by reference to one static string, so assigning to the result changes the folder for
// later lookups too.
std::string& SystemSoundFontFolder() {
  static std::string Folder = "/usr/share/sounds/sf2";
  return Folder;
}

std::string SystemGMSoundFont() {
  // Debian keeps its General MIDI font choice as the "default-GM.sf2"
  // alternative in the system's SoundFont folder.
  const std::string Font = IncludeTrailingPathDelimiter(SystemSoundFontFolder()) + "default-GM.sf2";
  return FileExists(Font) ? Font : std::string();
}

// Each bank is judged alone: with an existing InstrBank and a missing DrumBank, only DrumBank
// becomes the system font. Without a system font both paths stay as given, even if their files are
// missing.
TMidiConvertOptions WithUsableBanks(TMidiConvertOptions O) {
  const std::string GM = SystemGMSoundFont();
  if (GM.empty()) return O;
  if (!FileExists(O.InstrBank)) O.InstrBank = GM;
  if (!FileExists(O.DrumBank)) O.DrumBank = GM;
  return O;
}

TfrmImportMidiFile::TfrmImportMidiFile(QWidget* Parent)
    : TSongDialog("frmImportMidiFile", "Convert Midi File", kImportMidiHelpContext, Parent) {
  auto* gbBanks = new QGroupBox(QStringLiteral("Sampler Banks"), this);
  gbBanks->setObjectName("gbBanks");
  // Sets the two member pointers through its reference parameters and returns the row's layout,
  // which the form layout then takes over.
  auto BankRow = [&](const char* EditName, const char* ButtonName, QLineEdit*& Edit, QPushButton*& Button) {
    Edit = new QLineEdit(gbBanks);
    Edit->setObjectName(EditName);
    Edit->setMinimumWidth(320);
    Button = new QPushButton(QStringLiteral("..."), gbBanks);
    Button->setObjectName(ButtonName);
    Button->setFixedWidth(28);
    QLineEdit* Target = Edit;
    connect(Button, &QPushButton::clicked, this, [this, Target] { BrowseBank(Target); });
    auto* Row = new QHBoxLayout;
    Row->addWidget(Edit, 1);
    Row->addWidget(Button);
    return Row;
  };
  auto* BankForm = new QFormLayout(gbBanks);
  BankForm->addRow(QStringLiteral("Instrument Bank"), BankRow("edtInstrBank", "btnInstrBank", edtInstrBank, btnInstrBank));
  BankForm->addRow(QStringLiteral("Percussion Bank"), BankRow("edtDrumBank", "btnDrumBank", edtDrumBank, btnDrumBank));

  cbKeepMidi = NewBox(this, "cbKeepMidi", "Keep midi file as is");
  seDrumChannel = new QSpinBox(this);
  seDrumChannel->setObjectName("seDrumChannel");
  // Channels count from 1 here. The spin box clamps what ShowOptions gives it, so a stored 0 would
  // come back from Options as 1.
  seDrumChannel->setRange(1, 16);
  cbConnect = NewBox(this, "cbConnect", "Connect Sampler Cards to master");
  cbIncludeBlank = NewBox(this, "cbIncludeBlank", "Include tracks with no events");
  cbSearchPatches = NewBox(this, "cbSearchPatches", "Search for program change controllers at start of track");
  btnDefaults = new QPushButton(QStringLiteral("Defaults"), this);
  btnDefaults->setObjectName("btnDefaults");
  connect(btnDefaults, &QPushButton::clicked, this, [this] { DefaultsClick(); });

  auto* Body = new QVBoxLayout(this);
  Body->addWidget(gbBanks);
  auto* Channel = new QFormLayout;
  Channel->addRow(QStringLiteral("Percussion channel"), seDrumChannel);
  Body->addLayout(Channel);
  for (QCheckBox* B : {cbKeepMidi, cbConnect, cbIncludeBlank, cbSearchPatches}) Body->addWidget(B);
  auto* DefaultsRow = new QHBoxLayout;
  DefaultsRow->addWidget(btnDefaults);
  DefaultsRow->addStretch(1);
  Body->addLayout(DefaultsRow);
  AddButtons(Body);
}

void TfrmImportMidiFile::ShowOptions(const TMidiConvertOptions& O) {
  edtInstrBank->setText(AnsiToQString(O.InstrBank));
  edtDrumBank->setText(AnsiToQString(O.DrumBank));
  cbKeepMidi->setChecked(O.KeepMidi);
  seDrumChannel->setValue(O.DrumChannel);
  cbConnect->setChecked(O.Connect);
  cbIncludeBlank->setChecked(O.IncludeBlank);
  cbSearchPatches->setChecked(O.SearchPatches);
}

// Blanks around a typed or pasted path are cut, so they reach neither the check nor the saved
// settings.
TMidiConvertOptions TfrmImportMidiFile::Options() const {
  TMidiConvertOptions O;
  O.InstrBank = QStringToAnsi(edtInstrBank->text().trimmed());
  O.DrumBank = QStringToAnsi(edtDrumBank->text().trimmed());
  O.KeepMidi = cbKeepMidi->isChecked();
  O.DrumChannel = seDrumChannel->value();
  O.Connect = cbConnect->isChecked();
  O.IncludeBlank = cbIncludeBlank->isChecked();
  O.SearchPatches = cbSearchPatches->isChecked();
  return O;
}

// Banks that do not exist (a fresh data folder has none) give way to the
// system's General MIDI SoundFont, so the first conversion has sounds.
void TfrmImportMidiFile::LoadSettings() { ShowOptions(WithUsableBanks(LoadMidiConvertOptions())); }

void TfrmImportMidiFile::SaveSettings() const { SaveMidiConvertOptions(Options()); }

// Changes the controls only; the stored settings stay as they are until OK.
void TfrmImportMidiFile::DefaultsClick() { ShowOptions(WithUsableBanks(DefaultMidiConvertOptions())); }

void TfrmImportMidiFile::BrowseBank(QLineEdit* Edit) {
  const std::string File = SamplerOpenFile({"Sampler Bank Directory", "Sample Banks|*.wbf|SoundFonts|*.sf2", "wbf",
                                            ExtractFileName(QStringToAnsi(Edit->text())), "SAMPLER",
                                            SamplerBanksFolder()});
  // An empty result leaves the path in the edit untouched.
  if (!File.empty()) Edit->setText(AnsiToQString(File));
}

void TfrmImportMidiFile::OkClick() {
  // The check comes before saving, so refused options are never stored, and the form stays open
  // with the user's input.
  if (const std::string Why = CheckMidiConvertOptions(Options()); !Why.empty()) {
    ShowErrorMessage(Why);
    return;
  }
  SaveSettings();
  accept();
}

bool ImportMidiConvertDialog(TVornaProject& Project) {
  TSequencer* Song = Project.Sequencer();
  // The conversion needs the song, the rack and the sampler, so without any one of them the dialog
  // is not even shown.
  if (!Song || !Project.Rack() || !Project.Sampler()) return false;
  TMidiConvertOptions O;
  {
    // The inner block destroys the form before the conversion starts, so the options have to be
    // copied out first.
    TfrmImportMidiFile Form;
    Form.LoadSettings();
    if (ExecSongDialog(&Form) != QDialog::Accepted) return false;
    O = Form.Options();
  }
  // OkClick has already saved the settings by now, so this choice is remembered although nothing
  // is converted.
  if (O.KeepMidi) return false;
  std::string Error;
  const bool Converted = ConvertMidiSongToSamplers(*Song, *Project.Rack(), *Project.Sampler(), O, &Error);
  if (!Error.empty()) ShowErrorMessage(Error);
  return Converted;
}
