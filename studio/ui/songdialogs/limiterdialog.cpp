/*
 * Shows the event kinds, value windows and note filters of one edit tool and returns them as a
 * TEventLimits record. Two static tables describe the check boxes and the ranges; the constructor
 * builds the widgets from them, and LoadControls and StoreControls walk the same tables to copy
 * between record and widgets. ExecuteEventLimiterDialog sets the order: seed the result, load the
 * controls, then SetUp, whose restrictions must follow loading because they untick boxes. The
 * caller's record is written after OK, so cancelling leaves it as it was.
 */
#include "studio/ui/songdialogs/limiterdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "foundation/base/qnmessages.h"
#include "studio/ui/songdialogs/presetbox.h"

namespace {

TLimiterTableEditors& Editors() {
  static TLimiterTableEditors E;
  return E;
}

using TGet = Integer (*)(const TEventLimits&);
using TSet = void (*)(TEventLimits&, Integer);

// Expands to two arguments, a getter and a setter, so one LIMIT_FIELD fills two neighbouring
// members of a spec row. The lambdas capture nothing, which lets them convert to the plain
// function pointers TGet and TSet. The setter casts to the field's own type.
#define LIMIT_FIELD(F) \
  [](const TEventLimits& L) -> Integer { return L.F; }, [](TEventLimits& L, Integer V) { L.F = decltype(L.F)(V); }

// The enable and switch boxes: group key, caption, field.
struct TBoxSpec {
  const char* Name;
  const char* Caption;
  TGet Get;
  TSet Set;
  bool NoteGroup;
};
// A row's position is its group number: kRanges refers to it by index, so Note is 0, Key Aft 1 and
// Wheel 7. Inserting or moving a row above Wheel means renumbering the Group column there. The
// rows from Text on have no ranges.
const TBoxSpec kBoxes[] = {
    {"cbNote", "Note", LIMIT_FIELD(NotesOn), true},
    {"cbKeyAft", "Key Aft", LIMIT_FIELD(KeyAftOn), false},
    {"cbControl", "Control", LIMIT_FIELD(ControllersOn), false},
    {"cbPatch", "Patch", LIMIT_FIELD(PatchesOn), false},
    {"cbChannelAft", "Channel Aft", LIMIT_FIELD(ChanAftOn), false},
    {"cbRPN", "RPN", LIMIT_FIELD(RpnOn), false},
    {"cbNRPN", "NRPN", LIMIT_FIELD(NrpnOn), false},
    {"cbWheel", "Wheel", LIMIT_FIELD(WheelOn), false},
    {"cbText", "Text", LIMIT_FIELD(TextOn), false},
    {"cbLyrics", "Lyrics", LIMIT_FIELD(LyricOn), false},
    {"cbSysX", "SysX", LIMIT_FIELD(SysExOn), false},
    {"cbMCI", "MCI", LIMIT_FIELD(MciOn), false},
    {"cbTempoChanges", "Tempo Changes", LIMIT_FIELD(TemposOn), false},
    {"cbMeterKeyChanges", "Meter/Key Changes", LIMIT_FIELD(MeterKeysOn), false},
    {"cbMarkers", "Markers", LIMIT_FIELD(MarkersOn), false},
};

// The value windows: the enable box of their group (-1 none), caption,
// edit limits, the values "&No Events" restores, and the fields.
struct TRangeSpec {
  // Stem of the object names: NoteKey gives cbNoteKeyInc, seNoteKeyMin and seNoteKeyMax.
  const char* Name;
  const char* Caption;
  Integer Group;
  Integer Low, High, RestoreMin, RestoreMax;
  // Null together with SetOn where the range has no inc box. In the table this goes with group -1,
  // and the layout and restriction code relies on it by using Inc unchecked for groups of 0 and
  // up.
  TGet GetOn;
  TSet SetOn;
  TGet GetMin;
  TSet SetMin;
  TGet GetMax;
  TSet SetMax;
};
const TRangeSpec kRanges[] = {
    {"NoteKey", "Key", 0, -24, 127, -24, 127, LIMIT_FIELD(NoteKeyOn), LIMIT_FIELD(NoteKeyMin), LIMIT_FIELD(NoteKeyMax)},
    {"NoteVelocity", "Velocity", 0, 0, 127, 0, 127, LIMIT_FIELD(NoteVelocityOn), LIMIT_FIELD(NoteVelocityMin),
     LIMIT_FIELD(NoteVelocityMax)},
    {"NoteDuration", "Duration", 0, 0, 16383, 0, 16383, LIMIT_FIELD(NoteDurationOn), LIMIT_FIELD(NoteDurationMin),
     LIMIT_FIELD(NoteDurationMax)},
    {"KeyAftKey", "Key", 1, -24, 127, -24, 127, LIMIT_FIELD(KeyAftKeyOn), LIMIT_FIELD(KeyAftKeyMin),
     LIMIT_FIELD(KeyAftKeyMax)},
    {"KeyAftPressure", "Pressure", 1, 0, 127, 0, 127, LIMIT_FIELD(KeyAftPressureOn), LIMIT_FIELD(KeyAftPressureMin),
     LIMIT_FIELD(KeyAftPressureMax)},
    {"CtrlNumber", "Number", 2, 0, 127, 0, 127, LIMIT_FIELD(CtrlNumberOn), LIMIT_FIELD(CtrlNumberMin),
     LIMIT_FIELD(CtrlNumberMax)},
    {"CtrlValue", "Value", 2, 0, 127, 0, 127, LIMIT_FIELD(CtrlValueOn), LIMIT_FIELD(CtrlValueMin),
     LIMIT_FIELD(CtrlValueMax)},
    {"PatchBank", "Bank", 3, 0, 16383, 0, 16383, LIMIT_FIELD(PatchBankOn), LIMIT_FIELD(PatchBankMin),
     LIMIT_FIELD(PatchBankMax)},
    {"PatchNumber", "Patch", 3, 0, 127, 0, 127, LIMIT_FIELD(PatchNumberOn), LIMIT_FIELD(PatchNumberMin),
     LIMIT_FIELD(PatchNumberMax)},
    {"ChanAftPressure", "Pressure", 4, 0, 127, 0, 127, LIMIT_FIELD(ChanAftPressureOn),
     LIMIT_FIELD(ChanAftPressureMin), LIMIT_FIELD(ChanAftPressureMax)},
    {"RpnNumber", "Number", 5, 0, 16383, 0, 16383, LIMIT_FIELD(RpnNumberOn), LIMIT_FIELD(RpnNumberMin),
     LIMIT_FIELD(RpnNumberMax)},
    {"RpnValue", "Value", 5, 0, 16383, 0, 16383, LIMIT_FIELD(RpnValueOn), LIMIT_FIELD(RpnValueMin),
     LIMIT_FIELD(RpnValueMax)},
    {"NrpnNumber", "Number", 6, 0, 16383, 0, 16383, LIMIT_FIELD(NrpnNumberOn), LIMIT_FIELD(NrpnNumberMin),
     LIMIT_FIELD(NrpnNumberMax)},
    {"NrpnValue", "Value", 6, 0, 16383, 0, 16383, LIMIT_FIELD(NrpnValueOn), LIMIT_FIELD(NrpnValueMin),
     LIMIT_FIELD(NrpnValueMax)},
    {"WheelAmount", "Amount", 7, -8192, 8191, -8192, 8191, LIMIT_FIELD(WheelAmountOn), LIMIT_FIELD(WheelAmountMin),
     LIMIT_FIELD(WheelAmountMax)},
    {"Channel", "Channel", -1, 1, 16, 1, 16, nullptr, nullptr, LIMIT_FIELD(ChannelMin), LIMIT_FIELD(ChannelMax)},
    {"Beat", "Beat", -1, 1, 99, 1, 99, nullptr, nullptr, LIMIT_FIELD(BeatMin), LIMIT_FIELD(BeatMax)},
    // "&No Events" gives the tick window 0..999, not the edit's 1919.
    {"Tick", "Tick", -1, 0, 1919, 0, 999, nullptr, nullptr, LIMIT_FIELD(TickMin), LIMIT_FIELD(TickMax)},
};

#undef LIMIT_FIELD

// Indexed by tool code, 0 to 20, so the order is fixed and the upper bound in LimiterToolCaption
// has to follow the length.
const char* const kToolCaptions[] = {"Randomize",
                                     "Simple Pitch Randomize",
                                     "Search for events within these limits ...",
                                     "Replace events within these limits ...",
                                     "Transpose all NOTE events within these limits ...",
                                     "Cut all events within these limits ...",
                                     "Copy",
                                     "FX1",
                                     "Note Lengths And Start Times By Percentage",
                                     "Note Lengths Fixed",
                                     "Quantize",
                                     "TimeShift",
                                     "",
                                     "Scale Velocity",
                                     "Thin Data",
                                     "Rhythm Quantize",
                                     "Interpolate Replace",
                                     "Harmonize",
                                     "Random Sequence",
                                     "Add Controllers For Notes",
                                     "Force To Key"};

// The tools that edit notes only.
bool NotesOnlyTool(Integer Tool) {
  // The numbers are indexes into kToolCaptions, for example 4 for transposing and 13 for scaling
  // velocity. An unlisted code gives false and so keeps the other event kinds available.
  switch (Tool) {
    case 4: case 8: case 9: case 13: case 17: case 18: case 19: case 20: return true;
    default: return false;
  }
}

}  // namespace

