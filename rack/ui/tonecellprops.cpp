/*
 * Edits one card in a modal dialog and writes the result back on Ok. EditCardProperties builds the
 * dialog, Fill loads the card's texts and properties into the widgets, the hook gets its turn and
 * the modal loop runs. The property widgets write into the editor's own records, so the card stays
 * as it was until OkClick has checked the caption, and Cancel has nothing to take back. The card
 * is held by plain pointer and must outlive the dialog.
 */
#include "rack/ui/tonecellprops.h"
#include "foundation/base/hookregistry.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/base/qnsysutils.h"
#include "foundation/ui/qnforms.h"
#include "rack/tonecell.h"
#include "rack/ui/rackdialogs.h"

namespace {
std::function<void(TAForm_ToneCellProperties*)>& DialogHook() {
  static std::function<void(TAForm_ToneCellProperties*)> H;
  return H;
}
}  // namespace

void SetCardPropertiesDialogHook(std::function<void(TAForm_ToneCellProperties*)> Hook) {
  DialogHook() = std::move(Hook);
}
VORNA_REGISTER_HOOK("SetCardPropertiesDialogHook", Answer, DialogHook());

// ---- Properties editor -----------------------------------------------------------

TKQPropertiesEditor::TKQPropertiesEditor(QWidget* Parent, Integer Mode) : QScrollArea(Parent), FMode(Mode) {
  setObjectName("TKQPropertiesEditor");
  setWidgetResizable(true);
}

// SetCard has to come first: without a card the record list is empty and the form has no rows.
// Each call starts from a fresh copy, so edits not yet copied back are dropped.
void TKQPropertiesEditor::LoadProperties() {
  FRecords = FCard ? FCard->FProperties : TSignalProcessorProperties{};
  auto* Host = new QWidget;
  auto* Form = new QFormLayout(Host);
  Form->setContentsMargins(4, 4, 4, 4);
  for (size_t i = 0; i < FRecords.size(); ++i) {
    TSignalProcessorProperty& P = FRecords[i];
    const QString Name = AnsiToQString(P.Name.Str());
    const QString Hint = AnsiToQString(P.Hint.Str());
    QWidget* Editor = nullptr;
    if (P.Kind == kPropertyBoolean) {
      auto* B = new QCheckBox(Host);
      B->setChecked(P.BoolValue != 0);
      // Connected after the initial value is set, here and for the other kinds, so loading the
      // form writes nothing back. The slot captures the index and finds the record in FRecords by
      // it.
      connect(B, &QCheckBox::toggled, this, [this, i](bool On) { FRecords[i].BoolValue = On ? 1 : 0; });
      Editor = B;
    } else if (P.Kind == kPropertyFloat) {
      auto* D = new QDoubleSpinBox(Host);
      D->setRange(-1e9, 1e9);
      // Set before the value, since the box rounds to two digits by default. The record keeps its
      // full value until the user edits: 0.123456 shows as 0.1235 but is written back unchanged.
      D->setDecimals(4);
      D->setValue(P.FloatValue);
      connect(D, &QDoubleSpinBox::valueChanged, this, [this, i](double V) { FRecords[i].FloatValue = V; });
      Editor = D;
    } else if (P.Kind == kPropertyString) {
      auto* E = new QLineEdit(AnsiToQString(P.StringValue.Str()), Host);
      E->setMaxLength(255);
      connect(E, &QLineEdit::textChanged, this,
              [this, i](const QString& T) { FRecords[i].StringValue.Assign(QStringToAnsi(T).substr(0, 255)); });
      Editor = E;
    } else {
      auto* S = new QSpinBox(Host);
      // A spin box starts with the range 0 to 99 and clamps what it is given, so the range must be
      // widened before the value goes in.
      S->setRange(-2147483647, 2147483647);
      S->setValue(P.IntValue);
      connect(S, &QSpinBox::valueChanged, this, [this, i](int V) { FRecords[i].IntValue = V; });
      Editor = S;
    }
    Editor->setObjectName(QStringLiteral("edtProperty%1").arg(i));
    Editor->setToolTip(Hint);
    Form->addRow(Name, Editor);
  }
  // The scroll area takes ownership of the host and deletes the one from an earlier load, along
  // with its editors and their connections.
  setWidget(Host);
  FNeededHeight = Host->sizeHint().height() + 4;
}

// ---- Dialog -----------------------------------------------------------------------

