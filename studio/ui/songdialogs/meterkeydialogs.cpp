/*
 * Edits a song's meter and key changes, singly or from a list, and picks a note grid in ticks.
 * Both meter/key windows work directly on the sequencer's record list: the single form overwrites
 * or adds a record, and the list window deletes records itself and sends New and Modify through
 * the single form. Changes to that list are made under the application lock. The forms leave the
 * bar rebuild to the Execute functions, which do it after the modal run ends with Accepted. The
 * snap form touches no song and only hands a number back to its caller.
 */
#include "studio/ui/songdialogs/meterkeydialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmusic.h"
#include "foundation/ui/qnforms.h"
#include "sequencer/song/sequencer.h"

namespace {

// These texts double as the stored values: ShowBar selects an entry by its text and OkClick turns
// the text back into a number, so each entry must stay a plain integer that fits a Byte.
const char* const kBeatValues[] = {"1", "2", "4", "8", "16", "32"};

// The record with the largest bar number not above Bar, else the first.
const TMeterKeyRecord* RecordInForce(const TMeterKeys* List, Integer Bar) {
  // The scan does not rely on the list being sorted, and of two records at the same bar the later
  // one wins. With records at bars 1, 5 and 9, bar 7 gives the one at 5. The result is null only
  // for an empty list.
  const TMeterKeyRecord* Found = nullptr;
  for (Integer i = 0; i < List->Count(); ++i) {
    const TMeterKeyRecord* R = List->GetRecord(i);
    if (R->Bar <= Bar && (!Found || R->Bar >= Found->Bar)) Found = R;
  }
  // Reached when every record starts after Bar, for example bar 0 with a first record at bar 1.
  if (!Found && List->Count() > 0) Found = List->GetRecord(0);
  return Found;
}

}  // namespace

// Bar 5 with 3 beats of unit 4 gives "5 - 3/4", two spaces and then the key's name.
std::string MeterKeyLine(Integer Bar, Integer Beats, Integer Unit, ShortInt Key) {
  ShortString Name;
  KeySignatureName(Key, Name);
  return std::to_string(Bar) + " - " + std::to_string(Beats) + "/" + std::to_string(Unit) + "  " + Name;
}

// ---- Meter/Key ---------------------------------------------------------------

TAForm_MeterKeys::TAForm_MeterKeys(QWidget* Parent) : TSongDialog("AForm_MeterKeys", "Meter/Key", 0, Parent) {
  // The lower limit keeps OkClick from storing a record before bar 1, even when the form was
  // opened with bar 0.
  seMeasure = new QSpinBox(this);
  seMeasure->setObjectName("seMeasure");
  seMeasure->setRange(1, 99999);
  auto* gbMeter = new QGroupBox(QStringLiteral("&Meter"), this);
  gbMeter->setObjectName("gbMeter");
  seBeatsPerMeasure = new QSpinBox(gbMeter);
  seBeatsPerMeasure->setObjectName("seBeatsPerMeasure");
  seBeatsPerMeasure->setRange(1, 99);
  cbBeatValue = new QComboBox(gbMeter);
  cbBeatValue->setObjectName("cbBeatValue");
  for (const char* V : kBeatValues) cbBeatValue->addItem(V);
  auto* MeterForm = new QFormLayout(gbMeter);
  MeterForm->addRow(QStringLiteral("Beats Per Measure"), seBeatsPerMeasure);
  MeterForm->addRow(QStringLiteral("Beat Value"), cbBeatValue);
  auto* gbKey = new QGroupBox(QStringLiteral("&Key Signature"), this);
  gbKey->setObjectName("gbKey");
  cbKeySignature = new QComboBox(gbKey);
  cbKeySignature->setObjectName("cbKeySignature");
  // Keys are added from -7 to 7 without gaps, so the combo index is the key plus 7: index 0 is -7,
  // 7 is 0 and 14 is 7. ShowBar and OkClick both convert by this offset.
  for (ShortInt K = -7; K <= 7; ++K) {
    ShortString Name;
    KeySignatureName(K, Name);
    cbKeySignature->addItem(AnsiToQString(Name));
  }
  (new QVBoxLayout(gbKey))->addWidget(cbKeySignature);
  auto* Body = new QVBoxLayout(this);
  auto* Top = new QFormLayout;
  Top->addRow(QStringLiteral("At Measure"), seMeasure);
  Body->addLayout(Top);
  Body->addWidget(gbMeter);
  Body->addWidget(gbKey);
  AddButtons(Body);
}

