// A WAV file as the sampler imports it.
#include <cstdint>

#include "foundation/fuzz/fuzzsupport.h"
#include "sampler/files/wavefile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::vector<std::string> Errors;
  auto S = ReadWaveSample(Data, Size, "fuzz", Errors);
  if (!S) {
    vornafuzz::Require(!Errors.empty(), "a refusal says why");
    return 0;
  }
  // The tail lies beyond Count, so Data holds at least Count plus kSampleDataPadValues entries,
  // even for a sample with no frames.
  vornafuzz::Require(S->Data.size() >= size_t(S->Count) + kSampleDataPadValues, "the zero tail");
  vornafuzz::Require(S->Frames() == 0 || (S->LoopStart >= 0 && S->LoopStart < S->LoopEnd && S->LoopEnd <= S->Frames()),
                     "loops inside the sample");
  // The narrowest format, 8 bits, spends one byte on each value, so Count can reach Size but not
  // pass it.
  vornafuzz::Require(Int64(S->Count) <= Int64(Size), "no more values than bytes");
  WaveFileImage(*S);
  return 0;
}
