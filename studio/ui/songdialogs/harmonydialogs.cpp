/*
 * Runs three modal editors, for chord sequences, note tables and harmonizer settings, each with a
 * list of named presets kept in a file. An Execute function copies the caller's data into the
 * form's FWorking, loads the presets, runs the dialog and copies the data back only when it was
 * accepted. Choosing a preset replaces what is shown, and OK saves the preset list as well as
 * accepting the current values. A presets file that failed to load is remembered in FFileRefused
 * and not written. Handlers that also fire on changes from code are held off with FFilling in the
 * chord grid.
 */
#include "studio/ui/songdialogs/harmonydialogs.h"
#include "studio/ui/songdialogs/namedwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "foundation/base/qnmessages.h"
#include "foundation/base/qnmusic.h"
#include "foundation/base/qnsysutils.h"
#include "foundation/ui/qnforms.h"
#include "foundation/ui/textfit.h"
#include "sequencer/edittools/builtinpresets.h"
#include "studio/ui/songdialogs/presetbox.h"

const char* const kChordSumText = "The sum of the percentage's of Total duration must be 100 ...";
const char* const kChordNoNoteText = "You must at least select one note for chord ";
const char* const kHarmonyNoNameText = "Must have a name for the harmonizer preset ...";

namespace {

const char* const kPitchNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
// Columns 0 to 2 hold the row number, the name and the share. Pitch class p stands in column 3 +
// p, so F#, class 6, is column 9.
constexpr int kFirstPitchColumn = 3;
// The marks of set and clear flags (the check and the cross).
const QString kSetMark = QString(QChar(0x2714));
const QString kClearMark = QString(QChar(0x2718));


QComboBox* PresetCombo(QWidget* Parent) {
  auto* B = Named(new QComboBox(Parent), "cbPresets");
  B->setEditable(true);
  // Keeps Qt from adding typed text to the list on Enter; a name typed into the box is not a
  // preset until it is saved.
  B->setInsertPolicy(QComboBox::NoInsert);
  B->setMinimumWidth(180);
  return B;
}

// The presets row: box, save and delete.
QGroupBox* PresetsGroup(QWidget* Parent, QComboBox* Box, QPushButton* Save, QPushButton* Delete) {
  auto* G = Named(new QGroupBox(QStringLiteral("Presets"), Parent), "gbPresets");
  auto* L = new QHBoxLayout(G);
  L->addWidget(Box, 1);
  L->addWidget(Save);
  L->addWidget(Delete);
  return G;
}

// A damaged file was already reported by its loader; the dialog then leaves
// that file as it is on OK rather than write its own smaller list over it.
template <class F>
bool LoadRefused(F Load) {
  std::string Error;
  // The result is turned round: Load returns true on success, this returns true on failure. The
  // dialogs keep it in FFileRefused and hand it to SaveOrReport on OK.
  if (Load(&Error)) return false;
  ShowErrorMessage(Error + "\nThe presets file is left as it is.");
  return true;
}

template <class F>
void SaveOrReport(bool Refused, F Save) {
  // Nothing is said here, because LoadRefused has already told the user that the file stays as it
  // is. A failed save is only reported; the caller carries on and the dialog still closes.
  if (Refused) return;
  std::string Error;
  if (!Save(&Error)) ShowErrorMessage(Error);
}

// Looks at the characters alone and not at where the minus stands. A lone "-" passes, and it is
// the catch around std::stol in CellChanged that deals with it.
bool DigitsAndMinus(const std::string& S) {
  if (S.empty()) return false;
  for (char C : S)
    if (!(C == '-' || (C >= '0' && C <= '9'))) return false;
  return true;
}

}  // namespace

// ---- Chord sequences ------------------------------------------------------

