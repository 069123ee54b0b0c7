/*
 * Runs two modal dialogs, one for grid quantize settings and one for rhythm patterns, each with a
 * preset list kept in memory and saved to its file on OK. The Execute functions load the caller's
 * settings into the form, then the presets, run the dialog and copy the result back only when it
 * was accepted. The grid form gathers its result in OkClick; the rhythm form has it gathered
 * afterwards by StorePreset. The rhythm pattern has no control of its own: it lives in the working
 * record, which loading a preset or capturing the clipboard replaces.
 */
#include "studio/ui/songdialogs/quantizedialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsysutils.h"
#include "foundation/ui/qnforms.h"
#include "sequencer/song/tracks.h"
#include "studio/ui/songdialogs/meterkeydialogs.h"
#include "studio/ui/songdialogs/presetbox.h"

namespace {

const char* const kNeedAName = "Must have a name for the sequence ...";

// Makes a slider of 1 to 100 with a label that follows it. The new slider stands at 1 while the
// label reads 100%, so SetPercent has to be called before the pair is shown.
TPercentBar PercentBar(QWidget* Parent, const char* Name, const char* LabelName) {
  TPercentBar P{new QSlider(Qt::Horizontal, Parent), new QLabel(QStringLiteral("100%"), Parent)};
  P.Bar->setObjectName(Name);
  P.Bar->setRange(1, 100);
  P.Label->setObjectName(LabelName);
  QObject::connect(P.Bar, &QSlider::valueChanged, P.Label,
                   [L = P.Label](int V) { L->setText(QString::number(V) + "%"); });
  return P;
}

// Writes the label itself because the slider signals only a change: setting 1 on a new bar, which
// already stands at 1, would leave the label at 100%. The label takes the value back from the bar,
// which holds it within 1 to 100, so 0 shows as 1%.
void SetPercent(const TPercentBar& P, Integer V) {
  P.Bar->setValue(V);
  P.Label->setText(QString::number(P.Bar->value()) + "%");
}

QCheckBox* Check(QWidget* Parent, const char* Name, const char* Caption) {
  auto* C = new QCheckBox(QString::fromLatin1(Caption), Parent);
  C->setObjectName(Name);
  return C;
}

QPushButton* Button(QWidget* Parent, const char* Name, const QString& Caption) {
  auto* B = new QPushButton(Caption, Parent);
  B->setObjectName(Name);
  return B;
}

QComboBox* PresetCombo(QWidget* Parent, const char* Name) {
  auto* C = new QComboBox(Parent);
  C->setObjectName(Name);
  C->setEditable(true);
  // Enter must not add the typed text to the list; entries come only from FillPresetBox and so
  // stand for presets.
  C->setInsertPolicy(QComboBox::NoInsert);
  return C;
}

void AddResolutionRow(QFormLayout* Form, QSpinBox* Edit, QPushButton* Button) {
  auto* Row = new QHBoxLayout;
  Row->addWidget(Edit, 1);
  Row->addWidget(Button);
  Form->addRow(QStringLiteral("Quantize To Resolution"), Row);
}

void AddPercentRow(QFormLayout* Form, const char* Caption, const TPercentBar& P) {
  auto* Row = new QHBoxLayout;
  Row->addWidget(P.Bar, 1);
  Row->addWidget(P.Label);
  Form->addRow(QString::fromLatin1(Caption), Row);
}

}  // namespace

// ---- Quantize -------------------------------------------------------------------