struct TAForm_Limiter::TBox {
  QCheckBox* Box;
  const TBoxSpec* Spec;
};
struct TAForm_Limiter::TRange {
  QCheckBox* Inc;  // nullptr for channel, beat and tick
  QSpinBox* Min;
  QSpinBox* Max;
  const TRangeSpec* Spec;
};

// A code outside 0 to 20 gives an empty string instead of reading past the table.
std::string LimiterToolCaption(Integer Tool) {
  return Tool >= 0 && Tool <= 20 ? kToolCaptions[Tool] : std::string();
}

// Replaces both editors at once. The form reads them for its button states while it is being
// built, so install them before creating one.
void SetLimiterTableEditors(TLimiterTableEditors E) { Editors() = std::move(E); }

TAForm_Limiter::TAForm_Limiter(QWidget* Parent)
    : TSongDialog("AForm_Limiter", "Event Limiter", 1031, Parent),
      FResult(std::make_unique<TEventLimits>()),
      FPresets(std::make_unique<TEventRangerFile>()) {
  auto* Body = new QVBoxLayout(this);
  auto* Grid = new QGridLayout;
  Body->addLayout(Grid);
  for (const TBoxSpec& S : kBoxes) {
    auto* B = new QCheckBox(QString::fromLatin1(S.Caption), this);
    B->setObjectName(S.Name);
    FBoxes.push_back({B, &S});
  }
  for (const TRangeSpec& S : kRanges) {
    TRange R{nullptr, new QSpinBox(this), new QSpinBox(this), &S};
    if (S.GetOn) {
      R.Inc = new QCheckBox(QStringLiteral("inc"), this);
      R.Inc->setObjectName(QStringLiteral("cb%1Inc").arg(S.Name));
    }
    R.Min->setObjectName(QStringLiteral("se%1Min").arg(S.Name));
    R.Max->setObjectName(QStringLiteral("se%1Max").arg(S.Name));
    // The spin boxes clamp to these limits, so a loaded value outside them is shown, and later
    // stored, as the nearest limit: a tick maximum of 5000 becomes 1919.
    R.Min->setRange(S.Low, S.High);
    R.Max->setRange(S.Low, S.High);
    FRanges.push_back(R);
  }
  // Layout: one row per enable box of a kind with its ranges beside it.
  int Row = 0;
  for (size_t g = 0; g < FBoxes.size(); ++g) {
    Grid->addWidget(FBoxes[g].Box, Row, 0);
    int Col = 1;
    for (const TRange& R : FRanges)
      if (R.Spec->Group == Integer(g)) {
        // Each range takes four columns. On the Note row Key fills columns 1 to 4, Velocity 5 to 8
        // and Duration 9 to 12.
        Grid->addWidget(new QLabel(QString::fromLatin1(R.Spec->Caption), this), Row, Col++);
        Grid->addWidget(R.Inc, Row, Col++);
        Grid->addWidget(R.Min, Row, Col++);
        Grid->addWidget(R.Max, Row, Col++);
      }
    ++Row;
  }
  for (const TRange& R : FRanges)
    if (R.Spec->Group < 0) {
      Grid->addWidget(new QLabel(QString::fromLatin1(R.Spec->Caption), this), Row, 0);
      // Columns 3 and 4 line up with the minimum and maximum of the first range in the rows above;
      // column 2 stays free because there is no inc box.
      Grid->addWidget(R.Min, Row, 3);
      Grid->addWidget(R.Max, Row, 4);
      ++Row;
    }
  // Clicking an enable box gives the first "inc" box of its group its state.
  for (size_t g = 0; g < FBoxes.size(); ++g)
    for (const TRange& R : FRanges)
      if (R.Spec->Group == Integer(g)) {
        QCheckBox* Inc = R.Inc;
        // The clicked signal fires for user clicks and not for setChecked, so loading a record
        // does not overwrite its inc flags. The break stops at the first range: clicking Note
        // changes the inc box of NoteKey and leaves those of velocity and duration alone.
        connect(FBoxes[g].Box, &QCheckBox::clicked, Inc, [Inc](bool On) { Inc->setChecked(On); });
        break;
      }

  auto* gbTables = new QGroupBox(this);
  gbTables->setObjectName("gbTables");
  cbNoteTableInc = new QCheckBox(QStringLiteral("inc"), gbTables);
  cbNoteTableInc->setObjectName("cbNoteTableInc");
  btnNoteTable = new QPushButton(QStringLiteral("Edit"), gbTables);
  btnNoteTable->setObjectName("btnNoteTable");
  cbChordsInc = new QCheckBox(QStringLiteral("inc"), gbTables);
  cbChordsInc->setObjectName("cbChordsInc");
  btnChords = new QPushButton(QStringLiteral("Edit"), gbTables);
  btnChords->setObjectName("btnChords");
  cbRandomizeDiatonic = new QCheckBox(QStringLiteral("Randomize Diatonic"), gbTables);
  cbRandomizeDiatonic->setObjectName("cbRandomizeDiatonic");
  auto* T = new QGridLayout(gbTables);
  T->addWidget(new QLabel(QStringLiteral("Note Table"), gbTables), 0, 0);
  T->addWidget(cbNoteTableInc, 0, 1);
  T->addWidget(btnNoteTable, 0, 2);
  T->addWidget(new QLabel(QStringLiteral("Chord Sequence"), gbTables), 1, 0);
  T->addWidget(cbChordsInc, 1, 1);
  T->addWidget(btnChords, 1, 2);
  T->addWidget(cbRandomizeDiatonic, 2, 0, 1, 3);
  Body->addWidget(gbTables);
  // The two filters exclude each other.
  connect(cbNoteTableInc, &QCheckBox::clicked, cbChordsInc, [this] { cbChordsInc->setChecked(false); });
  connect(cbChordsInc, &QCheckBox::clicked, cbNoteTableInc, [this] { cbNoteTableInc->setChecked(false); });
  btnNoteTable->setEnabled(bool(Editors().NoteTable));
  btnChords->setEnabled(bool(Editors().Chords));
  connect(btnNoteTable, &QPushButton::clicked, this, [this] {
    // The editor changes the form's working copy, which reaches a record through StoreControls.
    // The test matters because calling an empty std::function throws.
    if (Editors().NoteTable) Editors().NoteTable(FNoteTable);
  });
  connect(btnChords, &QPushButton::clicked, this, [this] {
    if (Editors().Chords) Editors().Chords(FChords);
  });

  btnAllEvents = new QPushButton(QStringLiteral("&All Events"), this);
  btnAllEvents->setObjectName("btnAllEvents");
  btnNoEvents = new QPushButton(QStringLiteral("&No Events"), this);
  btnNoEvents->setObjectName("btnNoEvents");
  connect(btnAllEvents, &QPushButton::clicked, this, [this] { AllEvents(); });
  connect(btnNoEvents, &QPushButton::clicked, this, [this] { NoEvents(); });
  cbPresets = new QComboBox(this);
  cbPresets->setObjectName("cbPresets");
  cbPresets->setEditable(true);
  cbPresets->setInsertPolicy(QComboBox::NoInsert);
  btnSavePreset = new QPushButton(QStringLiteral("Save"), this);
  btnSavePreset->setObjectName("btnSavePreset");
  btnSavePreset->setToolTip(QStringLiteral("Save these limits "));
  btnDeletePreset = new QPushButton(QStringLiteral("Delete"), this);
  btnDeletePreset->setObjectName("btnDeletePreset");
  btnDeletePreset->setToolTip(QStringLiteral("Delete the selected event limiter preset"));
  // Reads FTool when it is called, so the handlers follow the tool SetUp chooses later although
  // they are connected here.
  const auto Mine = [this](const TEventLimits& L) { return InTool(L); };
  connect(cbPresets, &QComboBox::currentTextChanged, this, [this, Mine] {
    // Runs for typing as well as picking. A negative index means no matching preset, and the
    // controls then stay as they are, so a new name can be typed for the present settings.
    Integer I = MatchPresetBox<TEventLimits>(cbPresets, *FPresets, Mine);
    if (I >= 0) LoadControls(*FPresets->Items(I));
  });
  connect(btnSavePreset, &QPushButton::clicked, this, [this, Mine] {
    // Starting from the result record keeps the values of fields that the controls do not cover.
    TEventLimits L = *FResult;
    StoreControls(L);
    SavePresetFromBox<TEventLimits>(cbPresets, *FPresets, L, Mine);
  });
  connect(btnDeletePreset, &QPushButton::clicked, this, [this, Mine] {
    DeletePresetFromBox<TEventLimits>(
        cbPresets, *FPresets, [this](Integer I) { LoadControls(*FPresets->Items(I)); }, Mine);
  });
  auto* Row2 = new QHBoxLayout;
  Row2->addWidget(btnAllEvents);
  Row2->addWidget(btnNoEvents);
  Row2->addStretch(1);
  Row2->addWidget(cbPresets, 1);
  Row2->addWidget(btnSavePreset);
  Row2->addWidget(btnDeletePreset);
  Body->addLayout(Row2);
  AddButtons(Body);
}

