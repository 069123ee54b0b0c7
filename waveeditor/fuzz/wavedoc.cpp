// The wave editor's document: the bytes opened as a document, and pasted
// as a clip file into an open document in each paste mode (insert, over,
// mix), of the same and of another format.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/audio/audiofileinfo.h"
#include "foundation/audio/wavehelpers.h"
#include "foundation/fuzz/fuzzsupport.h"
#include "waveeditor/editor/wavefile.h"

namespace {

// A 44-byte PCM header and Frames frames of a rising ramp.
void WriteDocument(const std::string& Path, Word Channels, Word Bits, Cardinal Frames) {
  const Cardinal Bytes = Frames * Channels * (Bits / 8);
  std::vector<uint8_t> F(44 + Bytes);
  auto Put32 = [&](size_t At, Cardinal V) { for (int i = 0; i < 4; ++i) F[At + i] = uint8_t(V >> (8 * i)); };
  auto Put16 = [&](size_t At, Word V) { F[At] = uint8_t(V); F[At + 1] = uint8_t(V >> 8); };
  std::copy_n("RIFF", 4, F.begin());
  Put32(4, 36 + Bytes);
  std::copy_n("WAVEfmt ", 8, F.begin() + 8);
  Put32(16, 16);
  Put16(20, 1);
  Put16(22, Channels);
  Put32(24, 22050);
  Put32(28, 22050 * Channels * (Bits / 8));
  Put16(32, Word(Channels * (Bits / 8)));
  Put16(34, Bits);
  std::copy_n("data", 4, F.begin() + 36);
  Put32(40, Bytes);
  for (Cardinal i = 0; i < Bytes; ++i) F[44 + i] = uint8_t(i * 7);
  vornafuzz::WriteBytes(Path, F.data(), F.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  InitWaveWorkPaths(vornafuzz::HomeDir());
  WriteDocument(vornafuzz::HomeDir() + "/mono16.wav", 1, 16, 300);
  WriteDocument(vornafuzz::HomeDir() + "/stereo8.wav", 2, 8, 200);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Clip = vornafuzz::HomeDir() + "/clip.wav";
  vornafuzz::WriteBytes(Clip, Data, Size);
  {
    TWaveFile Doc;
    if (Doc.Open(Clip)) {
      vornafuzz::Require(Doc.Info().Frames * Doc.FrameBytes() <= Doc.FileBytes() + Doc.FrameBytes(),
                         "the frames lie in the work copy");
      Single MinL, MaxL, MinR, MaxR;
      Doc.GetPeaks(0, Doc.Info().Frames, MinL, MaxL, MinR, MaxR);
    }
  }
  // A clip of a much lower rate is resampled up to the document's: a
  // legal paste, but one that grows a few bytes into gigabytes of disk.
  TAudioFileInfo Info;
  Info.SetFilename(Clip);
  const Cardinal Rate = Info.Format.nSamplesPerSec;
  if (Info.Valid && Rate != 22050 && Rate < 22050 / 16) return 0;
  const Cardinal Growth = 8 * (Rate != 22050 && Rate > 0 ? 22050 / Rate + 1 : 1);
  for (const char* Name : {"/mono16.wav", "/stereo8.wav"}) {
    for (Integer Mode = 0; Mode < 3; ++Mode) {
      TWaveFile Doc;
      if (!Doc.Open(vornafuzz::HomeDir() + Name)) std::abort();
      const Cardinal Before = Doc.FileBytes();
      Doc.PasteFile(Doc.Info().Frames / 3, Mode, Clip);
      // What is pasted comes out of the clip's bytes: never more than it
      // holds after the change of width, channels and rate.
      vornafuzz::Require(Doc.FileBytes() <= Before + Growth * Size + 64, "the paste stays within the clip");
    }
  }
  return 0;
}
