// The rack's own settings file, envSynthDiags.env.
#include <cstdint>

#include "foundation/fuzz/fuzzsupport.h"
#include "rack/rack/synthsettings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  vornafuzz::WriteBytes(SynthSettingsPath(), Data, Size);
  TSynthSettings S;
  // There is no result to compare; the run only shows that the reader gets through arbitrary
  // bytes.
  ReadSynthSettings(S);
  return 0;
}
