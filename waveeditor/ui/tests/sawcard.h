// The instrument the song export tests play: a held note gives a saw whose
// height follows the note, started at each note, so that every render of a
// song (live or exported) is the same.
#pragma once

#include <vector>

#include "rack/cardevents.h"
#include "rack/channelsums.h"
#include "rack/rack/cardregistry.h"
#include "rack/tonecellbase.h"

namespace {

// A held note gives a saw of 50 samples whose height follows the note; the
// saw starts at each note, so every export of the song renders the same.
class TSawCard : public TToneCellBase {
 public:
  TSawCard() {
    FKind = kCardKindInstrument;
    FName = "SawCard";
  }
  Integer FHeld = -1;
  Integer FCount = 0;
  Integer PostEvent(const TToneCellEvent& e) override {
    if (e.Kind == kCardEventNoteOn) FHeld = e.Number, FCount = 0;
    if (e.Kind == kCardEventNoteOff && e.Number == FHeld) FHeld = -1;
    return 0;
  }
  Integer Reset() override {
    FHeld = -1;
    return 1;
  }
  bool ProcessBlock() override {
    if (!FEnabled) return false;
    if (FCycleCounter == 0) {
      std::vector<Single>& B = FOutputs[0].OutputSum->FBlock;
      for (size_t i = 0; i + 1 < B.size(); i += 2, ++FCount) {
        Single v = FHeld < 0 ? 0.0f : Single(FHeld) / 128.0f * (Single(FCount % 50) / 25.0f - 1.0f) * 6.0f;
        B[i] = v;
        B[i + 1] = -0.5f * v;
      }
    }
    AdvanceCycle();
    return true;
  }
};

inline TToneCellHandle NewSawCard() { return (new TSawCard())->GetHandle(); }

}  // namespace