// Defaulted here, where TBox and TRange are complete; the header just declares them, and
// destroying the vectors needs their definitions.
TAForm_Limiter::~TAForm_Limiter() = default;

void TAForm_Limiter::SetUp(Byte Tool) {
  // FTool has to be set first because the preset filter compares against it. The restrictions come
  // last so that they have the final say over what the controls hold.
  FTool = Tool;
  setWindowTitle(AnsiToQString("Event Limiter - " + LimiterToolCaption(Tool)));
  FPresets->Load();
  FillPresetBox<TEventLimits>(cbPresets, *FPresets, [this](const TEventLimits& L) { return InTool(L); });
  ApplyRestrictions();
}

void TAForm_Limiter::LoadControls(const TEventLimits& L) {
  for (const TBox& B : FBoxes) B.Box->setChecked(B.Spec->Get(L) != 0);
  for (const TRange& R : FRanges) {
    if (R.Inc) R.Inc->setChecked(R.Spec->GetOn(L) != 0);
    R.Min->setValue(R.Spec->GetMin(L));
    R.Max->setValue(R.Spec->GetMax(L));
  }
  cbNoteTableInc->setChecked(L.NoteTableOn != 0);
  cbChordsInc->setChecked(L.ChordsOn != 0);
  cbRandomizeDiatonic->setChecked(L.RandomizeDiatonic != 0);
  // The tables have no widget showing their contents, so the form holds them until StoreControls
  // writes them back.
  FNoteTable = L.NoteTable;
  FChords = L.Chords;
}

