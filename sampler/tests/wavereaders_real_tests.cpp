// The studio's WAV readers on files nobody here wrote, against libsndfile's
// reading of the same files: the sampler's import and the audio file
// information that the wave editor's documents and the audio repository
// read through. The files are Debian's (alsa-utils, sound-icons) and ones
// that sox and libsndfile write with "fact", "LIST" and
// WAVE_FORMAT_EXTENSIBLE headers. Tests skip what is not installed.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "foundation/audio/audiofileinfo.h"
#include "foundation/base/qnstreams.h"
#include "sampler/files/wavefile.h"
#include "sampler/tests/samplerfiletestutil.h"

namespace fs = std::filesystem;

namespace {

struct TRef {
  int Rate = 0, Channels = 0, Format = 0;
  sf_count_t Frames = 0;
  std::vector<float> Values;  // libsndfile's normalised reading
};

bool ReadRef(const std::string& Path, TRef& R) {
  SF_INFO Info{};
  SNDFILE* F = sf_open(Path.c_str(), SFM_READ, &Info);
  if (!F) return false;
  R.Rate = Info.samplerate;
  R.Channels = Info.channels;
  R.Format = Info.format;
  R.Frames = Info.frames;
  R.Values.resize(size_t(Info.frames) * size_t(Info.channels));
  sf_command(F, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  sf_readf_float(F, R.Values.data(), Info.frames);
  sf_close(F);
  return true;
}

std::string Joined(const std::vector<std::string>& V) {
  std::string S;
  for (const auto& X : V) S += X + " | ";
  return S;
}

// One stored value on -1..1 as its own width gives it, decoded here apart
// from the readers under test.
double Decode(const Byte* P, Word Bits, bool Float) {
  switch (Bits) {
    case 8: return (double(P[0]) - 128.0) / 128.0;
    case 16: return double(int16_t(GetLE16(P))) / 32768.0;
    case 24: return double(int32_t(uint32_t(P[0]) << 8 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 24)) / 2147483648.0;
    default: {
      const uint32_t U = GetLE32(P);
      if (Float) {
        float F;
        std::memcpy(&F, &U, 4);
        return F;
      }
      return double(int32_t(U)) / 2147483648.0;
    }
  }
}

// Both readers on one file, each against libsndfile.
void CheckReaders(const std::string& Path) {
  SCOPED_TRACE(Path);
  TRef R;
  ASSERT_TRUE(ReadRef(Path, R)) << sf_strerror(nullptr);
  const int Sub = R.Format & SF_FORMAT_SUBMASK;
  const bool Float = Sub == SF_FORMAT_FLOAT;

  // The sampler's import: 16-bit bank values from every width.
  std::vector<Byte> Bytes = FileBytes(Path);
  std::vector<std::string> Errors;
  auto S = ReadWaveSample(Bytes.data(), Bytes.size(), "real", Errors);
  ASSERT_NE(S, nullptr) << Joined(Errors);
  EXPECT_EQ(S->Channels(), R.Channels);
  EXPECT_EQ(S->Frames(), R.Frames);
  EXPECT_EQ(S->WaveHeader.SampleRate, Cardinal(R.Rate));
  // 8-bit values come in at half the 16-bit scale ((u - 128) x 128), as the
  // bank has always taken them; the other widths keep their top 16 bits, a
  // float file its values.
  const double Unit = Sub == SF_FORMAT_PCM_U8 ? 2.0 / 32768.0 : 1.0 / 32768.0;
  const double Tolerance = Float ? 1.5 / 32768.0 : 1.0 / 32768.0;
  size_t Bad = 0;
  for (size_t I = 0; I < R.Values.size() && I < size_t(S->Count); ++I)
    Bad += std::fabs(S->Data[I] * Unit - double(R.Values[I])) > Tolerance;
  EXPECT_EQ(Bad, 0u) << "of " << R.Values.size();

  // The audio file information: format, data place and frames.
  TAudioFileInfo Info;
  Info.SetFilename(Path);
  ASSERT_TRUE(Info.Valid) << Info.ErrorText;
  EXPECT_EQ(Info.Format.nChannels, R.Channels);
  EXPECT_EQ(Info.Format.nSamplesPerSec, Cardinal(R.Rate));
  EXPECT_EQ(Int64(Info.Frames), Int64(R.Frames));
  EXPECT_EQ(Info.Format.wFormatTag, Float ? kWaveFormatIEEEFloat : kWaveFormatPCM);
  const Word Bits = Info.Format.wBitsPerSample;
  const size_t Width = Bits / 8;
  Bad = 0;
  for (size_t I = 0; I < R.Values.size(); ++I) {
    const size_t At = size_t(Info.DataOffset) + I * Width;
    ASSERT_LE(At + Width, Bytes.size());
    Bad += std::fabs(Decode(Bytes.data() + At, Bits, Float) - double(R.Values[I])) > 1e-6;
  }
  EXPECT_EQ(Bad, 0u);
}

std::vector<std::string> WavFilesIn(const std::string& Folder) {
  std::vector<std::string> Out;
  std::set<fs::path> Seen;
  std::error_code Ec;
  if (!fs::is_directory(Folder, Ec)) return Out;
  for (const auto& E : fs::directory_iterator(Folder, Ec)) {
    if (E.path().extension() != ".wav") continue;
    const fs::path Real = fs::canonical(E.path(), Ec);
    if (!Ec && fs::is_regular_file(Real) && Seen.insert(Real).second) Out.push_back(Real.string());
  }
  std::sort(Out.begin(), Out.end());
  return Out;
}

class RealWaves : public ::testing::Test {
 protected:
  void SetUp() override { Dir = TestFolder("realwaves"); }
  void TearDown() override { fs::remove_all(Dir); }
  fs::path Dir;
  TCaughtMessages Caught;
};

}  // namespace

TEST_F(RealWaves, DebianSoundFilesReadAsLibsndfileReadsThem) {
  std::vector<std::string> Files = WavFilesIn("/usr/share/sounds/alsa");
  for (const std::string& F : WavFilesIn("/usr/share/sounds/sound-icons")) Files.push_back(F);
  if (Files.empty()) GTEST_SKIP() << "alsa-utils and sound-icons are not installed";
  for (const std::string& F : Files) CheckReaders(F);
}

// sox writes WAVE_FORMAT_EXTENSIBLE with a "fact" chunk for more than 16
// bits, and an 18-byte format with "fact" for float.
TEST_F(RealWaves, FilesThatSoxWritesRead) {
  if (std::system("sox --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
  struct {
    const char* Name;
    const char* Options;
  } Cases[] = {
      {"s24.wav", "-r 44100 -c 2 -b 24"},
      {"s32.wav", "-r 48000 -c 1 -b 32 -e signed-integer"},
      {"f32.wav", "-r 48000 -c 2 -b 32 -e floating-point"},
      {"u8.wav", "-r 22050 -c 1 -b 8"},
      {"s16.wav", "-r 16000 -c 2 -b 16"},
  };
  for (const auto& C : Cases) {
    const std::string Path = (Dir / C.Name).string();
    const std::string Cmd = std::string("sox -n ") + C.Options + " '" + Path + "' synth 0.4 sine 440 sine 660 gain -3";
    ASSERT_EQ(std::system(Cmd.c_str()), 0) << Cmd;
    CheckReaders(Path);
  }
}

// libsndfile puts its text strings in a "LIST" chunk before the data, and
// writes WAVE_FORMAT_EXTENSIBLE for its WAVEX major format.
TEST_F(RealWaves, FilesThatLibsndfileWritesWithListAndExtensibleRead) {
  struct {
    const char* Name;
    int Format, Channels, Rate;
  } Cases[] = {
      {"list16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100},
      {"list24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 48000},
      {"wavex16.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 2, 44100},
      {"wavex24.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 2, 96000},
      {"wavex32.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_32, 1, 44100},
      {"wavexfloat.wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 2, 44100},
      {"wavexu8.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_U8, 1, 11025},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Path = (Dir / C.Name).string();
    SF_INFO Info{};
    Info.samplerate = C.Rate;
    Info.channels = C.Channels;
    Info.format = C.Format;
    SNDFILE* F = sf_open(Path.c_str(), SFM_WRITE, &Info);
    ASSERT_NE(F, nullptr) << sf_strerror(nullptr);
    sf_set_string(F, SF_STR_TITLE, "A title that nobody here wrote");
    sf_set_string(F, SF_STR_ARTIST, "Somebody");
    const int Frames = 5003;
    std::vector<float> V(size_t(Frames) * size_t(C.Channels));
    for (int I = 0; I < Frames; ++I)
      for (int Ch = 0; Ch < C.Channels; ++Ch)
        V[size_t(I * C.Channels + Ch)] = float(0.7 * std::sin(0.01 * I * (Ch + 1)));
    ASSERT_EQ(sf_writef_float(F, V.data(), Frames), Frames);
    sf_close(F);
    // The case is the one meant: a "LIST" chunk before "data", and the
    // extensible tag where asked.
    const std::vector<Byte> B = FileBytes(Path);
    const std::string Text(B.begin(), B.end());
    const size_t List = Text.find("LIST"), Data = Text.find("data");
    ASSERT_NE(List, std::string::npos);
    EXPECT_LT(List, Data);
    if ((C.Format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAVEX) EXPECT_EQ(GetLE16(B.data() + 20), 0xFFFE);
    CheckReaders(Path);
  }
}

// What cannot be read says why; a chunk written without its pad byte, as
// some writers leave it, is still found.
TEST_F(RealWaves, RefusalsSayWhyAndUnpaddedChunksAreFound) {
  const std::string Path = (Dir / "odd.wav").string();
  auto Write = [&](const std::vector<Byte>& B) {
    std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(B.data()), std::streamsize(B.size()));
  };
  // "RIFF" size "WAVE", "fmt " (40 bytes, extensible), an odd "LIST" chunk
  // without its pad byte, "data" of four 16-bit values.
  TLEBytes W;
  std::vector<Byte>& B = W.B;
  auto Id = [&](const char* X) { W.Id(X); };
  auto U16 = [&](uint32_t V) { W.U16(V); };
  auto U32 = [&](uint32_t V) { W.U32(V); };
  Id("RIFF");
  U32(0);
  Id("WAVE");
  Id("fmt ");
  U32(40);
  U16(0xFFFE);
  U16(1);
  U32(8000);
  U32(16000);
  U16(2);
  U16(16);
  U16(22);
  U16(16);
  U32(4);
  const size_t Guid = B.size();
  const Byte PcmGuid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  B.insert(B.end(), PcmGuid, PcmGuid + 16);
  Id("LIST");
  U32(5);
  Id("INFO");
  B.push_back('x');
  Id("data");
  U32(8);
  for (SmallInt V : {100, -200, 300, -400}) U16(uint16_t(V));
  PutLE32(B.data() + 4, uint32_t(B.size() - 8));
  Write(B);
  TAudioFileInfo Info;
  Info.SetFilename(Path);
  ASSERT_TRUE(Info.Valid) << Info.ErrorText;
  EXPECT_EQ(Info.Frames, 4u);
  EXPECT_EQ(Info.Format.wFormatTag, kWaveFormatPCM);
  std::vector<std::string> Errors;
  auto S = ReadWaveSample(B.data(), B.size(), "odd", Errors);
  ASSERT_NE(S, nullptr) << Joined(Errors);
  EXPECT_EQ(S->Data[3], -400);

  // An extensible file of a sub-format that is not PCM or float.
  B[Guid] = 2;
  Write(B);
  Info.SetFilename(Path);
  EXPECT_FALSE(Info.Valid);
  EXPECT_NE(Info.ErrorText.find("sub-format that is neither PCM nor float"), std::string::npos) << Info.ErrorText;
  Errors.clear();
  EXPECT_EQ(ReadWaveSample(B.data(), B.size(), "odd", Errors), nullptr);
  ASSERT_GE(Errors.size(), 2u);
  EXPECT_EQ(Errors[0], "File must be a PCM RIFF wave file !!");
  EXPECT_NE(Errors[1].find("WAVE_FORMAT_EXTENSIBLE"), std::string::npos) << Errors[1];

  // No data chunk anywhere.
  B[Guid] = 1;
  std::memcpy(B.data() + B.size() - 16, "dat?", 4);
  Write(B);
  Info.SetFilename(Path);
  EXPECT_FALSE(Info.Valid);
  EXPECT_NE(Info.ErrorText.find("No \"data\" chunk found"), std::string::npos) << Info.ErrorText;
}