void EqualizeChordShares(TChordSequence& C) {
  const Integer Count = C.ValidCount();
  auto Sum = [&] {
    Integer S = 0;
    for (Integer i = 0; i < Count; ++i) S += C.Chords[size_t(i)].Share;
    return S;
  };
  // Each visit moves the sum one or more steps towards 100 and never past
  // it, so the walk ends; the bound only guards against shares no dialog
  // can enter.
  for (Integer Visit = 0, S = Sum(); S != 100 && Visit < 100000; ++Visit, S = Sum()) {
    // Visits the chords in turn and takes the sum afresh after each change. A share that has been
    // visited is at least 1, whatever it was before.
    SmallInt& P = C.Chords[size_t(Visit % Count)].Share;
    if (P == 0) P = 1;
    if (S > 100) {
      const Integer Over = S - 100;
      // With shares 50, 60 and 30 the sum is 140 and 40 over: 50 is more than 40 and becomes 40.
      // The sum is now 130 and 30 over, so 60 becomes 30, and 40 + 30 + 30 = 100 ends the walk.
      P = SmallInt(P > Over ? Over : (P > 1 ? P - 1 : 1));
    } else {
      const Integer Under = 100 - S;
      // With shares 10 and 40 the sum is 50 short: 10 becomes 50, which makes 90. From there both
      // shares are larger than the gap and grow by 1 in turn, up to 55 and 45.
      P = SmallInt(P <= Under ? Under : (P < 100 ? P + 1 : 100));
    }
  }
}

// Returns an empty string when the sequence can be used, otherwise the text to show. The sum is
// tested first, so shares of 50 and 40 are reported before a chord without notes is. Chords beyond
// the valid count are not looked at, and the chord number in the text counts from 1 like the
// grid's first column.
std::string CheckChordSequence(const TChordSequence& C) {
  const Integer Count = C.ValidCount();
  Integer Sum = 0;
  for (Integer i = 0; i < Count; ++i) Sum += C.Chords[size_t(i)].Share;
  if (Sum != 100) return kChordSumText;
  for (Integer i = 0; i < Count; ++i) {
    const TChord& Ch = C.Chords[size_t(i)];
    bool Any = false;
    for (Byte F : Ch.PitchClasses) Any = Any || F;
    if (!Any) return kChordNoNoteText + std::to_string(i + 1) + " \"" + Ch.Name + "\"";
  }
  return std::string();
}

