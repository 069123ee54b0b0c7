// Editing in the designer while a render thread plays the card the way the
// rack does (under the application lock, block after block): the render
// goes on, allocates nothing, and each recompiled design swaps in.
#include <atomic>
#include <thread>

#include "designer/ui/tests/designerfixture.h"
#include "dsp/tests/base_alloccount.h"
#include "modular/kqlist.h"
#include "modular/kqmaster.h"

using namespace designerui;

namespace {

class DesignerWhilePlaying : public DesignerFixture {
 protected:
  // The rack's render: one block under the application lock, the peak of
  // the block's left channel kept.
  void RenderLoop() {
    Card->Card->FOutputs.reserve(4);
    const int64_t Before = DSPTestAllocationCount();
    while (!Stop.load()) {
      {
        TAppLockGuard G;
        Card->Card->FConsumerCount = 1;
        Card->Card->ProcessBlock();
        Single P = 0;
        if (!Card->Card->FOutputs.empty() && Card->Card->FOutputs[0].OutputSum) {
          const std::vector<Single>& B = Card->Card->FOutputs[0].OutputSum->FBlock;
          for (size_t k = 0; k < B.size(); k += 2) P = std::max(P, std::fabs(B[k]));
        }
        Peak.store(P);
        Blocks.fetch_add(1);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    RenderAllocations = DSPTestAllocationCount() - Before;
  }
  // Lets the render run until it made Count more blocks (GUI kept alive).
  bool WaitBlocks(int64_t Count) {
    const int64_t Until = Blocks.load() + Count;
    for (int i = 0; i < 20000 && Blocks.load() < Until; ++i) QTest::qWait(1);
    return Blocks.load() >= Until;
  }
  // The peak over the next Count blocks.
  Single PeakOver(int64_t Count) {
    Single Max = 0;
    const int64_t Until = Blocks.load() + Count;
    for (int i = 0; i < 20000 && Blocks.load() < Until; ++i) {
      QTest::qWait(1);
      Max = std::max(Max, Peak.load());
    }
    return Max;
  }

  std::atomic<bool> Stop{false};
  std::atomic<Single> Peak{0};
  std::atomic<int64_t> Blocks{0};
  int64_t RenderAllocations = -1;
};

TEST_F(DesignerWhilePlaying, WiringAndUnwiringSwapTheRecompiledDesignInWithoutAllocating) {
  // Everything the render will meet exists before it starts: the output
  // channel and a sine at pitch 69, not yet wired.
  TKQBAse* Out = L().AddProcessor(kTypeOutputChannelSum, 400, 60);
  TKQBAse* Sine = L().AddProcessor(92, 200, 60);
  M().BeginUpdate();
  Sine->ConnectInput(0, 0, Card->Constant(69));
  Sine->ConnectInput(1, 0, Card->Constant(1));
  M().Compile();
  M().EndUpdate();
  W->RefreshEditor();
  Card->Render(4);  // first blocks made before the count starts

  std::thread Render([this] { RenderLoop(); });
  ASSERT_TRUE(WaitBlocks(20));
  EXPECT_LT(PeakOver(20), 1e-6f);

  // A wire dragged from the sine's output to the card output's input.
  DragWire(Sine, 0, false, PinPoint(Out, 0, true));
  ASSERT_EQ(Out->Inputs[0]->LinkCount, 1);
  EXPECT_GT(PeakOver(40), 0.1f) << "the recompiled design did not swap in";

  // Recalculate, then the wire deleted from its menu: silence again.
  W->findChild<QAction*>("ToolButton10")->trigger();
  EXPECT_GT(PeakOver(20), 0.1f);
  E()->Canvas()->repaint();
  ASSERT_FALSE(E()->Wires.empty());
  const TKQWireRecord* Wire = nullptr;
  for (const TKQWireRecord& R : E()->Wires)
    if (R.Target == Out) Wire = &R;
  ASSERT_NE(Wire, nullptr);
  QMenu* Menu = RightClickCanvas((Wire->InputPoint + Wire->OutputPoint) / 2);
  QAction* Delete = Menu->findChild<QAction*>("miDeleteWire");
  ASSERT_NE(Delete, nullptr);
  Delete->trigger();
  Menu->close();
  EXPECT_LT(PeakOver(40), 1e-6f);
  const int64_t Made = Blocks.load();

  Stop.store(true);
  Render.join();
  EXPECT_GT(Made, 100);
  EXPECT_EQ(RenderAllocations, 0) << "the render thread allocated";
}

}  // namespace