TAForm_Quantize::TAForm_Quantize(Integer TPQN, QWidget* Parent)
    : TSongDialog("AForm_Quantize", "Quantize", 1017, Parent),
      FTPQN(TPQN),
      FRecord(std::make_unique<TQuantizePreset>()),
      FPresets(std::make_unique<TQuantizeFile>()) {
  edResolution = new QSpinBox(this);
  edResolution->setObjectName("edResolution");
  // The range of a signed 16-bit number; StoreRecord casts the value to SmallInt.
  edResolution->setRange(-32768, 32767);
  btnResolution = Button(this, "btnResolution", QStringLiteral("..."));
  tbStrength = PercentBar(this, "tbStrength", "lblStrength");
  tbSwing = PercentBar(this, "tbSwing", "lblSwing");
  tbSensitivity = PercentBar(this, "tbSensitivity", "lblSensitivity");
  edOffset = new QSpinBox(this);
  edOffset->setObjectName("edOffset");
  edOffset->setRange(-8192, 8191);
  // Shown but not open to editing. The value still comes from the loaded record or preset and is
  // still written back by StoreRecord.
  edOffset->setEnabled(false);
  gbQuantize = new QGroupBox(QStringLiteral("Quantize ?"), this);
  gbQuantize->setObjectName("gbQuantize");
  cbStartTimes = Check(gbQuantize, "cbStartTimes", "Start Times");
  cbDurations = Check(gbQuantize, "cbDurations", "Note Durations");
  auto* Q = new QVBoxLayout(gbQuantize);
  Q->addWidget(cbStartTimes);
  Q->addWidget(cbDurations);
  cbLimit = Check(this, "cbLimit", "Limit");
  cbPresets = PresetCombo(this, "cbPresets");
  btnSavePreset = Button(this, "btnSavePreset", QStringLiteral("Save"));
  btnDeletePreset = Button(this, "btnDeletePreset", QStringLiteral("Delete"));

  connect(btnResolution, &QPushButton::clicked, this, [this] {
    // The resolution dialog starts from a quarter of FTPQN, 120 for 480, and not from the value in
    // the edit, which changes only when that dialog answers true.
    Integer Value = FTPQN / 4;
    if (ExecuteResolutionDialog(Value, FTPQN)) edResolution->setValue(Value);
  });
  // Fires for typing as well as choosing, so a preset loads as soon as the typed text matches its
  // name. FillPresetBox blocks the box's signals, so refilling the list loads nothing.
  connect(cbPresets, &QComboBox::currentTextChanged, this, [this] {
    Integer I = MatchPresetBox(cbPresets, *FPresets);
    if (I >= 0) LoadRecord(*FPresets->Items(I));
  });
  connect(btnSavePreset, &QPushButton::clicked, this, [this] {
    // Starts from a copy of the working record, so fields without a control keep their values in
    // the preset, while the record itself stays unchanged until OK.
    TQuantizePreset P = *FRecord;
    StoreRecord(P);
    if (!SavePresetFromBox(cbPresets, *FPresets, P)) ShowErrorMessage(kNeedAName);
  });
  connect(btnDeletePreset, &QPushButton::clicked, this, [this] {
    // The entry chosen after the deletion is loaded here by its index in the preset list, which
    // differs from its row in the sorted box.
    DeletePresetFromBox(cbPresets, *FPresets, [this](Integer I) { LoadRecord(*FPresets->Items(I)); });
  });

  auto* Body = new QVBoxLayout(this);
  auto* Form = new QFormLayout;
  AddResolutionRow(Form, edResolution, btnResolution);
  AddPercentRow(Form, "Quantize Strength", tbStrength);
  AddPercentRow(Form, "Swing Amount", tbSwing);
  AddPercentRow(Form, "Sensitivity", tbSensitivity);
  Form->addRow(QStringLiteral("Offset"), edOffset);
  Body->addLayout(Form);
  Body->addWidget(gbQuantize);
  Body->addWidget(cbLimit);
  auto* Presets = new QHBoxLayout;
  Presets->addWidget(new QLabel(QStringLiteral("Presets"), this));
  Presets->addWidget(cbPresets, 1);
  Presets->addWidget(btnSavePreset);
  Presets->addWidget(btnDeletePreset);
  Body->addLayout(Presets);
  AddButtons(Body);
}

TAForm_Quantize::~TAForm_Quantize() = default;

// Fills the controls only; neither the preset box nor the working record is changed.
void TAForm_Quantize::LoadRecord(const TQuantizePreset& R) {
  edResolution->setValue(R.Params.Resolution);
  edOffset->setValue(R.Params.Offset);
  SetPercent(tbStrength, R.Params.Strength);
  SetPercent(tbSwing, R.Params.Swing);
  SetPercent(tbSensitivity, R.Params.Sensitivity);
  cbStartTimes->setChecked(R.Params.StartTimes != 0);
  cbDurations->setChecked(R.Params.Durations != 0);
  cbLimit->setChecked(R.Params.Limited != 0);
}

