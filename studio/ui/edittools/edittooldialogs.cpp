/*
 * Builds the option dialogs that ask for the settings of edit commands such as transposing,
 * shifting, pasting, deleting or changing the timebase. They share one frame, which stacks number
 * rows, then check boxes, then the OK, Cancel and Help buttons; a form's constructor fills in its
 * own fields. A click on OK first makes the number edits take in their typed text and then runs
 * OkClick, where a form may accept, reject or stay open. Closing passes through done(), which
 * takes in typed text once more, so the fields are up to date when the caller reads them. Help and
 * warnings go through replaceable handlers.
 */
#include "studio/ui/edittools/edittooldialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsysutils.h"
#include "foundation/ui/controls/audioedit.h"
#include "foundation/ui/qnforms.h"
#include "studio/ui/project/timeedit.h"
#include "foundation/ui/help/helpwindow.h"

const char* const kDeleteNothingText =
    "Nothing will be deleted because you have not selected any event types to delete . Continue anyway ?";
const char* const kMaxNotGreaterText = "Max must be greater than min ...";
const char* const kTimebaseUndoText = "To Undo This Change , Set The TimeBase Back To The Old Timebase";
const char* const kTimebaseSureText = "This command cannot be undone , are you sure you want to continue ?";
const char* const kNotAValidStringText = "Not a valid string value here ...";

// Returns a reference to a function-local static, so assigning to the result replaces the handler
// for all these forms. An empty function is allowed: the Help button tests for it and then does
// nothing.
std::function<void(Integer)>& EditToolHelpHandler() {
  static std::function<void(Integer)> H = [](Integer Context) { ShowHelp(Context); };
  return H;
}

// Starts out empty, which makes AskEditToolWarning show its message box; an assigned function
// answers in place of the box.
std::function<bool(const std::string&)>& EditToolWarningHandler() {
  static std::function<bool(const std::string&)> H;
  return H;
}

