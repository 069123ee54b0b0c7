// The module dialogs: "Audio Processor Properties" (a module's caption,
// description and properties, through the property editor) and "IO
// Properties" (the texts of one port).
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <map>

#include "designer/kqchoicelists.h"
#include "designer/ui/panel/paneldialogs.h"
#include "designer/ui/designwindows.h"
#include "designer/ui/panel/propertieseditor.h"
#include "foundation/base/qnmessages.h"
#include "foundation/ui/controls/audioedit.h"
#include "foundation/ui/controls/labels.h"
#include "modular/kqcontrols.h"
#include "modular/kqmaster.h"
#include "foundation/ui/help/helpwindow.h"

namespace {

// Buttons at the foot of a dialog.
QPushButton* AddButton(QHBoxLayout* Row, QWidget* Owner, const char* Text, const char* Name) {
  // The buttons stand from left to right in the order of the calls, and Owner becomes the parent
  // that frees them. An ampersand in Text marks the shortcut letter, so "&Ok" shows as Ok and
  // answers to Alt+O.
  auto* B = new QPushButton(QString::fromLatin1(Text), Owner);
  B->setObjectName(QString::fromLatin1(Name));
  Row->addWidget(B);
  return B;
}

// Everything is edited in copies: the constructor fills the line edits and the editor's property
// list from Module, and only Validate, through SaveToModule, writes them back. Cancel therefore
// has nothing to undo. Module is held by reference and must outlive the dialog.
class TAForm_KQProperties : public QDialog {
 public:
  TAForm_KQProperties(TKQBAse& Module, QWidget* Parent) : QDialog(Parent), Module(Module) {
    setObjectName("AForm_KQProperties");
    setWindowTitle(QStringLiteral("Audio Processor Properties"));
    setWindowFlag(Qt::Tool);
    setProperty("helpContext", 1077);
    auto* Top = new QVBoxLayout(this);
    pnlText = new QWidget(this);
    pnlText->setObjectName("pnlText");
    auto* Form = new QFormLayout(pnlText);
    edtName = new QLineEdit(pnlText);
    edtName->setObjectName("edtName");
    // The name is for display: it cannot be typed over, and without a focus policy the Tab key
    // passes it by. SaveToModule still writes this text back.
    edtName->setReadOnly(true);
    edtName->setFocusPolicy(Qt::NoFocus);
    edtCaption = new QLineEdit(pnlText);
    edtCaption->setObjectName("edtCaption");
    edtCaption->setMaxLength(255);
    moDescription = new QPlainTextEdit(pnlText);
    moDescription->setObjectName("moDescription");
    moDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    moDescription->setMaximumHeight(60);
    Form->addRow(QStringLiteral("Name"), edtName);
    Form->addRow(QStringLiteral("Caption"), edtCaption);
    Form->addRow(QStringLiteral("Description"), moDescription);
    Top->addWidget(pnlText);
    Editor = new TKQModulePropertiesEditor(this);
    Top->addWidget(Editor, 1);
    pnlToolBar = new QWidget(this);
    pnlToolBar->setObjectName("pnlToolBar");
    auto* Row = new QHBoxLayout(pnlToolBar);
    Row->addStretch();
    auto* Ok = AddButton(Row, pnlToolBar, "&Ok", "btnOk");
    auto* Cancel = AddButton(Row, pnlToolBar, "&Cancel", "btnCancel");
    auto* Help = AddButton(Row, pnlToolBar, "&Help", "btnHelp");
    Top->addWidget(pnlToolBar);
    connect(Help, &QPushButton::clicked, this, [this] { ShowHelpFor(this); });
    connect(Ok, &QPushButton::clicked, this, [this] { Validate(); });
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(edtCaption, &QLineEdit::returnPressed, this, [this] { Validate(); });
    Setup();
  }

  void Setup() {
    // The module has to be set before LoadProperties, which would otherwise load an empty list.
    // The resize has to follow LoadProperties, because WantedHeight is computed while the rows are
    // built.
    Editor->Module = &Module;
    LoadFromModule();
    Editor->LoadProperties();
    resize(360, pnlText->sizeHint().height() + pnlToolBar->sizeHint().height() + Editor->WantedHeight);
    edtCaption->setFocus();
  }
  void LoadFromModule() {
    moDescription->setPlainText(QString::fromStdString(Module.Description));
    edtName->setText(QString::fromStdString(Module.Name));
    edtCaption->setText(QString::fromStdString(Module.Caption));
  }
  void SaveToModule() {
    Module.Description = moDescription->toPlainText().toStdString();
    Module.Name = edtName->text().toStdString().substr(0, 255);
    Module.Caption = edtCaption->text().toStdString().substr(0, 255);
    // Properties are matched by position, and the shorter list sets the limit, so neither is
    // indexed past its end: with 5 in the module and 3 in the editor, the first 3 are stored and
    // the other 2 stay as they were.
    const size_t N = std::min(Module.Properties.size(), Editor->Properties.size());
    for (size_t i = 0; i < N; ++i) Module.Properties[i] = Editor->Properties[i];
  }
  void Validate() {
    // A refusal returns before SaveToModule, so the dialog stays open and the module is untouched.
    // The Ok button and the Return key in the caption both come through here.
    if (edtCaption->text().isEmpty()) {
      ShowErrorMessage("Must have a caption");
      return;
    }
    SaveToModule();
    accept();
  }

