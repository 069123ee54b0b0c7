// VWaveEditor.ini, the wave editor's options.
#include <cstdint>

#include "foundation/fuzz/fuzzsupport.h"
#include "waveeditor/options.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TVWaveOptions Options;
  // The input is written to the path Options itself reports, and before Load, so Load reads these
  // very bytes.
  vornafuzz::WriteBytes(Options.IniFileName(), Data, Size);
  Options.Load();
  return 0;
}