void TAForm_Quantize::StoreRecord(TQuantizePreset& R) const {
  R.Name = PresetBoxName(cbPresets);
  R.Params.Resolution = SmallInt(edResolution->value());
  R.Params.Offset = SmallInt(edOffset->value());
  R.Params.StartTimes = cbStartTimes->isChecked();
  R.Params.Durations = cbDurations->isChecked();
  // The bars run from 1 to 100, so these casts to Byte lose nothing.
  R.Params.Strength = Byte(tbStrength.Bar->value());
  R.Params.Swing = Byte(tbSwing.Bar->value());
  R.Params.Sensitivity = Byte(tbSensitivity.Bar->value());
  R.Params.Limited = cbLimit->isChecked();
}

// Saves the presets and fills the working record before closing, because ExecuteQuantizeDialog
// reads its result from that record. Cancel does not come through here, so presets added or
// deleted are then not saved.
void TAForm_Quantize::OkClick() {
  FPresets->Save();
  StoreRecord(*FRecord);
  accept();
}

// Params is written only after OK.
bool ExecuteQuantizeDialog(Integer TPQN, TQuantizeParams& Params) {
  TAForm_Quantize Form(TPQN, QApplication::activeWindow());
  // The working record takes the caller's settings first, so that what the form does not show
  // comes back unchanged.
  Form.Record().Params = Params;
  Form.LoadRecord(Form.Record());
  Form.Presets().Load();
  // Comes after LoadRecord, yet the caller's settings stay in the controls, as filling the list
  // chooses no entry.
  FillPresetBox(Form.cbPresets, Form.Presets());
  if (ExecSongDialog(&Form) != QDialog::Accepted) return false;
  Params = Form.Record().Params;
  return true;
}

// ---- Quantize To Rhythm -----------------------------------------------------------

