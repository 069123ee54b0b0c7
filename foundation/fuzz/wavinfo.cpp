// A WAV file's header, its data chunk and its loops, as the audio
// repository and the wave editor read them.
#include <cstdint>
#include <filesystem>

#include "foundation/audio/audiofileinfo.h"
#include "foundation/fuzz/fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Path = vornafuzz::HomeDir() + "/fuzz.wav";
  vornafuzz::WriteBytes(Path, Data, Size);
  TAudioFileInfo Info;
  Info.SetFilename(Path);
  if (!Info.Valid) {
    vornafuzz::Require(!Info.ErrorText.empty(), "a refusal says why");
    return 0;
  }
  // What a valid file promises its users: data inside the file, a format
  // they can divide by, and as many loops as its sampler chunk names.
  vornafuzz::Require(Info.Format.nChannels > 0 && Info.Format.nSamplesPerSec > 0,
                     "channels and rate");
  vornafuzz::Require(Int64(Info.DataOffset) + Int64(Info.DataSize) <= Int64(Size),
                     "the data lies inside the file");
  if (Info.HasSampler)
    vornafuzz::Require(Info.Loops.size() == Info.Sampler.NumSampleLoops,
                       "the loop count names the loops held");
  Info.SampleCount();
  TWaveHeader H{};
  Info.MakeHeader(H);
  return 0;
}
