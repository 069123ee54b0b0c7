// The instruments of a SoundFont 2 file made sampler instruments of an
// empty bank: every usable SoundFont sample becomes a bank sample, every
// chosen instrument a bank instrument whose zones carry the SoundFont
// generators converted into zone fields. Presets are not used.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sampler/model/sampler.h"
#include "sampler/soundfont/soundfontfile.h"

// What the "Import SF2" dialog chooses.
struct TSoundFontImportOptions {
  std::vector<Integer> Instruments;  // SoundFont instrument indexes, in list order
  // The bank instrument each of them becomes. Empty: they fill the slots
  // in list order (an instrument without bags giving its slot to the next).
  std::vector<Integer> Slots;
  bool UseDBLog = false;
  Integer AdjustCutoff = 100;  // percent
  Integer AdjustVolume = 100;  // percent
  bool BaseSamplesUnlooped = true;
  bool ClearUnusedSamples = true;
  // Levels as General MIDI players give them: the zones follow the
  // SoundFont's velocity curve (the gain goes with the square of the
  // velocity) instead of the sampler's proportional one, and the initial
  // attenuation counts 0.4 of its centibels, as FluidSynth and the
  // hardware the fonts were voiced on apply it.
  bool PlayerLevels = false;
};

extern const char* const kImportIntoUsedBankText;
extern const char* const kInstrumentLimitText;

// The bank sample id of a SoundFont sample index: ids start at 1, so the
// index is moved up by one; 0 for an index beyond the id range.
Word SoundFontSampleId(Integer Index);

// Builds the bank apart and puts it into the slot when complete. The slot
// must be unused (message and false otherwise). FileName names the bank.
bool ImportSoundFontBank(TSampler& Sampler, Integer Bank, const TSoundFontFile& File,
                         const TSoundFontImportOptions& Options, const std::string& FileName);

// The "Import SF2" dialog over a loaded file: fills Options, false when
// cancelled. Installed by the sampler's ui.
using TSoundFontImportDialog =
    std::function<bool(const TSoundFontFile& File, TSoundFontImportOptions& Options)>;
void SetSoundFontImportDialog(TSoundFontImportDialog Dialog);

// Reads the file, shows the "Import SF2" dialog and imports on OK.
bool ImportSoundFont(TSampler& Sampler, Integer Bank, const std::string& FileName);
// Refuses a used slot, asks for the file ("Import Soundfont File") in the
// folder remembered under SOUNDFONTS, then ImportSoundFont.
bool ImportSoundFontDialog(TSampler& Sampler, Integer Bank);
