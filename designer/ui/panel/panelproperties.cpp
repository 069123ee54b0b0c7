// "Panel Properties": the appearance of one design level's panel (border,
// bevel, surface, picture, text, web address); and the small questions of
// the panel (web addresses, preset names) and its font dialog.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QButtonGroup>
#include <QVBoxLayout>

#include "designer/ui/panel/paneldialogs.h"
#include "designer/ui/panel/panelformdialog.h"
#include "designer/ui/panel/panelpickers.h"
#include "foundation/base/qnmessages.h"
#include "foundation/ui/controls/audioedit.h"
#include "modular/kqlist.h"
#include "modular/panel/kqguicontrol.h"
#include "modular/panel/kqpanelmodules.h"
#include "foundation/ui/help/helpwindow.h"

namespace {

// Value is both the proposed text and the answer. It is overwritten only after Ok, so a caller
// that gets false still holds the string it passed in.
bool AskText(const std::string& Caption, const std::string& Prompt, std::string& Value, QWidget* Parent) {
  bool Ok = false;
  const QString T = QInputDialog::getText(Parent, QString::fromStdString(Caption), QString::fromStdString(Prompt),
                                          QLineEdit::Normal, QString::fromStdString(Value), &Ok);
  if (Ok) Value = T.toStdString();
  return Ok;
}

// getFont also returns a font when the user cancels, so Ok decides whether Font is replaced. On
// false the caller's font is as it was.
bool AskFont(QFont& Font, QWidget* Parent) {
  bool Ok = false;
  const QFont F = QFontDialog::getFont(&Ok, Font, Parent);
  if (Ok) Font = F;
  return Ok;
}

// The dialog edits copies: the widgets, PanelFont, Picture and PictureFileName hold the state
// being worked on. LoadFromList fills them from the list's header and SaveToList writes them back
// on Ok, so Cancel simply drops them. A new appearance field needs a line in both methods, or it
// is shown but not stored, or reset on Ok.
class TfrmKQPanelProperties : public TPanelFormDialog {
 public:
  TfrmKQPanelProperties(TKQList& List, QWidget* Parent);
  // Held by reference and written to on Ok, so the list must outlive the dialog.
  // EditPanelProperties runs the dialog modally on its own stack, which keeps that true.
  TKQList& List;
  // The whole font being edited. The edit box shows just its name, so size and style changes live
  // here until Ok.
  TQNFont PanelFont;
  std::string PictureFileName;
  // The picture as encoded file bytes, not as pixels. An empty vector means there is no picture,
  // and both the label and the save button go by that.
  std::vector<Byte> Picture;

  QComboBox *cmbxBorderStyle, *cmbxBevelInner, *cmbxBevelOuter, *cmbxTextAlign, *cbxLabelStyle, *cbxTextStyle;
  TAudioEdit *aeBorderWidth, *aeBevelWidth, *aeEscapement, *aeTextShift;
  QCheckBox *cbxParentBorder, *cbxParentBevel, *cbxParentSurface, *cbxTransparent, *cbxPictTransparent,
      *cbxParentFont;
  TQNColorCombo *ccBckGndColor, *ccGradientColor, *cbxTextColorRaised, *cbxTextColorRecessed;
  TGradientStyleCombo* gcGradientStyle;
  TShapeTypeCombo* ccSurfaceShape;
  TBrushStylesCombo* cbxBrushStyle;
  QLabel *Image1, *lblNoPict;
  // The button ids are the stored PictureStyle values: 0 Tile, 1 Stretch, 2 Center.
  QButtonGroup* rgStyle;
  QLineEdit *edtFontName, *edtWebAddress;

