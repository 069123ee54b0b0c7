// The rack section of a project or a .tcf: the card records with their
// values, strings, properties, state and links, read whole.
#include <cstdint>
#include <vector>

#include "foundation/base/qnstreams.h"
#include "rack/rack/synthconfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TMemoryStream S(std::vector<Byte>(Data, Data + Size));
  TSynthConfig Config;
  std::string Error;
  if (ReadSynthConfig(S, Config, Error)) {
    // What was read writes again.
    TMemoryStream Out;
    WriteSynthConfig(Out, Config);
  }
  return 0;
}
