// Reads the real recordings the tests play through the cards.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/base/qntypes.h"

// The first channel of a 16-bit PCM WAV file, or nothing.
inline std::vector<Single> ReadWav16(const std::string& Path, Integer& Rate, Integer& Channels) {
  std::vector<Single> S;
  std::FILE* F = std::fopen(Path.c_str(), "rb");
  if (!F) return S;
  std::vector<unsigned char> B;
  unsigned char Buf[65536];
  for (size_t N; (N = std::fread(Buf, 1, sizeof Buf, F)) > 0;) B.insert(B.end(), Buf, Buf + N);
  std::fclose(F);
  // Little-endian whatever the host: bytes 44 AC 00 00 give 44100. Neither reader checks bounds,
  // so callers make sure the bytes exist.
  auto U32 = [&](size_t At) { return Cardinal(B[At]) | Cardinal(B[At + 1]) << 8 | Cardinal(B[At + 2]) << 16 | Cardinal(B[At + 3]) << 24; };
  auto U16 = [&](size_t At) { return Word(B[At] | B[At + 1] << 8); };
  if (B.size() < 12 || std::memcmp(B.data(), "RIFF", 4) != 0 || std::memcmp(B.data() + 8, "WAVE", 4) != 0) return S;
  // Stays 0 until a "fmt " chunk is read, so a "data" chunk that comes before it is skipped.
  Integer Bits = 0;
  for (size_t At = 12; At + 8 <= B.size();) {
    const Cardinal Size = U32(At + 4);
    const size_t Body = At + 8;
    if (Body + Size > B.size()) break;
    if (std::memcmp(B.data() + At, "fmt ", 4) == 0 && Size >= 16) {
      Channels = U16(Body + 2);
      Rate = static_cast<Integer>(U32(Body + 4));
      Bits = U16(Body + 14);
    } else if (std::memcmp(B.data() + At, "data", 4) == 0 && Bits == 16 && Channels > 0) {
      // Steps by whole frames and takes the first two bytes of each. A stereo chunk of 10 bytes
      // gives the samples at 0 and 4, and the incomplete last frame is dropped.
      for (size_t i = Body; i + 2 * Channels <= Body + Size; i += 2 * Channels)
        S.push_back(static_cast<int16_t>(U16(i)) / 32768.0f);
    }
    // Chunks are padded to an even length: a Size of 5 moves on by 8 + 6 bytes.
    At = Body + Size + (Size & 1);
  }
  return S;
}