TAForm_RhythmQuantize::TAForm_RhythmQuantize(Integer TPQN, QWidget* Parent)
    : TSongDialog("AForm_RhythmQuantize", "Quantize To Rhythm", 1018, Parent),
      FTPQN(TPQN),
      FWorking(std::make_unique<TRhythmQuantizePreset>()),
      FPresets(std::make_unique<TRhythmQuantizeFile>()) {
  edResolution = new QSpinBox(this);
  edResolution->setObjectName("edResolution");
  edResolution->setRange(1, 5000);
  // Beside the resolution, and doing nothing, as the form always had it.
  btnResolution = Button(this, "btnResolution", QStringLiteral("..."));
  tbTime = PercentBar(this, "tbTime", "lblTime");
  tbVelocity = PercentBar(this, "tbVelocity", "lblVelocity");
  tbDuration = PercentBar(this, "tbDuration", "lblDuration");
  tbSensitivity = PercentBar(this, "tbSensitivity", "lblSensitivity");
  // New bars stand at 1; this brings them to the 100% their labels already show.
  for (const TPercentBar* P : {&tbTime, &tbVelocity, &tbDuration, &tbSensitivity}) SetPercent(*P, 100);
  cbLimit = Check(this, "cbLimit", "Limit");
  cbSequences = PresetCombo(this, "cbSequences");
  btnSave = Button(this, "btnSave", QStringLiteral("Save"));
  btnDelete = Button(this, "btnDelete", QStringLiteral("Delete"));
  btnNewFromClipboard = Button(this, "btnNewFromClipboard", QStringLiteral("New Rhythm From Clipboard"));
  btnImport = Button(this, "btnImport", QStringLiteral("Import Rhythms"));

  connect(cbSequences, &QComboBox::currentTextChanged, this, [this] { PresetChosen(); });
  connect(btnSave, &QPushButton::clicked, this, [this] {
    // Tested before StorePreset, which would otherwise write the empty name and the shown settings
    // into the working record.
    if (PresetBoxName(cbSequences).empty()) {
      ShowErrorMessage(kNeedAName);
      return;
    }
    TRhythmQuantizePreset P;
    // The pattern saved is the one in the working record, whether it was last loaded or captured,
    // together with the settings now shown.
    StorePreset(P);
    SavePresetFromBox(cbSequences, *FPresets, P);
  });
  connect(btnNewFromClipboard, &QPushButton::clicked, this, [this] {
    const ShortString Name = PresetBoxName(cbSequences);
    if (Name.empty()) {
      SongDialogInformation("Type a name for the new preset ...");
      return;
    }
    // A new rhythm must not replace a preset. This check comes before Capture, so a refusal also
    // leaves the working pattern as it was.
    if (FPresets->IndexOfText(Name) >= 0) {
      ShowErrorMessage("That preset name is already being used !");
      return;
    }
    // Capture has to come before StorePreset, which copies the working pattern into the new preset
    // and puts the shown settings over it.
    Capture();
    TRhythmQuantizePreset P;
    StorePreset(P);
    SavePresetFromBox(cbSequences, *FPresets, P);
  });
  connect(btnDelete, &QPushButton::clicked, this, [this] {
    // Choosing the neighbouring entry also changes the box's text, so PresetChosen runs and marks
    // a pattern as chosen; the callback alone would not.
    DeletePresetFromBox(cbSequences, *FPresets, [this](Integer I) { LoadPreset(*FPresets->Items(I)); });
    // With no preset left nothing is chosen any more, and OK then depends on the clipboard alone.
    if (FPresets->Count() == 0) FPatternChosen = false;
    UpdateButtons();
  });
  connect(btnImport, &QPushButton::clicked, this, [this] {
    const std::string Path =
        AskSongFile(false, "Import Rhythm Quantize Presets", "Rhythm Quantize Files (*.rhm)", std::string());
    if (Path.empty()) return;
    TRhythmQuantizeFile Other;
    if (!Other.Load(Path)) return;
    // The imported presets join the list in memory and reach the default file only with OK. A
    // cancelled choice or a failed load leaves the list as it was.
    for (const auto& P : Other.List()) FPresets->Add(*P);
    FillPresetBox(cbSequences, *FPresets);
  });

  auto* Body = new QVBoxLayout(this);
  auto* Form = new QFormLayout;
  AddResolutionRow(Form, edResolution, btnResolution);
  AddPercentRow(Form, "Time", tbTime);
  AddPercentRow(Form, "Velocity", tbVelocity);
  AddPercentRow(Form, "Duration", tbDuration);
  AddPercentRow(Form, "Sensitivity", tbSensitivity);
  Body->addLayout(Form);
  Body->addWidget(cbLimit);
  auto* Seq = new QHBoxLayout;
  Seq->addWidget(new QLabel(QStringLiteral("Sequences"), this));
  Seq->addWidget(cbSequences, 1);
  Seq->addWidget(btnSave);
  Seq->addWidget(btnDelete);
  Body->addLayout(Seq);
  auto* Clip = new QHBoxLayout;
  Clip->addWidget(btnNewFromClipboard);
  Clip->addWidget(btnImport);
  Body->addLayout(Clip);
  AddButtons(Body);
}

TAForm_RhythmQuantize::~TAForm_RhythmQuantize() = default;

bool TAForm_RhythmQuantize::ClipboardHasNotes() const { return TracksHoldNotes(FClipboard.Tracks); }

// Takes the pattern from the clipboard's range into the working record, replacing the one loaded
// before.
void TAForm_RhythmQuantize::Capture() {
  CaptureRhythmPattern(FClipboard.Tracks, FClipboard.Start, FClipboard.End, FTPQN, FWorking->Params);
}

// The clipboard must be stored first, since both UpdateButtons and Capture read it. Only the
// pointer to its tracks is kept, so they must outlive the form's use.
void TAForm_RhythmQuantize::SetUp(const TRhythmClipboard& Clipboard) {
  FClipboard = Clipboard;
  FPresets->Load(TRhythmQuantizeFile::DefaultFileName());
  FillPresetBox(cbSequences, *FPresets);
  UpdateButtons();
  // Runs last, so with notes on the clipboard their pattern takes the place of the one the caller
  // passed in.
  if (ClipboardHasNotes()) Capture();
}

