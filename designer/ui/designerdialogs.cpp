// The designer's three dialogs: feedback settings, design information and
// the order of the panel controls (the order of the card's parameters).
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "designer/ui/designerwindow.h"
#include "designer/ui/designwindows.h"
#include "modular/kqcontrols.h"
#include "modular/kqlist.h"
#include "modular/kqmaster.h"

namespace {

// Push buttons in a QDialog are auto-default, so Enter would press the focused one. Turning that
// off leaves Enter to a button made the default explicitly, as OkCancelHelp does with Ok.
QPushButton* DialogButton(QWidget* Parent, const char* Name, const QString& Text) {
  auto* B = new QPushButton(Text, Parent);
  B->setObjectName(Name);
  B->setAutoDefault(false);
  return B;
}

// "&Ok", "&Cancel" and "&Help" (enabled while the help hook is set) in a row.
QHBoxLayout* OkCancelHelp(QDialog* D, Integer HelpContext) {
  auto* Row = new QHBoxLayout;
  Row->addStretch(1);
  QPushButton* Ok = DialogButton(D, "btnOk", "&Ok");
  QPushButton* Cancel = DialogButton(D, "btnCancel", "&Cancel");
  QPushButton* Help = DialogButton(D, "btnHelp", "&Help");
  Ok->setDefault(true);
  Help->setEnabled(bool(DesignerWindowHooks().ShowHelp));
  D->setProperty("helpContext", HelpContext);
  for (QPushButton* B : {Ok, Cancel, Help}) Row->addWidget(B);
  QObject::connect(Ok, &QPushButton::clicked, D, &QDialog::accept);
  QObject::connect(Cancel, &QPushButton::clicked, D, &QDialog::reject);
  QObject::connect(Help, &QPushButton::clicked, D, [HelpContext] {
    // The hook is tested again on each click, because the button's enabled state was fixed when
    // the row was built and the hook can be changed afterwards.
    if (DesignerWindowHooks().ShowHelp) DesignerWindowHooks().ShowHelp(HelpContext);
  });
  return Row;
}

// Radio buttons with the same parent exclude each other, so Parent must be the group box of the
// choice. With the dialog as parent, the two groups of the settings would act as one.
QRadioButton* Radio(QWidget* Parent, QVBoxLayout* Into, const char* Name, const QString& Text) {
  auto* R = new QRadioButton(Text, Parent);
  R->setObjectName(Name);
  Into->addWidget(R);
  return R;
}

QLineEdit* InfoField(QDialog* D, QFormLayout* Form, const char* Name, const QString& Label,
                     const QString& Hint) {
  auto* E = new QLineEdit(D);
  E->setObjectName(Name);
  E->setToolTip(Hint);
  // Stops typing at 255 characters, the same length SaveToDesign cuts the converted text to.
  E->setMaxLength(255);
  Form->addRow(Label, E);
  return E;
}

}  // namespace

// ---- Settings --------------------------------------------------------------------------

TAForm_TCDSettings::TAForm_TCDSettings(QWidget* Parent) : QDialog(Parent) {
  setObjectName("TAForm_TCDSettings");
  setWindowTitle("Tonecell Design Settings");
  auto* Body = new QVBoxLayout(this);
  auto* Feedback = new QGroupBox("Feedback", this);
  Feedback->setObjectName("rgFeedbackMethod");
  auto* FL = new QVBoxLayout(Feedback);
  rbFeedbackSample = Radio(Feedback, FL, "rbFeedbackSample", "Calculate feedback for every sample - slower");
  rbFeedbackBuffer = Radio(Feedback, FL, "rbFeedbackBuffer", "Calculate feedback as buffer - not accurate");
  auto* Undenormal = new QGroupBox("Feedback Un-Denormalization", this);
  Undenormal->setObjectName("rgUndenormalizationMethod");
  auto* UL = new QVBoxLayout(Undenormal);
  rbTestBits = Radio(Undenormal, UL, "rbTestBits", "Test Bits");
  rbAddNoise = Radio(Undenormal, UL, "rbAddNoise", "Add Noise");
  Body->addWidget(Feedback);
  Body->addWidget(Undenormal);
  auto* Row = new QHBoxLayout;
  btnDefaults = DialogButton(this, "btnDefaults", "Defaults");
  QPushButton* Ok = DialogButton(this, "btnOk", "Ok");
  QPushButton* Cancel = DialogButton(this, "btnCancel", "Cancel");
  Row->addWidget(btnDefaults);
  Row->addStretch(1);
  Row->addWidget(Ok);
  Row->addWidget(Cancel);
  Body->addLayout(Row);
  connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Sets the buttons only, to what SaveToMaster stores as feedback method 1 and undenormalization
  // 0. The master changes after Ok, so Cancel still drops the defaults.
  connect(btnDefaults, &QPushButton::clicked, this, [this] {
    rbFeedbackBuffer->setChecked(true);
    rbTestBits->setChecked(true);
  });
}

