/*
 * Edits the colours, font and windows-colours switch of the structure views directly in the
 * application object, so the settings are the state and the controls mirror them. LoadSettings
 * takes a snapshot and fills the controls; after that a user's change runs ApplyColors,
 * ApplyPreset or one of the checkbox and font handlers, which write the settings and repaint the
 * open views. FLoading separates index and check changes made by the code from those made by the
 * user. The Cancel button writes the snapshot back through RestoreSettings.
 */
#include "designer/ui/structure/kqcolorsdialog.h"

#include <QApplication>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "designer/ui/designerwindow.h"
#include "designer/ui/structure/kqstructureeditor.h"
#include "foundation/ui/colorsdialog.h"
#include "foundation/ui/qnforms.h"

namespace {

// The settings' eleven colours, in the order of the structure views.
Integer* ColorField(TCustomVornaApplication& A, int i) {
  // An entry's place ties it to the same place in Names, Captions, Combos and FKept, so a new
  // colour has to go into each of them at one index. The index is not checked: i must lie in
  // 0..kStructureColorCount - 1.
  Integer* F[kStructureColorCount] = {&A.BKGND,    &A.FGND,       &A.WIRE,         &A.FBKWIRE,
                                      &A.CRITICALWIRE, &A.LIVEWIRE, &A.SELECTED,   &A.UNSELECTED,
                                      &A.SELECTEDTEXT, &A.UNSELECTEDTEXT, &A.IO};
  return F[i];
}

QIcon Swatch(Integer Color) {
  QPixmap P(16, 12);
  P.fill(ColorToQColor(Color));
  // The pen draws at 0 and 15 across and at 0 and 11 down, the outermost pixels of a 16 by 12
  // pixmap. The unnamed painter ends with this statement, before the icon is made from P.
  QPainter(&P).drawRect(0, 0, 15, 11);
  return QIcon(P);
}

}  // namespace

void RepaintStructureViews() {
  for (QWidget* W : QApplication::allWidgets())
    if (auto* E = qobject_cast<TKQStructureEditor*>(W)) E->RefreshNodes();
}

TfrmTCDColors::TfrmTCDColors(TCustomVornaApplication& App, QWidget* Parent) : QDialog(Parent), FApp(App) {
  setObjectName("TfrmTCDColors");
  setProperty("helpContext", 1205);
  setWindowTitle("TCD Colors");
  setWindowFlag(Qt::Tool, true);
  static const char* const Names[kStructureColorCount] = {
      "ccBkGnd",    "ccFGnd",       "ccWire",         "ccFbkWire",        "ccCriticalWire", "ccLiveWire",
      "ccSelected", "ccUnselected", "ccSelectedText", "ccUnselectedText", "ccIO"};
  static const char* const Captions[kStructureColorCount] = {
      "Background", "Foreground", "Wire Default",  "Feedback Wire",   "Critical Wire", "Constant Wire",
      "Selected",   "Unselected", "Selected Text", "Unselected Text", "IO"};
  auto* Body = new QVBoxLayout(this);
  gbColors = new QGroupBox("Colors", this);
  gbColors->setObjectName("gbColors");
  auto* Grid = new QGridLayout(gbColors);
  for (int i = 0; i < kStructureColorCount; ++i) {
    Combos[i] = new QComboBox(gbColors);
    Combos[i]->setObjectName(Names[i]);
    for (const TNamedColor& C : NamedColors()) Combos[i]->addItem(Swatch(C.Color), C.Name, C.Color);
    // Six rows, with a pair of columns for label and box: i = 7 gives row 1, label column 2 and
    // box column 3.
    Grid->addWidget(new QLabel(Captions[i], gbColors), i % 6, (i / 6) * 2);
    Grid->addWidget(Combos[i], i % 6, (i / 6) * 2 + 1);
    // Connected after the box is filled: the first addItem moves the index from -1 to 0 and would
    // otherwise run ApplyColors while later entries of Combos are still null.
    connect(Combos[i], &QComboBox::currentIndexChanged, this, [this] {
      if (!FLoading) ApplyColors();
    });
  }
  Body->addWidget(gbColors);
  auto* FontRow = new QHBoxLayout;
  edtFont = new QLineEdit(this);
  edtFont->setObjectName("edtFont");
  edtFont->setReadOnly(true);
  auto* btnFont = new QPushButton("...", this);
  btnFont->setObjectName("btnFont");
  FontRow->addWidget(new QLabel("Font", this));
  FontRow->addWidget(edtFont, 1);
  FontRow->addWidget(btnFont);
  Body->addLayout(FontRow);
  cbWindowsColors = new QCheckBox("Use windows colors", this);
  cbWindowsColors->setObjectName("cbWindowsColors");
  Body->addWidget(cbWindowsColors);
  auto* Row = new QHBoxLayout;
  for (int p = 1; p <= 4; ++p) {
    auto* B = new QPushButton(QStringLiteral("Defaults %1").arg(p), this);
    B->setObjectName(QStringLiteral("btnDefaults%1").arg(p));
    // Push buttons in a dialog are auto-default in Qt; switched off so that Enter does not fire a
    // preset.
    B->setAutoDefault(false);
    Row->addWidget(B);
    connect(B, &QPushButton::clicked, this, [this, p] { ApplyPreset(p); });
  }
  Body->addLayout(Row);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch(1);
  auto* Ok = new QPushButton("&Ok", this);
  Ok->setObjectName("btnOk");
  auto* Cancel = new QPushButton("&Cancel", this);
  Cancel->setObjectName("btnCancel");
  auto* Help = new QPushButton("&Help", this);
  Help->setObjectName("btnHelp");
  Help->setEnabled(bool(DesignerWindowHooks().ShowHelp));
  for (QPushButton* B : {Ok, Cancel, Help}) Buttons->addWidget(B);
  Body->addLayout(Buttons);

  connect(cbWindowsColors, &QCheckBox::toggled, this, [this](bool On) {
    if (FLoading) return;
    FApp.SetUseWindowsColors(On);
    UpdateFontBox();
    RepaintStructureViews();
  });
  connect(btnFont, &QPushButton::clicked, this, [this] {
    bool Chosen = false;
    QFont Start(AnsiToQString(FApp.StructureFont.Name));
    Start.setPointSize(std::max<Integer>(1, FApp.StructureFont.Size));
    const QFont F = QFontDialog::getFont(&Chosen, Start, this);
    if (!Chosen) return;
    FApp.StructureFont.Name = QStringToAnsi(F.family()).substr(0, 255);
    // Qt reports a point size of -1 for a font sized in pixels; the old size then stays.
    FApp.StructureFont.Size = F.pointSize() > 0 ? F.pointSize() : FApp.StructureFont.Size;
    // One bit for each style, so bold italic gives 1 | 2 = 3.
    FApp.StructureFont.Style = Byte((F.bold() ? 1 : 0) | (F.italic() ? 2 : 0) | (F.underline() ? 4 : 0) |
                                    (F.strikeOut() ? 8 : 0));
    UpdateFontBox();
    RepaintStructureViews();
  });
  connect(Ok, &QPushButton::clicked, this, [this] {
    RepaintStructureViews();
    accept();
  });
  connect(Cancel, &QPushButton::clicked, this, [this] {
    RestoreSettings();
    reject();
  });
  connect(Help, &QPushButton::clicked, this, [] {
    if (DesignerWindowHooks().ShowHelp) DesignerWindowHooks().ShowHelp(1205);
  });
  LoadSettings();
}