TAForm_ChordSequence::TAForm_ChordSequence(QWidget* Parent)
    : TSongDialog("AForm_ChordSequence", "Chord Sequence", 1034, Parent),
      FWorking(std::make_unique<TChordPreset>()),
      FPresets(std::make_unique<TChordFile>()) {
  cbPresets = PresetCombo(this);
  btnSavePreset = Named(new QPushButton(QStringLiteral("Save"), this), "btnSavePreset");
  btnDeletePreset = Named(new QPushButton(QStringLiteral("Delete"), this), "btnDeletePreset");
  seChordChanges = Named(new QSpinBox(this), "seChordChanges");
  seChordChanges->setRange(1, TChordSequence::kMaxChords);
  sgChords = Named(new QTableWidget(this), "sgChords");
  sgChords->setColumnCount(kFirstPitchColumn + 12);
  QStringList Heads{QString(), QStringLiteral("Description"), QStringLiteral("% of Selection")};
  for (const char* P : kPitchNames) Heads << QString::fromLatin1(P);
  sgChords->setHorizontalHeaderLabels(Heads);
  QFont Bold = sgChords->horizontalHeader()->font();
  Bold.setBold(true);
  sgChords->horizontalHeader()->setFont(Bold);
  sgChords->verticalHeader()->hide();
  sgChords->setColumnWidth(0, 28);
  sgChords->setColumnWidth(1, 150);
  sgChords->setColumnWidth(2, 90);
  for (int c = kFirstPitchColumn; c < kFirstPitchColumn + 12; ++c) sgChords->setColumnWidth(c, 28);
  WidenSectionsToHeaders(sgChords->horizontalHeader());
  sgChords->setMinimumSize(640, 300);
  // Lets eventFilter see Return and Enter before the table does.
  sgChords->installEventFilter(this);
  btnDefault = Named(new QPushButton(QStringLiteral("Set &Default Sequence"), this), "btnDefault");
  btnEqualize = Named(new QPushButton(QStringLiteral("&Equalize Percentages"), this), "btnEqualize");

  auto* Body = new QVBoxLayout(this);
  Body->addWidget(PresetsGroup(this, cbPresets, btnSavePreset, btnDeletePreset));
  auto* Count = new QHBoxLayout;
  Count->addWidget(new QLabel(QStringLiteral("Chord Changes"), this));
  Count->addWidget(seChordChanges);
  Count->addWidget(Named(new QLabel(QStringLiteral("NOTE : The percentages have to add up to 100"), this),
                         "lblNote"));
  Count->addStretch(1);
  Body->addLayout(Count);
  Body->addWidget(sgChords, 1);
  auto* Tools = new QHBoxLayout;
  Tools->addWidget(btnDefault);
  Tools->addWidget(btnEqualize);
  Tools->addStretch(1);
  Body->addLayout(Tools);
  AddButtons(Body);

  connect(seChordChanges, &QSpinBox::valueChanged, this, [this](int V) {
    // SetChordSequence sets the spin box itself and then fills the rows once, so the signal it
    // causes is ignored.
    if (FFilling) return;
    // Only the count changes. Lowering it hides the last rows but leaves their chords in FWorking,
    // so raising it again shows them as they were.
    FWorking->Sequence.Count = V;
    SetRowCount(V);
  });
  connect(sgChords, &QTableWidget::cellChanged, this, [this](int R, int C) { CellChanged(R, C); });
  connect(sgChords, &QTableWidget::cellClicked, this, [this](int R, int C) { TogglePitch(R, C); });
  connect(btnDefault, &QPushButton::clicked, this, [this] {
    // The slots are reset in a copy that goes through SetChordSequence, which brings the spin box,
    // the number of rows and the cells into line together.
    TChordPreset D = *FWorking;
    InitChordSlots(D.Sequence);
    SetChordSequence(D);
  });
  connect(btnEqualize, &QPushButton::clicked, this, [this] {
    EqualizeChordShares(FWorking->Sequence);
    ShowRows();
  });
  connect(btnSavePreset, &QPushButton::clicked, this, [this] {
    TChordPreset R = *FWorking;
    R.Sequence.Count = seChordChanges->value();
    SavePresetFromBox(cbPresets, *FPresets, R);
  });
  connect(btnDeletePreset, &QPushButton::clicked, this, [this] {
    DeletePresetFromBox<TChordPreset>(cbPresets, *FPresets,
                                      [this](Integer I) { SetChordSequence(*FPresets->Items(I)); });
  });
  connect(cbPresets, &QComboBox::currentTextChanged, this, [this] {
    // Runs for typed text as well as for a choice from the list, so typing a name that matches a
    // preset loads it over the current grid. An index below 0 means no match and changes nothing.
    const Integer I = MatchPresetBox(cbPresets, *FPresets);
    if (I >= 0) SetChordSequence(*FPresets->Items(I));
  });
}

TAForm_ChordSequence::~TAForm_ChordSequence() = default;

void TAForm_ChordSequence::SetChordSequence(const TChordPreset& Record) {
  *FWorking = Record;
  // The count is replaced by the valid one, because it becomes the number of rows and ShowRows
  // uses each row as an index into Chords.
  FWorking->Sequence.Count = Record.Sequence.ValidCount();
  FFilling = true;
  seChordChanges->setValue(FWorking->Sequence.Count);
  FFilling = false;
  SetRowCount(FWorking->Sequence.Count);
}

void TAForm_ChordSequence::ReloadChords() {
  FFileRefused = LoadRefused([this](std::string* E) { return FPresets->Load(E); });
  FillPresetBox(cbPresets, *FPresets);
}

void TAForm_ChordSequence::SetRowCount(Integer Count) {
  // Rows that are added have no items yet; ShowRows creates them and rewrites the existing ones.
  sgChords->setRowCount(Count);
  ShowRows();
}

