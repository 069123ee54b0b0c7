/*
 * Edits the application's settings and search paths in a tabbed dialog. The constructor builds the
 * pages, and Setup must run before the dialog is shown, because it loads the search paths the path
 * buttons work on and copies the settings into the controls. The controls hold the user's changes
 * until OkClick copies them into VornaApp; only the Defaults button changes the settings earlier,
 * and reject then reads the old ones back. Both ways out pass through done, which remembers the
 * open page.
 */
#include "studio/ui/options/optionsdialog.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "foundation/app/audioimages.h"
#include "foundation/app/vornaapp.h"
#include "foundation/app/vornacolors.h"
#include "foundation/app/vornaregistry.h"
#include "foundation/ui/qnforms.h"
#include "studio/ui/options/optionwidgets.h"
#include "studio/ui/songdialogs/aboutdialogs.h"

namespace {

using App = TCustomVornaApplication;

// The place in the ini file where done stores the index of the open page and Setup looks it up.
const char* const kPageSection = "APPOPTIONS_PANEL";
const char* const kPageKey = "PAGEINDEX";

QGroupBox* NamedGroup(QWidget* Parent, const char* Name, const char* Caption) {
  return Named(new QGroupBox(QString::fromLatin1(Caption), Parent), Name);
}

// The position in this list is the value kept in xFadeNotesDirection and xFadeDirection (North 0
// to West 3), so a new order would change what stored settings mean.
const QStringList kDirections = {"North", "South", "East", "West"};

}  // namespace

// Each limit belongs to the next higher word: 1.99 is still "safe", while exactly 2 is "pushing
// CPU". From 8 upwards the last word applies.
const char* OverloadRatioWord(double R) {
  if (R < 0.5) return "ultra safe";
  if (R < 1) return "very safe";
  if (R < 2) return "safe";
  if (R < 5) return "pushing CPU";
  if (R < 8) return "unsafe";
  return "total overload";
}

// The slider counts in thousandths: position 1500 gives 1.5 and the text "Ratio = 1.50 : 1 ( safe
// )". The word is chosen from the unrounded ratio, so 1999 shows 2.00 but still reads "safe".
QString OverloadRatioText(int Position) {
  const double R = Position * 0.001;
  return QStringLiteral("Ratio = %1 : 1 ( %2 )").arg(R, 0, 'f', 2).arg(QString::fromLatin1(OverloadRatioWord(R)));
}

// Ties a check box to a bool member of the application through a member pointer. ShowSettings and
// OkClick walk FBools, so a box made here is filled and stored without further code. Setting must
// not be null, since both loops dereference it.
QCheckBox* TAForm_Options::BoolControl(QWidget* Parent, const char* Name, const char* Caption,
                                       bool TCustomVornaApplication::*Setting) {
  QCheckBox* B = NamedCheck(Parent, Name, Caption);
  FBools.push_back({B, Setting});
  return B;
}