  void LoadFromList();
  void SaveToList();
  void UpdateFontBox() { edtFontName->setText(QString::fromStdString(PanelFont.Name)); }
  void UpdatePictureLabel();
};

// Builds the widgets, connects them and ends with LoadFromList, which needs every one of them to
// exist. New widgets take FGroup as parent and rows go to the group opened last, so the order of
// the Group and Row calls is the layout of the form.
TfrmKQPanelProperties::TfrmKQPanelProperties(TKQList& L, QWidget* Parent) : TPanelFormDialog(Parent), List(L) {
  setObjectName("frmKQPanelProperties");
  setWindowTitle(QStringLiteral("Panel Properties"));
  setWindowFlag(Qt::Tool);
  // The form has no help context of its own: the designer's topic tells of
  // the panel.
  setProperty("helpContext", 1205);
  auto* Top = new QVBoxLayout(this);
  auto* WebRow = new QHBoxLayout;
  WebRow->addWidget(new QLabel(QStringLiteral("Web Address"), this));
  edtWebAddress = new QLineEdit(this);
  edtWebAddress->setObjectName("edtWebAddress");
  WebRow->addWidget(edtWebAddress);
  Top->addLayout(WebRow);
  auto* Cols = new QHBoxLayout;
  Top->addLayout(Cols);
  auto* Left = new QVBoxLayout;
  auto* Right = new QVBoxLayout;
  Cols->addLayout(Left);
  Cols->addLayout(Right);

  Group("Border", Left);
  // In this and the other choice lists the position of an entry is the stored value, here None = 0
  // and Single = 1. Reordering entries would change the meaning of saved panels, and adding one
  // also needs the matching limit in LoadFromList raised.
  cmbxBorderStyle = Row("Style", Choices({"None", "Single"}), "cmbxBorderStyle", "Border style of the panel .");
  aeBorderWidth = Row("Width", Number(0, 64), "aeBorderWidth", "Width of the border in pixels .");
  cbxParentBorder = Row("", new QCheckBox(QStringLiteral("Parent Border"), FGroup), "cbxParentBorder",
                        "Use the border properties of the parent panel when creating the border for the panel .");
  Group("Bevel", Left);
  cmbxBevelInner = Row("Inner", Choices({"None", "Lowered", "Raised", "Space"}), "cmbxBevelInner", "Inner bevel style");
  cmbxBevelOuter = Row("Outer", Choices({"None", "Lowered", "Raised", "Space"}), "cmbxBevelOuter", "Outer bevel style");
  aeBevelWidth = Row("Width", Number(0, 64), "aeBevelWidth", "Width of the bevel .");
  cbxParentBevel = Row("", new QCheckBox(QStringLiteral("Parent Bevel"), FGroup), "cbxParentBevel");
  Group("Text", Left);
  edtFontName = Row("Font", new QLineEdit(FGroup), "edtFontName", "Font to use when writing text in the panel .");
  // The name can be changed only through the "..." button, so the box cannot drift away from
  // PanelFont.
  edtFontName->setReadOnly(true);
  auto* FontButton = Row("", new QPushButton(QStringLiteral("..."), FGroup), "btnFont");
  cbxParentFont = Row("", new QCheckBox(QStringLiteral("Parent Text"), FGroup), "cbxParentFont");
  cmbxTextAlign = Row("Alignment", Choices({"Left", "Middle", "Right", "No Text"}), "cmbxTextAlign");
  cbxLabelStyle = Row("Label style", Choices({"Default", "WWW address", "E-Mail Address"}), "cbxLabelStyle");
  cbxTextStyle = Row("Text style",
                     Choices({"None", "Raised", "Lightly Raised", "Recessed", "Heavyily Recessed", "Shadow"}),
                     "cbxTextStyle");
  // The value ends up in a SmallInt, as does the shift below; 0 to 360 and -1024 to 1024 both fit.
  aeEscapement = Row("Angle", Number(0, 360), "aeEscapement",
                     "Escapement (Angle) of text . NOTE : Font must be TrueType for rotated text to work .");
  aeTextShift = Row("Shift", Number(-1024, 1024), "aeTextShift");
  cbxTextColorRaised = Row("Raised", new TQNColorCombo(FGroup), "cbxTextColorRaised");
  cbxTextColorRecessed = Row("Recessed", new TQNColorCombo(FGroup), "cbxTextColorRecessed");

  Group("Surface", Right);
  ccBckGndColor = Row("Color", new TQNColorCombo(FGroup), "ccBckGndColor", "Surface color . ");
  cbxParentSurface = Row("", new QCheckBox(QStringLiteral("Parent Surface"), FGroup), "cbxParentSurface",
                         "Use the properties of the parent panel when drawing the surface .");
  cbxTransparent = Row("", new QCheckBox(QStringLiteral("Transparent"), FGroup), "cbxTransparent",
                       "Instead of using the parent surface properties , actually draw the parent surface onto "
                       "the surface of the panel to imitate transparency .");
  Image1 = Row("Picture", new QLabel(FGroup), "Image1", "Picture to tile on the panel");
  Image1->setFixedSize(96, 64);
  // A picture of any size is scaled into the fixed 96 by 64 box. This affects the preview alone;
  // the stored bytes keep the original size.
  Image1->setScaledContents(true);
  Image1->setFrameShape(QFrame::Box);
  lblNoPict = Row("", new QLabel(QStringLiteral("No Picture"), FGroup), "lblNoPict");
  auto* PicRow = new QHBoxLayout;
  auto* btnPicture = new QPushButton(QStringLiteral("Load Picture"), FGroup);
  btnPicture->setObjectName("btnPicture");
  btnPicture->setToolTip(QStringLiteral("Load a picture to tile on the panel surface"));
  auto* btnClearPicture = new QPushButton(QStringLiteral("Clear Picture"), FGroup);
  btnClearPicture->setObjectName("btnClearPicture");
  btnClearPicture->setToolTip(QStringLiteral("Clear the picture"));
  auto* Button1 = new QPushButton(QStringLiteral("Save Picture"), FGroup);
  Button1->setObjectName("Button1");
  Button1->setToolTip(QStringLiteral("Save picture"));
  PicRow->addWidget(btnPicture);
  PicRow->addWidget(btnClearPicture);
  PicRow->addWidget(Button1);
  // This row holds a layout and is not made by Row, so the row counter is advanced by hand.
  // Without that the next row would land in the same grid cells.
  FGrid->addLayout(PicRow, FRow++, 0, 1, 2);
  cbxPictTransparent = Row("", new QCheckBox(QStringLiteral("Picture Transparent"), FGroup), "cbxPictTransparent");
  auto* StyleBox = new QGroupBox(QStringLiteral("Style"), FGroup);
  StyleBox->setObjectName("rgStyle");
  StyleBox->setToolTip(QStringLiteral("Specifies how the picture is drawn"));
  auto* StyleRow = new QHBoxLayout(StyleBox);
  // A button group is exclusive by default, so checking one style clears the others. The group is
  // not a widget; StyleBox supplies the visible frame.
  rgStyle = new QButtonGroup(this);
  int Id = 0;
  for (const char* S : {"Tile", "Stretch", "Center"}) {
    auto* R = new QRadioButton(QString::fromLatin1(S), StyleBox);
    R->setObjectName(QStringLiteral("rgStyle%1").arg(Id));
    rgStyle->addButton(R, Id++);
    StyleRow->addWidget(R);
  }
  FGrid->addWidget(StyleBox, FRow++, 0, 1, 2);
  gcGradientStyle = Row("Gradient", new TGradientStyleCombo(FGroup), "gcGradientStyle",
                        "Gradient style to use when painting the panel surface .");
  ccGradientColor = Row("Gradient Color", new TQNColorCombo(FGroup), "ccGradientColor",
                        "Gradient color to use when drawing gradient surfaces . ");
  ccSurfaceShape = Row("Shape", new TShapeTypeCombo(FGroup), "ccSurfaceShape", "Shape to use when drawing the surface .");
  cbxBrushStyle = Row("Brush", new TBrushStylesCombo(FGroup), "cbxBrushStyle");

  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch();
  auto* Ok = new QPushButton(QStringLiteral("&Ok"), this);
  Ok->setObjectName("btnOk");
  auto* Cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  Cancel->setObjectName("btnCancel");
  auto* Help = new QPushButton(QStringLiteral("&Help"), this);
  Help->setObjectName("btnHelp");
  connect(Help, &QPushButton::clicked, this, [this] { ShowHelpFor(this); });
  Buttons->addWidget(Ok);
  Buttons->addWidget(Cancel);
  Buttons->addWidget(Help);
  Top->addLayout(Buttons);

  // The values go into the header before the dialog reports Accepted, because EditPanelProperties
  // refreshes the panels from the header once exec returns.
  connect(Ok, &QPushButton::clicked, this, [this] {
    SaveToList();
    accept();
  });
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The font makes a round trip through QFont. FromQFont writes into the existing PanelFont and
  // not a fresh one, so the colour, which a QFont cannot carry, stays. With no dialog installed,
  // or after a cancel, nothing changes.
  connect(FontButton, &QPushButton::clicked, this, [this] {
    QFont F = ToQFont(PanelFont);
    if (!PanelFontDialog || !PanelFontDialog(F, this)) return;
    FromQFont(F, PanelFont);
    UpdateFontBox();
  });
  // Loads into local variables first and replaces the current picture only when the bytes have
  // decoded. A cancelled dialog or a file Qt cannot read leaves picture, name and preview as they
  // were.
  connect(btnPicture, &QPushButton::clicked, this, [this] {
    const TKQPictureDialogs& D = KQPictureDialogs();
    ShortString Name;
    std::vector<Byte> Bytes;
    if (!D.Load || !D.Load(PictureFolder(), Name, Bytes)) return;
    QPixmap Pix;
    if (!Pix.loadFromData(Bytes.data(), static_cast<uint>(Bytes.size()))) return;
    // Bytes is empty after the move, so the check and the decoding above have to come first.
    Picture = std::move(Bytes);
    Image1->setPixmap(Pix);
    // The folder is taken from the full name, so this comes before the name is cut down. For
    // "/pics/wood.bmp" the next line keeps "wood.bmp", at most 255 bytes of it.
    RememberPictureFolder(Name);
    PictureFileName = QFileInfo(QString::fromStdString(Name)).fileName().toStdString().substr(0, 255);
    UpdatePictureLabel();
  });
  connect(btnClearPicture, &QPushButton::clicked, this, [this] {
    PictureFileName.clear();
    Picture.clear();
    Image1->clear();
    UpdatePictureLabel();
  });
  // Writes out the stored bytes, not the scaled preview. The current file name is passed in as the
  // proposal, and after a successful save the name chosen in the dialog replaces it.
  connect(Button1, &QPushButton::clicked, this, [this] {
    if (Picture.empty()) {
      ShowErrorMessage("No picture loaded");
      return;
    }
    const TKQPictureDialogs& D = KQPictureDialogs();
    ShortString Name = PictureFileName;
    if (!D.Save || !D.Save(PictureFolder(), Name, Picture)) return;
    RememberPictureFolder(Name);
    PictureFileName = QFileInfo(QString::fromStdString(Name)).fileName().toStdString().substr(0, 255);
    UpdatePictureLabel();
  });
  LoadFromList();
}

// Goes by the bytes and not by the preview: a stored picture that Qt cannot decode still counts as
// one.
void TfrmKQPanelProperties::UpdatePictureLabel() { lblNoPict->setVisible(Picture.empty()); }

// Fills the widgets from the header. Choice values are limited to the last entry of their list,
// since an index past the end would leave the box without a selection. A stored BevelInner of 7
// shows as 3, "Space", and Ok then writes 3 back.
void TfrmKQPanelProperties::LoadFromList() {
  const TKQPanelAppearance& A = List.Header.Appearance;
  PanelFont = A.Font;
  cbxParentFont->setChecked(A.ParentText);
  UpdateFontBox();
  ccBckGndColor->SetColor(A.SurfaceColor);
  aeBevelWidth->SetValue(A.BevelWidth);
  cmbxBevelInner->setCurrentIndex(std::min<int>(A.BevelInner, 3));
  cmbxBevelOuter->setCurrentIndex(std::min<int>(A.BevelOuter, 3));
  cbxParentBevel->setChecked(A.ParentBevel);
  cmbxBorderStyle->setCurrentIndex(std::min<int>(A.BorderStyle, 1));
  aeBorderWidth->SetValue(A.BorderWidth);
  cbxParentBorder->setChecked(A.ParentBorder);
  cbxParentSurface->setChecked(A.ParentSurface);
  Picture = A.Picture;
  QPixmap Pix;
  // If decoding fails the preview stays blank, but Picture keeps the bytes, so Ok stores them
  // unchanged.
  if (!Picture.empty() && Pix.loadFromData(Picture.data(), static_cast<uint>(Picture.size()))) Image1->setPixmap(Pix);
  PictureFileName = A.PictureFileName;
  cbxTransparent->setChecked(A.Transparent);
  cbxPictTransparent->setChecked(A.PictureTransparent);
  gcGradientStyle->SetGradientStyle(A.GradientStyle);
  ccGradientColor->SetColor(A.GradientColor);
  cmbxTextAlign->setCurrentIndex(std::min<int>(A.TextAlign, 3));
  ccSurfaceShape->SetShapeType(A.SurfaceShape);
  // The top level has no parent to take from.
  const bool Root = !List.Parent;
  // Disabling a box does not uncheck it. On the top level the loaded parent flags therefore go
  // back unchanged on Ok, apart from Transparent, which SaveToList forces off.
  for (QCheckBox* B : {cbxParentBorder, cbxParentSurface, cbxTransparent, cbxParentBevel, cbxParentFont})
    B->setEnabled(!Root);
  // The limit maps a stored style of 5 to 2, Center. Checking that button unchecks any other in
  // the group.
  if (QAbstractButton* S = rgStyle->button(std::min<int>(A.PictureStyle, 2))) S->setChecked(true);
  cbxBrushStyle->SetBrushStyle(A.BrushStyle);
  cbxLabelStyle->setCurrentIndex(std::min<int>(A.LabelStyle, 2));
  cbxTextStyle->setCurrentIndex(std::min<int>(A.TextStyle, 5));
  aeEscapement->SetValue(A.Escapement);
  aeTextShift->SetValue(A.TextShift);
  cbxTextColorRaised->SetColor(A.TextColorRaised);
  cbxTextColorRecessed->SetColor(A.TextColorRecessed);
  edtWebAddress->setText(QString::fromStdString(A.WebAddress));
  UpdatePictureLabel();
}

// Writes every edited value into the header at once. It does not redraw anything; the caller does
// that with RefreshPanels.
void TfrmKQPanelProperties::SaveToList() {
  TKQPanelAppearance& A = List.Header.Appearance;
  // Brings an int into the range of a Byte before the cast, which would otherwise wrap: -1, the
  // index of a combo box with no selection, becomes 0 and not 255, and 300 becomes 255.
  auto B = [](int V) { return static_cast<Byte>(std::clamp(V, 0, 255)); };
  A.BevelWidth = B(aeBevelWidth->IntValue());
  A.BevelInner = B(cmbxBevelInner->currentIndex());
  A.BevelOuter = B(cmbxBevelOuter->currentIndex());
  A.ParentBevel = cbxParentBevel->isChecked();
  A.BorderStyle = B(cmbxBorderStyle->currentIndex());
  A.BorderWidth = B(aeBorderWidth->IntValue());
  A.ParentBorder = cbxParentBorder->isChecked();
  A.SurfaceColor = ccBckGndColor->Color();
  A.ParentSurface = cbxParentSurface->isChecked();
  A.Font = PanelFont;
  A.ParentText = cbxParentFont->isChecked();
  A.TextAlign = B(cmbxTextAlign->currentIndex());
  A.Picture = Picture;
  A.PictureFileName = PictureFileName;
  // The top level is never transparent.
  A.Transparent = List.Parent && cbxTransparent->isChecked();
  A.PictureTransparent = cbxPictTransparent->isChecked();
  A.GradientStyle = gcGradientStyle->GradientStyle();
  A.GradientColor = ccGradientColor->Color();
  A.SurfaceShape = ccSurfaceShape->ShapeType();
  // checkedId answers -1 when no button is checked; that is stored as 0, Tile.
  A.PictureStyle = B(std::max(0, rgStyle->checkedId()));
  A.BrushStyle = cbxBrushStyle->BrushStyle();
  A.Escapement = static_cast<SmallInt>(aeEscapement->IntValue());
  A.TextStyle = B(cbxTextStyle->currentIndex());
  A.LabelStyle = B(cbxLabelStyle->currentIndex());
  A.TextShift = static_cast<SmallInt>(aeTextShift->IntValue());
  A.TextColorRaised = cbxTextColorRaised->Color();
  A.TextColorRecessed = cbxTextColorRecessed->Color();
  // The limit counts bytes of the UTF-8 text, not characters. EditListWebAddress applies the same
  // 255 to the same field.
  A.WebAddress = edtWebAddress->text().toStdString().substr(0, 255);
}

}  // namespace

