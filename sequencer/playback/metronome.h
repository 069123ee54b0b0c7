// The metronome click, and the stored form of its settings.
#pragma once

#include <array>
#include <string>

#include "foundation/base/qntypes.h"

class TSequencer;

// "Config/envMetronome.env": 43 bytes, no signature.
constexpr size_t kMetronomeFileSize = 43;

class TMetronome {
 public:
  explicit TMetronome(TSequencer* sequencer);

  void SetDefaults();
  // False when the file does not exist or is too short (the defaults stay).
  bool LoadFromFile(const std::string& path);
  bool SaveToFile(const std::string& path) const;
  void ToBytes(Byte out[kMetronomeFileSize]) const;
  void FromBytes(const Byte in[kMetronomeFileSize]);
  // The next click and its note-off wait for the main position's tick.
  void ResetToPosition();
  // One playback step: a click on every quarter note counted from the
  // position where playback or the last locate started.
  void Tick();

  Byte ClickWhileRecording() const { return FClickWhileRecording; }
  Byte ClickWhilePlaying() const { return FClickWhilePlaying; }
  SmallInt CountInLength() const { return FCountInLength; }
  Integer NextClick() const { return FNextClick; }
  Integer ClickOff() const { return FClickOff; }

  Byte FClickWhileRecording = 1;
  Byte FClickWhilePlaying = 0;
  Byte FThirdSwitch = 1;
  SmallInt FCountInLength = 4;
  Byte FNote = 42;
  Byte FChannel = 10;
  Byte FPort = 1;
  Byte FVelocity = 100;
  SmallInt FLength = 10;  // ticks
  std::array<Byte, 32> FReserved{};

 private:
  TSequencer* FSequencer;
  Integer FNextClick = 0;
  Integer FClickOff = 0;
};
