// The "Environment Colors" dialog: picks one of the named colours for each
// facet of the environment. Changes show at once (the main window is told
// through the colours-changed hook); Cancel puts back the colours of the
// colour file (or the built-in ones), not those before the dialog.
#pragma once

#include <functional>

#include <QDialog>

#include "foundation/app/vornacolors.h"

class QTableWidget;

// Called after every change a palette click makes; the program binds it
// to the main window, which has every window repaint.
void SetColorsChangedHook(std::function<void()> Hook);

struct TNamedColor {
  const char* Name;
  Integer Color;  // 0x00BBGGRR or a system colour from 0x80000000
};
// The colours the dialog's palette offers, in the GUI library's order.
const std::vector<TNamedColor>& NamedColors();
// The palette row of a colour, -1 when it has no name.
int NamedColorIndex(Integer Color);
// The colour as the screen shows it (system colours through the palette).
QColor ColorToQColor(Integer Color);

class TAForm_Colors : public QDialog {
  Q_OBJECT
 public:
  explicit TAForm_Colors(TVornaColors& Colors, QWidget* Parent = nullptr);
  ~TAForm_Colors() override;

  // The facet of the selected facet row and the palette row marked for it.
  int SelectedFacet() const;
  int MarkedPaletteRow() const { return FMarked; }

  void SelectFacetRow(int Row);
  void SelectPaletteRow(int Row);
  void SetDefaults();
  void reject() override;

 private:
  void PaintPalette();

  TVornaColors& FColors;
  TVornaColors FSaved;
  QTableWidget* gridFacets;
  QTableWidget* gridPalette;
  int FMarked = -1;
};

// Installs the dialog as TVornaColors::EditColors.
void InstallColorsDialog();
