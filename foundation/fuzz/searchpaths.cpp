// The search-path list files of every kind, filled with the same bytes.
#include <unistd.h>

#include <cstdint>

#include "foundation/app/searchpaths.h"
#include "foundation/base/qnsystem.h"
#include "foundation/fuzz/fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  // Relative folders in the lists resolve against the working folder: the
  // fuzzer's own (a build tree of thousands of entries, listed again for
  // every line that names a missing folder) would time the directory, not
  // the reader.
  [[maybe_unused]] const int Moved = ::chdir(vornafuzz::HomeDir().c_str());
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
