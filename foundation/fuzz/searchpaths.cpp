// The search-path list files of every kind, filled with the same bytes.
#include <cstdint>

#include "foundation/app/searchpaths.h"
#include "foundation/base/qnsystem.h"
#include "foundation/fuzz/fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  for (Byte Kind = 0; Kind < kSearchPathKinds; ++Kind)
    vornafuzz::WriteBytes(SystemDir + SearchPathListFile(Kind), Data, Size);
  TPaths Paths;
  Paths.LoadFromConfig();
  std::string File = "fuzz.wav";
  Paths.LocateFile(pkAudioFile, File);
  return 0;
}
