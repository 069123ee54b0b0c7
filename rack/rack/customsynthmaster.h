// The rack as the sequencer sees it, and what the rack asks of the
// sequencer. The sequencer lives above the rack, so the rack reaches it only
// through the abstract TRackSequencer below, which the sequencer implements.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "dsp/base/dspcontrol.h"
#include "engine/enginetypes.h"
#include "foundation/base/qntypes.h"
#include "rack/cardevents.h"
#include "rack/rack/synthconfig.h"

// What a voice needs of an audio-repository entry to stream its file: the
// name in a fixed buffer (copied without allocation) and the data layout.
struct TAudioFileRef {
  char FileName[256] = {};
  bool Valid = false;
  Integer RootNote = 48;
  Single Tune = 0;  // semitones: the entry's tune plus fine / 100
  Word FormatTag = 1;
  Integer Channels = 0;
  Integer SampleRate = 0;
  Integer BitsPerSample = 0;
  Integer DataOffset = 0;
  Integer Frames = 0;
};

class TToneCell;
struct TToneCellSlot;

// The sequencer's song position record: six 32-bit values (among them the
// milliseconds per tick as a Single and the key and meter of the current
// bar). The rack copies it into every new card.
struct TSongPositionRecord {
  Integer Values[6] = {};
};
static_assert(sizeof(TSongPositionRecord) == 24);

class TRackSequencer {
 public:
  virtual ~TRackSequencer() = default;
  virtual TSongPositionRecord SongPosition() = 0;
  // Every track resolves its card again (after a card was deleted, or the
  // rack's cards were replaced by a configuration).
  virtual void RefreshTracks() = 0;
  // The audio tracks, read on the rendering thread: no allocation.
  virtual Integer AudioTrackCount() = 0;
  // The card the audio track plays on and its input port (0 = all ports).
  virtual bool AudioTrackAt(Integer Index, TToneCell*& Card, Integer& InputPort) = 0;
  // The audio repository's entry of Key, copied out for a voice that is to
  // play it; false when there is none. Called from the note's thread under
  // the card lock: it copies into the record and never allocates.
  virtual bool AudioFileEntry(Integer Key, TAudioFileRef& Ref) { return false; }
};

// The one class through which the sequencer drives a rack. The base
// answers as an empty rack.
class TCustomSynthMaster : public TDSPControl {
 public:
  ~TCustomSynthMaster() override = default;
  virtual TToneCellSlot* GetCardSlot(Integer CardID) { return nullptr; }
  virtual void SendCardMessage(Integer Code, const TSongPositionRecord& Position) {}
  virtual bool ContainsCard(TToneCell* const* Card) { return false; }
  virtual void FillCardNames(std::vector<std::string>& Strings) { Strings.clear(); }
  virtual void GetCardCaption(Integer CardID, std::string& Text) { Text.clear(); }
  virtual bool CloseQuery() { return true; }
  virtual void RecordingDone() {}
  // A card message to every card.
  virtual Integer BroadcastMessage(Integer Code, intptr_t P1 = 0, intptr_t P2 = 0,
                                   intptr_t P3 = 0, intptr_t P4 = 0) {
    return 0;
  }
  // Reset (panic) of every card.
  virtual void ResetAllCards() {}
  // Live playback's card events with the player time (ms) each is due at,
  // played at that sample time by the render. Begin pairs the player's
  // time ClockMs with the render's next block and answers whether the rack
  // takes timed events at all (it does only while it renders live); the
  // sequencer posts each event itself, when due, to a rack that does not.
  virtual bool BeginTimedEvents(Int64 ClockMs) { return false; }
  // Drops the events not yet played; End also stops taking them.
  virtual void EndTimedEvents() {}
  virtual void ClearTimedEvents() {}
  // False when the rack takes no timed events (post it now instead).
  virtual bool PostTimedEvent(TToneCell* Card, const TToneCellEvent& Event, Int64 DueMs) { return false; }
  // A reset of every card at its time, after the events due before it.
  virtual bool PostTimedReset(Int64 DueMs) { return false; }
  // One slice (1 ms) of interleaved stereo floats into the request.
  virtual void RenderBuffer(TSoundEngineAudioBlock& Request) {}
  virtual Integer GetSampleRate() const { return FSampleRate; }
  // The configuration of the loaded cards, and the rack rebuilt from one.
  virtual TSynthConfig BuildConfig() { return {}; }
  virtual bool ApplyConfig(const TSynthConfig& Config) { return true; }
  using TDSPControl::SetSampleRate;
  // The rack's rate; every card is told.
  virtual void SetSampleRate(Integer Rate) { TDSPControl::SetSampleRate(Rate, FBlockMs); }

  // Moves on, under the application lock, whenever a card leaves the rack
  // for good. A card handle taken at an older epoch may point into freed
  // memory: its holder looks the card up again instead of reading it.
  uint32_t CardEpoch() const { return FCardEpoch.load(std::memory_order_acquire); }

 protected:
  void CardsLeaving() { FCardEpoch.fetch_add(1, std::memory_order_acq_rel); }

 private:
  std::atomic<uint32_t> FCardEpoch{0};
};
