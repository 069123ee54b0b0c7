/*
 * Turns one sampler bank into its stored image and back. ReadBank checks signature and version,
 * unpacks an older image into memory, and gives either that or the caller's stream to a
 * TBankReader, which fills a new bank in stored order: header, samples, instruments with their
 * zones, closing extension. Zones name their sample by Id, so the samples must be read first.
 * WriteBank stores the same order unpacked, and its counts have to agree with what follows them,
 * since nothing else marks where a record ends. Extension blocks are carried from reading to
 * writing without being interpreted.
 */
#include "sampler/files/bankfile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/base/qnmath.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnzlib.h"
#include "sampler/files/bankrecords.h"

const char* const kInvalidBankText = "Invalid sample bank found . Corrupt file .";
const char* const kInvalidBankHeaderText = "Invalid header chunk in bank file";
const char* const kBankConvertedText =
    "Sampler banks were converted to 16 bit format from old 32 bit\n"
    "compressed format . You should save the changes if the conversions were OK.\n"
    "The conversions should always be exact.\n"
    "Click File-Save to save the banks in the new format when everything is loaded .";

namespace {

// No bank comes near this; a packed image that inflates beyond it is
// refused as damaged rather than allowed to take the memory.
constexpr Int64 kMaxBankImage = Int64(512) * 1024 * 1024;
// The pieces of a version "1.50" image were inflated through a buffer of
// this size; a longer piece is outside the format.
constexpr Cardinal kMaxPackedPiece = 110000;

// An extension block: its length, then the bytes (none of this version's).
bool WriteExtension(TStream& S, const std::vector<Byte>& Bytes = {}) {
  // The length is written for an empty block too, because ReadExtension expects one at each place
  // where a block can stand.
  return StreamWriteCardinal(S, static_cast<Cardinal>(Bytes.size())) &&
         (Bytes.empty() || StreamWriteBytes(S, Bytes.data(), Bytes.size()));
}

// The bytes of one sample's data as stored now: int16 little-endian.
bool WriteSampleData(TStream& S, const TSamplerSample& X) {
  // Counted in values: a full piece takes 64 KB. A sample of 40000 values goes out as 32768 and
  // then 7232; an empty one writes nothing and still succeeds.
  constexpr Integer kPiece = 32 * 1024;
  std::vector<Byte> Buf;
  for (Integer At = 0; At < X.Count; At += kPiece) {
    const Integer N = std::min(kPiece, X.Count - At);
    Buf.resize(static_cast<size_t>(N) * 2);
    for (Integer I = 0; I < N; ++I) PutLE16(Buf.data() + 2 * I, static_cast<uint16_t>(X.Data[At + I]));
    if (!S.WriteBuffer(Buf.data(), static_cast<Int64>(Buf.size()))) return false;
  }
  return true;
}

// Reads one image from the bank header on. The version is handed in because ReadBank has already
// taken it from the front of the stream. The first failure sets FError and false is passed
// straight up, so the user sees the text of the step that failed. The stream is held by reference
// and must outlive the reader.
class TBankReader {
 public:
  TBankReader(TStream& S, std::string_view Version, const std::string& Path)
      : FS(S), FVersion(Version), FPath(Path) {}

  // Fills Bank from the header on; false with FError set.
  bool Read(TSamplerBank& Bank);
  std::string FError;
  bool FBadHeader = false;

 private:
  // Returns false so that a failing step can set the message and leave in one statement.
  bool Fail(const std::string& What) {
    FError = "The sample bank \"" + FPath + "\" is damaged : " + What + " .";
    return false;
  }
  // Strictly below: with version "1.50", Below(kVersion1_51) holds and Below(kVersion1_50) does
  // not.
  bool Below(std::string_view V) const { return CompareVersions(FVersion, V) < 0; }
  // Kept, not skipped: the next save writes it back.
  bool ReadExtension(std::vector<Byte>& Bytes) {
    Cardinal N = 0;
    if (!StreamReadCardinal(FS, N)) return false;
    // Checked before the resize, so a damaged length close to 4 GB fails here instead of being
    // allocated.
    if (Int64(N) > FS.Remaining()) return false;
    Bytes.resize(N);
    return N == 0 || StreamReadBytes(FS, Bytes.data(), N);
  }
  bool ReadSample(TSamplerSample& X, bool VeryOld);
  void FixZone(TSamplerZone& Z) const;

