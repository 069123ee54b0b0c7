// Byte fixtures of the edit-tool files, laid out by offset from the
// stored layouts, independently of the writers under test.
#pragma once

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/base/qnsystem.h"
#include "foundation/base/qntypes.h"

namespace edfix {

using Bytes = std::vector<Byte>;

// The cast keeps the low 8 bits, so -3 becomes 0xFD. at() throws for an offset outside the buffer,
// which exposes a wrong offset in a fixture.
inline void Put8(Bytes& B, size_t At, int V) { B.at(At) = static_cast<Byte>(V); }
// Low byte first. The conversion to unsigned comes before the shift, so negative values give their
// two's complement bytes: -2 becomes FE FF.
inline void Put16(Bytes& B, size_t At, int V) {
  B.at(At) = static_cast<Byte>(V);
  B.at(At + 1) = static_cast<Byte>(static_cast<unsigned>(V) >> 8);
}
// Low byte first; -1 gives four bytes of 0xFF.
inline void Put32(Bytes& B, size_t At, long long V) {
  for (int i = 0; i < 4; ++i) B.at(At + i) = static_cast<Byte>(static_cast<unsigned long long>(V) >> (8 * i));
}
// A length byte, then the characters without a terminator. The caller must leave S.size() + 1
// bytes, since only the length byte is bounds-checked.
inline void PutName(Bytes& B, size_t At, const std::string& S) {
  B.at(At) = static_cast<Byte>(S.size());
  std::memcpy(B.data() + At + 1, S.data(), S.size());
}
// Signature in 0 to 7, version text in 8 to 11, count in 12 to 15. Signature needs at least 8
// characters.
inline Bytes Header(const char* Signature, int Count) {
  Bytes B(16, 0);
  std::memcpy(B.data(), Signature, 8);
  std::memcpy(B.data() + 8, "1.51", 4);
  Put32(B, 12, Count);
  return B;
}
inline void Append(Bytes& To, const Bytes& More) { To.insert(To.end(), More.begin(), More.end()); }

// A chord sequence at offset At: count and the 32 chords of 80 bytes.
inline void PutChords(Bytes& B, size_t At, int Count, const std::vector<std::pair<std::string, int>>& Chords,
                      const std::vector<std::vector<int>>& Classes) {
  // Count is stored as given and does not have to match Chords, which lets tests store 0 or 33.
  // Classes needs an entry for each chord.
  Put32(B, At, Count);
  for (size_t k = 0; k < Chords.size(); ++k) {
    // Within a chord the share is at 66 and the twelve pitch classes are at 68 to 79.
    const size_t C = At + 4 + 80 * k;
    PutName(B, C, Chords[k].first);
    Put16(B, C + 66, Chords[k].second);
    for (int pc : Classes[k]) Put8(B, C + 68 + pc, 1);
  }
}

// The built-in chord sequence as its 2564 bytes.
inline void PutBuiltInChords(Bytes& B, size_t At) {
  // All 32 slots are filled although the count is 4, because unused slots have stored content too.
  std::vector<std::pair<std::string, int>> Chords(32, {"Chord1", 25});
  std::vector<std::vector<int>> Classes(32);
  Chords[0] = Chords[1] = {"C Major", 25};
  Chords[2] = {"F Major", 25};
  Chords[3] = {"G Major", 25};
  Classes[0] = Classes[1] = {0, 4, 7};
  Classes[2] = {0, 5, 9};
  Classes[3] = {2, 7, 11};
  PutChords(B, At, 4, Chords, Classes);
}

inline void WriteFile(const std::string& Path, const Bytes& B) {
  std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(B.data()), static_cast<std::streamsize>(B.size()));
}
// A file that cannot be opened gives an empty result, not an error.
inline Bytes ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}
inline std::string TempFile(const std::string& Name) { return SystemDir + "Config/" + Name; }

}  // namespace edfix