  TKQBAse& Module;
  QWidget *pnlText, *pnlToolBar;
  QLineEdit *edtName, *edtCaption;
  QPlainTextEdit* moDescription;
  TKQModulePropertiesEditor* Editor;
};

// Follows the same scheme as the module dialog: Port is read in the constructor and written only
// by a successful Validate, so it too must outlive the dialog. IsInput affects nothing but the
// type text, which is never stored.
class TAForm_KQIOProperties : public QDialog {
 public:
  TAForm_KQIOProperties(TKQIOPort& Port, bool IsInput, QWidget* Parent) : QDialog(Parent), Port(Port) {
    setObjectName("AForm_KQIOProperties");
    setWindowTitle(QStringLiteral("IO Properties"));
    setWindowFlag(Qt::Tool);
    auto* Top = new QVBoxLayout(this);
    auto* Form = new QFormLayout;
    edtName = new QLineEdit(this);
    edtName->setObjectName("edtName");
    edtLabel = new QLineEdit(this);
    edtLabel->setObjectName("edtLabel");
    edtType = new QLineEdit(this);
    edtType->setObjectName("edtType");
    edtType->setReadOnly(true);
    moDescription = new QPlainTextEdit(this);
    moDescription->setObjectName("moDescription");
    moDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Form->addRow(QStringLiteral("Name"), edtName);
    Form->addRow(QStringLiteral("Label"), edtLabel);
    Form->addRow(QStringLiteral("Type"), edtType);
    Form->addRow(QStringLiteral("Description"), moDescription);
    Top->addLayout(Form);
    auto* Row = new QHBoxLayout;
    Row->addStretch();
    auto* Ok = AddButton(Row, this, "&Ok", "btnOk");
    auto* Cancel = AddButton(Row, this, "&Cancel", "btnCancel");
    Top->addLayout(Row);
    connect(Ok, &QPushButton::clicked, this, [this] { Validate(); });
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(edtLabel, &QLineEdit::returnPressed, this, [this] { Validate(); });
    edtName->setText(QString::fromStdString(Port.Name));
    edtLabel->setText(QString::fromStdString(Port.ShortName));
    moDescription->setPlainText(QString::fromStdString(Port.Description));
    edtType->setText(IsInput ? QStringLiteral("Audio Processor Input") : QStringLiteral("Audio Processor Output"));
    edtLabel->setFocus();
  }
  void Validate() {
    // Both tests run before the return, so with both fields blank the user gets two messages in
    // one go. Trimming serves the test only: a label of three spaces is refused, but " Out " is
    // stored with its spaces.
    const bool NoLabel = edtLabel->text().trimmed().isEmpty();
    const bool NoName = edtName->text().trimmed().isEmpty();
    if (NoLabel) ShowErrorMessage("Must have a label");
    if (NoName) ShowErrorMessage("Must have a name");
    if (NoLabel || NoName) return;
    // Name and label are cut to kPortNameMax bytes of their UTF-8 text; the description is stored
    // at full length.
    Port.Name = edtName->text().toStdString().substr(0, kPortNameMax);
    Port.ShortName = edtLabel->text().toStdString().substr(0, kPortNameMax);
    Port.Description = moDescription->toPlainText().toStdString();
    accept();
  }
  TKQIOPort& Port;
  QLineEdit *edtName, *edtLabel, *edtType;
  QPlainTextEdit* moDescription;
};

}  // namespace

// ---- Property editor ---------------------------------------------------------------------

TKQModulePropertiesEditor::TKQModulePropertiesEditor(QWidget* Parent) : QScrollArea(Parent) {
  setObjectName("KQPropertiesEditor");
  setWidgetResizable(false);
}

void TKQModulePropertiesEditor::LoadProperties() {
  // Taking a fresh copy drops edits that were not saved. Without a module the list is empty and
  // the editor shows no rows.
  Properties = Module ? Module->Properties : TSignalProcessorProperties{};
  BuildRows();
}

