// The physical-model cards never allocate on the render thread once set up:
// not for notes (a pluck fills its string there), not for rendering, not
// for releases or a model row changed while notes sound. The program
// replaces the global allocation functions and counts the calls made while
// the thread is marked as rendering.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "foundation/app/vornaapp.h"
#include "physmodels/cards/physcatalogue.h"
#include "physmodels/cards/xseries.h"
#include "physmodels/physmodelcards.h"
#include "rack/cardevents.h"
#include "rack/rack/cardregistry.h"

namespace {

thread_local bool tRendering = false;
thread_local long tCount = 0;

void* CountedMalloc(std::size_t Size) {
  if (tRendering) ++tCount;
  if (void* P = std::malloc(Size == 0 ? 1 : Size)) return P;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t Size) { return CountedMalloc(Size); }
void* operator new[](std::size_t Size) { return CountedMalloc(Size); }
void operator delete(void* P) noexcept { std::free(P); }
void operator delete[](void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }
void operator delete[](void* P, std::size_t) noexcept { std::free(P); }

namespace {

const char* const kCards[] = {
    "NewCardForBrass",     "NewCardForFlute",     "NewCardForClarinet",   "NewCardForPlucked",
    "NewCardForStifKarp",  "NewCardForSitar",     "NewCardForRhodesFM",   "NewCardForWurlitzer",
    "NewCardForFMBells",   "NewCardForFMFlute",   "NewCardForFeedbackFM", "NewCardForHammondFM",
    "NewCardForFMVoices",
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
  tCount = 0;
  tRendering = true;
  auto* P = new int(3);
  tRendering = false;
  delete P;
  EXPECT_EQ(tCount, 1);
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
    tCount = 0;
    tRendering = true;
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
    tRendering = false;
    EXPECT_EQ(tCount, 0);
  }
}