// Runs with FLoading set, because inserting and selecting can both change the box's index. An
// entry added for an unnamed colour is found by findData the next time, so it is not added twice;
// 255 would read $000000ff.
void TfrmTCDColors::SelectColor(QComboBox* Box, Integer Color) {
  int At = Box->findData(Color);
  if (At < 0) {
    // A colour the palette has no name for is kept as it is.
    Box->insertItem(0, Swatch(Color), QStringLiteral("$%1").arg(quint32(Color), 8, 16, QChar('0')), Color);
    At = 0;
  }
  Box->setCurrentIndex(At);
}

void TfrmTCDColors::LoadSettings() {
  // The snapshot is taken before the controls are touched. Calling LoadSettings again moves the
  // point that Cancel returns to.
  for (int i = 0; i < kStructureColorCount; ++i) FKept[i] = *ColorField(FApp, i);
  FKeptFont = FApp.StructureFont;
  FKeptWindows = FApp.TCDUSEWINDOWSCOLORS;
  ShowColors();
  FLoading = true;
  cbWindowsColors->setChecked(FApp.TCDUSEWINDOWSCOLORS);
  FLoading = false;
  UpdateFontBox();
}

void TfrmTCDColors::ShowColors() {
  // Without the flag, the first box to change would run ApplyColors, which writes all the boxes
  // into the settings and so overwrites colours that have not been shown yet.
  FLoading = true;
  for (int i = 0; i < kStructureColorCount; ++i) SelectColor(Combos[i], *ColorField(FApp, i));
  FLoading = false;
}

void TfrmTCDColors::ApplyColors() {
  for (int i = 0; i < kStructureColorCount; ++i) *ColorField(FApp, i) = Combos[i]->currentData().toInt();
  FApp.SetUseWindowsColors(cbWindowsColors->isChecked());
  RepaintStructureViews();
}

bool ApplyStructureColorPresetOf(TCustomVornaApplication& App, int Preset) {
  switch (Preset) {
    case 1: App.SetStructureColors1(); return true;
    case 2: App.SetStructureColors2(); return true;
    case 3: App.SetStructureColors3(); return true;
    case 4: App.SetStructureColors4(); return true;
    default: return false;
  }
}

void TfrmTCDColors::ApplyPreset(int Preset) {
  if (!ApplyStructureColorPresetOf(FApp, Preset)) return;
  ShowColors();
  RepaintStructureViews();
}

// The colour boxes are greyed while the windows colours are in use; the font button stays usable
// either way.
void TfrmTCDColors::UpdateFontBox() {
  gbColors->setEnabled(!FApp.TCDUSEWINDOWSCOLORS);
  edtFont->setText(AnsiToQString(FApp.StructureFont.Name));
}

void TfrmTCDColors::RestoreSettings() {
  for (int i = 0; i < kStructureColorCount; ++i) *ColorField(FApp, i) = FKept[i];
  FApp.StructureFont = FKeptFont;
  FApp.SetUseWindowsColors(FKeptWindows);
  RepaintStructureViews();
}

bool ShowStructureColorsDialog(TCustomVornaApplication& App, QWidget* Parent) {
  TfrmTCDColors D(App, Parent);
  return D.exec() == QDialog::Accepted;
}
