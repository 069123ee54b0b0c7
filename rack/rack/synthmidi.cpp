// The rack as the hub between its cards and the rest of the program: card
// callbacks, broadcasts, song-position messages, MIDI routing by channel,
// the close query and the periodic panel refresh.
#include "rack/rack/synthmidi.h"

#include <chrono>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmath.h"
#include "rack/rack/synth.h"

Integer TSynth::CardCallbackEntry(void* Data, TToneCell* Card, Integer Msg, Single X, Integer P1,
                                  Integer P2, Integer P3) {
  return Data ? static_cast<TSynth*>(Data)->CardCallback(Card, Msg, X, P1, P2, P3) : 1;
}

Integer TSynth::CardCallback(TToneCell* Card, Integer Code, Single X, Integer P1, Integer P2,
                             Integer) {
  if (!Card) return 1;
  // The hidden card has no panel; it only reaches the observer.
  const bool HasPanel = FPanelView && !(FHiddenSlot && CardOf(FHiddenSlot->Card) == Card);
  switch (Code) {
    case kCardMsgRefreshPanel:
      if (HasPanel) FPanelView->RepaintPanel(Card);
      break;
    case kCardMsgDesignChanged:
      if (FLoadingConfig.load()) break;
      if (HasPanel) FPanelView->CardReloaded(Card);
      if (FParamObserver.Code) FParamObserver.Code(FParamObserver.Data, Code, Card, X, P1, P2);
      break;
    case kCardMsgBankDisplay:
      if (HasPanel) FPanelView->BankReloaded(Card);
      break;
    case kCardMsgParameterShown:
      if (HasPanel) FPanelView->ParameterSetByController(Card, RoundToInt(X));
      break;
    case kCardMsgLinkGainShown:
      if (HasPanel) FPanelView->LinksChanged(Card);
      break;
    default:
      break;
  }
  return 1;
}

Integer TSynth::BroadcastMessage(Integer Code, intptr_t P1, intptr_t P2, intptr_t P3, intptr_t P4) {
  TAppLockGuard G;
  for (Integer i = 0; i < FCards.Count(); ++i)
    if (TToneCell* C = CardOfSlot(i)) C->HandleMessage(Code, P1, P2, P3, P4);
  // The hidden sampler card lives outside the card list but hears every
  // broadcast too (an overload reset must silence its preview as well).
  if (FHiddenSlot)
    if (TToneCell* C = CardOf(FHiddenSlot->Card)) C->HandleMessage(Code, P1, P2, P3, P4);
  return 0;
}

void TSynth::SendCardMessage(Integer Code, const TSongPositionRecord& Position) {
  TAppLockGuard G;
  for (Integer i = 0; i < FCards.Count(); ++i) {
    TToneCell* C = CardOfSlot(i);
    if (!C || !C->FWantsSongInfo) continue;
    std::copy(std::begin(Position.Values), std::end(Position.Values), std::begin(C->FSongInfo));
    C->HandleMessage(Code, 0, 0, 0, 0);
  }
}

bool TSynth::CloseQuery() {
  TAppLockGuard G;
  if (FWindowHost && !FWindowHost->StreamToDiskCloseQuery()) return false;
  for (Integer i = 0; i < FCards.Count(); ++i)
    if (TToneCell* C = CardOfSlot(i))
      if (C->HandleMessage(kCardMsgMayClear, 0, 0, 0, 0) == 0) return false;
  return true;
}

void TSynth::RecordingDone() {
  TCustomSynthMaster::RecordingDone();
  if (FPanelView) FPanelView->RecordingDone();
}

// ---- Panels ------------------------------------------------------------------

void TSynth::PeriodicRefresh() {
  using namespace std::chrono;
  const auto Now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  PeriodicRefreshAt(static_cast<Integer>(static_cast<uint32_t>(Now)));
}

