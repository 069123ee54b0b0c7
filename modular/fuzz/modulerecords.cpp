// The module records inside designs: ports (in both stored versions) and
// card properties.
#include <cstdint>
#include <vector>

#include "foundation/base/qnstreams.h"
#include "modular/kqportio.h"
#include "modular/kqproperties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  for (const char* Version : {"1.47", "1.51"}) {
    TMemoryStream S(std::vector<Byte>(Data, Data + Size));
    for (int i = 0; i < 16; ++i) {
      TKQIOPort Port;
      if (!ReadPort(S, Port, Version)) break;
    }
  }
  TMemoryStream S(std::vector<Byte>(Data, Data + Size));
  for (int i = 0; i < 16; ++i) {
    TSignalProcessorProperty P = EmptyProperty();
    if (!ReadProperty(S, P)) break;
  }
  return 0;
}