void TAForm_ChordSequence::ShowRows() {
  // setItem makes the table emit cellChanged. Without the flag, filling the grid would run
  // CellChanged for every cell and write the shown text back into FWorking.
  FFilling = true;
  QFont Bold = sgChords->font();
  Bold.setBold(true);
  for (int r = 0; r < sgChords->rowCount(); ++r) {
    const TChord& C = FWorking->Sequence.Chords[size_t(r)];
    auto* N = new QTableWidgetItem(QString::number(r + 1));
    // Enabled only, so the row number can be neither selected nor edited. The pitch marks below
    // can be selected but not edited, since they are switched by TogglePitch.
    N->setFlags(Qt::ItemIsEnabled);
    N->setFont(Bold);
    // The table owns its items and deletes the one it replaces, so the rows can be rebuilt as
    // often as needed without freeing anything here.
    sgChords->setItem(r, 0, N);
    sgChords->setItem(r, 1, new QTableWidgetItem(AnsiToQString(C.Name)));
    sgChords->setItem(r, 2, new QTableWidgetItem(QString::number(C.Share)));
    for (int p = 0; p < 12; ++p) {
      const bool On = C.PitchClasses[size_t(p)] != 0;
      auto* M = new QTableWidgetItem(On ? kSetMark : kClearMark);
      M->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      M->setTextAlignment(Qt::AlignCenter);
      QFont F = sgChords->font();
      F.setBold(true);
      M->setFont(F);
      M->setForeground(On ? palette().color(QPalette::WindowText) : palette().color(QPalette::Button).darker(130));
      sgChords->setItem(r, kFirstPitchColumn + p, M);
    }
  }
  FFilling = false;
}

void TAForm_ChordSequence::CellChanged(int Row, int Column) {
  if (FFilling || Row < 0 || Row >= TChordSequence::kMaxChords) return;
  TChord& C = FWorking->Sequence.Chords[size_t(Row)];
  const std::string Text = QStringToAnsi(sgChords->item(Row, Column)->text());
  if (Column == 1) {
    C.Name = Text.substr(0, kToolPresetNameMax);
  } else if (Column == 2) {
    // Only a whole number is taken; anything else leaves the share and is
    // shown again as it was.
    const std::string T = Trim(Text);
    bool Taken = false;
    if (DigitsAndMinus(T)) {
      try {
        const long V = std::stol(T);
        // A SmallInt holds 16 bits, so the range is tested before the cast; 70000 would otherwise
        // come out as 4464. Text that std::stol refuses, or a number too long for it, ends in the
        // empty catch with Taken still false.
        if (V >= -32768 && V <= 32767) {
          C.Share = SmallInt(V);
          Taken = true;
        }
      } catch (...) {
      }
    }
    if (!Taken) {
      // setText emits cellChanged as well; the flag keeps this correction from calling CellChanged
      // again.
      FFilling = true;
      sgChords->item(Row, 2)->setText(QString::number(C.Share));
      FFilling = false;
    }
  }
}

void TAForm_ChordSequence::TogglePitch(int Row, int Column) {
  // Called for a click on any cell, so the number, name and share columns are turned away here.
  // Column 9 leads to class 9 - 3 = 6. An empty selection, which Qt reports as row -1, also ends
  // here.
  if (Row < 0 || Row >= sgChords->rowCount() || Column < kFirstPitchColumn) return;
  Byte& F = FWorking->Sequence.Chords[size_t(Row)].PitchClasses[size_t(Column - kFirstPitchColumn)];
  F = F ? 0 : 1;
  ShowRows();
}

bool TAForm_ChordSequence::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == sgChords && Event->type() == QEvent::KeyPress) {
    auto* K = static_cast<QKeyEvent*>(Event);
    // Return and Enter do on a pitch cell what a click does. True keeps the key from going
    // further, to the table or to the dialog; in the first three columns it takes its normal way.
    if ((K->key() == Qt::Key_Return || K->key() == Qt::Key_Enter) &&
        sgChords->currentColumn() >= kFirstPitchColumn) {
      TogglePitch(sgChords->currentRow(), sgChords->currentColumn());
      return true;
    }
  }
  return TSongDialog::eventFilter(Watched, Event);
}

void TAForm_ChordSequence::OkClick() {
  FWorking->Sequence.Count = seChordChanges->value();
  // Checked before anything is saved, so a sequence that does not pass leaves the presets file
  // untouched and the dialog open for correction.
  const std::string Problem = CheckChordSequence(FWorking->Sequence);
  if (!Problem.empty()) {
    ShowErrorMessage(Problem);
    return;
  }
  SaveOrReport(FFileRefused, [this](std::string* E) { return FPresets->Save(E); });
  FWorking->Name = PresetBoxName(cbPresets);
  accept();
}

