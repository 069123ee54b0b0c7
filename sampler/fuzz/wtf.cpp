// A wavetable configuration file: its references load bank files by name.
#include <cstdint>

#include "foundation/fuzz/fuzzsupport.h"
#include "sampler/files/bankfiles.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Path = vornafuzz::HomeDir() + "/fuzz.wtf";
  vornafuzz::WriteBytes(Path, Data, Size);
  TSampler S;
  LoadConfig(S, Path);
  // The embedded-bank block of a ".cmw" from the same bytes.
  TMemoryStream M(std::vector<Byte>(Data, Data + Size));
  TSampler E;
  ReadEmbeddedBanks(E, M);
  return 0;
}