  TStream& FS;
  std::string FVersion;
  std::string FPath;
};

// Whatever the version, the values end up as 16-bit integers in X.Data. On failure X may be half
// filled; Read then drops it together with its owner.
bool TBankReader::ReadSample(TSamplerSample& X, bool VeryOld) {
  Byte H[kSampleHeaderSize];
  Byte W[kSamplerWaveHeaderSize];
  if (!StreamReadBytes(FS, H, sizeof H)) return Fail("a sample header is cut short");
  SampleHeaderFromBytes(H, X);
  const bool Float = Below(kVersion1_51);
  // A sample of 1000 values needs 4000 bytes as floats and 2000 as int16, besides its wave header.
  const Int64 ValueSize = Float ? 4 : 2;
  // The count decides an allocation: it must fit what the stream holds.
  if (X.Count < 0 || Int64(X.Count) * ValueSize + Int64(sizeof W) > FS.Remaining())
    return Fail("the sample \"" + X.Name.Str() + "\" has more values than the file holds");
  // The inverse of the factor 10000 used below: a float 0.5 is kept as 5000, and 5000 * 0.0001
  // gives 0.5 again.
  if (Float) X.Scale = 0.0001f;
  if (!StreamReadBytes(FS, W, sizeof W)) return Fail("a wave header is cut short");
  WaveHeaderFromBytes(W, X.WaveHeader);
  if (X.WaveHeader.SampleRate == 0) return Fail("the sample \"" + X.Name.Str() + "\" has no sample rate");
  // The padding behind the last value stays zero, because the loop below fills only the first
  // Count entries.
  X.Data.assign(static_cast<size_t>(X.Count) + kSampleDataPadValues, 0);
  std::vector<Byte> Raw(static_cast<size_t>(X.Count * ValueSize));
  if (!Raw.empty() && !StreamReadBytes(FS, Raw.data(), Raw.size())) return Fail("sample data are cut short");
  for (Integer I = 0; I < X.Count; ++I) {
    if (!Float) {
      X.Data[I] = static_cast<SmallInt>(GetLE16(Raw.data() + 2 * I));
    } else {
      // The bits are put together as an integer first, which makes the result independent of the
      // host's byte order, and then copied, since Raw gives no float to point at.
      const uint32_t Bits = GetLE32(Raw.data() + 4 * I);
      Single V;
      std::memcpy(&V, &Bits, 4);
      // Floats beyond about 3.2767 are cut off here: 4.0 becomes 40000 and is stored as 32767.
      const Double Scaled = std::clamp(Double(V) * 10000.0, -32768.0, 32767.0);
      // A NaN passes through the clamp unchanged; it is the one value that differs from itself,
      // and it is stored as 0.
      X.Data[I] = static_cast<SmallInt>(RoundDoubleToInt(Scaled == Scaled ? Scaled : 0.0));
    }
  }
  // Images up to version 1.03 get their root key raised by 12 and their loop end moved by one: key
  // 60 becomes 72. In a sample of 1000 values a loop end of 999 would become 1000 and is brought
  // back to 999. This has to come before the general clamping below.
  if (VeryOld) {
    X.RootKey = static_cast<Byte>(X.RootKey + 12);
    X.LoopEnd += 1;
    if (X.LoopEnd >= X.Count) X.LoopEnd = X.Count - 1;
  }
  // A mode above the known ones is played without a loop rather than refusing the bank.
  if (X.LoopMode > kLoopAlternating) X.LoopMode = kLoopNone;
  // Loop points from a file are brought inside the sample before a voice
  // can use them.
  ClampLoopPoints(X.LoopStart, X.LoopEnd, X.Frames());
  return true;
}

// Replaces what an older record held in fields that its version is not trusted to fill. The steps
// add up: a "1.00" zone goes through all four blocks, a "1.49" zone only through the last two, and
// a current one through none. It must run after ZoneFromBytes, which would overwrite these values.
void TBankReader::FixZone(TSamplerZone& Z) const {
  if (FVersion == kVersion1_00) {
    Z.Reserved548 = 1.0f;
    Z.VolEnv2 = 0;
    Z.Env1Hold = Z.Env1Attack2 = Z.Env1Decay2 = Z.Env1Hold2 = 0;
    Z.Env2On = 0;
    Z.Env2Attack = Z.Env2Decay = Z.Env2Hold = Z.Env2Attack2 = Z.Env2Decay2 = Z.Env2Hold2 = Z.Env2Release = 0;
    Z.Env2Sustain = 1.0f;
    Z.Filter1CToEnv1 = Z.Filter1CToEnv2 = Z.Filter2CToEnv1 = Z.Filter2CToEnv2 = 0;
  }
  if (Below(kVersion1_49)) {
    Z.Env1Log = Z.Env2Log = 0;
    Z.Env1Wait = Z.Env2Wait = Z.Env1Hold0 = Z.Env2Hold0 = 0;
    Z.Env1LFO1 = Z.Env2LFO1 = Z.Env1LFO2 = Z.Env2LFO2 = Z.Env1LFO3 = Z.Env2LFO3 = 0;
    Z.LFO1Hold = Z.LFO2Hold = Z.LFO3Hold = 0;
  }
  if (Below(kVersion1_50)) {
    Z.OwnLoopType = Z.LoopType = Z.OwnLoopPoints = 0;
    Z.LoopStart = Z.LoopEnd = 0;
    Z.Env1ToPitchCrs = Z.Env1ToPitchFn = Z.Env2ToPitchCrs = Z.Env2ToPitchFn = 0;
    Z.ScaleTune = 100;
    Z.KeyToVol = Z.KeyToFlt1Cutoff = Z.KeyToFlt2Cutoff = 0;
    Z.KeyToEnv1Hold = Z.KeyToEnv1Decay = Z.KeyToEnv2Hold = Z.KeyToEnv2Decay = 0;
    Z.OwnRootKey = 0;
    Z.RootKey = 60;
    Z.Env1On = 1;
    Z.Reserved548 = 1.0f;
    Z.Flt1ModMode = Z.Flt2ModMode = 1;
    Z.LFO1PitchMode = Z.LFO2PitchMode = Z.LFO3PitchMode = 1;
    Z.Env1dBLog = Z.Env2dBLog = 0;
  }
  if (Below(kVersion1_51)) {
    // The same scale that ReadSample gives the samples it converts from float.
    Z.SampleScale = 0.0001f;
    Z.OwnSampleScale = 0;
  }
}

// Returns the first sample with the Id, or null. The pointer is not owned; it stays good when
// Samples is sorted or grows, because the vector holds owning pointers and the samples themselves
// do not move.
TSamplerSample* FindIn(TSamplerBank& B, Word Id) {
  for (auto& S : B.Samples)
    if (S->Id == Id) return S.get();
  return nullptr;
}

// Expects an empty Bank. After a failure Bank holds whatever was read so far, so it is only fit to
// be thrown away, as ReadBank does.
bool TBankReader::Read(TSamplerBank& Bank) {
  Byte H[kBankHeaderSize];
  // The two marks are read ahead of the rest so that a foreign header gets its own message instead
  // of being reported as cut short.
  if (FS.Remaining() < 8) return Fail("the header is cut short");
  if (!StreamReadBytes(FS, H, 8)) return Fail("the header is cut short");
  // Either mark is enough; the header is refused only when both are wrong.
  if (std::memcmp(H, "BANK", 4) != 0 && std::memcmp(H + 4, "KNAB", 4) != 0) {
    FBadHeader = true;
    FError = kInvalidBankHeaderText;
    return false;
  }
  if (!StreamReadBytes(FS, H + 8, sizeof H - 8)) return Fail("the header is cut short");
  BankHeaderFromBytes(H, Bank.Header);
  if (!ReadExtension(Bank.HeaderExtension)) return Fail("the header's extension is cut short");

  const bool VeryOld = CompareVersions(FVersion, kVersion1_03) <= 0;
  const Word SampleCount = Bank.Header.SampleCount;
  // Each sample takes at least its two headers.
  if (Int64(SampleCount) * Int64(kSampleHeaderSize + kSamplerWaveHeaderSize) > FS.Remaining())
    return Fail(std::to_string(SampleCount) + " samples do not fit in the file");
  Bank.Samples.reserve(SampleCount);
  for (Word I = 0; I < SampleCount; ++I) {
    auto X = std::make_unique<TSamplerSample>();
    if (!ReadSample(*X, VeryOld)) return false;
    Bank.Samples.push_back(std::move(X));
  }
  // From here the order differs from the file's. Zones are not affected, since they look their
  // sample up by Id and not by position. Samples of equal name may land in either order.
  std::sort(Bank.Samples.begin(), Bank.Samples.end(),
            [](const auto& A, const auto& C) { return A->Name.Str() < C->Name.Str(); });

  const Word InstrumentCount = Bank.Header.InstrumentCount;
  if (InstrumentCount > kSamplerInstrumentSlots)
    return Fail(std::to_string(InstrumentCount) + " instruments are more than a bank holds");
  for (Word N = 0; N < InstrumentCount; ++N) {
    Byte Index = 0, HasParams = 0;
    Byte Name[kInstrumentNameSize];
    if (!StreamReadByte(FS, Index) || !StreamReadBytes(FS, Name, sizeof Name) || !StreamReadByte(FS, HasParams))
      return Fail("an instrument is cut short");
    // The index selects an array element below, so it must be checked first.
    if (Index >= kSamplerInstrumentSlots)
      return Fail("an instrument index " + std::to_string(Index) + " is beyond the 128 instruments");
    TSamplerInstrument& I = Bank.Instruments[Index];
    // A file can name the same index twice; clearing makes the later record replace the earlier
    // one's zones instead of adding to them.
    I.Zones.clear();
    I.ZoneExtensions.clear();
    I.Used = 1;
    // The first byte is the length and the characters follow. It is limited to the field, so a
    // length byte of 255 does not read past Name.
    I.Name.Assign(std::string_view(reinterpret_cast<const char*>(Name + 1), std::min<int>(Name[0], kInstrumentNameMax)));
    I.HasParams = HasParams ? 1 : 0;
    if (I.HasParams) {
      Byte P[kZoneRecordSize];
      if (!StreamReadBytes(FS, P, sizeof P)) return Fail("an instrument's parameters are cut short");
      ZoneFromBytes(P, I.Params);
    } else {
      SetDefaultZone(I.Params);
    }
    Word ZoneCount = 0;
    if (!ReadExtension(I.Extension) || !StreamReadWord(FS, ZoneCount)) return Fail("an instrument is cut short");
    // A zone takes at least its record and the 4-byte length of its extension. The check comes
    // before the reserve, which trusts the count.
    if (Int64(ZoneCount) * Int64(kZoneRecordSize + 4) > FS.Remaining())
      return Fail(std::to_string(ZoneCount) + " zones do not fit in the file");
    I.Zones.reserve(ZoneCount);
    for (Word K = 0; K < ZoneCount; ++K) {
      Byte Z[kZoneRecordSize];
      if (!StreamReadBytes(FS, Z, sizeof Z)) return Fail("a zone is cut short");
      auto Zone = std::make_unique<TSamplerZone>(MakeDefaultZone());
      ZoneFromBytes(Z, *Zone);
      FixZone(*Zone);
      std::vector<Byte> Extension;
      if (!ReadExtension(Extension)) return Fail("a zone is cut short");
      if (!Extension.empty()) {
        // The record is remembered as it stands after FixZone, in the form WriteBank will produce.
        // It tells at the next save whether the zone is still the one the extension was read with.
        std::vector<Byte> Record(kZoneRecordSize);
        ZoneToBytes(*Zone, Record.data());
        I.ZoneExtensions.push_back({Zone.get(), std::move(Record), std::move(Extension)});
      }
      // Null when the bank has no sample with that Id; the zone is kept all the same.
      Zone->SampleRef = FindIn(Bank, Zone->SampleId);
      ClampZoneLoop(*Zone);
      // Moving the owner does not move the zone, so the address stored in ZoneExtensions stays
      // valid.
      I.Zones.push_back(std::move(Zone));
    }
  }
  if (!ReadExtension(Bank.EndExtension)) return Fail("the end of the bank is cut short");
  return true;
}

}  // namespace