TAForm_Options::TAForm_Options(QWidget* Parent)
    : TSongDialog("AForm_Options", QStringLiteral("Vorna KQ Environment"), 1036, Parent) {
  btnOk->setToolTip(QStringLiteral("Save changes and exit"));
  btnCancel->setToolTip(QStringLiteral("Cancel changes"));
  PageControl1 = Named(new QTabWidget(this), "PageControl1");

  // ---- General
  auto* General = Named(new QWidget(PageControl1), "tsGeneral");
  PageControl1->addTab(General, QStringLiteral("General"));
  auto* G = new QGridLayout(General);
  auto* Checks = new QVBoxLayout;
  seNumUndos = NamedSpin(General, "seNumUndos", 1, 16383);
  auto* Undos = new QHBoxLayout;
  Undos->addWidget(new QLabel(QStringLiteral("Max Undo Operations"), General));
  Undos->addWidget(seNumUndos);
  Checks->addLayout(Undos);
  // A further general option needs only a row here, because the loop below passes each row to
  // BoolControl.
  const struct {
    const char* Name;
    const char* Caption;
    bool App::*Setting;
  } kGeneral[] = {
      {"cbxRememberEditParams", "Remember general editing parameters", &App::RememberEditParams},
      {"cbxNoErrMsg", "Suppress error messages", &App::xNoErrMsg},
      {"cbxNoFPUException", "Disable FPU floating point exceptions", &App::xNoFPUException},
      {"cbxKeepTCDOnTop", "Keep Tonecell Designer windows on top", &App::fKeepTCDOnTop},
      {"cbxClearSynthOnNewSong", "Clear synth on new/open song", &App::xClearSynthOnNewSong},
      {"cbxClearWTOnNewSong", "Clear sampler on new/open song", &App::xClearWTOnNewSong},
      {"cbxAlternateParamFonts", "Alternate Fonts in parameters", &App::xAlternateParamFonts},
      {"cbxSuspendOnLoad", "Suspend Audio during disk intensive operations .", &App::xSuspendOnLoad},
      {"cbxRememberLayout", "Remember Layout", &App::REMEMBERLAYOUT},
      {"cbxDebugLog", "Create Debug Log", &App::DEBUGLOG},
  };
  for (const auto& C : kGeneral) Checks->addWidget(BoolControl(General, C.Name, C.Caption, C.Setting));
  seGridSize = NamedSpin(General, "seGridSize", 1, 100);
  auto* Grid = new QHBoxLayout;
  Grid->addWidget(new QLabel(QStringLiteral("Tonecell Designer Gridsize"), General));
  Grid->addWidget(seGridSize);
  Checks->addLayout(Grid);
  Checks->addStretch(1);
  G->addLayout(Checks, 0, 0);
  QGroupBox* MDI = NamedGroup(General, "gbMDI", "MDI");
  auto* M = new QVBoxLayout(MDI);
  const struct {
    const char* Name;
    const char* Caption;
    bool App::*Setting;
  } kMDI[] = {{"cbxMDISynth", "Synth", &App::MDISynth},
              {"cbxMDISampler", "Sampler", &App::MDISampler},
              {"cbxMDITrackEditor", "Track Editor", &App::MDITrackEditor},
              {"cbxMDITempoView", "Tempos", &App::MDITempoView},
              {"cbxMDITCDStructure", "TCD Structure", &App::MDITCDStructure}};
  for (const auto& C : kMDI) M->addWidget(BoolControl(MDI, C.Name, C.Caption, C.Setting));
  M->addStretch(1);
  G->addWidget(MDI, 0, 1);

  // ---- Autosave
  QFormLayout* F = AddFormPage(PageControl1, "tsAutosave", "Autosave");
  // AddFormPage returns the layout, so the page itself is fetched by its tab index. The 1 holds
  // only as long as Autosave is the second tab added; a tab put before it would make these
  // controls children of the wrong page.
  QWidget* Page = PageControl1->widget(1);
  F->addRow(BoolControl(Page, "cbxAutosave", "Autosave", &App::Autosave));
  F->addRow(BoolControl(Page, "cbxAutoSavePrompt", "Confirm autosave", &App::xAutoSavePrompt));
  seAutoSaveTime = NamedSpin(Page, "seAutoSaveTime", 1, 100);
  seAutoSaveTime->setSuffix(QStringLiteral(" minutes"));
  F->addRow(QStringLiteral("Autosave every"), seAutoSaveTime);
  F->addRow(BoolControl(Page, "cbxAutoSavePowerSafe", "Create second backup file (Power failure safe autosave )",
                        &App::AutoSavePowerSafe));

  // ---- File Paths
  Page = Named(new QWidget(PageControl1), "tsPaths");
  PageControl1->addTab(Page, QStringLiteral("File Paths"));
  auto* P = new QVBoxLayout(Page);
  rgPaths = NamedGroup(Page, "rgPaths", "Paths to ...");
  auto* Kinds = new QGridLayout(rgPaths);
  FPathKinds = new QButtonGroup(this);
  for (int K = 0; K < kSearchPathKinds; ++K) {
    std::string Name;
    // A temporary TPaths supplies the names, because FPaths is not made until Setup.
    TPaths().GetKindName(Byte(K), Name);
    auto* R = Named(new QRadioButton(AnsiToQString(Name), rgPaths), ("rbPathKind" + std::to_string(K)).c_str());
    // The button's id is the path kind itself, which is what PathKind later reads back. The grid
    // takes four buttons to a row, so kind 5 lands in row 1, column 1.
    FPathKinds->addButton(R, K);
    Kinds->addWidget(R, K / 4, K % 4);
  }
  P->addWidget(rgPaths);
  lbPaths = Named(new QListWidget(Page), "lbPaths");
  P->addWidget(lbPaths, 1);
  auto* PathButtons = new QHBoxLayout;
  btnAddPath = NamedButton(Page, "btnAddPath", "Add...");
  btnDeletePath = NamedButton(Page, "btnDeletePath", "Delete...");
  PathButtons->addWidget(btnAddPath);
  PathButtons->addWidget(btnDeletePath);
  PathButtons->addStretch(1);
  P->addLayout(PathButtons);
  auto* Note = Named(
      new QLabel(QStringLiteral("NOTE : You must place the relevant files in the paths you define . The paths are not "
                                "absolute , an effect can be in an instrument path , but this scheme should keep "
                                "things organized once you get going ."),
                 Page),
      "lblPathsNote");
  Note->setWordWrap(true);
  P->addWidget(Note);
  // idClicked comes from clicks only, not from setChecked, which is why Setup calls ShowPaths
  // itself after checking the first button.
  connect(FPathKinds, &QButtonGroup::idClicked, this, [this] { ShowPaths(); });
  connect(btnAddPath, &QPushButton::clicked, this, [this] {
    // Works on the dialog's own FPaths; the application's Paths object is assigned from it in
    // OkClick.
    FPaths->AddPathDialog(Byte(PathKind()));
    ShowPaths();
  });
  connect(btnDeletePath, &QPushButton::clicked, this, [this] {
    // ShowPaths adds the folders in list order, so the row number is also the index within the
    // kind's path list.
    FPaths->DeletePath(Byte(PathKind()), lbPaths->currentRow());
    ShowPaths();
  });

  // ---- Graphics
  Page = Named(new QWidget(PageControl1), "tsGraphics");
  PageControl1->addTab(Page, QStringLiteral("Graphics"));
  auto* Gr = new QVBoxLayout(Page);
  Gr->addWidget(BoolControl(Page, "cbxAllowDoubleBuffering", "Allow double Buffering", &App::AllowDoubleBuffering));
  QGroupBox* Notes = NamedGroup(Page, "gbNotes", "Notes");
  auto* NF = new QFormLayout(Notes);
  NF->addRow(BoolControl(Notes, "cbxFadeNotes", "Fade Notes", &App::xFadeNotes));
  cbFadeNotesDirection = NamedChoice(Notes, "cbFadeNotesDirection", kDirections);
  NF->addRow(QStringLiteral("Fade Direction"), cbFadeNotesDirection);
  NF->addRow(BoolControl(Notes, "cbxDrawNotesBorder", "Draw Border", &App::xDrawNotesBorder));
  Gr->addWidget(Notes);
  QGroupBox* Style = NamedGroup(Page, "gbDrawStyle", "Draw Style");
  auto* SF = new QFormLayout(Style);
  SF->addRow(BoolControl(Style, "cbxAllowFade", "Allow Fading", &App::xAllowFade));
  cbFadeDirection = NamedChoice(Style, "cbFadeDirection", kDirections);
  SF->addRow(QStringLiteral("Fade Direction"), cbFadeDirection);
  Gr->addWidget(Style);
  auto* Looks = new QHBoxLayout;
  btnColors = NamedButton(Page, "btnColors", "Colors");
  btnPictures = NamedButton(Page, "btnPictures", "Pictures");
  Looks->addWidget(btnColors);
  Looks->addWidget(btnPictures);
  Looks->addStretch(1);
  Gr->addLayout(Looks);
  Gr->addStretch(1);
  connect(btnColors, &QPushButton::clicked, this, [] {
    if (VornaApp && VornaApp->Colors) VornaApp->Colors->EditColors();
  });
  connect(btnPictures, &QPushButton::clicked, this, [this] {
    // The pictures are loaded again as soon as their own dialog is accepted, without waiting for
    // OK in this one.
    if (ExecuteImagesDialog(this) && VornaApp && VornaApp->Images) VornaApp->Images->LoadSettings();
  });

  // ---- Shell
  Page = Named(new QWidget(PageControl1), "tsShell");
  PageControl1->addTab(Page, QStringLiteral("Shell"));
  auto* Sh = new QVBoxLayout(Page);
  cbxAssociateFiles = BoolControl(Page, "cbxAssociateFiles", "Associate Application File Types", &App::xAssociateFiles);
  Sh->addWidget(cbxAssociateFiles);
  Sh->addWidget(BoolControl(Page, "cbxCreateContextMenu", "Create Context Menu", &App::xCreateContextMenu));
  gbAssociate = NamedGroup(Page, "gbAssociate", "Associate");
  auto* A = new QGridLayout(gbAssociate);
  const struct {
    const char* Name;
    const char* Caption;
    bool App::*Setting;
  } kTypes[] = {{"cbxATCMC", "*.cmc - Vorna KQ Projects", &App::xATCMC},
                {"cbxATCMW", "*.cmw - Vorna KQ Projects", &App::xATCMW},
                {"cbxATWBF", "*.wbf - Vorna KQ Sampler Banks", &App::xATWBF},
                {"cbxATTCD", "*.tcd - Tonecell  Design Modules", &App::xATTCD},
                {"cbxATMID", "*.mid - Midi Files", &App::xATMID},
                {"cbxATWAV", "*.wav - Wave Files", &App::xATWAV},
                // Shown, but neither filled from nor kept in the settings.
                {"cbxATMP3", "*.mp3 - MP3 Audio Files", nullptr},
                {"cbxATWMF", "*.wmf - Windows Media Files", nullptr},
                {"cbxATAIF", "*.aiff - AIFF Audio Files", nullptr}};
  int N = 0;
  for (const auto& T : kTypes) {
    // A type without a setting gets a plain check box that stays out of FBools; a null member
    // pointer there would be dereferenced by ShowSettings and OkClick.
    QCheckBox* B = T.Setting ? BoolControl(gbAssociate, T.Name, T.Caption, T.Setting)
                             : NamedCheck(gbAssociate, T.Name, T.Caption);
    // Fills downwards, five to a column: the seventh type (N = 6) goes to row 1, column 1.
    A->addWidget(B, N % 5, N / 5);
    ++N;
    connect(B, &QCheckBox::toggled, this, [this] { UpdateShellAndRatio(); });
  }
  // The handler also reads the slider and the ratio label, which are made further down. That works
  // because nothing toggles these boxes while the constructor runs.
  connect(cbxAssociateFiles, &QCheckBox::toggled, this, [this] { UpdateShellAndRatio(); });
  Sh->addWidget(gbAssociate);
  Sh->addStretch(1);

  // ---- CPU
  Page = Named(new QWidget(PageControl1), "tsCPU");
  PageControl1->addTab(Page, QStringLiteral("CPU"));
  auto* C = new QVBoxLayout(Page);
  QGroupBox* Speed = NamedGroup(Page, "gbCPUSpeed", "CPU Clock Speed");
  auto* CF = new QFormLayout(Speed);
  seNumSpeedTests = NamedSpin(Speed, "seNumSpeedTests", 1, 1000);
  seSpeedTestLength = NamedSpin(Speed, "seSpeedTestLength", 1, 5000);
  CF->addRow(QStringLiteral("Number of Speed Tests"), seNumSpeedTests);
  CF->addRow(QStringLiteral("Speed Test Length"), seSpeedTestLength);
  CF->addRow(BoolControl(Speed, "cbxRunTests", "Run Tests", &App::cpuRunTest));
  C->addWidget(Speed);
  QGroupBox* Guard = NamedGroup(Page, "gbCPUGuard", "CPU Guard");
  auto* GF = new QFormLayout(Guard);
  tbCPUOverloadRatio = Named(new QSlider(Qt::Horizontal, Guard), "tbCPUOverloadRatio");
  tbCPUOverloadRatio->setRange(1, 10000);
  // Set before valueChanged is connected, so no handler runs here and the label has no text until
  // UpdateShellAndRatio is first called.
  tbCPUOverloadRatio->setValue(5000);
  lblOverloadRatio = Named(new QLabel(Guard), "lblOverloadRatio");
  GF->addRow(tbCPUOverloadRatio);
  GF->addRow(lblOverloadRatio);
  seMaxCPUOverloadedTime = NamedSpin(Guard, "seMaxCPUOverloadedTime", 1, 10000);
  seCPUOverloadPercent = NamedSpin(Guard, "seCPUOverloadPercent", 1, 100);
  seCPUOverloadsBeforeArming = NamedSpin(Guard, "seCPUOverloadsBeforeArming", 1, 100);
  GF->addRow(QStringLiteral("Armed Time before reaction ."), seMaxCPUOverloadedTime);
  GF->addRow(QStringLiteral("Percentage of CPU usage considered unsafe ."), seCPUOverloadPercent);
  GF->addRow(QStringLiteral("Consecutive overloads before arming the CPU Guard"), seCPUOverloadsBeforeArming);
  GF->addRow(BoolControl(Guard, "cbxCPUGuardEnabled", "Enabled", &App::CPUGuardEnabled));
  C->addWidget(Guard);
  C->addStretch(1);
  connect(tbCPUOverloadRatio, &QSlider::valueChanged, this, [this] { UpdateShellAndRatio(); });

  btnDefaults = NamedButton(this, "btnDefaults", "Defaults");
  // The settings go back to their built-in values and the controls show
  // them, so OK keeps what the user sees. The values before are written to
  // the settings file first: Cancel reads them back.
  connect(btnDefaults, &QPushButton::clicked, this, [this] {
    if (!VornaApp) return;
    // Only the first press writes the file. By a second press VornaApp already holds the defaults,
    // and writing again would replace the user's saved values that Cancel needs.
    if (!FDefaultsShown) VornaApp->WriteSettings();
    FDefaultsShown = true;
    // This changes the live application object at once, before OK is pressed. Edits made in the
    // controls but not yet confirmed are lost, as ShowSettings overwrites them.
    VornaApp->SetDefaultSettings();
    ShowSettings();
  });

  auto* Body = new QVBoxLayout(this);
  Body->addWidget(PageControl1, 1);
  auto* Row = new QHBoxLayout;
  Row->addWidget(btnDefaults);
  Row->addStretch(1);
  Body->addLayout(Row);
  AddButtons(Body);
}

