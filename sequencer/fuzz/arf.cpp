// An audio repository file (.arf) imported into a song's repository.
#include <cstdint>

#include "foundation/fuzz/fuzzsupport.h"
#include "sequencer/song/audiorepository.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Path = vornafuzz::HomeDir() + "/fuzz.arf";
  vornafuzz::WriteBytes(Path, Data, Size);
  TAudioFilesList List(nullptr);
  List.ImportFromFile(Path);
  return 0;
}
