/*
 * Keeps the export settings: one encoder kind plus a settings record for each encoder, of which
 * the kind picks the one in use. SetEncoderKind guards the kind and falls back to PCM when the
 * wanted encoder is not available. Saving goes through ToBytes, and loading goes through
 * FromBytes, which checks each record on its own and finally passes the stored kind through
 * SetEncoderKind. The texts for the user are built from a reduced view of the current record, and
 * EditOptions hands that record to a dialog installed from outside. The functions at the end wrap
 * the ACM calls and supply fallback texts.
 */
#include "waveeditor/export/audioformat.h"

#include <cstring>

#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnstreams.h"
#include "foundation/base/qnsysutils.h"
#include "waveeditor/export/encoderbindings.h"

namespace {

// Indexed by encoder kind, and EncoderNameToKind returns the index of the match, so the order must
// stay that of TEncoderKind.
const char* const kDialogNames[5] = {"PCM Internal", "ACM", "BLADEENC", "LAME", "OGG VORBIS"};
// Also indexed by kind. These are display texts only; EncoderNameToKind does not recognise them.
const char* const kKindNames[5] = {"PCM", "ACM", "MP3 using BladeEnc", "MP3 using L.A.M.E.", "Ogg Vorbis"};

// The encoders are linked into the program, so these stand where the texts
// about fetching a library used to.
const char* const kBladeMissing =
    "The BladeEnc MP3 encoder is not available in this build of the program .";
const char* const kLameMissing =
    "The L.A.M.E. MP3 encoder is not available in this build of the program .";
const char* const kVorbisMissing =
    "The Ogg Vorbis encoder is not available in this build of the program .";

std::string Num(Int64 n) { return IntToStr(n); }

// The describers' common view: rate, a channel field and a bits field.
struct TEffective {
  Cardinal Rate = 0;
  // A channel count for PCM, ACM and Vorbis, but the mode number for the MP3 kinds, where 0 is
  // stereo and 3 is mono.
  Integer Channels = 0;
  // Bits per sample for PCM and ACM, the bitrate in kb/s for the MP3 kinds.
  Integer Bits = 0;
  Word ExtraSize = 0;
};

}  // namespace

// The static is built on the first call, so dialogs can be installed from any start-up code
// without depending on the order of global initialisers.
TAudioFormatDialogs& AudioFormatDialogs() {
  static TAudioFormatDialogs dialogs;
  return dialogs;
}

// Starts with 16-bit stereo PCM at 44100 Hz. FromBytes builds a fresh object to get its
// replacement records, so what is set here is also what a damaged record falls back to.
TAudioFormat::TAudioFormat(void* owner) : Owner(owner) {
  MakePCMFormat(2, 44100, 16, PCMFormat);
  ACMFormat = DefaultAcmFormat();
}

void TAudioFormat::SetEncoderKind(Byte kind) {
  // Choosing the current kind again skips the availability check. FromBytes relies on knowing this
  // and resets the kind first.
  if (kind == FEncoderKind) return;
  const char* refusal = nullptr;
  switch (kind) {
    case ekACM:
      if (!AcmAvailable()) refusal = "ACM not functional . Maybe you need some codecs .";
      break;
    case ekBladeEnc:
      if (!BladeLoaded()) refusal = kBladeMissing;
      break;
    case ekLame:
      if (!LameLoaded()) refusal = kLameMissing;
      break;
    case ekVorbis:
      if (!VorbisLoaded()) refusal = kVorbisMissing;
      break;
    case ekPCM:
      break;
    default:
      // Only the five kinds exist; anything else is the internal writer.
      kind = ekPCM;
      break;
  }
  // A refusal still changes the kind: it becomes PCM, not the kind that was selected before.
  if (refusal) {
    ShowErrorMessage(refusal);
    kind = ekPCM;
  }
  FEncoderKind = kind;
}

