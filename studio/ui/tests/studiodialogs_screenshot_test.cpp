// Pictures of the chord, note-table, harmonizer, tools, instrument,
// keyboard, synthesizer, SoundFont and repository windows, written to
// build/screenshots/ for a look; each must render at a useful size.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTableWidget>
#include <filesystem>

#include "rack/rack/synth.h"
#include "studio/ui/edittools/toolsdialog.h"
#include "studio/ui/songdialogs/harmonydialogs.h"
#include "studio/ui/songdialogs/instrdialog.h"
#include "studio/ui/songdialogs/keyboardform.h"
#include "studio/ui/songdialogs/repositorydialogs.h"
#include "studio/ui/tests/projectwindow_testutil.h"

namespace {

// Takes one picture: the window is shown and its pending events are run before the grab, so layout
// and first paint are done. The checks are EXPECTs, so one bad picture doesn't keep the later
// windows from being taken.
void Shoot(QWidget* W, const char* File) {
  W->show();
  QApplication::processEvents();
  const QImage I = W->grab().toImage();
  EXPECT_GT(I.width(), 200) << File;
  EXPECT_GT(I.height(), 100) << File;
  // The path climbs four folders up from the test data. mkpath creates missing parents and also
  // succeeds if the folder exists; save creates no folders.
  const QString Dir = QStringLiteral(VORNA_TEST_DATA "/../../../../build/screenshots");
  QDir().mkpath(Dir);
  EXPECT_TRUE(I.save(Dir + "/" + File)) << File;
  W->hide();
}

}  // namespace

using StudioDialogsScreenshot = ProjectWindowTest;

// Each window lives in its own block and is destroyed before the next one is built.
TEST_F(StudioDialogsScreenshot, EveryWindow) {
  std::filesystem::create_directories(AppDir + "Config");
  {
    TAForm_ChordSequence F;
    TChordPreset P;
    F.SetChordSequence(P);
    Shoot(&F, "chordsequence.png");
  }
  {
    TAForm_NoteTable F;
    F.ShowNoteChecks();
    Shoot(&F, "notetable.png");
  }
  {
    TAForm_Harmony F;
    F.LoadControls(F.Working());
    Shoot(&F, "harmony.png");
  }
  {
    TAForm_Tools F;
    F.SetUp();
    Shoot(&F, "tools.png");
  }
  {
    TAForm_Instr F;
    F.Setup({"Dummy MIDI Out A", "Dummy MIDI Out B"});
    Shoot(&F, "instruments_map.png");
    // Shoot hides the form when done, so the same form can change page and be shown again.
    F.PGInstr->setCurrentIndex(1);
    Shoot(&F, "instruments_definitions.png");
    F.PGInstr->setCurrentIndex(2);
    Shoot(&F, "instruments_names.png");
  }
  {
    TAForm_Keyboard K(seq.get(), nullptr);
    Shoot(&K, "keyboard.png");
  }
  {
    // Declared before the form that gets its address, so it is destroyed after it.
    TSynth Rack;
    TAForm_ThreadPriority F(&Rack, Rack.Settings());
    Shoot(&F, "synthsettings.png");
  }
  {
    TSoundFonts Fonts;
    // The bank is optional: without it the window is still pictured.
    if (std::filesystem::exists("/usr/share/sounds/sf2/TimGM6mb.sf2"))
      Fonts.LoadBank(0, "/usr/share/sounds/sf2/TimGM6mb.sf2");
    TAForm_SoundFonts F(&Fonts, nullptr);
    // The form is a local object; with this attribute set, closing it would make Qt delete it.
    F.setAttribute(Qt::WA_DeleteOnClose, false);
    F.RefreshSlots();
    Shoot(&F, "soundfonts.png");
  }
  {
    if (std::filesystem::exists("/usr/share/sounds/alsa/Front_Center.wav"))
      AddRepositoryFile(*seq->AudioFiles(), 1, "/usr/share/sounds/alsa/Front_Center.wav");
    TAForm_AudioFiles F(seq->AudioFiles());
    Shoot(&F, "audiofiles.png");
  }
}
