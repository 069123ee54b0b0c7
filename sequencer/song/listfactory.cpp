/*
 * Creates a list object from its class name through a table of maker functions. The caller owns
 * the new list, which is handed the given sequencer on construction.
 */
#include <functional>
#include <map>

#include "sequencer/song/events.h"
#include "sequencer/song/markers.h"
#include "sequencer/song/tempomap.h"
#include "sequencer/song/tracks.h"

TSequencerList* CreateSequencerList(const std::string& className, TSequencer* sequencer) {
  using TMaker = TSequencerList* (*)(TSequencer*);
  // Built once, on the first call. The lambdas capture nothing, so they convert to plain function
  // pointers; a new list class needs a row here before it can be created by name.
  static const std::map<std::string, TMaker> kMakers = {
      {"TEventList", [](TSequencer* s) -> TSequencerList* { return new TEventList(s); }},
      {"TTrackEventList", [](TSequencer* s) -> TSequencerList* { return new TTrackEventList(s); }},
      {"TTempoList", [](TSequencer* s) -> TSequencerList* { return new TTempoList(s); }},
      {"TMeterKeys", [](TSequencer* s) -> TSequencerList* { return new TMeterKeys(s); }},
      {"TMarkers", [](TSequencer* s) -> TSequencerList* { return new TMarkers(s); }},
      {"TSysXBanks", [](TSequencer* s) -> TSequencerList* { return new TSysXBanks(s); }},
      {"TSequencerTracks", [](TSequencer* s) -> TSequencerList* { return new TSequencerTracks(s); }},
  };
  auto it = kMakers.find(className);
  return it == kMakers.end() ? nullptr : it->second(sequencer);
}
