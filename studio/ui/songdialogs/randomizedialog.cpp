/*
 * Lets the user edit randomizer settings in a modal dialog and hands them back to the caller on
 * OK. Settings travel from the caller's struct into a temporary preset, through LoadPreset into
 * the controls and FWorking, and back through StorePreset when OkClick has passed its checks. The
 * chosen time source decides which group is visible and which check applies. FWorking also
 * supplies the ticks whenever RebuildSteps recreates the step boxes, so it has to be up to date
 * before that call.
 */
#include "studio/ui/songdialogs/randomizedialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include "foundation/base/qnmessages.h"
#include "sequencer/song/sequencer.h"
#include "studio/ui/songdialogs/presetbox.h"
#include "studio/ui/songdialogs/quantizedialogs.h"

namespace {

// The range is more than a hint: setValue clamps to it, so a loaded value outside Min..Max is
// shown, and later stored, as the nearest limit.
QSpinBox* Spin(QWidget* Parent, const char* Name, int Min, int Max) {
  auto* S = new QSpinBox(Parent);
  S->setObjectName(Name);
  S->setRange(Min, Max);
  return S;
}

template <class W>
W* Named(W* Widget, const char* Name) {
  Widget->setObjectName(Name);
  return Widget;
}

// What a preset keeps of a pattern it does not use.
void ResetPattern(TRhythmQuantizeParams& P) {
  // Starting from a default-constructed value also drops the old content of fields that are not
  // named below.
  P = TRhythmQuantizeParams();
  P.Resolution = 0;
  P.Limited = 0;
  P.TimeStrength = P.VelocityStrength = P.DurationStrength = P.Sensitivity = 50;
  P.Length = 0;
  P.Steps.clear();
}

}  // namespace