void TKQModulePropertiesEditor::BuildRows() {
  // The rows go on a new widget that has no parent until setWidget below. The scroll area then
  // owns it and deletes the previous one with all its controls, so rebuilding leaves no old rows
  // behind.
  auto* Rows = new QWidget;
  Rows->setObjectName("Rows");
  const Integer TypeId = Module ? Module->TypeId : 0;
  int Y = 4;
  int Width = 230;
  for (size_t i = 0; i < Properties.size(); ++i) {
    const TSignalProcessorProperty& P = Properties[i];
    const QString Hint = QString::fromStdString(P.Hint.Str());
    auto* L = new QLabel(QString::fromStdString(P.Name.Str()), Rows);
    L->setToolTip(Hint);
    L->move(4, Y);
    QWidget* C = nullptr;
    const int Tag = static_cast<int>(i);
    if (P.Kind == kPropertyBoolean) {
      auto* B = new TKQP_ComboBox(Rows);
      B->addItems({QStringLiteral("True"), QStringLiteral("False")});
      // True is row 0 and False row 1. The index is set before the signal is connected, so showing
      // the stored value does not count as an edit; the other controls keep the same order.
      B->setCurrentIndex(P.BoolValue ? 0 : 1);
      // The handler keeps the row's index, not a reference to P, and looks the property up in the
      // editor's copy at each change.
      connect(B, &QComboBox::currentIndexChanged, this, [this, Tag, B] {
        Properties[Tag].BoolValue = B->currentIndex() == 0;
      });
      C = B;
    } else if (P.Kind == kPropertyInteger || P.Kind == kPropertyFloat || P.Kind == 9) {
      auto* E = new TAudioEdit(Rows);
      const bool Real = P.Kind == kPropertyFloat;
      // Kind 9 differs from an integer only in the edit kind: it also steps by 1 and is kept in
      // IntValue. Only the float kind uses FloatValue.
      E->SetAudioEditKind(Real ? aekReal : (P.Kind == 9 ? aekController : aekInteger));
      E->SetMinValue(-1e12);
      E->SetMaxValue(1e12);
      if (!Real) E->SetIncrement(1);
      E->SetValue(Real ? P.FloatValue : P.IntValue);
      E->SetBtnDownColor(SysColor::BtnFace);
      E->SetBtnUpColor(SysColor::BtnShadow);
      E->SetBtnPanelWidth(12);
      connect(E, &TAudioEdit::OnChange, this, [this, Tag, E, Real] {
        if (Real)
          Properties[Tag].FloatValue = E->Value();
        else
          Properties[Tag].IntValue = E->IntValue();
      });
      C = E;
    } else if (P.Kind == kPropertyString) {
      auto* E = new QLineEdit(QString::fromStdString(P.StringValue.Str()), Rows);
      E->setMaxLength(255);
      connect(E, &QLineEdit::textChanged, this,
              [this, Tag](const QString& T) { Properties[Tag].StringValue.Assign(T.toStdString()); });
      C = E;
    } else if (P.Kind >= kPropertyFirstChoice && P.Kind <= kPropertyLastChoice) {
      auto* B = new TKQP_ComboBox(Rows);
      const TChoiceNames Names = ChoiceNames(P.Kind, TypeId);
      for (const std::string& N : Names) B->addItem(QString::fromStdString(N));
      // The stored value is turned into its name and the name is looked up in the list, so the
      // value need not equal the row number. The handler below goes the other way, from the chosen
      // text and row back to a value.
      B->setCurrentIndex(ChoiceSelection(Names, ChoiceName(P.Kind, P.IntValue, TypeId)));
      const SmallInt Kind = P.Kind;
      connect(B, &QComboBox::currentIndexChanged, this, [this, Tag, B, Kind] {
        Properties[Tag].IntValue = ChoiceValue(Kind, B->currentText().toStdString(), B->currentIndex());
      });
      C = B;
    } else {
      // A kind with no editing control gets a dash. Nothing is connected to it, so its value goes
      // back to the module as it was loaded.
      C = new QLabel(QStringLiteral("-"), Rows);
    }
    C->setObjectName(QStringLiteral("Property%1").arg(Tag));
    C->setProperty("tag", Tag);
    C->setToolTip(Hint);
    // The controls start at x 100 and are 120 wide, so they end at 220, inside the row widget's
    // 230. The height is settled before Y moves on, as the next row starts 5 pixels below it.
    C->setFixedWidth(120);
    C->adjustSize();
    C->move(100, Y);
    Y += C->height() + 5;
  }
  Rows->resize(Width, Y);
  setWidget(Rows);
  // With no properties Y stays 4 and the wanted height is 79. From Y = 125 on the result is held
  // at 200 and the rest is reached by scrolling.
  WantedHeight = std::min(Y + 75, 200);
}

// ---- Entry points --------------------------------------------------------------------------

bool ShowProcessorProperties(TKQBAse& Module, QWidget* Parent) {
  TKQMaster* Master = Module.Master;
  // Counted lasts until the function returns, while the dialog is destroyed at the end of the
  // inner block. The calls to Master below thus run with the dialog gone but the scope still open.
  TOpenDialogScope Counted(Master);
  bool Ok = false;
  {
    TAForm_KQProperties F(Module, Parent);
    Ok = F.exec() == QDialog::Accepted;
  }
  if (Master) {
    // This follows Cancel as well as Ok; the button only decides the return value. The channel sum
    // types are tested first, so for them the control order is not assigned.
    if (Module.TypeId == kTypeOutputChannelSum || Module.TypeId == kTypeInputChannelSum)
      Master->NotifyHostChannelsChanged();
    else if (IsPanelControlType(&Module))
      Master->AssignControlOrder(&Module);
  }
  return Ok;
}

bool ShowPortProperties(TKQIOPort& Port, bool IsInput, QWidget* Parent) {
  TAForm_KQIOProperties F(Port, IsInput, Parent);
  return F.exec() == QDialog::Accepted;
}