void TAudioFormat::ToBytes(std::vector<Byte>& b) const {
  // Zeroes the whole image first, so bytes that no record writes are the same in each saved file.
  b.assign(kExportFormatFileSize, 0);
  b[0] = FEncoderKind;
  WaveFormatToBytes(PCMFormat, &b[kFmtOffsetPCM]);
  acm::AcmFormatToBytes(ACMFormat, &b[kFmtOffsetACM]);
  BladeEncConfigToBytes(BladeEnc, &b[kFmtOffsetBladeEnc]);
  LameConfigToBytes(Lame, &b[kFmtOffsetLame]);
  VorbisSettingsToBytes(Vorbis, &b[kFmtOffsetVorbis]);
}

// Lays the given bytes over an image of the current settings, so a short input replaces only what
// it covers. With 148 bytes, the kind, PCM and ACM (offsets 0 to 147) come from the input and the
// other three records keep their values.
void TAudioFormat::FromBytes(const std::vector<Byte>& data) {
  std::vector<Byte> b;
  ToBytes(b);
  // An empty file has no bytes to copy (and data() may then be null).
  if (!data.empty()) std::memcpy(b.data(), data.data(), std::min(data.size(), b.size()));

  // A newly built object supplies the replacement for each record that fails its check.
  TAudioFormat defaults;
  std::vector<std::string> damaged;
  std::string why;
  // With empty input this is the current kind, taken from the image made by ToBytes.
  Byte kind = b[0];
  if (kind > ekVorbis) {
    damaged.push_back("encoder kind");
    kind = ekPCM;
  }
  TWaveFormat pcm = WaveFormatFromBytes(&b[kFmtOffsetPCM]);
  // Each record is judged alone, so one bad record does not cost the user the other four. The
  // comma in the else branch keeps the report and the reset in one statement; splitting it without
  // braces would reset the record every time.
  if (ValidPCMFormat(pcm, why)) PCMFormat = pcm;
  else damaged.push_back(why), PCMFormat = defaults.PCMFormat;
  TAcmFormat acmFormat = acm::AcmFormatFromBytes(&b[kFmtOffsetACM]);
  if (ValidAcmFormat(acmFormat, why)) ACMFormat = acmFormat;
  else damaged.push_back(why), ACMFormat = defaults.ACMFormat;
  TBladeEncConfig blade = BladeEncConfigFromBytes(&b[kFmtOffsetBladeEnc]);
  if (ValidBladeEncConfig(blade, why)) BladeEnc = blade;
  else damaged.push_back(why), BladeEnc = defaults.BladeEnc;
  TLameConfig lame = LameConfigFromBytes(&b[kFmtOffsetLame]);
  if (ValidLameConfig(lame, why)) Lame = lame;
  else damaged.push_back(why), Lame = defaults.Lame;
  TVorbisEncSettings vorbis = VorbisSettingsFromBytes(&b[kFmtOffsetVorbis]);
  if (ValidVorbisSettings(vorbis, why)) Vorbis = vorbis;
  else damaged.push_back(why), Vorbis = defaults.Vorbis;

  if (!damaged.empty()) {
    std::string list;
    for (const std::string& d : damaged) list += (list.empty() ? "" : ", ") + d;
    ShowErrorMessage("The stored export format is damaged ( " + list + " ) , the default settings are used .");
  }
  // The kind read goes through the availability check from kind 0.
  FEncoderKind = ekPCM;
  // Without the reset to PCM just above, a stored kind equal to the current one would return early
  // and never be checked. An encoder that is not available shows its own message here, apart from
  // the one about damage.
  SetEncoderKind(kind);
}

bool TAudioFormat::LoadFromFile(const std::string& fileName) {
  // No stored settings is a normal first start, so it counts as success and shows no message.
  if (!FileExists(fileName)) return true;
  TFileStream f(fileName, fmOpenRead);
  if (!f.IsOpen()) {
    ShowErrorMessage("Error reading Formats");
    return false;
  }
  // Only the record's bytes are wanted, however long the file is.
  Int64 size = f.Size();
  // Limits the read to 0 to 754 bytes: a file of 2000 bytes gives 754, one of 100 gives 100, and a
  // negative size gives none.
  std::vector<Byte> data(size_t(std::min<Int64>(std::max<Int64>(size, 0), kExportFormatFileSize)));
  if (!data.empty() && !f.ReadBuffer(data.data(), Int64(data.size()))) {
    ShowErrorMessage("Error reading Formats");
    return false;
  }
  // A file shorter than the record is not an error; FromBytes keeps the current values for the
  // part it lacks.
  FromBytes(data);
  return true;
}