// Both questions go through replaceable functions, so other code can answer them without a dialog.
// An empty function is allowed and acts like a cancel.
std::function<bool(const std::string&, const std::string&, std::string&, QWidget*)> PanelInputQueryHandler = AskText;
std::function<bool(QFont&, QWidget*)> PanelFontDialog = AskFont;

// Also serves the preset name question of the panel window. False means cancelled or no handler
// installed, and callers then change nothing.
bool PanelInputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value, QWidget* Parent) {
  return PanelInputQueryHandler && PanelInputQueryHandler(Caption, Prompt, Value, Parent);
}

bool EditPanelProperties(TKQList& List, QWidget* Parent) {
  // Must come before the dialog is built, because its constructor already reads the header's
  // appearance into the widgets.
  List.InheritAppearance();
  TfrmKQPanelProperties F(List, Parent);
  if (F.exec() != QDialog::Accepted) return false;
  // Reached only after Ok, when SaveToList has updated the header. The true result tells the
  // caller that the design was edited; the panel window marks it as changed on that.
  List.RefreshPanels();
  return true;
}

// Works on a copy and hands the answer to the module's setter. An empty text confirmed with Ok is
// passed on as well, so it is not the same as a cancel.
bool EditControlWebAddress(TKQGuiControl& Module, QWidget* Parent) {
  std::string Address = Module.WebAddress;
  if (!PanelInputQuery("Web address", "Enter WWW or E-Mail address .", Address, Parent)) return false;
  Module.SetWebAddress(Address);
  return true;
}

// The same question for a whole level. The address is written straight into the header, so the
// 255-byte limit and the refresh are done here.
bool EditListWebAddress(TKQList& List, QWidget* Parent) {
  std::string Address = List.Header.Appearance.WebAddress;
  if (!PanelInputQuery("Web address", "Enter WWW or E-Mail address .", Address, Parent)) return false;
  List.Header.Appearance.WebAddress = Address.substr(0, 255);
  List.RefreshPanels();
  return true;
}