void TAForm_MeterKeys::ShowBar(TSequencer* Sequencer, Integer Bar) {
  FSequencer = Sequencer;
  // Only the spin box gets the raised value; the lookup below still uses the bar as passed in.
  seMeasure->setValue(std::max(1, Bar));
  const TMeterKeyRecord* R = Sequencer ? RecordInForce(Sequencer->MeterKeys(), Bar) : nullptr;
  // Working on a copy lets a default record fill the fields when there is no song or its list is
  // empty.
  TMeterKeyRecord Shown = R ? *R : TMeterKeyRecord();
  seBeatsPerMeasure->setValue(Shown.BeatsPerBar);
  cbBeatValue->setCurrentText(QString::number(Shown.BeatUnit));
  // The record keeps the key as an unsigned byte, so it is read back as signed: 253 becomes -3 and
  // selects index 4. A key outside -7..7 selects index 7, the entry for key 0.
  ShortInt Key = ShortInt(Shown.Key);
  cbKeySignature->setCurrentIndex(Key >= -7 && Key <= 7 ? Key + 7 : 7);
}

void TAForm_MeterKeys::OkClick() {
  if (FSequencer) {
    TMeterKeyRecord R;
    R.Bar = seMeasure->value();
    R.BeatsPerBar = Byte(seBeatsPerMeasure->value());
    R.BeatUnit = Byte(cbBeatValue->currentText().toInt());
    // The reverse of the conversion in ShowBar: index 4 gives -3, stored as 253.
    R.Key = Byte(ShortInt(cbKeySignature->currentIndex() - 7));
    TMeterKeys* List = FSequencer->MeterKeys();
    // Playback reads the bars under the song's lock.
    TAppLockGuard Lock;
    bool Found = false;
    // The match is on the measure now in the spin box, not on the bar the form was opened with.
    // Opening bar 5 and changing it to 9 overwrites or adds the record at 9 and leaves the one at
    // 5 in place.
    for (Integer i = 0; i < List->Count() && !Found; ++i)
      if (TMeterKeyRecord* Old = List->GetRecord(i); Old->Bar == R.Bar) {
        // R was built from the fields alone, so the one value the form does not show is carried
        // over before the old record is overwritten.
        R.Reserved = Old->Reserved;
        *Old = R;
        Found = true;
      }
    // Only an added record can break the bar order; overwriting keeps the bar number.
    if (!Found) {
      List->AddRecord(R);
      List->SortByBar();
    }
    FSequencer->SetModified(true);
  }
  accept();
}

bool ExecuteMeterKeyDialog(Integer Bar, TSequencer* Sequencer) {
  if (!Sequencer) return false;
  TAForm_MeterKeys Form(QApplication::activeWindow());
  Form.ShowBar(Sequencer, Bar);
  if (ExecSongDialog(&Form) != QDialog::Accepted) return false;
  // Runs after OkClick has written the record. Edits made from the list window pass through here
  // too, so each of them rebuilds the bars at once.
  Sequencer->RebuildBarsUnderEdit();
  return true;
}

// ---- Meter/Keys --------------------------------------------------------------

TAForm_MeterKeyList::TAForm_MeterKeyList(TSequencer* Sequencer, QWidget* Parent)
    : TSongDialog("AForm_MeterKeyList", "Meter/Keys", 0, Parent), FSequencer(Sequencer) {
  lbMeterKeys = new QListWidget(this);
  lbMeterKeys->setObjectName("lbMeterKeys");
  btnNew = new QPushButton(QStringLiteral("New"), this);
  btnNew->setObjectName("btnNew");
  btnModify = new QPushButton(QStringLiteral("Modify"), this);
  btnModify->setObjectName("btnModify");
  btnDelete = new QPushButton(QStringLiteral("Delete"), this);
  btnDelete->setObjectName("btnDelete");
  // Bar 0 opens the form at measure 1.
  connect(btnNew, &QPushButton::clicked, this, [this] { EditBar(0); });
  connect(btnModify, &QPushButton::clicked, this, [this] {
    Integer Row = lbMeterKeys->currentRow();
    // Row numbers equal record indexes because FillList adds one row per record in list order. The
    // row is -1 when nothing is selected.
    if (Row >= 0 && Row < FSequencer->MeterKeys()->Count()) EditBar(FSequencer->MeterKeys()->GetRecord(Row)->Bar);
  });
  connect(btnDelete, &QPushButton::clicked, this, [this] {
    Integer Row = lbMeterKeys->currentRow();
    TMeterKeys* List = FSequencer->MeterKeys();
    if (Row < 0 || Row >= List->Count()) return;
    // Checked before the delete, so deleting cannot empty the list and leave RecordInForce with
    // nothing to return.
    if (List->Count() == 1) {
      SongDialogInformation("Must have at least one Meter-Key ...");
      return;
    }
    {
      // The inner block ends the lock right after the delete, so refilling the list widget does
      // not hold it.
      TAppLockGuard Lock;
      List->DeleteRecord(Row);
    }
    FSequencer->SetModified(true);
    FChanged = true;
    FillList();
  });
  auto* Body = new QVBoxLayout(this);
  auto* Row = new QHBoxLayout;
  Row->addWidget(lbMeterKeys, 1);
  auto* Side = new QVBoxLayout;
  Side->addWidget(btnNew);
  Side->addWidget(btnModify);
  Side->addWidget(btnDelete);
  Side->addStretch(1);
  Row->addLayout(Side);
  Body->addLayout(Row);
  AddButtons(Body);
  FillList();
}