void TSynth::PeriodicRefreshAt(Integer NowMs) {
  if (++FRefreshCount <= 10) return;
  FRefreshCount = 0;
  // Unsigned difference: the tick count may wrap.
  const uint32_t Passed = static_cast<uint32_t>(NowMs) - static_cast<uint32_t>(FLastRefreshTime);
  if (FRefreshedOnce && Passed <= 500) return;
  FRefreshedOnce = true;
  FLastRefreshTime = NowMs;
  if (FPanelView) FPanelView->RefreshCardWindow();
  RefreshPanels();
  if (FRefreshObserver.Code) FRefreshObserver.Code(FRefreshObserver.Data, this);
}

void TSynth::RefreshPanels() {
  if (FClosing || !FPanelView) return;
  for (Integer i = 0; i < FCards.Count(); ++i)
    if (TToneCell* C = CardOfSlot(i)) FPanelView->RefreshValues(C);
}

void TSynth::RepaintPanels() {
  if (!FPanelView) return;
  for (Integer i = 0; i < FCards.Count(); ++i)
    if (TToneCell* C = CardOfSlot(i)) FPanelView->RepaintPanel(C);
}

void TSynth::UpdatePanelLevels() {
  if (!FPanelView) return;
  for (Integer i = 0; i < FCards.Count(); ++i)
    if (TToneCell* C = CardOfSlot(i)) FPanelView->RefreshLevels(C);
}

// ---- MIDI routing --------------------------------------------------------------

void TSynth::ClearMidiChannelLists() {
  TAppLockGuard G;
  for (auto& L : FChannelLists) L.clear();
}

void TSynth::BuildMidiChannelLists() {
  // Built beside the lists in use (only this thread changes the rack's
  // cards and their channels) and swapped in under the lock, so that the
  // MIDI input and the render never wait on the cards' property lookups;
  // the old lists are freed after the lock.
  std::vector<TToneCell*> Lists[16];
  for (Integer i = 0; i < FCards.Count(); ++i) {
    TToneCell* C = CardOfSlot(i);
    if (!C) continue;
    TSignalProcessorProperty P = EmptyProperty();
    C->GetProperty("Midi Channel", P);
    const Integer Channel = P.IntValue;
    if (Channel >= 1 && Channel <= 16)
      if (TToneCell* T = C->MidiTarget()) Lists[Channel - 1].push_back(T);
  }
  TAppLockGuard G;
  for (Integer k = 0; k < 16; ++k) FChannelLists[k].swap(Lists[k]);
}

void TSynth::RouteMidiEvent(const TRackMidiEvent& Event) {
  if (Event.Channel < 0 || Event.Channel > 15) return;
  // The lock keeps the lists and the cards in them alive while we post;
  // the cards' own event handling takes the same (recursive) lock.
  TAppLockGuard G;
  const std::vector<TToneCell*>& List = FChannelLists[Event.Channel];
  if (List.empty()) return;
  const TToneCellEvent E = MakeRoutedCardEvent(Event);
  for (TToneCell* C : List) C->PostEvent(E);
}

std::vector<TToneCell*> TSynth::MidiChannelCards(Integer Channel) const {
  if (Channel < 1 || Channel > 16) return {};
  TAppLockGuard G;
  return FChannelLists[Channel - 1];
}

// ---- Windows ---------------------------------------------------------------------

bool TSynth::ShowRack() {
  TAppLockGuard G;
  ShowRackWindow();
  return false;
}

void TSynth::ShowRackWindow() {
  if (!FWindowHost) return;
  PauseClient();
  FWindowHost->ShowRackWindow(this);
  ResumeClient();
}

void TSynth::CloseRack() {
  if (!FWindowHost) return;
  PauseClient();
  FWindowHost->CloseRackWindow(this);
  ResumeClient();
}

void TSynth::OpenCardWindow() {
  TAppLockGuard G;
  CloseCardWindow();
  if (FWindowHost) FWindowHost->OpenCardWindow(this);
}

void TSynth::CloseCardWindow() {
  if (FWindowHost) FWindowHost->CloseCardWindow(this);
}

void TSynth::ShowCPUUsage() {
  CloseCPUUsage();
  if (FWindowHost) FWindowHost->ShowCPUUsage(this);
}

void TSynth::CloseCPUUsage() {
  if (FWindowHost) FWindowHost->CloseCPUUsage(this);
}
