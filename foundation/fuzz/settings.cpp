// VSSCONFIG.INI as the application object reads it at start.
#include <cstdint>
#include <memory>

#include "foundation/app/vornaapp.h"
#include "foundation/fuzz/fuzzsupport.h"

namespace {
std::unique_ptr<TVornaApplication> gApp;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  gApp = std::make_unique<TVornaApplication>();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  vornafuzz::WriteBytes(SystemDir + "VSSCONFIG.INI", Data, Size);
  gApp->ReadSettings();
  // The clock test at start must stay short whatever the file says.
  const Int64 Ms = Int64(gApp->xNumSpeedTests) * (Int64(gApp->xSpeedTestLength) + 1);
  vornafuzz::Require(Ms <= 20000, "the clock test ends within seconds");
  vornafuzz::Require(gApp->GridSize >= 1, "a usable grid");
  return 0;
}
