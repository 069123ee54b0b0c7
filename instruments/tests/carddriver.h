// Drives a card as the rack and the sequencer do: events under the
// application lock, one block at a time out of its output port.
#pragma once

#include <memory>
#include <vector>

#include "foundation/app/vornaapp.h"
#include "rack/cardevents.h"
#include "rack/channelsums.h"
#include "rack/tonecell.h"

inline void SendCardEvent(TToneCell& Card, const TToneCellEvent& Event) {
  TAppLockGuard Guard;
  Card.HandleEvent(Event);
}
inline void CardNoteOn(TToneCell& Card, SmallInt Note, Integer Velocity = 127) {
  SendCardEvent(Card, MakeNoteEvent(kCardEventNoteOn, Note, Velocity, 1));
}
inline void CardNoteOff(TToneCell& Card, SmallInt Note) {
  SendCardEvent(Card, MakeNoteEvent(kCardEventNoteOff, Note, 0, 1));
}
// Sets the value and tells the card, as the card window does.
inline void SetCardParam(TToneCell& Card, Integer Index, Integer Value) {
  Card.FControllers[Index].Value = Value;
  SendCardEvent(Card, TToneCellEvent{kCardEventParameterChanged, static_cast<SmallInt>(Index), 0});
}
// Renders Blocks blocks of Frames frames; one channel of the output, with
// the blocks in which the card reports no output as silence when
// PresentOnly is set.
inline std::vector<Single> RenderCard(TToneCell& Card, Integer Blocks, Integer Frames, int Channel = 0,
                                      bool PresentOnly = true) {
  std::vector<Single> Out;
  for (Integer B = 0; B < Blocks; ++B) {
    TAppLockGuard Guard;  // as the rack renders
    Card.RenderBlock();
    const auto& Block = Card.FOutputs[0].OutputSum->FBlock;
    for (Integer I = 0; I < Frames; ++I)
      Out.push_back(!PresentOnly || Card.FOutputPresent ? Block[2 * I + Channel] : 0.0f);
  }
  return Out;
}

// A card of class TCard made by Factory and set up as the rack sets up a
// new card at 44.1 kHz with 1-ms blocks.
template <class TCard>
struct TDrivenCard {
  explicit TDrivenCard(TToneCellHandle (*Factory)()) : Card(static_cast<TCard*>(CardOf(Factory()))) {
    Card->SetSampleRate(44100, 1);
    Card->SetupParameters();
    Card->ApplyAllParameters(false);
  }
  void Set(Integer Index, Integer Value) { SetCardParam(*Card, Index, Value); }
  std::vector<Single> Render(Integer Blocks, int Channel = 0) { return RenderCard(*Card, Blocks, 44, Channel); }
  std::unique_ptr<TCard> Card;
};
