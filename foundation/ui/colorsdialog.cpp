/*
 * Builds the colour dialog around two tables, facets on the left and named colours on the right,
 * and edits the caller's TVornaColors in place. Choosing a facet looks its colour up in
 * NamedColors and moves the mark; clicking a palette row goes the other way, writing that colour
 * into the facet and then calling the change hook. FMarked links the two directions, and
 * PaintPalette shows it. As edits take effect immediately, Ok has nothing to store, while reject
 * copies FSaved back.
 */
#include "foundation/ui/colorsdialog.h"
#include "foundation/base/hookregistry.h"
#include "foundation/ui/help/helpwindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Empty until a hook is set, so callers test it before calling.
std::function<void()> gColorsChanged;

// Sets the top bit to tell a system colour from a plain one: Sys(15) is 0x8000000F, a negative
// Integer. The detour through unsigned is needed because 0x80000000 does not fit a signed int.
constexpr Integer Sys(int N) { return static_cast<Integer>(0x80000000u | static_cast<unsigned>(N)); }

// Translates a system colour number into a role of the application palette. The palette is read at
// each call, so a later theme change shows up in the next lookup. Numbers without a case, such as
// 0 for clScrollBar, get the button colour.
QColor SystemColor(int N)
{
  const QPalette p = QApplication::palette();
  switch (N) {
    case 1: case 12: return p.color(QPalette::Window).darker(150);
    case 2: case 13: return p.color(QPalette::Highlight);
    case 3: case 11: return p.color(QPalette::Mid);
    case 4: case 15: case 22: return p.color(QPalette::Button);
    case 5: case 24: return p.color(QPalette::Base);
    case 6: case 21: return p.color(QPalette::Shadow);
    case 7: case 8: case 18: case 23: return p.color(QPalette::WindowText);
    case 9: case 14: return p.color(QPalette::HighlightedText);
    case 10: case 20: return p.color(QPalette::Light);
    case 16: return p.color(QPalette::Dark);
    case 17: case 19: return p.color(QPalette::Disabled, QPalette::Text);
    default: return p.color(QPalette::Button);
  }
}

}  // namespace

void SetColorsChangedHook(std::function<void()> Hook) { gColorsChanged = std::move(Hook); }
VORNA_REGISTER_HOOK("SetColorsChangedHook", Program, gColorsChanged);

