// What the song model needs of the rack, the sound engine and the user,
// as small interfaces that the rack, the engine client and the ui
// implement. The song model itself reaches none of them directly.
#pragma once

#include <string>
#include <vector>

#include "foundation/base/qntypes.h"

struct TSoundEngineClient;

// The 8-byte event a card is given.
struct TCardEvent {
  Word Kind = 0;
  Word Number = 0;
  Integer Value = 0;
};

// One card of the rack as a synth track sees it.
class TSequencerCard {
 public:
  virtual ~TSequencerCard() = default;
  // True for the audio-track player card.
  virtual bool IsAudioTrackCard() const { return false; }
  virtual void PostEvent(TCardEvent& event) {}
  // Preview and chase notes of a synth track; the card packs them into its
  // own events. channelOrKey is the audio key on audio tracks, else the
  // track's channel.
  virtual void NoteOn(Integer pitch, Integer velocity, Integer channelOrKey) {}
  virtual void NoteOff(Integer pitch, Integer channel) {}
  virtual void SeekFirstVoice(Integer offsetMs) {}
  virtual void Reset() {}
};

struct TCardSlot {
  TSequencerCard* Card = nullptr;
};

// The interface through which the sequencer reaches its rack; the rack
// overrides every operation. The base answers as an empty rack.
class TCustomSynthMaster {
 public:
  virtual ~TCustomSynthMaster() = default;
  virtual TCardSlot* GetCardSlot(Integer port) { return nullptr; }
  virtual void SendCardMessage(Integer code, void* data) {}
  virtual bool ContainsCard(const TSequencerCard* card) { return false; }
  virtual void FillCardNames(std::vector<std::string>& names) { names.clear(); }
  virtual std::string GetCardCaption(Integer port) { return std::string(); }
  virtual bool CloseQuery() { return true; }
  virtual void RecordingDone() {}
};

// The sound engine as the song model uses it: MIDI output and the system
// mixers' shape. The base is an engine with no devices and no mixers.
class TSequencerEngine {
 public:
  virtual ~TSequencerEngine() = default;
  // Status in the low byte, then the two data bytes.
  virtual void SendShortMidi(Integer port, Cardinal message) {}
  // One long (SysEx) message; the engine shows its own error text on a
  // failure and answers false.
  virtual bool SendLongMidi(Integer port, const std::vector<Byte>& bytes) { return false; }
  virtual Integer MixerCount() const { return 0; }
  virtual Integer MixerLineCount(Integer mixer) const { return 0; }
  // Names of a system mixer (0-based) and of one of its lines; empty when
  // unnamed.
  virtual std::string MixerName(Integer mixer) const { return std::string(); }
  virtual std::string MixerLineName(Integer mixer, Integer line) const { return std::string(); }
  // The engine registration whose port tables give the port captions;
  // nullptr reads as an engine without ports.
  virtual TSoundEngineClient* EngineClient() const { return nullptr; }
};
