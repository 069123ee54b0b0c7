/*
 * Converts the settings record to and from a fixed 12-byte layout and keeps it in one file behind
 * a 12-byte header. Saving builds header and record in memory and stores them with one call;
 * loading checks size and signature, then decodes what follows the header. Both converters must
 * use the same offsets, or stored settings change meaning.
 */
#include "rack/rack/synthsettings.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "foundation/base/qnstreams.h"
#include "foundation/base/qnsystem.h"

namespace {
constexpr const char* kVersionText = "1.51";
constexpr size_t kHeaderBytes = 12;  // signature and version

// Low byte first: 700 is 0x02BC and is stored as BC 02.
void PutWord(Byte* P, SmallInt V) {
  P[0] = static_cast<Byte>(V & 0xFF);
  P[1] = static_cast<Byte>((static_cast<Word>(V) >> 8) & 0xFF);
}
// The cast restores the sign: bytes FF FF make 65535, which becomes -1.
SmallInt GetWord(const Byte* P) { return static_cast<SmallInt>(P[0] | (P[1] << 8)); }
}  // namespace

std::array<Byte, kSynthSettingsBytes> SynthSettingsToBytes(const TSynthSettings& S) {
  // Zero-filled because bytes 3 and 11 are not assigned below.
  std::array<Byte, kSynthSettingsBytes> B{};
  B[0] = S.Reserved0;
  B[1] = S.Reserved1;
  B[2] = S.Reserved2;
  PutWord(&B[4], S.SafetyTime);
  PutWord(&B[6], S.ParamUpdate);
  PutWord(&B[8], S.OverloadLimit);
  B[10] = S.AutoTimeout;
  return B;
}

TSynthSettings SynthSettingsFromBytes(const Byte* B) {
  TSynthSettings S;
  S.Reserved0 = B[0];
  S.Reserved1 = B[1];
  S.Reserved2 = B[2];
  S.SafetyTime = GetWord(&B[4]);
  S.ParamUpdate = GetWord(&B[6]);
  S.OverloadLimit = GetWord(&B[8]);
  S.AutoTimeout = B[10];
  return S;
}

std::string SynthSettingsPath() { return SystemDir + kSynthSettingsFile; }

void ReadSynthSettings(TSynthSettings& S) {
  S = TSynthSettings{};
  const std::string Path = SynthSettingsPath();
  std::error_code Ec;
  if (!std::filesystem::exists(Path, Ec)) return;
  std::vector<Byte> Data;
  {
    std::ifstream F(Path, std::ios::binary);
    Data.assign(std::istreambuf_iterator<char>(F), {});
  }
  // At least 24 bytes are needed; extra ones are ignored, and the version text is not compared.
  if (Data.size() >= kHeaderBytes + kSynthSettingsBytes &&
      std::memcmp(Data.data(), kSynthSettingsSignature, 8) == 0) {
    S = SynthSettingsFromBytes(Data.data() + kHeaderBytes);
    return;
  }
  // Another signature, or too short to hold the record: not ours.
  std::filesystem::remove(Path, Ec);
}

bool WriteSynthSettings(const TSynthSettings& S) {
  const std::string Path = SynthSettingsPath();
  std::error_code Ec;
  std::filesystem::create_directories(std::filesystem::path(Path).parent_path(), Ec);
  // Put over the old file only once whole (and a killed save leaves none).
  TMemoryStream M;
  M.WriteBuffer(kSynthSettingsSignature, 8);
  // Four characters without the terminating zero; with the signature they fill exactly
  // kHeaderBytes.
  M.WriteBuffer(kVersionText, 4);
  const auto B = SynthSettingsToBytes(S);
  M.WriteBuffer(B.data(), static_cast<Int64>(B.size()));
  return M.SaveToFile(Path);
}