void TAForm_MeterKeyList::FillList() {
  lbMeterKeys->clear();
  const TMeterKeys* List = FSequencer->MeterKeys();
  for (Integer i = 0; i < List->Count(); ++i) {
    const TMeterKeyRecord* R = List->GetRecord(i);
    lbMeterKeys->addItem(AnsiToQString(MeterKeyLine(R->Bar, R->BeatsPerBar, R->BeatUnit, ShortInt(R->Key))));
  }
  // Each refill moves the selection back to the first row, also after an edit further down.
  if (lbMeterKeys->count() > 0) lbMeterKeys->setCurrentRow(0);
}

// A cancelled edit keeps the rows and the selection. FChanged makes the window report Accepted
// however it is closed, since the song has already been altered.
void TAForm_MeterKeyList::EditBar(Integer Bar) {
  if (!ExecuteMeterKeyDialog(Bar, FSequencer)) return;
  FChanged = true;
  FillList();
}

bool ExecuteMeterKeyListDialog(TSequencer* Sequencer) {
  if (!Sequencer) return false;
  TAForm_MeterKeyList Form(Sequencer, QApplication::activeWindow());
  // Accepted means here that something changed, not that OK was pressed: closing by Cancel after a
  // delete still goes on to the rebuild, while OK without changes returns false.
  if (ExecSongDialog(&Form) != QDialog::Accepted) return false;
  Sequencer->RebuildBarsUnderEdit();
  return true;
}

// ---- Notation Resolution -------------------------------------------------------

namespace {

// Divisor tells how many such notes fill a whole note. The row clicked in the list indexes this
// table directly, so the rows must keep the table's order.
const struct {
  const char* Name;
  Integer Divisor;
} kResolutions[] = {
    {"Whole", 1},      {"Half", 2},      {"Quarter", 4},      {"Eighth", 8},       {"EighthTriplet", 12},
    {"Sixteenth", 16}, {"Sixteenth Triplet", 24}, {"32nd", 32}, {"32nd Triplet", 48},
};

// Value is written only on OK. The spin box clamps what it is given to 1..1000000, so a Value of 0
// comes back as 1 when confirmed.
bool RunSnapForm(Integer& Value, Integer TPQN, const char* Caption) {
  TAForm_Snap Form(TPQN, QApplication::activeWindow());
  Form.setWindowTitle(Caption);
  Form.seResolution->setValue(Value);
  if (ExecSongDialog(&Form) != QDialog::Accepted) return false;
  Value = Form.seResolution->value();
  return true;
}

}  // namespace

TAForm_Snap::TAForm_Snap(Integer TPQN, QWidget* Parent)
    : TSongDialog("AForm_Snap", "Notation Resolution", 0, Parent), FTPQN(TPQN > 0 ? TPQN : 120) {
  seResolution = new QSpinBox(this);
  seResolution->setObjectName("seResolution");
  seResolution->setRange(1, 1000000);
  seResolution->setToolTip(QStringLiteral("Resolution to use when adding notes with the mouse ."));
  lbResolutions = new QListWidget(this);
  lbResolutions->setObjectName("lbResolutions");
  lbResolutions->setToolTip(QStringLiteral("Select a resolution to use when adding notes with the mouse ."));
  for (const auto& R : kResolutions) lbResolutions->addItem(R.Name);
  connect(lbResolutions, &QListWidget::itemClicked, this, [this](QListWidgetItem* Item) {
    Integer Row = lbResolutions->row(Item);
    // A whole note is four quarters. With 120 ticks per quarter that is 480, so Quarter gives 120
    // and EighthTriplet 40. The division drops any remainder: 100 ticks per quarter gives 400 / 48
    // = 8 for the last row.
    if (Row >= 0) seResolution->setValue(FTPQN * 4 / kResolutions[Row].Divisor);
  });
  connect(lbResolutions, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* Item) {
    Integer Row = lbResolutions->row(Item);
    if (Row >= 0) seResolution->setValue(FTPQN * 4 / kResolutions[Row].Divisor);
    accept();
  });
  auto* Body = new QVBoxLayout(this);
  Body->addWidget(seResolution);
  Body->addWidget(lbResolutions);
  AddButtons(Body);
}

bool ExecuteSnapDialog(Integer& Snap, Integer TPQN) { return RunSnapForm(Snap, TPQN, "Notation Resolution"); }
bool ExecuteResolutionDialog(Integer& Value, Integer TPQN) { return RunSnapForm(Value, TPQN, "Resolution"); }