// Writes straight to the stream, so a failure half way leaves a partial image there. More samples
// than the 16-bit count can hold are refused before anything is written.
bool WriteBank(const TSampler& Sampler, TStream& Stream, Integer Bank) {
  const TSamplerBank* B = Sampler.BankAt(Bank);
  if (B == nullptr) return false;
  if (B->Samples.size() > 0xFFFF) return false;
  // A copy, since the sampler is const: version and counts are worked out anew for the image while
  // the bank's own header keeps its values.
  TSamplerBankHeader H = B->Header;
  std::memcpy(H.Version, kCurrentVersion.data(), 4);
  H.SampleCount = static_cast<Word>(B->Samples.size());
  H.InstrumentCount = 0;
  // Counts by the same Used flag that the loop below goes by; otherwise the reader would lose its
  // place.
  for (const auto& I : B->Instruments) H.InstrumentCount += I.Used ? 1 : 0;
  Byte Buf[kBankHeaderSize];
  BankHeaderToBytes(H, Buf);
  bool Ok = StreamWriteSignature(Stream, kSignatureSampleBank) && StreamWriteVersion(Stream) &&
            StreamWriteBytes(Stream, Buf, sizeof Buf) && WriteExtension(Stream, B->HeaderExtension);
  for (const auto& S : B->Samples) {
    if (!Ok) break;
    Byte SH[kSampleHeaderSize];
    Byte WH[kSamplerWaveHeaderSize];
    SampleHeaderToBytes(*S, SH);
    // The data size is what the values took in the file they came from.
    TSamplerWaveHeader W = S->WaveHeader;
    // A wave header without channels counts as mono, which avoids a division by zero.
    const Cardinal Channels = W.Channels ? W.Channels : 1;
    // For 2000 values with a BlockAlign of 4 and 2 channels this is 2000 * 2 = 4000, and RiffSize
    // 4044. For a float source with BlockAlign 8 it is 8000, though 4000 bytes follow; the reader
    // goes by Count, not by this size.
    W.DataSize = static_cast<Cardinal>(S->Count) * (W.BlockAlign / Channels);
    W.RiffSize = W.DataSize + 44;
    WaveHeaderToBytes(W, WH);
    Ok = StreamWriteBytes(Stream, SH, sizeof SH) && StreamWriteBytes(Stream, WH, sizeof WH) &&
         WriteSampleData(Stream, *S);
  }
  // Unused slots take no space: each instrument is stored with its own index, so gaps survive the
  // round trip.
  for (Integer N = 0; Ok && N < kSamplerInstrumentSlots; ++N) {
    const TSamplerInstrument& I = B->Instruments[N];
    if (!I.Used) continue;
    Byte Name[kInstrumentNameSize] = {};
    Name[0] = static_cast<Byte>(std::min<int>(I.Name.Len, kInstrumentNameMax));
    std::memcpy(Name + 1, I.Name.Chars, Name[0]);
    Ok = StreamWriteByte(Stream, static_cast<Byte>(N)) && StreamWriteBytes(Stream, Name, sizeof Name) &&
         StreamWriteByte(Stream, I.HasParams ? 1 : 0);
    Byte Z[kZoneRecordSize];
    if (Ok && I.HasParams) {
      ZoneToBytes(I.Params, Z);
      Ok = StreamWriteBytes(Stream, Z, sizeof Z);
    }
    Ok = Ok && WriteExtension(Stream, I.Extension) && I.Zones.size() <= 0xFFFF &&
         StreamWriteWord(Stream, static_cast<Word>(I.Zones.size()));
    for (const auto& Zone : I.Zones) {
      if (!Ok) break;
      ZoneToBytes(*Zone, Z);
      static const std::vector<Byte> kNone;
      const std::vector<Byte>* X = &kNone;
      // An extension goes back only to an unchanged zone. Once a field has been edited the records
      // differ and an empty block is written instead. The comparison also covers a new zone that
      // happens to lie at a deleted one's address.
      for (const TSamplerInstrument::TZoneExtension& E : I.ZoneExtensions)
        if (E.Zone == Zone.get() && E.Record.size() == sizeof Z && std::memcmp(E.Record.data(), Z, sizeof Z) == 0)
          X = &E.Bytes;
      Ok = StreamWriteBytes(Stream, Z, sizeof Z) && WriteExtension(Stream, *X);
    }
  }
  return Ok && WriteExtension(Stream, B->EndExtension);
}