// Tests for the value 1 alone; whatever else the master holds opens on the other button. A
// FeedbackMethod of 2, for example, shows as feedback for every sample and is stored as 0 after
// Ok.
void TAForm_TCDSettings::LoadFromMaster(TKQMaster& M) {
  (M.FeedbackMethod == 1 ? rbFeedbackBuffer : rbFeedbackSample)->setChecked(true);
  (M.FeedbackUndenormalization == 1 ? rbAddNoise : rbTestBits)->setChecked(true);
}

void TAForm_TCDSettings::SaveToMaster(TKQMaster& M) {
  M.SetFeedbackMethod(rbFeedbackBuffer->isChecked() ? 1 : 0);
  M.SetFeedbackUndenormalization(rbAddNoise->isChecked() ? 1 : 0);
}

// The choices stay in the dialog until Ok, so Cancel leaves the master untouched. Nothing is
// compiled here: true tells the caller that new settings were stored, and EditSettings then
// recompiles.
bool ShowDesignSettings(TKQMaster& M, QWidget* Parent) {
  TAForm_TCDSettings D(Parent);
  D.LoadFromMaster(M);
  if (D.exec() != QDialog::Accepted) return false;
  D.SaveToMaster(M);
  return true;
}

// ---- Design information ----------------------------------------------------------------

TAForm_TCDesignInfo::TAForm_TCDesignInfo(QWidget* Parent) : QDialog(Parent) {
  setObjectName("TAForm_TCDesignInfo");
  setWindowTitle("Design Info");
  auto* Body = new QVBoxLayout(this);
  auto* Form = new QFormLayout;
  edtDesigner = InfoField(this, Form, "edtDesigner", "Author",
                          "Name of Tonecell Design Designer (The Author/Programmer).");
  edtEmail = InfoField(this, Form, "edtEmail", "E-Mail", "Email address of designer");
  edtWebsite = InfoField(this, Form, "edtWebsite", "Website", "Designers website - get more designs here");
  moInfo1 = new QPlainTextEdit(this);
  moInfo1->setObjectName("moInfo1");
  moInfo1->setToolTip("Extra information / instructions");
  moInfo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Form->addRow("Info", moInfo1);
  edtCaption = InfoField(this, Form, "edtCaption", "Caption",
                         "This is the caption that will be applied to tonecells when the design is loaded .");
  Body->addLayout(Form);
  Body->addLayout(OkCancelHelp(this, 1265));
  edtDesigner->setFocus();
}

void TAForm_TCDesignInfo::LoadFromDesign(TKQList& L) {
  const TKQDesignHeader& H = L.Header;
  edtDesigner->setText(AnsiToQString(H.Author));
  edtEmail->setText(AnsiToQString(H.EMail));
  edtWebsite->setText(AnsiToQString(H.Website));
  moInfo1->setPlainText(AnsiToQString(H.Info));
  edtCaption->setText(AnsiToQString(H.Caption));
}