bool ExecuteChordSequenceDialog(TChordSequence& Chords) {
  TAForm_ChordSequence F;
  TChordPreset R;
  R.Sequence = Chords;
  F.SetChordSequence(R);
  F.ReloadChords();
  if (ExecSongDialog(&F) != QDialog::Accepted) return false;
  // The form worked on its own copy, so the caller's sequence is written only here. After a cancel
  // it is unchanged.
  Chords = F.Working().Sequence;
  return true;
}

// ---- Note tables ----------------------------------------------------------

TAForm_NoteTable::TAForm_NoteTable(QWidget* Parent)
    : TSongDialog("AForm_NoteTable", "Note Table", 1033, Parent),
      FWorking(std::make_unique<TNoteTablePreset>()),
      FPresets(std::make_unique<TNoteTableFile>()) {
  cbPresets = PresetCombo(this);
  btnSavePreset = Named(new QPushButton(QStringLiteral("Save"), this), "btnSavePreset");
  btnDeletePreset = Named(new QPushButton(QStringLiteral("Delete"), this), "btnDeletePreset");
  btnAllNotes = Named(new QPushButton(QStringLiteral("All Notes"), this), "btnAllNotes");
  btnNoNotes = Named(new QPushButton(QStringLiteral("No Notes"), this), "btnNoNotes");

  auto* Body = new QVBoxLayout(this);
  Body->addWidget(PresetsGroup(this, cbPresets, btnSavePreset, btnDeletePreset));
  // 13 rows of 12 from the lowest note up, 46 pixels apart (or as wide as
  // the widest note name needs at the font in use), rows 23 apart.
  auto* Notes = new QWidget(this);
  Notes->setObjectName("pnlNotes");
  for (Integer N = kLowestNote; N <= kHighestNote; ++N) {
    ShortString Name;
    NoteNumberToName(N, Name);
    auto* B = new QCheckBox(AnsiToQString(Name), Notes);
    B->setObjectName(QStringLiteral("cbNote%1").arg(N));
    // The note number travels with the box, and the handlers read it from there. Boxes are added
    // in note order without gaps, which NoteBox needs for its index of Note - kLowestNote.
    B->setProperty("tag", int(N));
    FBoxes.push_back(B);
  }
  int Cell = 46;
  // One width serves all the boxes, so the columns stay aligned. With 46 pixels, box 27 falls in
  // column 3 of row 2 and is placed at x = 2 + 3 * 46 = 140, y = 46.
  for (QCheckBox* B : FBoxes) Cell = std::max(Cell, B->sizeHint().width() + 1);
  for (size_t I = 0; I < FBoxes.size(); ++I)
    FBoxes[I]->setGeometry(2 + int(I % 12) * Cell, int(I / 12) * 23, Cell - 1, 21);
  // The boxes are placed by hand and not by a layout, so the panel has no size of its own to offer
  // and must be given one.
  Notes->setFixedSize(2 + 12 * Cell, 23 * 13 + 4);
  Body->addWidget(Notes);
  auto* Row = new QHBoxLayout;
  Row->addWidget(btnAllNotes);
  Row->addWidget(btnNoNotes);
  Row->addStretch(1);
  Body->addLayout(Row);
  AddButtons(Body);

  connect(btnAllNotes, &QPushButton::clicked, this, [this] {
    // A box whose note number is below 0 is cleared rather than set.
    for (QCheckBox* B : FBoxes) B->setChecked(B->property("tag").toInt() >= 0);
  });
  connect(btnNoNotes, &QPushButton::clicked, this, [this] {
    for (QCheckBox* B : FBoxes) B->setChecked(false);
  });
  connect(btnSavePreset, &QPushButton::clicked, this, [this] {
    // Ticking a box does not touch FWorking, so the boxes have to be read into it before it is
    // saved as a preset.
    StoreNoteChecks();
    SavePresetFromBox(cbPresets, *FPresets, *FWorking);
  });
  connect(btnDeletePreset, &QPushButton::clicked, this, [this] {
    DeletePresetFromBox<TNoteTablePreset>(cbPresets, *FPresets, [this](Integer I) {
      // Only the table is taken from the preset. The name in FWorking is read from the preset box
      // later, by StoreNoteChecks.
      FWorking->Table = FPresets->Items(I)->Table;
      ShowNoteChecks();
    });
  });
  connect(cbPresets, &QComboBox::currentTextChanged, this, [this] {
    const Integer I = MatchPresetBox(cbPresets, *FPresets);
    if (I < 0) return;
    FWorking->Table = FPresets->Items(I)->Table;
    ShowNoteChecks();
  });
}