bool TAudioFormat::SaveToFile(const std::string& fileName) const {
  std::vector<Byte> b;
  ToBytes(b);
  TMemoryStream m(std::move(b));
  if (!m.SaveToFile(fileName)) {
    ShowErrorMessage("Error saving formats");
    return false;
  }
  return true;
}

void TAudioFormat::GetEncoderKindName(Byte kind, std::string& text) {
  text = kind <= ekVorbis ? kKindNames[kind] : "Unknown";
}

void TAudioFormat::FillEncoderNames(std::vector<std::string>& list) {
  list.assign(std::begin(kDialogNames), std::end(kDialogNames));
}

// Compares exactly, including case, with the dialog names. A text that matches none selects PCM.
Byte TAudioFormat::EncoderNameToKind(const std::string& name) {
  for (Byte k = 0; k <= ekVorbis; ++k)
    if (name == kDialogNames[k]) return k;
  return ekPCM;
}

void TAudioFormat::GetEncoderInfo(std::string& text) const {
  switch (FEncoderKind) {
    case ekPCM:
      text = "Internal PCM Algorithm :- native format is 32 Bit Stereo PCM , so all that happens is that data "
             "will be converted to proper bitsize and then written to stream . Good choice for PCM formats . "
             "Also see PCM format codec in Windows ACM .";
      break;
    case ekACM:
      text = "Windows Audio Compression Manager :- native format 32 Bit Stereo PCM data is converted to "
             "whatever formats ACM has to offer , whether it be MPeg-Layer3 or u-Law . Data has to be sized "
             "properly before sending to ACM , but this should not make a difference .";
      break;
    case ekBladeEnc:
      text = "BladeEnc MP3 Encoder :- converts native PCM data to MP3 format . Good choice for MP3 files .";
      break;
    case ekLame:
      text = "L.A.M.E. MP3 Encoder :- converts native PCM data to MP3 format . Good choice for MP3 files with "
             "most options for MP3 encoding . Can create variable bitrate and Joint Stereo files , as well as "
             "apply some quality filtering for best sounds and file sizes .";
      break;
    case ekVorbis:
      text = "Ogg Vorbis Encoder :- converts PCM data to Ogg Vorbis Format . Good format for compressed audio .";
      break;
    default:
      text = "Style unknown";
  }
}

namespace {

// Reduces the record of the current kind to common fields for Describe and GetDescription. Fields
// a kind does not set stay 0, such as ExtraSize for the MP3 kinds.
TEffective Effective(const TAudioFormat& f) {
  TEffective e;
  switch (f.EncoderKind()) {
    case ekPCM:
      e.Rate = f.PCMFormat.nSamplesPerSec;
      e.Channels = f.PCMFormat.nChannels;
      e.Bits = f.PCMFormat.wBitsPerSample;
      e.ExtraSize = f.PCMFormat.cbSize;
      break;
    case ekACM:
      e.Rate = f.ACMFormat.SamplesPerSec;
      e.Channels = f.ACMFormat.Channels;
      e.Bits = f.ACMFormat.BitsPerSample;
      e.ExtraSize = f.ACMFormat.ExtraSize;
      break;
    case ekBladeEnc:
      e.Rate = f.BladeEnc.SampleRate;
      e.Channels = f.BladeEnc.Mode;
      e.Bits = f.BladeEnc.Bitrate;
      break;
    case ekLame:
      // The record's word-sized view of mode and bitrate.
      e.Rate = f.Lame.SampleRate;
      // Keeps the low 16 bits only, so a mode of 0x10003 is described as 3, mono.
      e.Channels = Integer(Cardinal(f.Lame.Mode) & 0xFFFF);
      e.Bits = Integer(f.Lame.Bitrate & 0xFFFF);
      break;
    case ekVorbis:
      e.Rate = f.Vorbis.SampleRate;
      e.Channels = Integer(f.Vorbis.Channels);
      e.Bits = 16;
      break;
  }
  return e;
}

// Mode 1, joint stereo, is accepted for LAME only; for BladeEnc it is reported as a bad channel
// count.
const char* Mp3ModeLine(Integer mode, bool lame) {
  switch (mode) {
    case 0: return "Channels :- Stereo";
    case 1: return lame ? "Channels :- Joint Stereo" : "Bad Channel Count In Format";
    case 2: return "Channels :- Dual Channel";
    case 3: return "Channels :- Mono";
  }
  return "Bad Channel Count In Format";
}

const char* Mp3ModeWord(Integer mode, bool lame) {
  switch (mode) {
    case 0: return "Stereo";
    case 1: return lame ? "Joint Stereo" : "Bad Channels";
    case 2: return "Dual Channel";
    case 3: return "Mono";
  }
  return "Bad Channels";
}

}  // namespace