void TAForm_Limiter::StoreControls(TEventLimits& L) const {
  L.Tool = FTool;
  L.Name = PresetBoxName(cbPresets);
  for (const TBox& B : FBoxes) B.Spec->Set(L, B.Box->isChecked());
  for (const TRange& R : FRanges) {
    if (R.Inc) R.Spec->SetOn(L, R.Inc->isChecked());
    R.Spec->SetMin(L, R.Min->value());
    R.Spec->SetMax(L, R.Max->value());
  }
  L.NoteTableOn = cbNoteTableInc->isChecked();
  L.ChordsOn = cbChordsInc->isChecked();
  L.NoteTable = FNoteTable;
  L.Chords = FChords;
  L.RandomizeDiatonic = cbRandomizeDiatonic->isChecked();
}

void TAForm_Limiter::AllEvents() {
  // This also reaches disabled boxes, so a notes-only tool gets its ruled-out kinds ticked here
  // until ApplyRestrictions unticks them again. The value windows stay as set.
  for (QCheckBox* C : findChildren<QCheckBox*>()) C->setChecked(true);
  ApplyRestrictions();
}

void TAForm_Limiter::NoEvents() {
  // Unticking cannot break a tool's restrictions, so they are not applied again. The note table
  // and chord contents stay; just their boxes are cleared.
  for (QCheckBox* C : findChildren<QCheckBox*>()) C->setChecked(false);
  for (const TRange& R : FRanges) {
    R.Min->setValue(R.Spec->RestoreMin);
    R.Max->setValue(R.Spec->RestoreMax);
  }
}

