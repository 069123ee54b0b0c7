// The chosen output format of a song export: which encoder writes the file
// and one settings record per encoder, so that switching encoders keeps
// each one's last settings. Stored in SystemDir + "exportformat.fmt" (754
// bytes, no signature): the encoder kind and the five records in turn.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/audio/wavehelpers.h"
#include "foundation/base/qntypes.h"
#include "waveeditor/export/formatrecords.h"

enum TEncoderKind : Byte {
  ekPCM = 0,
  ekACM = 1,
  ekBladeEnc = 2,
  ekLame = 3,
  ekVorbis = 4,
};

inline constexpr const char* kExportFormatFileName = "exportformat.fmt";
constexpr size_t kExportFormatFileSize = 754;
// Offsets of the records in the file.
constexpr size_t kFmtOffsetPCM = 1;
constexpr size_t kFmtOffsetACM = 19;
constexpr size_t kFmtOffsetBladeEnc = 148;
constexpr size_t kFmtOffsetLame = 163;
constexpr size_t kFmtOffsetVorbis = 494;

// The option dialogs live in the ui; it installs them here. A missing one
// makes EditOptions answer false.
struct TAudioFormatDialogs {
  std::function<bool(TWaveFormat& format)> AudioFileFormat;
  // The whole ACM choice: the chooser and the checks with their messages.
  std::function<bool(TAcmFormat& format, void* ownerWindow)> AcmFormat;
  std::function<bool(TBladeEncConfig& config)> BladeEncOptions;
  std::function<bool(TLameConfig& config)> LameOptions;
  std::function<bool(TVorbisEncSettings& settings)> VorbisOptions;
};
TAudioFormatDialogs& AudioFormatDialogs();

class TAudioFormat {
 public:
  explicit TAudioFormat(void* owner = nullptr);

  Byte EncoderKind() const { return FEncoderKind; }
  // Refuses (with its message) an encoder that cannot be used and stores
  // kind 0 instead.
  void SetEncoderKind(Byte kind);

  TWaveFormat PCMFormat;
  TAcmFormat ACMFormat;
  TBladeEncConfig BladeEnc;
  TLameConfig Lame;
  TVorbisEncSettings Vorbis;
  void* Owner = nullptr;
  void* OwnerWindow = nullptr;

  // A missing file changes nothing. Every record read is checked; a
  // damaged one is replaced by its defaults, with one message for all.
  bool LoadFromFile(const std::string& fileName);
  bool SaveToFile(const std::string& fileName) const;
  void ToBytes(std::vector<Byte>& bytes) const;
  // Fills from up to 754 bytes (the rest keep their values), then checks
  // the records and the kind as LoadFromFile does.
  void FromBytes(const std::vector<Byte>& bytes);

  static void GetEncoderKindName(Byte kind, std::string& text);
  static void FillEncoderNames(std::vector<std::string>& list);
  static Byte EncoderNameToKind(const std::string& name);
  void GetEncoderInfo(std::string& text) const;
  void Describe(std::vector<std::string>& lines) const;
  void GetDescription(std::string& text) const;
  bool EditOptions();

  // What the song render must deliver for this format.
  Cardinal ExportSampleRate() const;

 private:
  Byte FEncoderKind = ekPCM;
};

// The compression manager as the export settings see it.
bool AcmAvailable();
void AcmFormatTagName(Word tag, std::string& text);
void AcmFormatDetailsName(const TAcmFormat& format, std::string& text);

// Checks a format picked in the ACM chooser: finds the PCM format it is
// made from and the format of its tag made from that PCM, and whether the
// conversion runs. On acOk and acAdjusted target is what to store.
enum TAcmChoiceResult {
  acOk,
  acAdjusted,     // usable, but the target differs from the choice
  acNoMatch,      // "Could not match format"
  acNotHandled,   // "The format you chose cannot be handled"
  acNoConversion, // "... try a different setting ..."
};
TAcmChoiceResult AcmCheckChosenFormat(const TAcmFormat& chosen, TAcmFormat& target);
