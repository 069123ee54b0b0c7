// The physical-model cards never allocate on the render thread once set up:
// not for notes (a pluck fills its string there), not for rendering, not
// for releases or a model row changed while notes sound. The program
// replaces the global allocation functions and counts the calls made while
// the test renders (the DSP tests' counting allocator).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "dsp/tests/base_alloccount.h"

#include "foundation/app/vornaapp.h"
#include "physmodels/cards/physcatalogue.h"
#include "physmodels/cards/xseries.h"
#include "physmodels/physmodelcards.h"
#include "rack/cardevents.h"
#include "rack/rack/cardregistry.h"

namespace {

const char* const kCards[] = {
    "NewCardForBrass",     "NewCardForFlute",     "NewCardForClarinet",   "NewCardForPlucked",
    "NewCardForStifKarp",  "NewCardForSitar",     "NewCardForRhodesFM",   "NewCardForWurlitzer",
    "NewCardForFMBells",   "NewCardForFMFlute",   "NewCardForFeedbackFM", "NewCardForHammondFM",
    "NewCardForFMVoices",  "NewCardForSaxofony",  "NewCardForBowed",      "NewCardForBlowHole",
    "NewCardForBottle",    "NewCardForModalBar",  "NewCardForMesh2D",     "NewCardForBandedWG",
    "NewCardForShakers",
};

// Set up as the rack's AddCard does, off the render thread.
std::unique_ptr<TInstrXSeriesBase> MakeCard(const char* Factory) {
  std::unique_ptr<TInstrXSeriesBase> C(dynamic_cast<TInstrXSeriesBase*>(CardOf(ToneCellFactory(Factory)())));
  C->SetSampleRate(44100, 1);
  C->SetupParameters();
  C->ApplyAllParameters(false);
  C->ApplyPolyphony();
  return C;
}

void Event(TToneCell& Card, const TToneCellEvent& E) {
  TAppLockGuard Guard;
  Card.HandleEvent(E);
}

}  // namespace

TEST(PhysModelRenderPath, TheCountSeesAnAllocation) {
  const int64_t Before = DSPTestAllocationCount();
  auto* P = new int(3);
  EXPECT_EQ(DSPTestAllocationCount() - Before, 1);
  delete P;
}

TEST(PhysModelRenderPath, NotesRenderingAndReleasesAllocateNothing) {
  ASSERT_TRUE(RegisterPhysModelCards());
  for (const char* Factory : kCards) {
    SCOPED_TRACE(Factory);
    auto Card = MakeCard(Factory);
    ASSERT_NE(Card, nullptr);
    // Both models of every voice play.
    Card->FControllers[Card->IndexOf(TXRole::Amount, 1)].Value = 100;
    Card->ParameterChanged(Card->IndexOf(TXRole::Amount, 1));
    const Integer ModelRow = Card->IndexOf(TXRole::Model, 0, 1);
    const int64_t Before = DSPTestAllocationCount();
    for (SmallInt N : {48, 55, 60, 64}) Event(*Card, MakeNoteEvent(kCardEventNoteOn, N, 100, 1));
    for (int B = 0; B < 200; ++B) {
      if (B == 50) {
        Card->FControllers[ModelRow].Value = 3;
        Event(*Card, TToneCellEvent{kCardEventParameterChanged, static_cast<SmallInt>(ModelRow), 0});
      }
      if (B == 100)
        for (SmallInt N : {48, 55, 60, 64}) Event(*Card, MakeNoteEvent(kCardEventNoteOff, N, 0, 1));
      TAppLockGuard Guard;
      Card->RenderBlock();
    }
    EXPECT_EQ(DSPTestAllocationCount() - Before, 0);
  }
}
