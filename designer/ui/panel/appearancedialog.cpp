// "Panel Control Appearance": the look of one panel module, its base (the
// background and the caption) and its top (the moving or selected part and
// the value text), and its shadow.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "designer/ui/panel/paneldialogs.h"
#include "designer/ui/panel/panelformdialog.h"
#include "designer/ui/panel/panelpickers.h"
#include "foundation/ui/controls/audioedit.h"
#include "modular/panel/kqguicontrol.h"
#include "foundation/ui/help/helpwindow.h"

namespace {

// The position in each list is the value the module stores, so a new entry goes at the end;
// reordering would change the look of saved designs. The counts given to List in the constructor
// (5, 6 and 3) must follow these arrays.
const char* const kHotStyles[] = {"None", "MinMax", "MaxMin", "Min", "MidFlip"};
const char* const kTextStyles[] = {"None", "Raised", "Lightly Raised", "Recessed", "Heavily Recessed",
                                   "Shadow"};
const char* const kLabelStyles[] = {"Default", "WWW address", "E-Mail Address"};

// Edits a module through copies: the constructor builds the widgets, Fill loads them from the
// module, and WriteBack puts them back on OK. Until then the module is not written, so Cancel has
// nothing to undo.
class TfrmPanelControl : public TPanelFormDialog {
 public:
  TfrmPanelControl(TKQGuiControl& Module, QWidget* Parent);

  // Held by reference, so the module has to outlive the dialog. ShowPanelControlAppearance runs it
  // modally and uses the module again afterwards.
  TKQGuiControl& Module;
  // Each font is kept in two forms. These are what the font picker starts from; the stored forms
  // below are what OK writes. A font button must update both, or the next picker and the module
  // would disagree.
  QFont BaseFont, TopFont;
  TQNFont BaseStored, TopStored;
  TQNColorCombo *ccBckGndBrush, *BckGndGColor, *cmbxBaseHotColor, *cbxBaseTextRaised,
      *cbxBaseTextRecessed;
  TQNColorCombo *ccFGndBrush, *FGndGColor, *cmbxTopHotColor, *cbxTopTextRaised, *cbxTopTextRecessed;
  TBrushStylesCombo *bscBckGndBrush, *bscFGndBrush;
  TGradientStyleCombo *BckGndGStyle, *FGndGStyle;
  TShapeTypeCombo *scBaseShape, *scTopShape;
  TAudioEdit *aeBaseOffset, *aeBaseEscapement, *aeBaseTextShift, *aeTopOffset, *aeThumbScale,
      *aeTopEscapement, *aeTopTextShift, *aeShadowX, *aeShadowY, *aeShadowDepth;
  QComboBox *cmbxBaseHotStyle, *cbxBaseTextStyle, *cbxBaseLabelStyle, *cmbxTopHotStyle, *cbxTopTextStyle,
      *cbxTopLabelStyle;
  QCheckBox *cbxParentFont, *cbxBaseFontTransparent, *cbxTopFontTransparent, *cbxTopParentFont;
  QLineEdit *edtFont, *edtTopFont;

