// The rack's monitors: which card and output port the oscilloscope and the
// stream-to-disk window watch, and the hand-over of that output to them on
// the render.
#include <algorithm>
#include <cstring>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmessages.h"
#include "rack/channelsums.h"
#include "rack/rack/synth.h"

const char* const kStreamingNowText = "Cannot start streaming during streaming !";

namespace {
constexpr Integer kScopeSlot = 0;
constexpr Integer kStreamSlot = 1;
}  // namespace

void TSynth::SetMonitorSource(Integer Slot, TToneCell* Card, Integer Port) {
  TAppLockGuard G;
  TMonitorWatch& W = FWatch[Slot & 1];
  // The master's output is what the engine gets: the monitor takes that
  // slice itself (a silent stream then clears what goes out).
  const bool OfCard = Card && Card != MasterCard();
  W.SliceValid = false;
  W.Card = OfCard ? Card : nullptr;
  W.Port = OfCard ? Port : 0;
  W.OfCard = OfCard;
}

void TSynth::CaptureMonitorSlices(const TToneCellMaster& Master) {
  const Integer N = std::min<Integer>(Master.FStereoMsSize, kMaxMonitorSlice);
  // The slice the master just handed out starts N values before its position.
  const Integer At = Master.FSlicePos - Master.FStereoMsSize;
  for (TMonitorWatch& W : FWatch) {
    if (!W.OfCard) continue;
    W.Count = N;
    const TOutPutChannelSum* Sum =
        W.Card && W.Port >= 0 && W.Port < static_cast<Integer>(W.Card->FOutputs.size())
            ? W.Card->FOutputs[static_cast<size_t>(W.Port)].OutputSum
            : nullptr;
    if (Sum && At >= 0 && At + N <= static_cast<Integer>(Sum->FBlock.size()))
      std::memcpy(W.Slice, Sum->FBlock.data() + At, sizeof(Single) * static_cast<size_t>(N));
    else
      std::fill(W.Slice, W.Slice + N, 0.0f);  // a card gone or not rendered gives silence
    W.SliceValid = true;
  }
}

void TSynth::ForgetMonitoredCard(TToneCell* Card) {
  if (!Card) return;
  TAppLockGuard G;
  for (TMonitorWatch& W : FWatch)
    if (W.Card == Card) W.Card = nullptr;
}

bool TSynth::ShowMonitorOn(Integer Slot, TToneCell* Card, Integer Port) {
  if (!Card) return false;
  SetMonitorSource(Slot, Card, Port);
  if (FWindowHost) {
    const bool Master = Card == MasterCard();
    FWindowHost->ShowMonitor(this, Slot, Card->FName, Master ? -1 : Port);
  }
  if (TToneCellMaster* M = MasterCard()) M->FStreamHookOn = 1;
  return true;
}

bool TSynth::ScopeCard(Integer CardID) {
  TToneCellSlot* S = FindSlotByID(CardID);
  return S && ShowMonitorOn(kScopeSlot, CardOf(S->Card), 0);
}

bool TSynth::ScopeLink(Integer X, Integer Y) {
  const TLinkHitRecord* Hit = FindLinkAt(X, Y);
  if (!Hit) return false;
  TToneCellSlot* S = FindSlotByID(Hit->FromID);
  return S && ShowMonitorOn(kScopeSlot, CardOf(S->Card), Hit->OutPort);
}

bool TSynth::CanStartStreaming() {
  if (FWindowHost && FWindowHost->MonitorStreaming(this)) {
    FWindowHost->ShowInformation(kStreamingNowText);
    return false;
  }
  return true;
}

bool TSynth::StreamCardToDisk(Integer CardID) {
  if (!CanStartStreaming()) return false;
  TToneCellSlot* S = FindSlotByID(CardID);
  return S && ShowMonitorOn(kStreamSlot, CardOf(S->Card), 0);
}

bool TSynth::StreamLinkToDisk(Integer X, Integer Y) {
  if (!CanStartStreaming()) return false;
  const TLinkHitRecord* Hit = FindLinkAt(X, Y);
  if (!Hit) return false;
  TToneCellSlot* S = FindSlotByID(Hit->FromID);
  return S && ShowMonitorOn(kStreamSlot, CardOf(S->Card), Hit->OutPort);
}

void TSynth::CloseScope() {
  TAppLockGuard G;
  // The render lets go of the window before it is freed.
  SetOutputMonitor(kScopeSlot, nullptr);
  if (FWindowHost) FWindowHost->CloseMonitor(this, kScopeSlot);
}

void TSynth::CloseStreamWindow() {
  TAppLockGuard G;
  // The render lets go of the window before it is freed.
  SetOutputMonitor(kStreamSlot, nullptr);
  if (FWindowHost) FWindowHost->CloseMonitor(this, kStreamSlot);
}

void TSynth::RefreshScope() {
  if (FWindowHost) FWindowHost->RefreshScope(this);
}