// Appends to the list without clearing it, so the caller decides whether older lines remain.
void TAudioFormat::Describe(std::vector<std::string>& lines) const {
  TEffective e = Effective(*this);
  std::string text;
  switch (FEncoderKind) {
    case ekPCM:
      lines.push_back("Format :- PCM Audio");
      lines.push_back("Samplerate :- " + Num(e.Rate));
      lines.push_back(e.Channels == 1   ? "Channels :- Mono = 1"
                      : e.Channels == 2 ? "Channels :- Stereo = 2"
                                        : "Bad Channel Count In Format");
      lines.push_back("Bits :- " + Num(e.Bits));
      lines.push_back("Format Size :- " + Num(e.ExtraSize));
      break;
    case ekACM:
      AcmFormatTagName(ACMFormat.FormatTag, text);
      lines.push_back("Format :- " + text);
      AcmFormatDetailsName(ACMFormat, text);
      lines.push_back("Format Details :- " + text);
      lines.push_back("Format Extra :- " + Num(e.ExtraSize));
      break;
    case ekBladeEnc:
    case ekLame:
      lines.push_back("Format :- MP3");
      lines.push_back("Samplerate :- " + Num(e.Rate));
      // A resample rate of 0 means none was chosen, which is also what ResampleNameToRate gives
      // for "default".
      if (FEncoderKind == ekLame && Lame.ReSampleRate != 0)
        lines.push_back("ReSampled To :- " + Num(Lame.ReSampleRate));
      lines.push_back(Mp3ModeLine(e.Channels, FEncoderKind == ekLame));
      lines.push_back("KBPS :- " + Num(e.Bits));
      break;
    case ekVorbis:
      lines.push_back("Format :- Ogg Vorbis");
      lines.push_back("Samplerate :- " + Num(e.Rate));
      lines.push_back(e.Channels == 1   ? "Channels :- Mono"
                      : e.Channels == 2 ? "Channels :- Stereo"
                                        : "Bad Channel Count In Format");
      lines.push_back("Quality :- " + FloatToStrF(Vorbis.Quality, 2));
      break;
  }
}