void TAForm_TCDesignInfo::SaveToDesign(TKQList& L) {
  TKQDesignHeader& H = L.Header;
  // The one-line texts are cut after their conversion, so the limit applies to the characters that
  // are stored. Info is taken at its full length.
  const auto Short = [](const QLineEdit* E) { return QStringToAnsi(E->text()).substr(0, 255); };
  H.Author = Short(edtDesigner);
  H.EMail = Short(edtEmail);
  H.Website = Short(edtWebsite);
  H.Caption = Short(edtCaption);
  H.Info = QStringToAnsi(moInfo1->toPlainText());
}

bool ShowDesignInfo(TKQList& L, QWidget* Parent) {
  // Typing into the texts plays no notes on the design's windows.
  TOpenDialogScope Counted(L.Master);
  TAForm_TCDesignInfo D(Parent);
  D.LoadFromDesign(L);
  if (D.exec() != QDialog::Accepted) return false;
  TKQMaster* M = L.Master;
  if (M) M->BeginUpdate();
  D.SaveToDesign(L);
  // The texts are stored with the design: a later close must offer to save them.
  if (M) {
    // Ok marks the design as changed even when no text was edited, since the old texts are not
    // compared.
    M->Changed = 1;
    M->EndUpdate();
  }
  return true;
}

// ---- Control orders --------------------------------------------------------------------

TfrmControlOrders::TfrmControlOrders(TKQList& L, QWidget* Parent) : QDialog(Parent), List(&L) {
  setObjectName("TfrmControlOrders");
  setWindowTitle("Control Orders");
  setWindowFlag(Qt::Tool, true);
  auto* Body = new QHBoxLayout(this);
  lb1 = new QListWidget(this);
  lb1->setObjectName("lb1");
  lb1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Body->addWidget(lb1, 1);
  auto* Side = new QVBoxLayout;
  btnUp = DialogButton(this, "btnUp", "Move Up");
  btnUp->setToolTip("Move selected panel control up in the list .");
  btnDown = DialogButton(this, "btnDown", "Move Down");
  btnDown->setToolTip("Move selected control down .");
  btnMidi = DialogButton(this, "btnMidi", "To Midi Numbers");
  btnMidi->setToolTip("Assign order of panel controls to their respective midi numbers .");
  for (QPushButton* B : {btnUp, btnDown, btnMidi}) Side->addWidget(B);
  Side->addStretch(1);
  auto* Buttons = OkCancelHelp(this, 1315);
  Side->addLayout(Buttons);
  Body->addLayout(Side);
  // A click changes the orders in the design itself, then rebuilds the rows from it, because both
  // the sequence and the numbers in the row texts may have changed. The dialog holds just a
  // pointer to the list, which must outlive it.
  connect(btnUp, &QPushButton::clicked, this, [this] {
    MoveSelected(-1);
    FillList();
  });
  connect(btnDown, &QPushButton::clicked, this, [this] {
    MoveSelected(1);
    FillList();
  });
  // Takes effect at the click, not at Ok. The rows show no midi numbers, so the list is not
  // refilled.
  connect(btnMidi, &QPushButton::clicked, this, [this] {
    TKQMaster* M = List->Master;
    if (M) M->BeginEdit();
    List->MidiNumbersFromControlOrder();
    if (M) M->EndEdit();
  });
  resize(420, 300);
}

// Renumbers the controls without gaps or duplicates, in the sequence they are collected, starting
// from the first one's order: 3, 7, 7 becomes 3, 4, 5. A negative first order starts the count at
// 0. MoveSelected shifts orders by one step and relies on neighbouring rows being one apart.
void TfrmControlOrders::LoadControls() {
  tKQArray Controls;
  List->CollectPresetControls(Controls);
  Integer Next = Controls.empty() ? 0 : std::max<Integer>(0, ControlOrder(*Controls.front()));
  for (TKQBAse* C : Controls) SetControlOrder(*C, Next++);
  FillList();
}