// True means go on. Closing the box by Escape counts as Cancel and so gives false.
bool AskEditToolWarning(const std::string& Text) {
  if (EditToolWarningHandler()) return EditToolWarningHandler()(Text);
  return QMessageBox::warning(QApplication::activeWindow(), QStringLiteral("Warning"), AnsiToQString(Text),
                              QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

// ---- The common frame ---------------------------------------------------------

TEditToolDialog::TEditToolDialog(const char* Name, const QString& Caption, Integer HelpContext, QWidget* Parent)
    : QDialog(Parent), FHelpContext(HelpContext) {
  setObjectName(Name);
  setWindowTitle(Caption);
  setProperty("helpContext", HelpContext);
  auto* Main = new QVBoxLayout(this);
  // Both layouts go into the main one while still empty. Rows and boxes added later by AddNumber
  // and AddCheck therefore land above the buttons, numbers before checks, in whatever order a form
  // calls them.
  FRows = new QFormLayout;
  FChecks = new QVBoxLayout;
  Main->addLayout(FRows);
  Main->addLayout(FChecks);
  auto* Buttons = new QHBoxLayout;
  btnOk = new QPushButton(QStringLiteral("OK"), this);
  btnOk->setObjectName("btnOk");
  btnOk->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel->setObjectName("btnCancel");
  btnHelp = new QPushButton(QStringLiteral("Help"), this);
  btnHelp->setObjectName("btnHelp");
  Buttons->addStretch();
  Buttons->addWidget(btnOk);
  Buttons->addWidget(btnCancel);
  Buttons->addWidget(btnHelp);
  Main->addLayout(Buttons);
  // The commit has to come first, because the OkClick versions test IntValue() and would otherwise
  // judge the value from before the typing.
  connect(btnOk, &QPushButton::clicked, this, [this] {
    CommitTypedValues();
    OkClick();
  });
  // reject() ends in done() as well, so typed text reaches the edits even on Cancel; the dialog's
  // result, not the field values, tells whether to apply them.
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnHelp, &QPushButton::clicked, this, [this] {
    if (EditToolHelpHandler()) EditToolHelpHandler()(FHelpContext);
  });
}

// Sends a made-up focus-out to the inner box of every number edit below this dialog. The search
// goes through nested children, so edits created without AddNumber, such as aeValue, are covered
// too. It may run twice for one closing, from the OK click and from done().
void TEditToolDialog::CommitTypedValues() {
  // The number edits read what was typed when they lose the focus; OK and
  // Enter may close the form before that happens.
  for (TAudioEdit* E : findChildren<TAudioEdit*>()) {
    // The event can live on the stack because sendEvent delivers it before returning and doesn't
    // take ownership, unlike postEvent.
    QFocusEvent Out(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(E->EditBox(), &Out);
  }
}

// accept() and reject() both arrive here, including an accept() called straight from a key handler
// that bypasses the OK button. The commit precedes the base call, since that hides the dialog and
// emits the finished signals.
void TEditToolDialog::done(int Result) {
  CommitTypedValues();
  QDialog::done(Result);
}

// The dialog owns the returned edit as its parent, so callers keep the pointer without deleting
// it. Loaded() comes last, after the kind and the limits are set.
TAudioEdit* TEditToolDialog::AddNumber(const char* Name, const QString& Label, Double Min, Double Max) {
  auto* E = new TAudioEdit(this);
  E->setObjectName(Name);
  E->SetAudioEditKind(aekInteger);
  E->SetMinValue(Min);
  E->SetMaxValue(Max);
  E->Loaded();
  FRows->addRow(Label, E);
  return E;
}

QCheckBox* TEditToolDialog::AddCheck(const char* Name, const QString& Caption) {
  auto* C = new QCheckBox(Caption, this);
  C->setObjectName(Name);
  FChecks->addWidget(C);
  return C;
}

namespace {
// The largest signed 32-bit value, 2^31 - 1, which a Double holds exactly. Its negative serves as
// the lower limit, one above the smallest 32-bit integer.
constexpr Double kAnyInteger = 2147483647.0;
}

// ---- Transpose, shift and lengths: a value of 0 changes nothing -----------------

TAForm_Transpose::TAForm_Transpose(QWidget* Parent)
    : TEditToolDialog("TAForm_Transpose", QStringLiteral("Transpose Notes"), 1019, Parent) {
  aeTranspose = AddNumber("aeTranspose", QStringLiteral("Transpose By ..."), -256, 255);
  // Twelve semitones make the big step one octave.
  aeTranspose->SetBigIncrement(12);
  cbDiatonic = AddCheck("cbDiatonic", QStringLiteral("Transpose To Key Signature"));
  cbLimit = AddCheck("cbLimit", QStringLiteral("Limit"));
}

// Zero ends with the same result as Cancel, so the caller needs no test of its own for an edit
// without effect.
void TAForm_Transpose::OkClick() {
  if (aeTranspose->IntValue() == 0)
    reject();
  else
    accept();
}

TAForm_TimeShift::TAForm_TimeShift(QWidget* Parent)
    : TEditToolDialog("TAForm_TimeShift", QStringLiteral("Shift Notes"), 0, Parent) {
  aeShift = AddNumber("aeShift", QStringLiteral("Shift By ..."), -kAnyInteger, kAnyInteger);
  cbLimit = AddCheck("cbLimit", QStringLiteral("Limit"));
}

void TAForm_TimeShift::OkClick() {
  if (aeShift->IntValue() == 0)
    reject();
  else
    accept();
}

TAForm_LengthPct::TAForm_LengthPct(QWidget* Parent)
    : TEditToolDialog("TAForm_LengthPct", QStringLiteral("Length"), 1033, Parent) {
  aePercent = AddNumber("aePercent", QStringLiteral("Scale By"), 1, 1000);
  cbStartTimes = AddCheck("cbStartTimes", QStringLiteral("Start Times"));
  cbDurations = AddCheck("cbDurations", QStringLiteral("Durations"));
  cbLimit = AddCheck("cbLimit", QStringLiteral("Limit"));
}

void TAForm_LengthPct::OkClick() {
  if (aePercent->IntValue() == 0)
    reject();
  else
    accept();
}

TAForm_LengthFixed::TAForm_LengthFixed(QWidget* Parent)
    : TEditToolDialog("TAForm_LengthFixed", QStringLiteral("Length Fixed"), 0, Parent) {
  aeLength = AddNumber("aeLength", QStringLiteral("Length"), -kAnyInteger, kAnyInteger);
  cbLimit = AddCheck("cbLimit", QStringLiteral("Limit"));
}

void TAForm_LengthFixed::OkClick() {
  if (aeLength->IntValue() == 0)
    reject();
  else
    accept();
}

// ---- Velocities, paste, delete ----------------------------------------------------

TAForm_ScaleVelocity::TAForm_ScaleVelocity(QWidget* Parent)
    : TEditToolDialog("TAForm_ScaleVelocity", QStringLiteral("Scale Velocities"), 1020, Parent) {
  // The limits stay at 0 to 500 whether or not cbPercentages is ticked; the range reaches past the
  // MIDI velocity maximum of 127 and leaves room for percentages above 100.
  aeStart = AddNumber("aeStart", QStringLiteral("Start"), 0, 500);
  aeEnd = AddNumber("aeEnd", QStringLiteral("End"), 0, 500);
  cbPercentages = AddCheck("cbPercentages", QStringLiteral("Percentages"));
  cbRandom = AddCheck("cbRandom", QStringLiteral("Random"));
  cbLimit = AddCheck("cbLimit", QStringLiteral("Limit"));
}

TAForm_Paste::TAForm_Paste(QWidget* Parent)
    : TEditToolDialog("TAForm_Paste", QStringLiteral("Paste ..."), 1027, Parent) {
  aeRepetitions = AddNumber("aeRepetitions", QStringLiteral("Repetitions"), -kAnyInteger, kAnyInteger);
  cbPasteMix = AddCheck("cbPasteMix", QStringLiteral("Paste Mix"));
}

// Zero repetitions are accepted. A negative count, which the edit's limits allow, leaves the form
// open without a message.
void TAForm_Paste::OkClick() {
  if (aeRepetitions->IntValue() >= 0) accept();
}

TAForm_DeleteOptions::TAForm_DeleteOptions(QWidget* Parent)
    : TEditToolDialog("TAForm_DeleteOptions", QStringLiteral("Delete"), 1028, Parent) {
  cbEvents = AddCheck("cbEvents", QStringLiteral("Do Events"));
  cbTempos = AddCheck("cbTempos", QStringLiteral("Do Tempos"));
  cbMeterKeys = AddCheck("cbMeterKeys", QStringLiteral("Do Meter/Keys"));
  cbMarkers = AddCheck("cbMarkers", QStringLiteral("Do Markers"));
  cbEmptySpace = AddCheck("cbEmptySpace", QStringLiteral("Delete Empty Space"));
}

void TAForm_DeleteOptions::OkClick() {
  // cbEmptySpace doesn't count as something to delete, so ticking it alone still leads to the
  // question below.
  if (cbEvents->isChecked() || cbTempos->isChecked() || cbMarkers->isChecked() || cbMeterKeys->isChecked()) {
    accept();
    return;
  }
  // Yes gives up (nothing to delete); No goes back to the boxes.
  if (ShowConfirmation(kDeleteNothingText)) reject();
}

// ---- Add controllers --------------------------------------------------------------

namespace {
// One entry of the type list: NumberMax bounds the controller number, Min and Max bound the
// values, and HasNumber tells whether the number field applies at all.
struct TCtrlType {
  const char* Caption;
  Integer Kind;
  Double NumberMax, Min, Max;
  bool HasNumber;
};
// The position of a row is its index in cbType, so reordering rows changes what KindOfType and
// TypeOfKind return, and row 0 is the fallback of both. 16383 is the 14-bit maximum, 128 * 128 -
// 1; the wheel covers the same 16384 steps shifted to start at -8192.
const TCtrlType kCtrlTypes[] = {
    {"Controller", 176, 127, 0, 127, true},
    {"RPN", 20, 16383, 0, 16383, true},
    {"NRPN", 21, 16383, 0, 16383, true},
    {"Key Aftertouch", 160, 127, 0, 127, true},
    {"Wheel", 224, 0, -8192, 8191, false},
};
}  // namespace

TAForm_AddCtrl::TAForm_AddCtrl(QWidget* Parent)
    : TEditToolDialog("TAForm_AddCtrl", QStringLiteral("Add Controllers For Notes"), 1023, Parent) {
  cbType = new QComboBox(this);
  cbType->setObjectName("cbType");
  for (const TCtrlType& T : kCtrlTypes) cbType->addItem(QString::fromLatin1(T.Caption));
  FRows->addRow(QStringLiteral("Controller Type"), cbType);
  aeNumber = AddNumber("aeNumber", QStringLiteral("Controller Number"), 0, 127);
  aeMin = AddNumber("aeMin", QStringLiteral("Min"), 0, 127);
  aeMax = AddNumber("aeMax", QStringLiteral("Max"), 0, 127);
  cbAssignMin = AddCheck("cbAssignMin",
                         QStringLiteral("Assign Min Value to all controller events added , and ignore max value "
                                        "(Otherwise randomize the controller value between max and min)"));
  cbLimited = AddCheck("cbLimited", QStringLiteral("Limited"));
  // Connected after the list is filled and the edits exist: the first addItem already changes the
  // current index, and SetRanges would then use edits not yet created. The direct call below sets
  // the limits for the first type instead.
  connect(cbType, &QComboBox::currentIndexChanged, this, [this] { SetRanges(); });
  SetRanges();
}

// Index 1 gives 20; an index outside the table, such as the -1 of an empty selection, gives the
// kind of row 0, 176.
Integer TAForm_AddCtrl::KindOfType(Integer Index) {
  if (Index < 0 || Index >= static_cast<Integer>(std::size(kCtrlTypes))) return kCtrlTypes[0].Kind;
  return kCtrlTypes[Index].Kind;
}

// The inverse of KindOfType for kinds in the table: 224 gives 4. An unknown kind gives 0, the same
// as the first row.
Integer TAForm_AddCtrl::TypeOfKind(Integer Kind) {
  for (size_t i = 0; i < std::size(kCtrlTypes); ++i)
    if (kCtrlTypes[i].Kind == Kind) return static_cast<Integer>(i);
  return 0;
}

void TAForm_AddCtrl::SetRanges() {
  // currentIndex() is -1 when nothing is selected, which would index before the table.
  const Integer I = std::max(0, cbType->currentIndex());
  const TCtrlType& T = kCtrlTypes[static_cast<size_t>(I)];
  aeNumber->SetMinValue(0);
  aeNumber->SetMaxValue(T.NumberMax);
  aeNumber->setEnabled(T.HasNumber);
  // Clears a number left from another type, since the disabled field can still be read.
  if (!T.HasNumber) aeNumber->SetValue(0);
  aeMin->SetMinValue(T.Min);
  aeMin->SetMaxValue(T.Max);
  aeMax->SetMinValue(T.Min);
  aeMax->SetMaxValue(T.Max);
  // Setting the limits again clamps values set before them.
  aeNumber->SetValue(aeNumber->Value());
  aeMin->SetValue(aeMin->Value());
  aeMax->SetValue(aeMax->Value());
}

// Values may have been set between construction and showing, so they are fitted to the limits of
// the chosen type again before the user sees them.
void TAForm_AddCtrl::showEvent(QShowEvent* Event) {
  SetRanges();
  TEditToolDialog::showEvent(Event);
}

void TAForm_AddCtrl::OkClick() {
  // Equal values are refused too: 64 and 64 shows the message and keeps the form open for
  // correction.
  if (aeMax->IntValue() > aeMin->IntValue())
    accept();
  else
    ShowErrorMessage(kMaxNotGreaterText);
}

// ---- Timebase ------------------------------------------------------------------------

const Integer TAFormTimebase::kTimebases[12] = {48, 72, 96, 120, 144, 168, 192, 216, 240, 360, 384, 480};

TAFormTimebase::TAFormTimebase(QWidget* Parent)
    : TEditToolDialog("TAFormTimebase", QStringLiteral("Timebase"), 1039, Parent) {
  rgTimebase = new QButtonGroup(this);
  rgTimebase->setObjectName("rgTimebase");
  auto* Grid = new QGridLayout;
  int i = 0;
  for (Integer V : kTimebases) {
    auto* R = new QRadioButton(QString::number(V), this);
    R->setObjectName(QStringLiteral("rbTimebase%1").arg(V));
    // The button's id is the timebase itself, so checkedId() yields ticks directly and Item() can
    // look a button up by value. The ids must stay positive, as -1 stands for no checked button.
    rgTimebase->addButton(R, V);
    // Four to a row: the fifth value, 144, has i = 4 and goes to row 1, column 0.
    Grid->addWidget(R, i / 4, i % 4);
    ++i;
  }
  FRows->addRow(new QLabel(QStringLiteral("Ticks Per Quarter Note"), this));
  FRows->addRow(Grid);
}

// Null for a timebase that isn't offered, so the result has to be tested as SetCurrent does.
QRadioButton* TAFormTimebase::Item(Integer TPQN) const {
  return qobject_cast<QRadioButton*>(rgTimebase->button(TPQN));
}

// Sets both the value that OkClick compares with and the default choice. A timebase outside the
// list, say 100, is stored but checks no button.
void TAFormTimebase::SetCurrent(Integer TPQN) {
  FCurrent = FChosen = TPQN;
  if (QRadioButton* R = Item(TPQN)) R->setChecked(true);
}

void TAFormTimebase::OkClick() {
  const Integer V = rgTimebase->checkedId();
  // Covers no checked button (-1) and an unchanged timebase; both close like Cancel and without
  // the warning.
  if (V <= 0 || V == FCurrent) {
    reject();
    return;
  }
  // Declining returns to the open form, and FChosen isn't touched until the warning is confirmed.
  if (!AskEditToolWarning(kTimebaseUndoText)) return;
  FChosen = V;
  accept();
}

// ---- Get value and get time -------------------------------------------------------

TAForm_GetValue::TAForm_GetValue(QWidget* Parent)
    : TEditToolDialog("TAForm_GetValue", QString(), 1064, Parent) {
  lblPrompt = new QLabel(this);
  lblPrompt->setObjectName("lblPrompt");
  edtText = new QLineEdit(this);
  edtText->setObjectName("edtText");
  aeValue = new TAudioEdit(this);
  aeValue->setObjectName("aeValue");
  FRows->addRow(lblPrompt);
  FRows->addRow(edtText);
  FRows->addRow(aeValue);
  edtText->installEventFilter(this);
  // The filter sits on the inner box, because that is the widget receiving the keys, not the
  // surrounding TAudioEdit.
  aeValue->EditBox()->installEventFilter(this);
  SetMode(gvText);
}

// Text and number fields share the form and the mode shows one of them; the prompt goes with the
// number. The integer branch sets the kind but no limits, while the last branch sets 0 to 16383
// itself. Loaded() follows these settings, as in AddNumber.
void TAForm_GetValue::SetMode(TMode Mode) {
  FMode = Mode;
  edtText->setVisible(Mode == gvText);
  aeValue->setVisible(Mode != gvText);
  lblPrompt->setVisible(Mode != gvText);
  if (Mode == gvText) {
    edtText->raise();
    edtText->setFocus();
  } else if (Mode == gvInteger) {
    aeValue->SetAudioEditKind(aekInteger);
  } else {
    aeValue->SetAudioEditKind(aekPatchBank);
    aeValue->SetMinValue(0);
    aeValue->SetMaxValue(16383);
    aeValue->SetBigIncrement(127);
  }
  aeValue->Loaded();
}

void TAForm_GetValue::OkClick() {
  // Text of blanks alone counts as empty and keeps the form open; the number modes pass without a
  // check.
  if (FMode == gvText && Trim(QStringToAnsi(edtText->text())).empty()) {
    ShowErrorMessage(kNotAValidStringText);
    return;
  }
  accept();
}

// Takes Enter before QDialog's own handling, which would click the default button OK and so run
// OkClick.
void TAForm_GetValue::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  TEditToolDialog::keyPressEvent(Event);
}

bool TAForm_GetValue::eventFilter(QObject* Watched, QEvent* Event) {
  // Enter in either edit closes at once, before OK's check runs.
  if (Event->type() == QEvent::KeyPress) {
    auto* K = static_cast<QKeyEvent*>(Event);
    if (K->key() == Qt::Key_Return || K->key() == Qt::Key_Enter) {
      accept();
      // Reports the key as handled, so the edit and the dialog don't process the same Enter again
      // after the form has closed.
      return true;
    }
  }
  // Other events must pass on, among them the focus-out that CommitTypedValues sends to aeValue's
  // box.
  return TEditToolDialog::eventFilter(Watched, Event);
}

// Holds a single time editor. The commit in the base searches nested widgets, so it would also
// reach a TAudioEdit inside teTime.
TAForm_GetTicks::TAForm_GetTicks(QWidget* Parent)
    : TEditToolDialog("TAForm_GetTicks", QStringLiteral("Get Time"), 1063, Parent) {
  teTime = new TTimeEdit(this);
  teTime->setObjectName("teTime");
  FRows->addRow(teTime);
}