  void Fill();
  void WriteBack();
  void RefreshTitle();
};

// One write of OK: its name and what it writes.
struct TAppearanceWrite {
  // Serves as a label for AppearanceWriteOrder; the write itself does not look at it, so a wrong
  // name would go unnoticed by the dialog.
  const char* Name;
  // A plain function pointer: the entries are lambdas without captures and get the dialog and the
  // module as arguments, which lets one static table serve all dialogs.
  void (*Write)(TfrmPanelControl& F, TKQGuiControl& M);
};

// A combo box without a selection reports -1, which would become 255 as a byte; it is stored as 0
// instead. A module value beyond the list selects nothing, so a stored 9 in a list of 5 entries
// comes back from OK as 0.
Byte Index(QComboBox* C) { return static_cast<Byte>(std::max(0, C->currentIndex())); }

// The table behind both WriteBack and AppearanceWriteOrder. Its order is the order in which OK
// writes, so moving an entry changes both.
const std::vector<TAppearanceWrite>& AppearanceWrites() {
  using F = TfrmPanelControl;
  using G = TKQGuiControl;
  // Built once, on the first call. Some entries go through a setter of the module and others
  // assign the field directly; the direct ones depend on the relayout and rebuild that follow OK
  // to reach the screen. The casts to SmallInt rely on the limits given to the number fields in
  // the constructor, of which the widest cast here is -1024 to 1024.
  static const std::vector<TAppearanceWrite> W = {
      {"BaseBrush.Color", [](F& f, G& m) { m.BaseBrush.Color = f.ccBckGndBrush->Color(); }},
      {"BaseBrush.Style", [](F& f, G& m) { m.BaseBrush.Style = f.bscBckGndBrush->BrushStyle(); }},
      {"BaseGradientStyle", [](F& f, G& m) { m.SetBaseGradientStyle(f.BckGndGStyle->GradientStyle()); }},
      {"BaseGradientColor", [](F& f, G& m) { m.SetBaseGradientColor(f.BckGndGColor->Color()); }},
      {"TopBrush.Color", [](F& f, G& m) { m.TopBrush.Color = f.ccFGndBrush->Color(); }},
      {"TopBrush.Style", [](F& f, G& m) { m.TopBrush.Style = f.bscFGndBrush->BrushStyle(); }},
      {"TopGradientStyle", [](F& f, G& m) { m.SetTopGradientStyle(f.FGndGStyle->GradientStyle()); }},
      {"TopGradientColor", [](F& f, G& m) { m.SetTopGradientColor(f.FGndGColor->Color()); }},
      {"ShadowX", [](F& f, G& m) { m.SetShadowX(f.aeShadowX->IntValue()); }},
      {"ShadowY", [](F& f, G& m) { m.SetShadowY(f.aeShadowY->IntValue()); }},
      {"ShadowDepth", [](F& f, G& m) { m.SetShadowDepth(f.aeShadowDepth->IntValue()); }},
      {"BaseOffset", [](F& f, G& m) { m.SetBaseOffset(f.aeBaseOffset->IntValue()); }},
      {"TopOffset", [](F& f, G& m) { m.SetTopOffset(f.aeTopOffset->IntValue()); }},
      {"ThumbScale", [](F& f, G& m) { m.SetThumbScale(static_cast<SmallInt>(f.aeThumbScale->IntValue())); }},
      {"TopShape", [](F& f, G& m) { m.SetTopShape(f.scTopShape->ShapeType()); }},
      {"BaseShape", [](F& f, G& m) { m.SetBaseShape(f.scBaseShape->ShapeType()); }},
      {"BaseParentFont", [](F& f, G& m) { m.SetBaseParentFont(f.cbxParentFont->isChecked()); }},
      {"TopParentFont", [](F& f, G& m) { m.SetTopParentFont(f.cbxTopParentFont->isChecked()); }},
      {"TopTextTransparent", [](F& f, G& m) { m.SetTopTextTransparent(f.cbxTopFontTransparent->isChecked()); }},
      {"BaseTextTransparent",
       [](F& f, G& m) { m.SetBaseTextTransparent(f.cbxBaseFontTransparent->isChecked()); }},
      {"BaseFont", [](F& f, G& m) { m.BaseFont = f.BaseStored; }},
      {"TopFont", [](F& f, G& m) { m.TopFont = f.TopStored; }},
      {"BaseHotColor", [](F& f, G& m) { m.BaseHotColor = f.cmbxBaseHotColor->Color(); }},
      {"BaseHotStyle", [](F& f, G& m) { m.BaseHotStyle = Index(f.cmbxBaseHotStyle); }},
      {"TopHotColor", [](F& f, G& m) { m.TopHotColor = f.cmbxTopHotColor->Color(); }},
      {"TopHotStyle", [](F& f, G& m) { m.TopHotStyle = Index(f.cmbxTopHotStyle); }},
      {"BaseTextShift", [](F& f, G& m) { m.BaseTextShift = static_cast<SmallInt>(f.aeBaseTextShift->IntValue()); }},
      {"BaseLabelStyle", [](F& f, G& m) { m.BaseLabelStyle = Index(f.cbxBaseLabelStyle); }},
      {"BaseTextStyle", [](F& f, G& m) { m.BaseTextStyle = Index(f.cbxBaseTextStyle); }},
      {"BaseEscapement",
       [](F& f, G& m) { m.BaseEscapement = static_cast<SmallInt>(f.aeBaseEscapement->IntValue()); }},
      {"BaseTextRecessed", [](F& f, G& m) { m.BaseTextRecessed = f.cbxBaseTextRecessed->Color(); }},
      {"BaseTextRaised", [](F& f, G& m) { m.BaseTextRaised = f.cbxBaseTextRaised->Color(); }},
      {"TopTextShift", [](F& f, G& m) { m.TopTextShift = static_cast<SmallInt>(f.aeTopTextShift->IntValue()); }},
      {"TopLabelStyle", [](F& f, G& m) { m.TopLabelStyle = Index(f.cbxTopLabelStyle); }},
      {"TopTextStyle", [](F& f, G& m) { m.TopTextStyle = Index(f.cbxTopTextStyle); }},
      {"TopEscapement", [](F& f, G& m) { m.TopEscapement = static_cast<SmallInt>(f.aeTopEscapement->IntValue()); }},
      {"TopTextRecessed", [](F& f, G& m) { m.TopTextRecessed = f.cbxTopTextRecessed->Color(); }},
      {"TopTextRaised", [](F& f, G& m) { m.TopTextRaised = f.cbxTopTextRaised->Color(); }},
  };
  return W;
}

// Builds three groups and the button row, connects them, and fills the widgets last. BeginGroup
// has to come before the rows of its group, because the Row calls do not say which group they
// belong to.
TfrmPanelControl::TfrmPanelControl(TKQGuiControl& M, QWidget* Parent) : TPanelFormDialog(Parent), Module(M) {
  setObjectName("frmPanelControl");
  setWindowFlag(Qt::Tool);
  resize(589, 465);
  auto* Top = new QVBoxLayout(this);
  auto* Groups = new QHBoxLayout;
  Top->addLayout(Groups);

  auto* Base = new QGroupBox(QStringLiteral("Background/Base"), this);
  Base->setObjectName("gbBase");
  BeginGroup(Base);
  // Row hands back the widget it is given, so one statement creates the field, names it, and sets
  // the member that Fill and AppearanceWrites use.
  ccBckGndBrush = Row("Color", new TQNColorCombo(Base), "ccBckGndBrush");
  bscBckGndBrush = Row("Brush-Style", new TBrushStylesCombo(Base), "bscBckGndBrush");
  BckGndGStyle = Row("Gradient Style", new TGradientStyleCombo(Base), "BckGndGStyle");
  BckGndGColor = Row("Gradient Color", new TQNColorCombo(Base), "BckGndGColor",
                     "Color to use when drawing the gradient for a control . The colors for the gradient "
                     "are faded from the color to the gradient color . Normally this is white .");
  aeBaseOffset = Row("Offset", Number(0, 100), "aeBaseOffset",
                     "Offset . Used differently for different controls . For faders , it is the width of "
                     "the fader background . For switches , it is the space between switch buttons .");
  scBaseShape = Row("Shape", new TShapeTypeCombo(Base), "scBaseShape",
                    "Shape of the base of the control . Meaning is different for different controls . "
                    "For switches , it is the shape of unselected switch buttons . For faders and knobs , "
                    "it is the shape of the background part of the control .");
  cmbxBaseHotColor = Row("Hot Color", new TQNColorCombo(Base), "cmbxBaseHotColor");
  // The count must equal the length of the array: a larger one would read past its end, and a
  // smaller one would hide the last styles.
  cmbxBaseHotStyle = Row("Hot Style", List(kHotStyles, 5), "cmbxBaseHotStyle");
  cbxBaseTextRaised = Row("Raised", new TQNColorCombo(Base), "cbxBaseTextRaised", "Surface color . ");
  cbxBaseTextRecessed = Row("Recessed", new TQNColorCombo(Base), "cbxBaseTextRecessed", "Surface color . ");
  aeBaseEscapement = Row("Angle", Number(0, 360), "aeBaseEscapement",
                         "Escapement (Angle) of text . NOTE : Font must be TrueType for rotated text to work .");
  cbxBaseTextStyle = Row("Text Style", List(kTextStyles, 6), "cbxBaseTextStyle");
  cbxBaseLabelStyle = Row("Style", List(kLabelStyles, 3), "cbxBaseLabelStyle",
                          "Sets the style of labels for some controls . In most instances , labels can be "
                          "made to function as WWW or e-mail links .");
  aeBaseTextShift = Row("Shift", Number(-1024, 1024), "aeBaseTextShift", "Width of the border in pixels .");
  // The label is empty because a check box carries its own text; the same holds for the other
  // check boxes and the font buttons.
  cbxParentFont = Row("", new QCheckBox(QStringLiteral("Parent Font"), Base), "cbxParentFont",
                      "Specifies to use the font of the parent control when darwing background text .");
  cbxBaseFontTransparent =
      Row("", new QCheckBox(QStringLiteral("Text Transparent"), Base), "cbxBaseFontTransparent");
  edtFont = Row("Font", new QLineEdit(Base), "edtFont");
  // The name is for display. Typing here would not reach BaseStored, so the font is changed
  // through the button beside it.
  edtFont->setReadOnly(true);
  auto* Button1 = Row("", new QPushButton(QStringLiteral("..."), Base), "Button1");
  Groups->addWidget(Base);

  auto* TopG = new QGroupBox(QStringLiteral("Foreground/Top"), this);
  TopG->setObjectName("gbTop");
  TopG->setToolTip(QStringLiteral(
      "Properties for graphics drawn on the top part of the control . For faders , this is the fader "
      "thumb , and for knobs , it is the knob position . For switches , these properties are used when "
      "drawing the selected switch position ."));
  BeginGroup(TopG);
  ccFGndBrush = Row("Color", new TQNColorCombo(TopG), "ccFGndBrush");
  bscFGndBrush = Row("Brush-Style", new TBrushStylesCombo(TopG), "bscFGndBrush");
  FGndGStyle = Row("Gradient Style", new TGradientStyleCombo(TopG), "FGndGStyle");
  FGndGColor = Row("Gradient Color", new TQNColorCombo(TopG), "FGndGColor");
  aeTopOffset = Row("Offset", Number(0, 100), "aeTopOffset");
  // Starts at 1 where the offsets start at 0, so a scale of zero cannot be chosen here.
  aeThumbScale = Row("Scale", Number(1, 100), "aeThumbScale");
  scTopShape = Row("Shape", new TShapeTypeCombo(TopG), "scTopShape");
  cmbxTopHotColor = Row("Hot Color", new TQNColorCombo(TopG), "cmbxTopHotColor");
  cmbxTopHotStyle = Row("Hot Style", List(kHotStyles, 5), "cmbxTopHotStyle");
  cbxTopTextRaised = Row("Raised", new TQNColorCombo(TopG), "cbxTopTextRaised", "Surface color . ");
  cbxTopTextRecessed = Row("Recessed", new TQNColorCombo(TopG), "cbxTopTextRecessed", "Surface color . ");
  aeTopEscapement = Row("Angle", Number(0, 360), "aeTopEscapement",
                        "Escapement (Angle) of text . NOTE : Font must be TrueType for rotated text to work .");
  cbxTopTextStyle = Row("Text Style", List(kTextStyles, 6), "cbxTopTextStyle");
  cbxTopLabelStyle = Row("Style", List(kLabelStyles, 3), "cbxTopLabelStyle");
  aeTopTextShift = Row("Shift", Number(-1024, 1024), "aeTopTextShift", "Width of the border in pixels .");
  cbxTopFontTransparent = Row("", new QCheckBox(QStringLiteral("Text Transparent"), TopG), "cbxTopFontTransparent",
                              "Specifies to draw top text transparently . For faders and switches , this is "
                              "the position of the fader or switch .");
  edtTopFont = Row("Font", new QLineEdit(TopG), "edtTopFont", "Font for top text .");
  // Read-only for the same reason as the base font's name: TopStored, not this text, is what OK
  // writes.
  edtTopFont->setReadOnly(true);
  auto* btnTopFont = Row("", new QPushButton(QStringLiteral("..."), TopG), "btnTopFont");
  cbxTopParentFont = Row("", new QCheckBox(QStringLiteral("Parent Font"), TopG), "cbxTopParentFont",
                         "Specifies to use the font of the panel when drawing top text .");
  Groups->addWidget(TopG);

  auto* Shadow = new QGroupBox(QStringLiteral("Shadow"), this);
  Shadow->setObjectName("gbShadow");
  BeginGroup(Shadow);
  aeShadowX = Row("X", Number(-100000000, 100000000), "aeShadowX",
                  "X (Horizontal) amount of shadow to create for control .");
  aeShadowY = Row("Y", Number(-100000000, 100000000), "aeShadowY",
                  "Y (Vertical) amount of shadow to create for control .");
  aeShadowDepth = Row("Amt(%)", Number(-100000000, 100000000), "aeShadowDepth",
                      "Depth of shadow from 1 to 100 percent . 1 = very light shadow , and 100 = dark shadow .");
  Top->addWidget(Shadow);

  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch();
  auto* btnOk = new QPushButton(QStringLiteral("&Ok"), this);
  btnOk->setObjectName("btnOk");
  // Enter presses this button, so it writes the module as a click on it does.
  btnOk->setDefault(true);
  auto* btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  btnCancel->setObjectName("btnCancel");
  auto* btnHelp = new QPushButton(QStringLiteral("&Help"), this);
  btnHelp->setObjectName("btnHelp");
  Buttons->addWidget(btnOk);
  Buttons->addWidget(btnCancel);
  Buttons->addWidget(btnHelp);
  Top->addLayout(Buttons);

  // The write comes before accept, so the module already holds the new values when exec returns
  // and its controls are laid out again.
  connect(btnOk, &QPushButton::clicked, this, [this] {
    WriteBack();
    accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // The dialog has no help topic of its own: it shows the topic of the
  // control it edits.
  setProperty("helpContext", Module.HelpId);
  // ShowHelpFor receives just the dialog, which is why the topic is put on it as a property above.
  connect(btnHelp, &QPushButton::clicked, this, [this] { ShowHelpFor(this); });
  // The picker works on a copy. If no picker is installed or the user cancels, both forms of the
  // font stay as they were.
  connect(Button1, &QPushButton::clicked, this, [this] {
    QFont F = BaseFont;
    if (!PanelFontDialog || !PanelFontDialog(F, this)) return;
    BaseFont = F;
    // The stored form has to follow the chosen font, since the BaseFont entry of the write table
    // copies BaseStored and not the QFont.
    FromQFont(F, BaseStored);
    RefreshTitle();
  });
  // The same steps as for the base font, on the top pair; the module is still untouched until OK.
  connect(btnTopFont, &QPushButton::clicked, this, [this] {
    QFont F = TopFont;
    if (!PanelFontDialog || !PanelFontDialog(F, this)) return;
    TopFont = F;
    FromQFont(F, TopStored);
    RefreshTitle();
  });
  // Has to come last: it sets the widgets made above and would follow unset pointers if it ran
  // before them.
  Fill();
}

// Called after filling and after each font choice, so it refreshes the two font names along with
// the title. A module without a caption goes by its name: an empty Caption and the Name "Knob1"
// give "Appearance : Knob1".
void TfrmPanelControl::RefreshTitle() {
  const std::string Name = Module.Caption.empty() ? Module.Name : Module.Caption;
  setWindowTitle(QStringLiteral("Appearance : ") + QString::fromStdString(Name));
  edtFont->setText(QString::fromStdString(BaseStored.Name));
  edtTopFont->setText(QString::fromStdString(TopStored.Name));
}

// The counterpart of the write table. A new property needs a line here as well as an entry there:
// with the entry alone, OK would write the widget's initial value over the module's own.
void TfrmPanelControl::Fill() {
  TKQGuiControl& M = Module;
  ccBckGndBrush->SetColor(M.BaseBrush.Color);
  bscBckGndBrush->SetBrushStyle(M.BaseBrush.Style);
  BckGndGStyle->SetGradientStyle(M.BaseGradientStyle);
  BckGndGColor->SetColor(M.BaseGradientColor);
  aeBaseOffset->SetValue(M.BaseOffset);
  scBaseShape->SetShapeType(M.BaseShape);
  cmbxBaseHotColor->SetColor(M.BaseHotColor);
  // The stored byte is used directly as the list position, the reverse of what Index does on OK.
  cmbxBaseHotStyle->setCurrentIndex(M.BaseHotStyle);
  cbxBaseTextRaised->SetColor(M.BaseTextRaised);
  cbxBaseTextRecessed->SetColor(M.BaseTextRecessed);
  aeBaseEscapement->SetValue(M.BaseEscapement);
  cbxBaseTextStyle->setCurrentIndex(M.BaseTextStyle);
  cbxBaseLabelStyle->setCurrentIndex(M.BaseLabelStyle);
  aeBaseTextShift->SetValue(M.BaseTextShift);
  cbxParentFont->setChecked(M.BaseParentFont);
  cbxBaseFontTransparent->setChecked(M.BaseTextTransparent);
  ccFGndBrush->SetColor(M.TopBrush.Color);
  bscFGndBrush->SetBrushStyle(M.TopBrush.Style);
  FGndGStyle->SetGradientStyle(M.TopGradientStyle);
  FGndGColor->SetColor(M.TopGradientColor);
  aeTopOffset->SetValue(M.TopOffset);
  aeThumbScale->SetValue(M.ThumbScale);
  scTopShape->SetShapeType(M.TopShape);
  cmbxTopHotColor->SetColor(M.TopHotColor);
  cmbxTopHotStyle->setCurrentIndex(M.TopHotStyle);
  cbxTopTextRaised->SetColor(M.TopTextRaised);
  cbxTopTextRecessed->SetColor(M.TopTextRecessed);
  aeTopEscapement->SetValue(M.TopEscapement);
  cbxTopTextStyle->setCurrentIndex(M.TopTextStyle);
  cbxTopLabelStyle->setCurrentIndex(M.TopLabelStyle);
  aeTopTextShift->SetValue(M.TopTextShift);
  cbxTopFontTransparent->setChecked(M.TopTextTransparent);
  cbxTopParentFont->setChecked(M.TopParentFont);
  aeShadowX->SetValue(M.ShadowX);
  aeShadowY->SetValue(M.ShadowY);
  aeShadowDepth->SetValue(M.ShadowDepth);
  // The stored fonts are taken first and the QFonts made from them. A font that the user does not
  // change is written back as it was read, without a trip through QFont, which might not carry all
  // of it.
  BaseStored = M.BaseFont;
  TopStored = M.TopFont;
  BaseFont = ToQFont(BaseStored);
  TopFont = ToQFont(TopStored);
  // Needs the stored fonts set above, as it shows their names.
  RefreshTitle();
}

// Writes each entry of the table whether or not its widget was touched, so one OK passes through
// all the listed setters.
void TfrmPanelControl::WriteBack() {
  for (const TAppearanceWrite& W : AppearanceWrites()) W.Write(*this, Module);
}

}  // namespace

// Gives the names in the order WriteBack uses, without needing a dialog or a module. Both read the
// same table, so the two cannot drift apart.
std::vector<std::string> AppearanceWriteOrder() {
  std::vector<std::string> Names;
  for (const TAppearanceWrite& W : AppearanceWrites()) Names.emplace_back(W.Name);
  return Names;
}

// Runs the dialog modally from the stack. False means it was cancelled or closed and the module
// was left alone; true means the values were written, even if none of them differs.
bool ShowPanelControlAppearance(TKQGuiControl& Module, QWidget* Parent) {
  TfrmPanelControl F(Module, Parent);
  if (F.exec() != QDialog::Accepted) return false;
  // Done once after all the writes rather than per property, in the same order as
  // TKQPanel::ApplyAppearance: first the layout, then the rebuild.
  Module.RelayoutControls();
  Module.RebuildControls();
  return true;
}