TAForm_Options::~TAForm_Options() = default;

// checkedId is -1 when no button is checked; that case counts as kind 0, so the result can always
// be used as a path kind.
int TAForm_Options::PathKind() const { return std::max(0, FPathKinds->checkedId()); }

void TAForm_Options::Setup() {
  // Must come before ShowPaths, which lists the folders of the checked kind.
  FPathKinds->button(0)->setChecked(true);
  FPaths = std::make_unique<TPaths>();
  FPaths->LoadFromConfig();
  FBackup = std::make_unique<TPaths>();
  // FBackup keeps the paths as loaded, so that reject can put them back into FPaths.
  FBackup->Assign(*FPaths);
  ShowPaths();
  ShowSettings();
  if (!VornaApp) return;
  const Integer PageIndex = VornaApp->ReadIniInteger(kPageSection, kPageKey, 0);
  // A stored index may not match the present tabs, for example a negative one or one past the last
  // page. It is then ignored and the current page stays.
  if (PageIndex >= 0 && PageIndex < PageControl1->count()) PageControl1->setCurrentIndex(PageIndex);
}

// Copies the application's values into the controls; Setup and the Defaults button both use it.
// Without an application object the controls keep the values they were built with.
void TAForm_Options::ShowSettings() {
  if (!VornaApp) return;
  const App& S = *VornaApp;
  for (const TBoolControl& B : FBools) B.Box->setChecked(S.*B.Setting);
  seNumUndos->setValue(S.NumUndos);
  seGridSize->setValue(S.GridSize);
  seAutoSaveTime->setValue(S.AutoSaveTime);
  // A stored direction beyond the four choices is shown as the last one: 7 becomes 3, "West".
  // Without the limit the combo box would have no current entry, and OK would store its index of
  // -1 as 255.
  cbFadeNotesDirection->setCurrentIndex(std::min<int>(S.xFadeNotesDirection, 3));
  cbFadeDirection->setCurrentIndex(std::min<int>(S.xFadeDirection, 3));
  seNumSpeedTests->setValue(S.xNumSpeedTests);
  seSpeedTestLength->setValue(S.xSpeedTestLength);
  // The slider limits the value to its range of 1 to 10000, and OK stores what the slider then
  // holds: a ratio of 12000 would come back as 10000.
  tbCPUOverloadRatio->setValue(S.CPUOverloadRatio);
  seMaxCPUOverloadedTime->setValue(S.MaxCPUOverloadedTime);
  seCPUOverloadPercent->setValue(S.CPUOverloadPercent);
  seCPUOverloadsBeforeArming->setValue(S.CPUOverloadsBeforeArming);
  // Needed even though the signals are connected, because Qt emits them only on a change. If the
  // stored ratio is 5000, the slider's starting value, valueChanged stays silent and the label
  // would remain empty.
  UpdateShellAndRatio();
}