TAForm_Randomize::TAForm_Randomize(TSequencer* Sequencer, QWidget* Parent)
    : TSongDialog("AForm_Randomize", "Event Randomizer", 1022, Parent),
      FSequencer(Sequencer),
      FWorking(std::make_unique<TRandomizerPreset>()),
      FPresets(std::make_unique<TRandomizerFile>()) {
  auto* gbUse = Named(new QGroupBox(QStringLiteral("Use ..."), this), "gbUse");
  rbRhythmPreset = Named(new QRadioButton(QStringLiteral("Rhythm quantize preset"), gbUse), "rbRhythmPreset");
  rbSteps = Named(new QRadioButton(QStringLiteral("Steps"), gbUse), "rbSteps");
  rbRandomTimes = Named(new QRadioButton(QStringLiteral("Random Times"), gbUse), "rbRandomTimes");
  // Checked before the toggled connections exist. ShowSourceGroup uses group boxes that are
  // created further down, so it must not run yet.
  rbRandomTimes->setChecked(true);
  auto* Use = new QVBoxLayout(gbUse);
  for (QRadioButton* R : {rbRhythmPreset, rbSteps, rbRandomTimes}) {
    Use->addWidget(R);
    // A switch toggles two buttons, one off and one on, so ShowSourceGroup runs twice. That does
    // no harm because it works from the current state and not from the signal.
    connect(R, &QRadioButton::toggled, this, [this] { ShowSourceGroup(); });
  }

  gbRhythm = Named(new QGroupBox(QStringLiteral("Rhythm Quantize Preset"), this), "gbRhythm");
  lblRhythm = Named(new QLabel(QStringLiteral("No Preset Selected"), gbRhythm), "lblRhythm");
  btnGetPreset = Named(new QPushButton(QStringLiteral("Get Preset"), gbRhythm), "btnGetPreset");
  auto* R = new QVBoxLayout(gbRhythm);
  R->addWidget(lblRhythm);
  R->addWidget(btnGetPreset);

  gbRandomTimes = Named(new QGroupBox(QStringLiteral("Random Times"), this), "gbRandomTimes");
  seMinDuration = Spin(gbRandomTimes, "seMinDuration", 1, 2000);
  seMaxDuration = Spin(gbRandomTimes, "seMaxDuration", 1, 2000);
  auto* T = new QFormLayout(gbRandomTimes);
  T->addRow(QStringLiteral("Min Duration"), seMinDuration);
  T->addRow(QStringLiteral("Max Duration"), seMaxDuration);

  seProbability = Spin(this, "seProbability", 1, 100);

  gbSteps = Named(new QGroupBox(QStringLiteral("Steps"), this), "gbSteps");
  // The upper limit keeps the step index in RebuildSteps and StorePreset below kMaxSteps.
  seSteps = Spin(gbSteps, "seSteps", 1, TRandomizerStruct::kMaxSteps);
  seStepDuration = Spin(gbSteps, "seStepDuration", 1, 2000);
  sbSteps = Named(new QScrollArea(gbSteps), "sbSteps");
  FStepArea = new QWidget;
  sbSteps->setWidget(FStepArea);
  sbSteps->setFixedHeight(44);
  btnAllSteps = Named(new QPushButton(QStringLiteral("All Steps"), gbSteps), "btnAllSteps");
  btnRandomSteps = Named(new QPushButton(QStringLiteral("Random Steps"), gbSteps), "btnRandomSteps");
  btnNoSteps = Named(new QPushButton(QStringLiteral("No Steps"), gbSteps), "btnNoSteps");
  auto* S = new QFormLayout(gbSteps);
  S->addRow(QStringLiteral("Steps"), seSteps);
  S->addRow(QStringLiteral("Step Duration In Ticks"), seStepDuration);
  S->addRow(sbSteps);
  auto* StepButtons = new QHBoxLayout;
  for (QPushButton* B : {btnAllSteps, btnRandomSteps, btnNoSteps}) StepButtons->addWidget(B);
  S->addRow(StepButtons);

  cbRandomDurations = Named(new QCheckBox(QStringLiteral("Random Durations Between Event Times"), this), "cbRandomDurations");
  cbFillDurations = Named(new QCheckBox(QStringLiteral("Fill Durations To Time Between Times"), this), "cbFillDurations");
  cbLimited = Named(new QCheckBox(QStringLiteral("Limited"), this), "cbLimited");
  cbDiatonic = Named(new QCheckBox(QStringLiteral("Randomize Diatonic"), this), "cbDiatonic");
  cbPresets = Named(new QComboBox(this), "cbPresets");
  cbPresets->setEditable(true);
  cbPresets->setInsertPolicy(QComboBox::NoInsert);
  btnSavePreset = Named(new QPushButton(QStringLiteral("Save"), this), "btnSavePreset");
  btnDeletePreset = Named(new QPushButton(QStringLiteral("Delete"), this), "btnDeletePreset");

  for (QSpinBox* E : {seSteps, seMinDuration, seMaxDuration, seProbability})
    connect(E, &QSpinBox::valueChanged, this, [this] {
      // LoadPreset changes these spin boxes before FWorking holds the new preset. Without the
      // guard each change would rebuild the boxes from the previous ticks.
      if (!FLoading) RebuildSteps();
    });
  connect(btnAllSteps, &QPushButton::clicked, this, [this] {
    for (QCheckBox* B : FStepBoxes) B->setChecked(true);
  });
  connect(btnNoSteps, &QPushButton::clicked, this, [this] {
    for (QCheckBox* B : FStepBoxes) B->setChecked(false);
  });
  connect(btnRandomSteps, &QPushButton::clicked, this, [this] {
    // bounded(100) yields 0 to 99, and half of these are odd, so each step has an even chance: 37
    // ticks the box, 38 clears it.
    for (QCheckBox* B : FStepBoxes) B->setChecked(QRandomGenerator::global()->bounded(100) % 2 != 0);
  });
  // This handler and the next keep the two duration modes exclusive. Each acts on being switched
  // on, so the untick it causes ends there, and both boxes may be off together.
  connect(cbRandomDurations, &QCheckBox::toggled, this, [this](bool On) {
    if (On) cbFillDurations->setChecked(false);
  });
  connect(cbFillDurations, &QCheckBox::toggled, this, [this](bool On) {
    if (On) cbRandomDurations->setChecked(false);
  });
  connect(btnGetPreset, &QPushButton::clicked, this, [this] {
    // The pattern dialog works on a copy, so cancelling it leaves FPattern and FAssigned as they
    // were.
    TRhythmQuantizeParams P = FPattern;
    P.Limited = 0;
    const Integer TPQN = FSequencer ? FSequencer->TPQN() : 120;
    // The song clipboard comes with the edit history; until then a pattern
    // comes from the presets only.
    if (!ExecuteRhythmQuantizeDialog(TPQN, P, TRhythmClipboard(), false)) return;
    FPattern = P;
    FAssigned = true;
    ShowSourceGroup();
  });
  // The box is editable, so this runs while a name is typed as well as when one is picked. A
  // negative index means that no preset matches and the controls keep their values.
  connect(cbPresets, &QComboBox::currentTextChanged, this, [this] {
    Integer I = MatchPresetBox(cbPresets, *FPresets);
    if (I >= 0) LoadPreset(*FPresets->Items(I));
  });
  connect(btnSavePreset, &QPushButton::clicked, this, [this] {
    // Starting from FWorking fills in what StorePreset does not write, such as the ticks beyond
    // the current step count.
    TRandomizerPreset P = *FWorking;
    StorePreset(P);
    SavePresetFromBox(cbPresets, *FPresets, P);
  });
  connect(btnDeletePreset, &QPushButton::clicked, this, [this] {
    DeletePresetFromBox(cbPresets, *FPresets, [this](Integer I) { LoadPreset(*FPresets->Items(I)); });
  });

  auto* Body = new QVBoxLayout(this);
  Body->addWidget(gbUse);
  Body->addWidget(gbRhythm);
  Body->addWidget(gbRandomTimes);
  Body->addWidget(gbSteps);
  auto* P = new QFormLayout;
  P->addRow(QStringLiteral("Probability factor That event will be created"), seProbability);
  P->addRow(new QLabel(QStringLiteral("100=Every Event and 50=50% of events"), this));
  Body->addLayout(P);
  for (QCheckBox* C : {cbRandomDurations, cbFillDurations, cbLimited, cbDiatonic}) Body->addWidget(C);
  auto* Presets = new QHBoxLayout;
  Presets->addWidget(cbPresets, 1);
  Presets->addWidget(btnSavePreset);
  Presets->addWidget(btnDeletePreset);
  Body->addLayout(Presets);
  AddButtons(Body);
  // Loading FWorking into the controls needs every widget and connection in place, so it comes
  // last.
  LoadPreset(*FWorking);
}