const std::vector<TNamedColor>& NamedColors()
{
  // The position in this list is also the row in gridPalette, and both NamedColorIndex and
  // SelectPaletteRow rely on that. Red sits in the low byte, which is why clRed is 0x0000FF and
  // clBlue 0xFF0000.
  static const std::vector<TNamedColor> colors = {
      {"clBlack", 0x000000},      {"clMaroon", 0x000080},     {"clGreen", 0x008000},
      {"clOlive", 0x008080},      {"clNavy", 0x800000},       {"clPurple", 0x800080},
      {"clTeal", 0x808000},       {"clGray", 0x808080},       {"clSilver", 0xC0C0C0},
      {"clRed", 0x0000FF},        {"clLime", 0x00FF00},       {"clYellow", 0x00FFFF},
      {"clBlue", 0xFF0000},       {"clFuchsia", 0xFF00FF},    {"clAqua", 0xFFFF00},
      {"clWhite", 0xFFFFFF},      {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
      {"clCream", 0xF0FBFF},      {"clMedGray", 0xA4A0A0},    {"clScrollBar", Sys(0)},
      {"clBackground", Sys(1)},   {"clActiveCaption", Sys(2)}, {"clInactiveCaption", Sys(3)},
      {"clMenu", Sys(4)},         {"clWindow", Sys(5)},       {"clWindowFrame", Sys(6)},
      {"clMenuText", Sys(7)},     {"clWindowText", Sys(8)},   {"clCaptionText", Sys(9)},
      {"clActiveBorder", Sys(10)}, {"clInactiveBorder", Sys(11)}, {"clAppWorkSpace", Sys(12)},
      {"clHighlight", Sys(13)},   {"clHighlightText", Sys(14)}, {"clBtnFace", Sys(15)},
      {"clBtnShadow", Sys(16)},   {"clGrayText", Sys(17)},    {"clBtnText", Sys(18)},
      {"clInactiveCaptionText", Sys(19)}, {"clBtnHighlight", Sys(20)}, {"cl3DDkShadow", Sys(21)},
      {"cl3DLight", Sys(22)},     {"clInfoText", Sys(23)},    {"clInfoBk", Sys(24)},
  };
  return colors;
}

int NamedColorIndex(Integer Color)
{
  const auto& c = NamedColors();
  // Compares the stored numbers, not the look on screen: a plain colour that happens to equal the
  // current button face is not found as clBtnFace.
  for (size_t i = 0; i < c.size(); ++i)
    if (c[i].Color == Color) return static_cast<int>(i);
  return -1;
}

QColor ColorToQColor(Integer Color)
{
  // Unsigned, so that the shifts and the top-bit test do not depend on the sign.
  const auto u = static_cast<uint32_t>(Color);
  if (u & 0x80000000u) return SystemColor(static_cast<int>(u & 0xFF));
  // For clSkyBlue, 0xF0CAA6, this takes red 0xA6, green 0xCA and blue 0xF0.
  return QColor(u & 0xFF, (u >> 8) & 0xFF, (u >> 16) & 0xFF);
}

// Keeps a reference to Colors, so the caller's object must outlive the dialog.
TAForm_Colors::TAForm_Colors(TVornaColors& Colors, QWidget* Parent) : QDialog(Parent), FColors(Colors)
{
  setObjectName("AForm_Colors");
  setWindowTitle(QStringLiteral("Environment Colors"));
  // The copy Cancel goes back to: the colour file, else the built-in colours.
  if (!FSaved.LoadFromFile(EnvColorFileName())) FSaved.SetDefaults();

  auto* facetLabel = new QLabel(QStringLiteral("Facet of Environment"), this);
  facetLabel->setObjectName("Label1");
  gridFacets = new QTableWidget(kEnvColorCount, 1, this);
  gridFacets->setObjectName("gridFacets");
  gridFacets->horizontalHeader()->hide();
  gridFacets->verticalHeader()->hide();
  gridFacets->horizontalHeader()->setStretchLastSection(true);
  gridFacets->setSelectionBehavior(QAbstractItemView::SelectRows);
  gridFacets->setSelectionMode(QAbstractItemView::SingleSelection);
  gridFacets->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Dialog rows have their own order, so a row goes through EnvColorAtDialogRow here and wherever
  // a facet is looked up later.
  for (int row = 0; row < kEnvColorCount; ++row)
    gridFacets->setItem(row, 0, new QTableWidgetItem(QString::fromLatin1(EnvColorCaption(EnvColorAtDialogRow(row)))));

  auto* paletteLabel = new QLabel(QStringLiteral("Windows Color Palette"), this);
  paletteLabel->setObjectName("Label2");
  const auto& named = NamedColors();
  gridPalette = new QTableWidget(static_cast<int>(named.size()), 3, this);
  gridPalette->setObjectName("gridPalette");
  gridPalette->horizontalHeader()->hide();
  gridPalette->verticalHeader()->hide();
  gridPalette->verticalHeader()->setDefaultSectionSize(13);
  gridPalette->verticalHeader()->setMinimumSectionSize(13);
  gridPalette->setColumnWidth(0, 14);
  gridPalette->setColumnWidth(1, 20);
  gridPalette->setColumnWidth(2, 200);
  gridPalette->setSelectionBehavior(QAbstractItemView::SelectRows);
  gridPalette->setSelectionMode(QAbstractItemView::SingleSelection);
  gridPalette->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gridPalette->setShowGrid(false);
  for (int i = 0; i < static_cast<int>(named.size()); ++i) {
    // The mark column needs an item even while it is blank, because PaintPalette uses item(i, 0)
    // without a null check.
    gridPalette->setItem(i, 0, new QTableWidgetItem());
    auto* swatch = new QTableWidgetItem();
    // Swatches are coloured once, here; a theme change while the dialog is open does not recolour
    // them.
    swatch->setBackground(ColorToQColor(named[static_cast<size_t>(i)].Color));
    gridPalette->setItem(i, 1, swatch);
    gridPalette->setItem(i, 2, new QTableWidgetItem(QString::fromLatin1(named[static_cast<size_t>(i)].Name)));
  }

  auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
  ok->setObjectName("btnOk");
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel->setObjectName("btnCancel");
  auto* help = new QPushButton(QStringLiteral("&Help"), this);
  help->setObjectName("btnHelp");
  auto* defaults = new QPushButton(QStringLiteral("Set Defaults"), this);
  defaults->setObjectName("btnDefaults");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &TAForm_Colors::reject);
  connect(defaults, &QPushButton::clicked, this, &TAForm_Colors::SetDefaults);
  connect(help, &QPushButton::clicked, this, [this] { ShowHelpFor(this); });

  auto* grids = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(facetLabel);
  left->addWidget(gridFacets);
  auto* right = new QVBoxLayout;
  right->addWidget(paletteLabel);
  right->addWidget(gridPalette);
  grids->addLayout(left);
  grids->addLayout(right);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(defaults);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addWidget(help);
  auto* all = new QVBoxLayout(this);
  all->addLayout(grids);
  all->addLayout(buttons);
  resize(560, 420);

  // Following the current cell lets the arrow keys choose a facet as well. The palette reacts to
  // clicks instead, so moving through it by keyboard changes no colour.
  connect(gridFacets, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int, int) { SelectFacetRow(row); });
  connect(gridPalette, &QTableWidget::cellClicked, this, [this](int row, int) { SelectPaletteRow(row); });
  gridFacets->setCurrentCell(0, 0);
  // Called directly so that the first facet's colour is marked whether or not setCurrentCell
  // reported a change.
  SelectFacetRow(0);
}