// Rebuilds the list for the checked path kind. It stays empty before Setup has made FPaths, or
// when GetPathList returns null for the kind.
void TAForm_Options::ShowPaths() {
  lbPaths->clear();
  if (!FPaths) return;
  if (const TStringList* L = FPaths->GetPathList(Byte(PathKind())))
    for (const std::string& Folder : *L) lbPaths->addItem(AnsiToQString(Folder));
}

void TAForm_Options::UpdateShellAndRatio() {
  // Disabling the group only greys out the type boxes. They keep their check marks, and OkClick
  // stores them all the same.
  gbAssociate->setEnabled(cbxAssociateFiles->isChecked());
  lblOverloadRatio->setText(OverloadRatioText(tbCPUOverloadRatio->value()));
}

// The paths are saved first because that step can fail. On failure the dialog stays open and no
// setting has been touched, so the user can try again or cancel. After that the controls are
// copied into VornaApp in memory; this method does not call WriteSettings itself.
void TAForm_Options::OkClick() {
  if (FPaths && !FPaths->SaveToConfig()) {
    ShowErrorMessage("The search paths could not be saved .");
    return;
  }
  if (VornaApp) {
    App& S = *VornaApp;
    // Brings the running application's paths in line with what was just saved.
    if (FPaths && S.Paths) S.Paths->Assign(*FPaths);
    for (const TBoolControl& B : FBools) S.*B.Setting = B.Box->isChecked();
    // The casts here rely on the ranges given in the constructor: at most 16383 undos fit a
    // SmallInt, and the four directions, 0 to 3, fit a Byte.
    S.NumUndos = SmallInt(seNumUndos->value());
    S.SetGridSize(seGridSize->value());
    S.AutoSaveTime = Word(seAutoSaveTime->value());
    S.xFadeNotesDirection = Byte(cbFadeNotesDirection->currentIndex());
    S.xFadeDirection = Byte(cbFadeDirection->currentIndex());
    S.xNumSpeedTests = seNumSpeedTests->value();
    S.xSpeedTestLength = seSpeedTestLength->value();
    S.SetCPUOverloadRatio(tbCPUOverloadRatio->value());
    S.SetMaxCPUOverloadedTime(seMaxCPUOverloadedTime->value());
    S.SetCPUOverloadPercent(seCPUOverloadPercent->value());
    S.SetCPUOverloadsBeforeArming(seCPUOverloadsBeforeArming->value());
    // Has to follow the loop over FBools, which has just stored the type boxes that the call works
    // from. With the main association box off, nothing is called.
    if (S.xAssociateFiles) UpdateFileAssociations(S);
  }
  accept();
}

// Without a press of Defaults the settings need no restoring, since the controls are copied into
// VornaApp only in OkClick. After one, the values written to the file at the first press are read
// back.
void TAForm_Options::reject() {
  if (FPaths && FBackup) FPaths->Assign(*FBackup);
  if (VornaApp && FDefaultsShown) VornaApp->ReadSettings();
  // Runs after ReadSettings, so it works from the restored values and not from the defaults.
  if (VornaApp && VornaApp->xAssociateFiles) UpdateFileAssociations(*VornaApp);
  TSongDialog::reject();
}

// Qt ends a dialog through done for accept and reject alike, so the open page is remembered after
// Cancel as well as after OK.
void TAForm_Options::done(int Result) {
  if (VornaApp) VornaApp->WriteIniInteger(kPageSection, kPageKey, PageControl1->currentIndex());
  TSongDialog::done(Result);
}

// True only on OK. By then OkClick has already put the new values into VornaApp, so the caller has
// nothing to fetch from the form.
bool ExecuteOptionsDialog(QWidget* Parent) {
  TAForm_Options Form(Parent);
  Form.Setup();
  return ExecSongDialog(&Form) == QDialog::Accepted;
}