TAForm_Randomize::~TAForm_Randomize() = default;

// The codes match TimeSource in the stored settings: 1 is the rhythm preset, 2 the steps, 0 random
// times.
Byte TAForm_Randomize::Source() const { return rbRhythmPreset->isChecked() ? 1 : (rbSteps->isChecked() ? 2 : 0); }

void TAForm_Randomize::ShowSourceGroup() {
  const Byte S = Source();
  gbRhythm->setVisible(S == 1);
  gbSteps->setVisible(S == 2);
  gbRandomTimes->setVisible(S == 0);
  lblRhythm->setText(FAssigned ? QStringLiteral("Preset Assigned") : QStringLiteral("No Preset Assigned"));
}

// Replaces all step boxes. Ticks come from FWorking and not from the boxes being deleted, so a
// caller with new ticks must put them there first.
void TAForm_Randomize::RebuildSteps() {
  for (QCheckBox* B : FStepBoxes) delete B;
  FStepBoxes.clear();
  const Integer N = seSteps->value();
  for (Integer i = 0; i < N; ++i) {
    auto* B = new QCheckBox(FStepArea);
    B->setObjectName(QStringLiteral("cbStep%1").arg(i + 1));
    // Boxes are placed by hand, 15 pixels apart: the fourth one (i = 3) starts at x = 45.
    B->setGeometry(i * 15, 2, 15, 17);
    B->setChecked(FWorking->Params.Steps[size_t(i)] != 0);
    // A child added to a parent that is already visible stays hidden until it is shown.
    B->show();
    FStepBoxes.push_back(B);
  }
  // The area has no layout, so its size is set here for the scroll area to know how far to scroll:
  // 16 steps make it 240 pixels wide.
  FStepArea->resize(N * 15, 21);
}