// Shows the settings and takes the pattern over into the working record. It does not count as
// choosing a pattern, so the caller's starting values alone do not enable OK.
void TAForm_RhythmQuantize::LoadPreset(const TRhythmQuantizePreset& P) {
  edResolution->setValue(P.Params.Resolution);
  SetPercent(tbTime, P.Params.TimeStrength);
  SetPercent(tbVelocity, P.Params.VelocityStrength);
  SetPercent(tbDuration, P.Params.DurationStrength);
  SetPercent(tbSensitivity, P.Params.Sensitivity);
  cbLimit->setChecked(P.Params.Limited != 0);
  CopyRhythmQuantizeParams(P.Params, FWorking->Params);
}

// Goes through the working record: the name and the shown settings are written there first, then
// the whole is copied to P. That is how P gets the pattern, which no control shows, and why this
// method changes the form's state.
void TAForm_RhythmQuantize::StorePreset(TRhythmQuantizePreset& P) {
  FWorking->Name = PresetBoxName(cbSequences);
  FWorking->Params.Resolution = SmallInt(edResolution->value());
  FWorking->Params.TimeStrength = Byte(tbTime.Bar->value());
  FWorking->Params.VelocityStrength = Byte(tbVelocity.Bar->value());
  FWorking->Params.DurationStrength = Byte(tbDuration.Bar->value());
  FWorking->Params.Sensitivity = Byte(tbSensitivity.Bar->value());
  FWorking->Params.Limited = cbLimit->isChecked();
  P.Name = FWorking->Name;
  CopyRhythmQuantizeParams(FWorking->Params, P.Params);
}

// Runs on each change of the box's text.
void TAForm_RhythmQuantize::PresetChosen() {
  Integer I = MatchPresetBox(cbSequences, *FPresets);
  // A text that matches no preset keeps the current pattern and the chosen mark, so a new name can
  // be typed to save that pattern under.
  if (I < 0) return;
  LoadPreset(*FPresets->Items(I));
  FPatternChosen = true;
  UpdateButtons();
}

// A new rhythm needs notes on the clipboard; OK needs those or a chosen preset. Call it after
// either has changed.
void TAForm_RhythmQuantize::UpdateButtons() {
  const bool Notes = ClipboardHasNotes();
  btnNewFromClipboard->setEnabled(Notes);
  btnOk->setEnabled(Notes || FPatternChosen);
}

void TAForm_RhythmQuantize::OkClick() {
  // The same condition that enables OK, tested again here: without a pattern the dialog ends as
  // cancelled and the presets are not saved.
  if (!ClipboardHasNotes() && !FPatternChosen) {
    reject();
    return;
  }
  FPresets->Save(TRhythmQuantizeFile::DefaultFileName());
  accept();
}

// Params is the starting pattern and, after OK, the result; Cancel leaves it untouched.
bool ExecuteRhythmQuantizeDialog(Integer TPQN, TRhythmQuantizeParams& Params, const TRhythmClipboard& Clipboard,
                                 bool KeepLimited) {
  TAForm_RhythmQuantize Form(TPQN, QApplication::activeWindow());
  TRhythmQuantizePreset Start;
  CopyRhythmQuantizeParams(Params, Start.Params);
  // Must come before SetUp, whose capture from the clipboard is meant to win over the caller's
  // pattern; the other way round it would be overwritten.
  Form.LoadPreset(Start);
  Form.SetUp(Clipboard);
  if (ExecSongDialog(&Form) != QDialog::Accepted) return false;
  TRhythmQuantizePreset Out;
  // The form's OkClick does not gather the settings, so they are read from the controls here,
  // while the form still exists.
  Form.StorePreset(Out);
  CopyRhythmQuantizeParams(Out.Params, Params);
  if (!KeepLimited) Params.Limited = 0;
  return true;
}
