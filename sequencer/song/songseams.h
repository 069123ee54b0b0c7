// What the song model needs of the sound engine and the user, as a small
// interface that the engine client implements. The rack is reached through
// its own TCustomSynthMaster (rack/rack/customsynthmaster.h).
#pragma once

#include <string>
#include <vector>

#include "engine/enginetypes.h"
#include "foundation/base/qntypes.h"
#include "rack/rack/customsynthmaster.h"

class TToneCell;
// The address of the cell inside a card that holds the card (rack/tonecell.h).
using TToneCellHandle = TToneCell**;

// The sound engine as the song model uses it: MIDI output, the timer, the
// client's pause and the system mixers' shape. The base is an engine with
// no devices and no mixers.
class TSequencerEngine {
 public:
  virtual ~TSequencerEngine() = default;
  // Status in the low byte, then the two data bytes.
  virtual void SendShortMidi(Integer port, Cardinal message) {}
  // One long (SysEx) message; the engine shows its own error text on a
  // failure and answers false.
  virtual bool SendLongMidi(Integer port, const std::vector<Byte>& bytes) { return false; }
  // The same for the timer thread: no allocation, no message box.
  virtual bool SendLongMidiQuiet(Integer port, const Byte* data, Integer size) { return false; }
  virtual Integer MixerCount() const { return 0; }
  virtual Integer MixerLineCount(Integer mixer) const { return 0; }
  // Names of a system mixer (0-based) and of one of its lines; empty when
  // unnamed.
  virtual std::string MixerName(Integer mixer) const { return std::string(); }
  virtual std::string MixerLineName(Integer mixer, Integer line) const { return std::string(); }
  // Byte 0 mixer, byte 1 line, byte 2 control, byte 3 value.
  virtual void SetMixerControlValue(Cardinal packed) {}
  // The engine registration whose port tables give the port captions;
  // nullptr reads as an engine without ports.
  virtual TSoundEngineClient* EngineClient() const { return nullptr; }

  // The engine's periodic timer: the callback runs on the timer thread with
  // a TSoundEngineTimerInfo payload. Answers the entry id (0: refused).
  virtual Integer AddTimerCallback(TSoundEngineCallback callback, void* userData) { return 0; }
  virtual void RemoveTimerCallback(Integer id) {}
  // The audio output latency in ms (0 without an audio driver).
  virtual Integer OutputLatency() { return 0; }
  // The engine skips, and takes again, this client's callbacks (nesting).
  virtual void PauseClient() {}
  virtual void ResumeClient() {}
};
