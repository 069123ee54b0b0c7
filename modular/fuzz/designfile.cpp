// The design reader on any bytes: design files and design module files.
#include <cstdint>
#include <vector>

#include "modular/kqdesignfile.h"
#include "modular/kqmaster.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::vector<Byte> Bytes(Data, Data + Size);
  static TKQMaster* Master = new TKQMaster(nullptr);
  std::string Error;
  LoadDesignBytes(*Master, nullptr, Bytes, kDesignFile, nullptr, &Error);
  LoadDesignBytes(*Master, nullptr, Bytes, kDesignModuleFile, nullptr, &Error);
  // The file kinds differ only in their signature: try each body with both.
  if (Size >= 8) {
    std::vector<Byte> Other = Bytes;
    const char* Sig = Other[7] == 'M' ? "QVKQTCDC" : "QVKQTCDM";
    std::copy(Sig, Sig + 8, Other.begin());
    LoadDesignBytes(*Master, nullptr, Other, kDesignFile, nullptr, &Error);
    LoadDesignBytes(*Master, nullptr, Other, kDesignModuleFile, nullptr, &Error);
  }
  if (Master->Design->Count() > 64) Master->ClearDesign();
  return 0;
}