void TAForm_Randomize::LoadPreset(const TRandomizerPreset& Preset) {
  FLoading = true;
  const TRandomizerStruct& P = Preset.Params;
  seSteps->setValue(P.StepCount);
  seStepDuration->setValue(P.StepDuration);
  seMinDuration->setValue(P.MinRandomDuration);
  seMaxDuration->setValue(P.MaxRandomDuration);
  seProbability->setValue(P.Probability);
  cbFillDurations->setChecked(P.FillDurations != 0);
  // Set after cbFillDurations on purpose or not, the order counts: if a preset has both flags, the
  // toggle handlers leave this one ticked and clear the other.
  cbRandomDurations->setChecked(P.RandomDurations != 0);
  cbLimited->setChecked(P.Limited != 0);
  cbDiatonic->setChecked(P.Diatonic != 0);
  FAssigned = P.PatternAssigned != 0;
  if (FAssigned) FPattern = P.Pattern;
  (P.TimeSource == 1 ? rbRhythmPreset : (P.TimeSource == 2 ? rbSteps : rbRandomTimes))->setChecked(true);
  // Must precede RebuildSteps, which reads the ticks from FWorking. The address test skips the
  // copy when the constructor passes FWorking itself.
  if (&Preset != FWorking.get()) *FWorking = Preset;
  RebuildSteps();
  ShowSourceGroup();
  FLoading = false;
}

// Writes the controls into Preset without touching the dialog. The casts lose nothing, as the spin
// boxes stop at 2000 or lower for durations and at 100 for the probability.
void TAForm_Randomize::StorePreset(TRandomizerPreset& Preset) const {
  Preset.Name = PresetBoxName(cbPresets);
  TRandomizerStruct& P = Preset.Params;
  P.StepDuration = SmallInt(seStepDuration->value());
  P.StepCount = SmallInt(seSteps->value());
  P.Limited = cbLimited->isChecked();
  P.Diatonic = cbDiatonic->isChecked();
  P.TimeSource = Source();
  P.MinRandomDuration = SmallInt(seMinDuration->value());
  P.MaxRandomDuration = SmallInt(seMaxDuration->value());
  P.Probability = Byte(seProbability->value());
  P.RandomDurations = cbRandomDurations->isChecked();
  P.FillDurations = cbFillDurations->isChecked();
  // Covers the existing boxes; later entries of Steps keep what the caller's preset had.
  for (size_t i = 0; i < FStepBoxes.size(); ++i) P.Steps[i] = FStepBoxes[i]->isChecked();
  P.PatternAssigned = FAssigned;
  if (FAssigned) CopyRhythmQuantizeParams(FPattern, P.Pattern);
  // Comes after the copy above, so a pattern's content is kept just for time source 1.
  if (P.TimeSource != 1) ResetPattern(P.Pattern);
}

// Checks the active source alone; settings of the hidden groups cannot block OK. A failed check
// returns before anything is saved or stored, and the dialog stays open.
void TAForm_Randomize::OkClick() {
  const Byte S = Source();
  if (S == 1 && !FAssigned) {
    ShowErrorMessage("Please select a rhythm quantize preset ...");
    return;
  }
  if (S == 2 && std::none_of(FStepBoxes.begin(), FStepBoxes.end(), [](QCheckBox* B) { return B->isChecked(); })) {
    ShowErrorMessage("You must at least select one step ...");
    return;
  }
  // Equal values are refused too: 100 and 100 gives the message, 100 and 101 passes.
  if (S == 0 && seMaxDuration->value() <= seMinDuration->value()) {
    ShowErrorMessage("Max Duration must be greater than Min Duration ...");
    return;
  }
  FPresets->Save(TRandomizerFile::DefaultFileName());
  StorePreset(*FWorking);
  accept();
}

// Params is written after OK and is left untouched on cancel.
bool ExecuteRandomizeDialog(TSequencer* Sequencer, TRandomizerStruct& Params) {
  TAForm_Randomize Form(Sequencer, QApplication::activeWindow());
  TRandomizerPreset Start;
  CopyRandomizerStruct(Params, Start.Params);
  Form.LoadPreset(Start);
  Form.Presets().Load(TRandomizerFile::DefaultFileName());
  FillPresetBox(Form.cbPresets, Form.Presets());
  Form.ShowSourceGroup();
  if (ExecSongDialog(&Form) != QDialog::Accepted) return false;
  // Working() holds the edited values at this point because OkClick stores them before it accepts.
  CopyRandomizerStruct(Form.Working().Params, Params);
  return true;
}