TAForm_ToneCellProperties::TAForm_ToneCellProperties(TToneCell* Card, QWidget* Parent)
    : QDialog(Parent), FCard(Card) {
  setObjectName("TAForm_ToneCellProperties");
  setWindowTitle(QStringLiteral("Tonecell Properties"));
  setProperty("helpContext", 1084);
  auto* L = new QVBoxLayout(this);
  L->setContentsMargins(0, 0, 0, 0);
  pnlText = new QWidget(this);
  pnlText->setObjectName("pnlText");
  auto* F = new QFormLayout(pnlText);
  edtName = new QLineEdit(pnlText);
  edtName->setObjectName("edtName");
  edtName->setReadOnly(true);
  edtCaption = new QLineEdit(pnlText);
  edtCaption->setObjectName("edtCaption");
  moDescription = new QPlainTextEdit(pnlText);
  moDescription->setObjectName("moDescription");
  moDescription->setFixedHeight(60);
  connect(moDescription, &QPlainTextEdit::textChanged, this, [this] {
    // The description is a short string: at most 255 characters.
    const QString T = moDescription->toPlainText();
    if (T.size() > 255) moDescription->setPlainText(T.left(255));
  });
  F->addRow(QStringLiteral("Name"), edtName);
  F->addRow(QStringLiteral("Caption"), edtCaption);
  F->addRow(QStringLiteral("Description"), moDescription);
  L->addWidget(pnlText);
  pnlProperties = new QWidget(this);
  pnlProperties->setObjectName("pnlProperties");
  auto* PL = new QVBoxLayout(pnlProperties);
  PL->setContentsMargins(0, 0, 0, 0);
  PropertiesEditor = new TKQPropertiesEditor(pnlProperties, 1);
  PL->addWidget(PropertiesEditor);
  L->addWidget(pnlProperties, 1);
  pnlToolBar = new QWidget(this);
  pnlToolBar->setObjectName("pnlToolBar");
  auto* T = new QHBoxLayout(pnlToolBar);
  T->addStretch(1);
  Button1 = new QPushButton(QStringLiteral("Ok"), pnlToolBar);
  Button1->setObjectName("Button1");
  Button2 = new QPushButton(QStringLiteral("Cancel"), pnlToolBar);
  Button2->setObjectName("Button2");
  T->addWidget(Button1);
  T->addWidget(Button2);
  L->addWidget(pnlToolBar);
  connect(Button1, &QPushButton::clicked, this, &TAForm_ToneCellProperties::OkClick);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  resize(360, 300);
}

void TAForm_ToneCellProperties::Fill() {
  if (!FCard) return;
  moDescription->setPlainText(AnsiToQString(FCard->FDescription));
  edtName->setText(AnsiToQString(FCard->FName));
  edtCaption->setText(AnsiToQString(FCard->FLabel));
  PropertiesEditor->SetCard(FCard);
  PropertiesEditor->LoadProperties();
  // A long property list is capped: a needed height of 900 counts as 600, and the rest is reached
  // by scrolling.
  resize(width(), pnlText->sizeHint().height() + pnlToolBar->sizeHint().height() +
                      std::min(PropertiesEditor->NeededHeight(), 600));
}

void TAForm_ToneCellProperties::OkClick() {
  if (!FCard) return;
  // Checked before the first write, so a refusal leaves the card untouched and the dialog open.
  // Blanks pass as a caption, since the text is not trimmed.
  if (edtCaption->text().isEmpty()) {
    ShowInfoMessage("Must have a caption");
    return;
  }
  FCard->FDescription = QStringToAnsi(moDescription->toPlainText()).substr(0, 255);
  FCard->FName = QStringToAnsi(edtName->text()).substr(0, 255);
  FCard->FLabel = QStringToAnsi(edtCaption->text()).substr(0, 255);
  const TSignalProcessorProperties& R = PropertiesEditor->Records();
  // Records are matched by position, and the copy stops at the shorter list: 5 edited records
  // against 3 on the card write 3.
  const size_t N = std::min(R.size(), FCard->FProperties.size());
  std::copy(R.begin(), R.begin() + static_cast<std::ptrdiff_t>(N), FCard->FProperties.begin());
  accept();
}

bool EditCardProperties(TToneCell* Card, QWidget* Parent) {
  if (!Card) return false;
  TAForm_ToneCellProperties D(Card, Parent);
  D.Fill();
  // Runs after Fill, so the hook sees loaded widgets. An accept() called straight from it would
  // not end the dialog, as exec() resets the result and shows the window.
  if (DialogHook()) DialogHook()(&D);
  return D.exec() == QDialog::Accepted;
}
