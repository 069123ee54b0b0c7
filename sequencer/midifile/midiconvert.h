// An imported MIDI song turned into synth tracks played by new sampler
// cards: the rack is cleared, the sampler gets an instrument bank in slot 0
// and a percussion bank in slot 1 (sample bank files, or SoundFont 2 files
// whose General MIDI presets become the bank's instruments in program
// order), and every track gets a Sampler1 card of its own.
#pragma once

#include <string>

#include "foundation/base/qntypes.h"

class TSequencer;
class TSynth;
class TSampler;

extern const char* const kInvalidInstrumentBankText;  // "Invalid instrument bank specified"
extern const char* const kInvalidPercussionBankText;  // "Invalid percussion bank specified"
// The conversion cannot make cards: the program has no sampler card, or
// no track has anything to play.
extern const char* const kConvertNoSamplerCardText;
extern const char* const kConvertNoTracksText;
// Followed by the names of the tracks whose card could not be made.
extern const char* const kConvertTracksWithoutCardText;

// The settings section of the options and the sampler slots of the banks.
constexpr const char* kImportMidiSection = "IMPORTMIDI";
constexpr Integer kConvertInstrumentSlot = 0;
constexpr Integer kConvertPercussionSlot = 1;

struct TMidiConvertOptions {
  std::string InstrBank;
  std::string DrumBank;
  bool KeepMidi = false;
  Integer DrumChannel = 10;
  bool Connect = true;
  bool IncludeBlank = false;
  bool SearchPatches = false;
  bool operator==(const TMidiConvertOptions&) const = default;
};

// The defaults: the banks "GMInstr1.wbf" and "Drums Basic.wbf" of the
// sampler-bank folder.
TMidiConvertOptions DefaultMidiConvertOptions();
// From the settings (the defaults where a key is missing, or without
// settings at all) and back.
TMidiConvertOptions LoadMidiConvertOptions();
void SaveMidiConvertOptions(const TMidiConvertOptions& Options);

// Empty when the options can be used; else the message to show. With
// KeepMidi nothing is checked.
std::string CheckMidiConvertOptions(const TMidiConvertOptions& Options);

// True for a file name ending ".sf2" (any case).
bool IsSoundFontFileName(const std::string& FileName);

// The conversion of the song's tracks (nothing with KeepMidi). False with
// Error when a bank is missing or cannot be read, no sampler card can be
// made, no track has events, or the rack kept its cards; the song, rack and
// sampler are then unchanged. True with a non-empty Error when some tracks
// got no card (they stay MIDI tracks; Error names them).
bool ConvertMidiSongToSamplers(TSequencer& Song, TSynth& Rack, TSampler& Sampler,
                               const TMidiConvertOptions& Options, std::string* Error);
