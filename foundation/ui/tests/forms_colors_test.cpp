// The "Environment Colors" dialog worked by objectName.
#include "foundation/ui/colorsdialog.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "controls_testapp.h"
#include "foundation/base/qnsystem.h"

namespace {

// Gives each test a fresh temporary home folder, so colours saved on the machine do not affect the
// expected values, and counts how often the change hook is called.
class ColorsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ControlsTestApp();
    // A writable array and not a literal, because mkdtemp replaces the six X characters in place.
    char tmpl[] = "/tmp/vorna-colors-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    home = tmpl;
    ::setenv("VORNA_HOME", home.c_str(), 1);
    ASSERT_TRUE(InitializeBaseFolders());
    SetColorsChangedHook([this] { ++changes; });
  }
  void TearDown() override
  {
    // The hook captures this fixture, which is destroyed after the test, so it must be cleared
    // before then.
    SetColorsChangedHook(nullptr);
    std::filesystem::remove_all(home);
  }
  std::string home;
  int changes = 0;
};

}  // namespace

TEST_F(ColorsDialogTest, PaletteClicksChangeAtOnceAndCancelGoesBackToTheFile)
{
  TVornaColors colors;
  // An earlier OK left "Note" blue; the file says nothing (no file).
  colors.Set(ecNote, 0xFF0000);
  TAForm_Colors dlg(colors);
  auto* facets = dlg.findChild<QTableWidget*>("gridFacets");
  auto* palette = dlg.findChild<QTableWidget*>("gridPalette");
  ASSERT_NE(facets, nullptr);
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(facets->rowCount(), 25);
  EXPECT_EQ(facets->item(1, 0)->text(), "Selection");
  EXPECT_EQ(facets->item(2, 0)->text(), "Note");

  // Selecting a row of the facet grid makes that facet current and moves the palette mark to its
  // colour; column 2 of the palette holds the colour's name.
  facets->setCurrentCell(2, 0);
  EXPECT_EQ(dlg.SelectedFacet(), ecNote);
  EXPECT_EQ(palette->item(dlg.MarkedPaletteRow(), 2)->text(), "clBlue");

  int red = NamedColorIndex(0x0000FF);
  ASSERT_GE(red, 0);
  // Takes effect without OK: the colour is already in the shared object and the hook has been
  // called once.
  dlg.SelectPaletteRow(red);
  EXPECT_EQ(colors.Get(ecNote), 0x0000FF);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(dlg.MarkedPaletteRow(), red);

  dlg.findChild<QPushButton*>("btnCancel")->click();
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  // The built-in colour, not the blue from before the dialog.
  EXPECT_EQ(colors.Get(ecNote), 255);
}

TEST_F(ColorsDialogTest, DefaultsAndOkKeep)
{
  TVornaColors colors;
  colors.Set(ecBackground, 0x123456);  // no name: the palette stays
  TAForm_Colors dlg(colors);
  EXPECT_EQ(dlg.MarkedPaletteRow(), -1);
  dlg.findChild<QPushButton*>("btnDefaults")->click();
  // 16777215 is 0xFFFFFF, white, so the palette has a named row to mark again.
  EXPECT_EQ(colors.Get(ecBackground), 16777215);
  EXPECT_EQ(dlg.findChild<QTableWidget*>("gridPalette")->item(dlg.MarkedPaletteRow(), 2)->text(), "clWhite");
  // The 0 is the colour black and not a row number; NamedColorIndex turns it into the row. No
  // facet was picked in this test, so the choice goes to the one current when the dialog opens,
  // the background.
  dlg.SelectPaletteRow(NamedColorIndex(0));
  dlg.findChild<QPushButton*>("btnOk")->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(colors.Get(ecBackground), 0);
  EXPECT_EQ(ColorToQColor(0x0000FF), QColor(255, 0, 0));
}
