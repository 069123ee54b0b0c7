// A song for the card window tests, reached through plain calls: the
// song model's headers and the rack's cannot meet in one file.
#pragma once

#include <string>
#include <vector>

#include "foundation/base/qntypes.h"

class TSequencer;

namespace songtest {

struct TEventView {
  Integer Kind, Time, Data1, Data2, Channel;
  bool operator==(const TEventView&) const = default;
};

TSequencer* NewSong();
void FreeSong(TSequencer* Song);
void AddSynthTrack(TSequencer* Song, Integer Number, Integer Port, const std::string& Name, Integer Channel);
void AddEvent(TSequencer* Song, Integer Track, Integer Kind, Integer Time, Integer Data1, Integer Data2);
std::vector<TEventView> TrackEvents(TSequencer* Song, Integer Track);
void SetTransport(TSequencer* Song, bool Playing, bool Recording, Integer Tick);
bool Modified(TSequencer* Song);
void SetModified(TSequencer* Song, bool Value);
// Undo steps handed over by writes since the last call, as the number of
// the track each holds and its events.
struct TUndoView {
  Integer TrackNumber;
  std::string Caption;
  std::vector<TEventView> Events;
};
void CatchUndoSteps();
std::vector<TUndoView> TakeUndoSteps();

}  // namespace songtest
