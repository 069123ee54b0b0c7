// A SoundFont 2 file read and imported into a bank.
#include <cstdint>

#include "foundation/fuzz/fuzzsupport.h"
#include "sampler/soundfont/soundfontimport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TSoundFontFile F;
  // A refused file must leave an error text and no samples; the import below runs on loaded files
  // only.
  if (!F.LoadFromBytes(std::vector<Byte>(Data, Data + Size))) {
    vornafuzz::Require(!F.ErrorText().empty() && F.Samples.empty(), "a refusal says why and keeps nothing");
    return 0;
  }
  TSampler S;
  TSoundFontImportOptions O;
  // The last entry stays out: a count of 4 gives 0, 1 and 2, and a count of 0 or 1 gives none.
  for (Integer I = 0; I + 1 < F.InstrumentCount(); ++I) O.Instruments.push_back(I);
  ImportSoundFontBank(S, 0, F, O, "fuzz.sf2");
  for (Integer I = 0; I < F.SampleCount(); ++I) F.SampleWaveImage(I);
  return 0;
}
