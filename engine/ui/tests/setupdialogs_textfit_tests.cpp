// The engine's setup dialogs show their texts whole at the font in use, on
// every page, over the list-driver fakes (the audio and MIDI device pages
// a system without JACK shows).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTabWidget>

#include <functional>
#include <memory>

#include "engine/ui/audiosetup.h"
#include "engine/ui/enginesetup.h"
#include "engine/ui/tests/engineui_testsupport.h"
#include "foundation/ui/tests/textfitcheck.h"

namespace enginetest {
namespace {

using SetupDialogTexts = EngineUiTest;

// Asks each dialog for clipped texts on every tab page, or once if it has no tabs, and names the
// dialog and page in the failure.
TEST_F(SetupDialogTexts, EveryPageOfEachSetupDialogShowsItsTextsWhole) {
  TKQSoundEngine* E = StartEngine();
  ASSERT_NE(E, nullptr);
  TKQListAudioDriver* D = ListDriver();
  ASSERT_NE(D, nullptr);
  ASSERT_NE(E->MidiDriver(), nullptr);
  // Factories instead of finished dialogs: each one is built when its turn comes and deleted
  // before the next.
  const std::vector<std::pair<const char*, std::function<QDialog*()>>> Cases = {
      {"AForm_MMESetup", [D] { return new TAForm_MMESetup(D); }},
      {"AForm_DirectSound", [D] { return new TAForm_DirectSound(D); }},
      {"AForm_MidiSetup", [E] { return new TAForm_MidiSetup(E->MidiDriver()); }},
      {"AForm_EngineOptions", [E] { return new TAForm_EngineOptions(E); }},
      {"AForm_SoundSetup", [E] { return new TAForm_SoundSetup(E); }},
  };
  for (const auto& [Name, Make] : Cases) {
    std::unique_ptr<QDialog> Dlg(Make());
    // The dialog must be shown and its events processed before measuring, because Qt settles the
    // layout only then.
    Dlg->show();
    QApplication::processEvents();
    const QList<QTabWidget*> Pages = Dlg->findChildren<QTabWidget*>();
    for (QTabWidget* P : Pages)
      for (int i = 0; i < P->count(); ++i) {
        // Only the current page is visible and laid out, so each is brought forward and given its
        // events before the check.
        P->setCurrentIndex(i);
        QApplication::processEvents();
        const std::vector<std::string> Clipped = textfit::ClippedTexts(Dlg.get());
        EXPECT_TRUE(Clipped.empty()) << Name << " page " << i << ":\n" << textfit::Joined(Clipped);
      }
    if (Pages.empty()) {
      const std::vector<std::string> Clipped = textfit::ClippedTexts(Dlg.get());
      EXPECT_TRUE(Clipped.empty()) << Name << ":\n" << textfit::Joined(Clipped);
    }
    // Taken after the checks, so a tabbed dialog is pictured on its last page.
    textfit::KeepPicture(Dlg.get(), VORNA_BUILD_DIR, QStringLiteral("textfit_%1.png").arg(Name));
  }
}

}  // namespace
}  // namespace enginetest