// Works from FTool and can run repeatedly. For tool 4 it unticks and disables groups 1 to 14 with
// their ranges; for tool 2 it enables them and leaves their ticks as they are.
void TAForm_Limiter::ApplyRestrictions() {
  cbRandomizeDiatonic->setChecked(false);
  cbRandomizeDiatonic->setEnabled(false);
  const bool NotesOnly = NotesOnlyTool(FTool);
  for (size_t g = 0; g < FBoxes.size(); ++g) {
    if (FBoxes[g].Spec->NoteGroup) continue;
    if (NotesOnly) FBoxes[g].Box->setChecked(false);
    FBoxes[g].Box->setEnabled(!NotesOnly);
    for (const TRange& R : FRanges)
      if (R.Spec->Group == Integer(g)) {
        if (NotesOnly) R.Inc->setChecked(false);
        for (QWidget* W : {static_cast<QWidget*>(R.Inc), static_cast<QWidget*>(R.Min), static_cast<QWidget*>(R.Max)})
          W->setEnabled(!NotesOnly);
      }
  }
  if (FTool == 0) {
    cbRandomizeDiatonic->setEnabled(true);
    cbRandomizeDiatonic->setChecked(true);
  }
}

void TAForm_Limiter::OkClick() {
  FPresets->Save();
  StoreControls(*FResult);
  accept();
}

bool ExecuteEventLimiterDialog(Byte Tool, TEventLimits& Limits) {
  TAForm_Limiter Form(QApplication::activeWindow());
  Form.Result() = Limits;
  // Loading comes before SetUp; the other way round, a record with controllers on would tick boxes
  // that a notes-only tool has just cleared.
  Form.LoadControls(Limits);
  Form.SetUp(Tool);
  if (ExecSongDialog(&Form) != QDialog::Accepted) return false;
  Limits = Form.Result();
  return true;
}