// Rows are added in the sequence CollectPresetControls returns. MoveSelected collects again and
// uses the row index for the control, so skipping or sorting rows here would make it move the
// wrong one.
void TfrmControlOrders::FillList() {
  tKQArray Controls;
  List->CollectPresetControls(Controls);
  lb1->clear();
  for (TKQBAse* C : Controls) {
    QString Line;
    // A control of order 3 captioned "Cutoff" inside a processor "Osc" reads "3 : Osc : Cutoff". A
    // negative order leaves the number out, and a control without a caption shows its name.
    if (ControlOrder(*C) >= 0) Line = QString::number(ControlOrder(*C)) + " : ";
    const TKQBAse* Owner = C->List ? C->List->EnclosingProcessor : nullptr;
    if (Owner) Line += AnsiToQString(Owner->Caption);
    Line += " : " + AnsiToQString(C->Caption.empty() ? C->Name : C->Caption);
    lb1->addItem(Line);
  }
  // SelectionFlags holds the rows as MoveSelected left them and is empty on the first fill, so
  // nothing is selected then. The size test keeps the row index inside the list. The first flagged
  // row becomes current, which lets a repeated click move it on.
  if (static_cast<size_t>(lb1->count()) >= SelectionFlags.size())
    for (size_t i = 0; i < SelectionFlags.size(); ++i)
      if (SelectionFlags[i]) {
        lb1->setCurrentRow(static_cast<int>(i));
        break;
      }
}

// Step is -1 for up and 1 for down. A move trades orders with the neighbouring row: with orders 0,
// 1, 2 and the last row moved up, the neighbour goes from 1 to 2 and the moved control from 2 to
// 1. The flag follows to the new row for FillList.
void TfrmControlOrders::MoveSelected(int Step) {
  const int N = lb1->count();
  SelectionFlags.assign(static_cast<size_t>(N), false);
  for (int i = 0; i < N; ++i) SelectionFlags[static_cast<size_t>(i)] = lb1->item(i)->isSelected();
  tKQArray Controls;
  List->CollectPresetControls(Controls);
  // Starts at 0, so the upper bound of the clamp below cannot fall under its lower bound even if
  // all orders are negative or there are no controls.
  const auto Largest = [&] {
    Integer Max = 0;
    for (TKQBAse* C : Controls) Max = std::max(Max, ControlOrder(*C));
    return Max;
  };
  Integer Max = Largest();
  TKQMaster* M = List->Master;
  if (M) M->BeginUpdate();
  // The rows and the freshly collected controls are counted separately; the smaller count keeps
  // every index valid in both.
  const int Count = std::min<int>(N, static_cast<int>(Controls.size()));
  for (int k = 0; k < Count; ++k) {
    // Walks in the direction opposite to the move. The flag set on row j then lands on a row
    // already visited; otherwise the same selection would be met again and carried on to the end
    // of the list.
    const int i = Step < 0 ? k : Count - 1 - k;
    TKQBAse* C = Controls[static_cast<size_t>(i)];
    if (SelectionFlags[static_cast<size_t>(i)] && ControlOrder(*C) >= 0) {
      const int j = i + Step;
      if (j >= 0 && j < Count) {
        SelectionFlags[static_cast<size_t>(i)] = false;
        SelectionFlags[static_cast<size_t>(j)] = true;
        TKQBAse* Other = Controls[static_cast<size_t>(j)];
        SetControlOrder(*Other, ControlOrder(*Other) - Step);
      }
      // A row at the edge has no neighbour to trade with, and the clamp holds its order: 0 moved
      // up stays 0, and the largest order moved down stays the largest.
      SetControlOrder(*C, std::clamp<Integer>(ControlOrder(*C) + Step, 0, Max));
    }
    // Read between rows, not after the neighbour was changed. When 1 moves down past a last 2, the
    // neighbour drops to 1 first; a maximum taken at that moment would be 1 and hold the moved
    // control back.
    Max = Largest();
  }
  if (M) {
    M->Changed = 1;
    M->EndUpdate();
  }
}

// LoadControls has to run before the dialog opens, since it fills the list and evens out the
// orders. The result only tells which way the dialog was closed.
bool EditControlOrders(TKQList& L, QWidget* Parent) {
  TfrmControlOrders D(L, Parent);
  D.LoadControls();
  const bool Ok = D.exec() == QDialog::Accepted;
  // Moves made before a Cancel stay: the card takes the order either way.
  if (TKQMaster* M = L.Master) M->ApplyEdit();
  return Ok;
}