// The one-line counterpart of Describe. It replaces the text instead of adding to it.
void TAudioFormat::GetDescription(std::string& text) const {
  TEffective e = Effective(*this);
  // Used by PCM and Vorbis only. For the MP3 kinds the field holds a mode, so those go through
  // Mp3ModeWord; here mode 1 would wrongly read as mono.
  const char* channels = e.Channels == 1 ? "Mono" : e.Channels == 2 ? "Stereo" : "Bad Channels";
  switch (FEncoderKind) {
    case ekPCM:
      text = "PCM Audio " + Num(e.Rate) + " hz" + " , " + Num(e.Bits) + " bit , " + channels + " .";
      break;
    case ekACM: {
      std::string tag, details;
      AcmFormatTagName(ACMFormat.FormatTag, tag);
      AcmFormatDetailsName(ACMFormat, details);
      text = tag + " : " + details;
      break;
    }
    case ekBladeEnc:
    case ekLame:
      text = "MP3 " + Num(e.Bits) + " kb/s , " + Num(e.Rate) + " hz , " +
             Mp3ModeWord(e.Channels, FEncoderKind == ekLame);
      break;
    case ekVorbis:
      text = "Ogg Vorbis " + FloatToStrF(Vorbis.Quality, 2) + " quality " + Num(e.Rate) + " hz , " + channels;
      break;
    default:
      text.clear();
  }
  // Details from ACM can be long, so the text is cut to what a ShortString holds.
  if (text.size() > kShortStringMax) text.resize(kShortStringMax);
}

// The dialog works directly on the record of the current kind, and its answer is passed on. The
// test before each call matters because calling an empty std::function throws.
bool TAudioFormat::EditOptions() {
  TAudioFormatDialogs& d = AudioFormatDialogs();
  switch (FEncoderKind) {
    case ekPCM: return d.AudioFileFormat && d.AudioFileFormat(PCMFormat);
    case ekACM: return d.AcmFormat && d.AcmFormat(ACMFormat, OwnerWindow);
    case ekBladeEnc: return d.BladeEncOptions && d.BladeEncOptions(BladeEnc);
    case ekLame: return d.LameOptions && d.LameOptions(Lame);
    case ekVorbis: return d.VorbisOptions && d.VorbisOptions(Vorbis);
  }
  return false;
}

// For LAME this is the input rate, not ReSampleRate; the encoder writer is built with the same
// SampleRate.
Cardinal TAudioFormat::ExportSampleRate() const {
  switch (FEncoderKind) {
    case ekACM: return ACMFormat.SamplesPerSec;
    case ekBladeEnc: return BladeEnc.SampleRate;
    case ekLame: return Lame.SampleRate;
    case ekVorbis: return Vorbis.SampleRate;
  }
  return PCMFormat.nSamplesPerSec;
}

// ---- Compression manager ----------------------------------------------------

bool AcmAvailable() { return acm::acmCodecCount() != 0; }

void AcmFormatTagName(Word tag, std::string& text) {
  if (!acm::acmFormatTagName(tag, text)) text = "ACM Format Tag not recognized";
}

void AcmFormatDetailsName(const TAcmFormat& format, std::string& text) {
  if (!acm::acmFormatDescription(format, text)) text = "ACM Format Details not known";
}

// Goes from the chosen format to a PCM format and back again, then asks whether that conversion
// runs. The target is written only after all three calls succeed, so on the other results the
// caller's format is unchanged.
TAcmChoiceResult AcmCheckChosenFormat(const TAcmFormat& chosen, TAcmFormat& target) {
  TAcmFormat seed;
  TWaveFormat pcm;
  MakePCMFormat(1, 44100, 32, pcm);
  // Only the PCM tag is taken over; the rate, channels and bits made above do not reach the seed.
  seed.FormatTag = pcm.wFormatTag;
  if (!acm::acmFormatSuggest(chosen, seed)) return acNoMatch;
  TAcmFormat suggested;
  // Fixing the tag makes the second request ask for the same codec family, with the other fields
  // left to be suggested.
  suggested.FormatTag = chosen.FormatTag;
  if (!acm::acmFormatSuggest(seed, suggested)) return acNotHandled;
  if (!acm::acmStreamQuery(seed, suggested)) return acNoConversion;
  target = suggested;
  // ExtraSize is not compared, so a difference there alone still gives acOk.
  bool same = suggested.FormatTag == chosen.FormatTag && suggested.Channels == chosen.Channels &&
              suggested.SamplesPerSec == chosen.SamplesPerSec &&
              suggested.AvgBytesPerSec == chosen.AvgBytesPerSec && suggested.BlockAlign == chosen.BlockAlign &&
              suggested.BitsPerSample == chosen.BitsPerSample;
  return same ? acOk : acAdjusted;
}
