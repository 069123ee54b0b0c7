// A SoundFont 2 file (RIFF form "sfbk") read into the raw arrays of the
// format. Every index the arrays hold (bags of presets and instruments,
// generators and modulators of bags, sample ranges and loops) is checked
// against the data when the file is read, so users of the arrays may follow
// them without further checks. A loop that lies past its sample is cut to
// the sample; only what cannot be read is refused, with a message naming it.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base/qntypes.h"

class TStream;

struct TsfPresetHeader {  // 38 bytes
  char Name[20] = {};
  Word Preset = 0, Bank = 0, BagIndex = 0;
  Cardinal Library = 0, Genre = 0, Morphology = 0;
};
struct TsfBag {  // 4 bytes: two 16-bit indexes in the file
  // Held wider than stored, so that arrays rebuilt in memory (the
  // conversion's preset images) may pass 65535 records.
  Cardinal GenIndex = 0, ModIndex = 0;
};
struct TsfModulator {  // 10 bytes
  Word SrcOper = 0, DestOper = 0;
  SmallInt Amount = 0;
  Word AmtSrcOper = 0, TransOper = 0;
};
struct TsfGenerator {  // 4 bytes
  Word Oper = 0;
  SmallInt Amount = 0;  // a range generator holds its low byte first
};
struct TsfInstrument {  // 22 bytes: a 16-bit bag index in the file
  char Name[20] = {};
  Cardinal BagIndex = 0;
};
struct TsfSampleHeader {  // 46 bytes
  char Name[20] = {};
  Cardinal Start = 0, End = 0, LoopStart = 0, LoopEnd = 0, SampleRate = 0;
  Byte OriginalPitch = 60;
  ShortInt PitchCorrection = 0;
  Word SampleLink = 0, SampleType = 1;
};

// The record arrays are public as the format names them; the last record
// of each header array is the format's terminal record.
class TSoundFontFile {
 public:
  // Reads the file; false with ErrorText set for a file that is not a
  // SoundFont 2 file or is damaged, and every array is then empty. Without
  // KeepSampleData, SampleData stays empty and ReadSampleValues reads each
  // sample from the file, which stays open: a caller that copies the
  // samples elsewhere then never holds them twice.
  bool LoadFromFile(const std::string& FileName, bool KeepSampleData = true);
  bool LoadFromBytes(const std::vector<Byte>& Data);
  void Clear();
  const std::string& ErrorText() const { return FError; }

  // Lengths of the sample-header and instrument arrays, terminal record
  // included.
  Integer SampleCount() const { return static_cast<Integer>(Samples.size()); }
  Integer InstrumentCount() const { return static_cast<Integer>(Instruments.size()); }
  // The sample's name made a file name ("#", "/", "\" and '"' become "_")
  // followed by ".wav"; empty for the terminal record and outside.
  std::string SampleFileName(Integer Index) const;
  // Mono, right or left samples; linked and ROM samples are not.
  bool IsSampleUsable(Integer Index) const;
  // One sample as a mono 16-bit WAV file image with its loop in a "smpl"
  // chunk; empty for an unusable sample.
  std::vector<Byte> SampleWaveImage(Integer Index) const;
  // The sample's End - Start values into Out; false for the terminal record
  // and outside, or when the file cannot be read.
  bool ReadSampleValues(Integer Index, SmallInt* Out) const;
  // Writes SampleWaveImage to Path; false when it is empty or not written.
  bool SaveSampleAsWav(Integer Index, const std::string& Path) const;
  // A record's 20-character name up to its first NUL.
  static std::string NameOf(const char (&Name)[20]);

  std::vector<SmallInt> SampleData;
  std::vector<TsfPresetHeader> Presets;
  std::vector<TsfBag> PresetBags;
  std::vector<TsfModulator> PresetModulators;
  std::vector<TsfGenerator> PresetGenerators;
  std::vector<TsfInstrument> Instruments;
  std::vector<TsfBag> InstrumentBags;
  std::vector<TsfModulator> InstrumentModulators;
  std::vector<TsfGenerator> InstrumentGenerators;
  std::vector<TsfSampleHeader> Samples;

  Cardinal RiffSize = 0;
  std::string isng, INAM, irom, ICRD, IENG, IPRD, ICOP, ICMT, ISFT;
  std::array<Byte, 4> ifil = {};

 private:
  bool Fail(const std::string& Why);
  bool LoadFromStream(TStream& In, bool KeepSampleData);
  void ReadInfo(const Byte* SubId, const Byte* Body, size_t Size);
  void ReadPresetData(const Byte* SubId, const Byte* Body, size_t Size);
  static void ClampLoop(TsfSampleHeader& S);
  bool Validate();
  std::string FError;
  // The file being read, for the messages that name it (empty for bytes).
  std::string FFileName;
  // The "smpl" values: where they lie in the file and how many there are.
  Int64 FSampleDataOffset = 0;
  size_t FSampleValueCount = 0;
  // The open file when the values were left in it.
  std::shared_ptr<TStream> FSource;
};