// An invalid slot is refused silently; the other failures show a message here.
bool ReadBank(TSampler& Sampler, TStream& Stream, Integer Bank, const std::string& Path) {
  if (!Sampler.IsValidBank(Bank)) return false;
  std::string Signature, Version;
  if (!StreamReadSignature(Stream, Signature) || Signature != kSignatureSampleBank) {
    ShowErrorMessage(kInvalidBankText);
    return false;
  }
  auto Damaged = [&](const std::string& What) {
    ShowErrorMessage("The sample bank \"" + Path + "\" is damaged : " + What + " .");
    return false;
  };
  if (!StreamReadVersion(Stream, Version)) return Damaged("the version is cut short");
  const bool Old = CompareVersions(Version, kVersion1_51) < 0;
  TMemoryStream Unpacked;
  TStream* Image = &Stream;
  // An older image is preceded by its packed length L. Below "1.50" it is a single packed block;
  // "1.50" itself is a row of pieces, each with its own length.
  if (Old) {
    Cardinal L = 0;
    if (!StreamReadCardinal(Stream, L) || Int64(L) > Stream.Remaining())
      return Damaged("the packed image is cut short");
    std::vector<Byte> Out;
    if (CompareVersions(Version, kVersion1_50) < 0) {
      std::vector<Byte> Packed(L);
      if (!StreamReadBytes(Stream, Packed.data(), Packed.size()) ||
          !InflateAppend(Packed.data(), Packed.size(), Out, kMaxBankImage))
        return Damaged("the packed image does not unpack");
    } else {
      // Inflated in memory: no temporary file is needed for the pieces.
      std::vector<Byte> Piece;
      Int64 Consumed = 0;
      // L includes the 4-byte lengths: pieces of 100 and 50 bytes give L = 158, and Consumed goes
      // to 104 and then 158. An empty piece still advances by 4, so the loop comes to an end.
      while (Consumed < Int64(L)) {
        Cardinal N = 0;
        if (!StreamReadCardinal(Stream, N)) return Damaged("a packed piece is cut short");
        if (N > kMaxPackedPiece || Int64(N) + 4 + Consumed > Int64(L))
          return Damaged("a packed piece is longer than the format allows");
        Piece.resize(N);
        if (!StreamReadBytes(Stream, Piece.data(), N) || !InflateAppend(Piece.data(), N, Out, kMaxBankImage))
          return Damaged("a packed piece does not unpack");
        Consumed += Int64(N) + 4;
      }
    }
    // The caller's stream already stands behind the packed image, so whatever follows it there can
    // be read next.
    Unpacked.Data() = std::move(Out);
    Image = &Unpacked;
  }

  auto Fresh = std::make_unique<TSamplerBank>();
  TBankReader Reader(*Image, Version, Path);
  if (!Reader.Read(*Fresh)) {
    ShowErrorMessage(Reader.FError);
    return false;
  }
  Fresh->Path = Path.substr(0, kShortStringMax);
  // A converted bank counts as changed, so it is offered for saving and its file can reach the
  // current format.
  Fresh->Modified = Old ? 1 : 0;
  Fresh->Untitled = 0;
  Fresh->Marked = 0;
  Sampler.InstallBank(Bank, std::move(Fresh));
  if (Old) ShowErrorMessage(kBankConvertedText);
  return true;
}