TAForm_NoteTable::~TAForm_NoteTable() = default;

QCheckBox* TAForm_NoteTable::NoteBox(Integer Note) const {
  // A note outside the range gives null, so the caller has to test the result.
  return Note >= kLowestNote && Note <= kHighestNote ? FBoxes[size_t(Note - kLowestNote)] : nullptr;
}

void TAForm_NoteTable::ShowNoteChecks() {
  for (QCheckBox* B : FBoxes) B->setChecked(FWorking->Table.Get(B->property("tag").toInt()) != 0);
}

void TAForm_NoteTable::StoreNoteChecks() {
  FWorking->Name = PresetBoxName(cbPresets);
  for (QCheckBox* B : FBoxes) FWorking->Table.Set(B->property("tag").toInt(), B->isChecked() ? 1 : 0);
}

void TAForm_NoteTable::ReloadTables() {
  const std::string File = TNoteTableFile::DefaultFileName();
  FFileRefused = LoadRefused([this, &File](std::string* E) { return FPresets->Load(File, E); });
  FillPresetBox(cbPresets, *FPresets);
}

void TAForm_NoteTable::OkClick() {
  const std::string File = TNoteTableFile::DefaultFileName();
  // Saves the list of presets, not the ticks on screen. Those go into FWorking on the next line
  // and reach the caller through ExecuteNoteTableDialog.
  SaveOrReport(FFileRefused, [this, &File](std::string* E) { return FPresets->Save(File, E); });
  StoreNoteChecks();
  accept();
}

bool ExecuteNoteTableDialog(TNoteTable& Table) {
  TAForm_NoteTable F;
  F.Working().Table = Table;
  // FWorking is filled through Working(), which does not change the boxes, so they must be set
  // from it before the dialog opens.
  F.ShowNoteChecks();
  F.ReloadTables();
  if (ExecSongDialog(&F) != QDialog::Accepted) return false;
  Table = F.Working().Table;
  return true;
}

// ---- Harmonizer -----------------------------------------------------------