TAForm_Colors::~TAForm_Colors() = default;

int TAForm_Colors::SelectedFacet() const { return EnvColorAtDialogRow(gridFacets->currentRow()); }

// Moves the mark to match the facet's present colour and changes no colour itself, so SetDefaults
// can reuse it to refresh the display.
void TAForm_Colors::SelectFacetRow(int Row)
{
  int facet = EnvColorAtDialogRow(Row);
  if (facet < 0) return;
  int row = NamedColorIndex(FColors.Get(facet));
  // A colour without a name leaves the palette where it was.
  if (row >= 0) {
    FMarked = row;
    gridPalette->scrollToItem(gridPalette->item(row, 0), QAbstractItemView::PositionAtTop);
  } else {
    // No row has index -1, so the repaint below removes the old mark.
    FMarked = -1;
  }
  PaintPalette();
}

void TAForm_Colors::SelectPaletteRow(int Row)
{
  int facet = SelectedFacet();
  const auto& named = NamedColors();
  // Covers a palette click with no facet selected as well as a row outside the list, before either
  // number is used.
  if (facet < 0 || Row < 0 || Row >= static_cast<int>(named.size())) return;
  FColors.Set(facet, named[static_cast<size_t>(Row)].Color);
  FMarked = Row;
  PaintPalette();
  // Comes after Set, since whoever repaints from the hook needs the new colour already in place.
  if (gColorsChanged) gColorsChanged();
}

void TAForm_Colors::SetDefaults()
{
  FColors.SetDefaults();
  SelectFacetRow(gridFacets->currentRow());
  if (gColorsChanged) gColorsChanged();
}

// QDialog also calls this for Escape and for closing the window, so these undo the edits just as
// the Cancel button does. The colours go back before the base class hides the dialog and emits its
// signals.
void TAForm_Colors::reject()
{
  FColors.Assign(FSaved);
  QDialog::reject();
}

void TAForm_Colors::PaintPalette()
{
  // Visits each row, so the previous mark is cleared without having to remember where it was.
  for (int i = 0; i < gridPalette->rowCount(); ++i)
    gridPalette->item(i, 0)->setText(i == FMarked ? QStringLiteral("\u25B6") : QString());
}

void InstallColorsDialog()
{
  // The dialog lives on the stack and exec blocks until it closes, so the borrowed Colors
  // reference stays valid throughout. The result is true for Ok and false for any other way out.
  SetEditColorsHandler([](TVornaColors& Colors) {
    TAForm_Colors dlg(Colors, QApplication::activeWindow());
    return dlg.exec() == QDialog::Accepted;
  });
}
