// Small WAV files for the wave editor's tests, written and read back byte
// by byte.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/audio/wavehelpers.h"

namespace wavetest {

inline TWaveFormat Format(Word channels, Cardinal rate, Word bits)
{
    // Zeroed first, so a field that MakePCMFormat might not set still has a known value.
    TWaveFormat f{};
    MakePCMFormat(channels, rate, bits, f);
    return f;
}

// 32-bit IEEE float data (full scale 1.0).
inline TWaveFormat FloatFormat(Word channels, Cardinal rate)
{
    // Made as 32-bit PCM first; just the tag changes afterwards.
    TWaveFormat f = Format(channels, rate, 32);
    f.wFormatTag = kWaveFormatIEEEFloat;
    return f;
}

inline std::vector<Byte> Bytes32(const std::vector<int32_t>& s)
{
    std::vector<Byte> b(s.size() * 4);
    // The guard matters because data() of an empty vector may be null, which memcpy must not be
    // given.
    if (!b.empty()) std::memcpy(b.data(), s.data(), b.size());
    return b;
}

inline std::vector<Byte> Bytes16(const std::vector<int16_t>& s)
{
    // Two bytes per sample in the machine's own byte order: {1, 2, 3} gives 6 bytes.
    std::vector<Byte> b(s.size() * 2);
    if (!b.empty()) std::memcpy(b.data(), s.data(), b.size());
    return b;
}

inline std::vector<int16_t> Samples16(const std::vector<Byte>& b)
{
    // An odd last byte is dropped: 5 bytes give 2 samples.
    std::vector<int16_t> s(b.size() / 2);
    if (!s.empty()) std::memcpy(s.data(), b.data(), s.size() * 2);
    return s;
}

inline std::vector<Byte> BytesF(const std::vector<float>& s)
{
    std::vector<Byte> b(s.size() * 4);
    if (!b.empty()) std::memcpy(b.data(), s.data(), b.size());
    return b;
}

inline std::vector<float> SamplesF(const std::vector<Byte>& b)
{
    // Rounds down to whole floats, so 10 bytes give 2 values.
    std::vector<float> s(b.size() / 4);
    if (!s.empty()) std::memcpy(s.data(), b.data(), s.size() * 4);
    return s;
}

inline void WriteWav(const std::string& path, const TWaveFormat& f, const std::vector<Byte>& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The header takes the data's byte count and comes first; the bytes follow unchanged, with no
    // padding added.
    WriteWaveHeader(out, f, Cardinal(data.size()));
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

inline std::vector<Byte> ReadAll(const std::string& path)
{
    // A file that can't be opened reads as an empty vector, not as an error.
    std::ifstream in(path, std::ios::binary);
    return std::vector<Byte>(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<Byte> DataOf(const std::string& wavPath)
{
    auto all = ReadAll(wavPath);
    // Expects the plain 44-byte header, with the data size in bytes 40 to 43. A size larger than
    // what follows is cut to the bytes present.
    if (all.size() < 44) return {};
    Cardinal size;
    std::memcpy(&size, all.data() + 40, 4);
    return std::vector<Byte>(all.begin() + 44, all.begin() + 44 + std::min<size_t>(size, all.size() - 44));
}

inline size_t FilesIn(const std::string& folder)
{
    size_t n = 0;
    // Adds 0 or 1 per entry; subfolders are neither counted nor entered.
    for (auto& e : std::filesystem::directory_iterator(folder)) n += e.is_regular_file();
    return n;
}

}  // namespace wavetest