TAForm_Harmony::TAForm_Harmony(QWidget* Parent)
    : TSongDialog("AForm_Harmony", "Harmonizer", 1035, Parent),
      FWorking(std::make_unique<THarmonyPreset>()),
      FPresets(std::make_unique<THarmonyFile>()) {
  cbPresets = PresetCombo(this);
  btnSavePreset = Named(new QPushButton(QStringLiteral("Save"), this), "btnSavePreset");
  btnDeletePreset = Named(new QPushButton(QStringLiteral("Delete"), this), "btnDeletePreset");
  seHarmonies = Named(new QSpinBox(this), "seHarmonies");
  seHarmonies->setRange(0, 127);
  static const char* const kNames[] = {"seFirst", "seSecond", "seThird", "seFourth", "seFifth", "seSixth",
                                       "seSeventh"};
  static const char* const kCaptions[] = {"First", "Second", "Third", "Fourth", "Fifth", "Sixth", "Seventh"};
  auto* Values = Named(new QGroupBox(QStringLiteral("Harmony Values"), this), "gbValues");
  auto* VL = new QGridLayout(Values);
  // The loop runs over seValues, so both name lists above need at least as many entries as it has.
  for (size_t i = 0; i < seValues.size(); ++i) {
    seValues[i] = Named(new QSpinBox(Values), kNames[i]);
    seValues[i]->setRange(0, 127);
    VL->addWidget(new QLabel(QString::fromLatin1(kCaptions[i]), Values), int(i), 0);
    VL->addWidget(seValues[i], int(i), 1);
  }
  cbDiatonic = Named(new QCheckBox(QStringLiteral("Harmonize Diatonic"), this), "cbDiatonic");
  cbLimited = Named(new QCheckBox(QStringLiteral("Harmonize limited"), this), "cbLimited");

  auto* Body = new QVBoxLayout(this);
  Body->addWidget(PresetsGroup(this, cbPresets, btnSavePreset, btnDeletePreset));
  auto* Count = new QHBoxLayout;
  Count->addWidget(new QLabel(QStringLiteral("Number of harmonies"), this));
  Count->addWidget(seHarmonies);
  Body->addLayout(Count);
  Body->addWidget(Values);
  Body->addWidget(cbDiatonic);
  Body->addWidget(cbLimited);
  AddButtons(Body);

  connect(btnSavePreset, &QPushButton::clicked, this, [this] {
    // A preset without a name is refused before the controls are read, so nothing is stored.
    if (PresetBoxName(cbPresets).empty()) {
      ShowErrorMessage(kHarmonyNoNameText);
      return;
    }
    // Starts from FWorking so that the fields without a control are carried into the preset too;
    // StoreControls then overwrites the rest.
    THarmonyPreset R = *FWorking;
    StoreControls(R);
    SavePresetFromBox(cbPresets, *FPresets, R);
  });
  connect(btnDeletePreset, &QPushButton::clicked, this, [this] {
    DeletePresetFromBox<THarmonyPreset>(cbPresets, *FPresets,
                                        [this](Integer I) { LoadControls(*FPresets->Items(I)); });
  });
  connect(cbPresets, &QComboBox::currentTextChanged, this, [this] {
    const Integer I = MatchPresetBox(cbPresets, *FPresets);
    // Loads the controls only. FWorking keeps the caller's values until OkClick, whichever presets
    // were looked at in between.
    if (I >= 0) LoadControls(*FPresets->Items(I));
  });
}

TAForm_Harmony::~TAForm_Harmony() = default;

void TAForm_Harmony::LoadControls(const THarmonyPreset& R) {
  // A spin box limits what it is given to its range of 0 to 127, so a stored 200 would show as 127
  // and be stored as 127 on OK. That range also makes the casts to Byte in StoreControls lossless.
  seHarmonies->setValue(R.Params.Count);
  cbDiatonic->setChecked(R.Params.Diatonic != 0);
  cbLimited->setChecked(R.Params.Limited != 0);
  for (size_t i = 0; i < seValues.size(); ++i) seValues[i]->setValue(R.Params.Values[i]);
}

void TAForm_Harmony::StoreControls(THarmonyPreset& R) const {
  R.Name = PresetBoxName(cbPresets);
  R.Params.Count = Byte(seHarmonies->value());
  R.Params.Diatonic = cbDiatonic->isChecked() ? 1 : 0;
  R.Params.Limited = cbLimited->isChecked() ? 1 : 0;
  for (size_t i = 0; i < seValues.size(); ++i) R.Params.Values[i] = Byte(seValues[i]->value());
}

void TAForm_Harmony::ReloadPresets() {
  FFileRefused = LoadRefused([this](std::string* E) { return FPresets->Load(E); });
  FillPresetBox(cbPresets, *FPresets);
}

void TAForm_Harmony::OkClick() {
  SaveOrReport(FFileRefused, [this](std::string* E) { return FPresets->Save(E); });
  // Writes the controls over FWorking, which still holds what ExecuteHarmonizeDialog put there.
  // This has to come before the dialog returns, because the caller's parameters are copied from
  // FWorking.
  StoreControls(*FWorking);
  accept();
}

bool ExecuteHarmonizeDialog(THarmonyParams& Params) {
  TAForm_Harmony F;
  F.Working().Params = Params;
  // Shows the caller's values before the presets are loaded, so the dialog opens with them even
  // when the presets file is refused.
  F.LoadControls(F.Working());
  F.ReloadPresets();
  if (ExecSongDialog(&F) != QDialog::Accepted) return false;
  // The reserved bytes and the last number come back as they went in.
  Params = F.Working().Params;
  return true;
}
