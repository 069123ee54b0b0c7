// A card preset file (.pch) as the card window loads it.
#include <cstdint>

#include "foundation/fuzz/fuzzsupport.h"
#include "rack/presets/tonecellfile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Path = vornafuzz::HomeDir() + "/fuzz.pch";
  vornafuzz::WriteBytes(Path, Data, Size);
  TToneCellFile F;
  F.SetFileName(Path);
  // A marker added before the load: a refused file must leave exactly this preset in the list.
  F.AddPreset("kept", {1, 2, 3});
  if (!F.Load()) {
    vornafuzz::Require(F.Presets().size() == 1 && F.Presets()[0].Name == "kept",
                       "a refused file changes no preset");
    return 0;
  }
  // No card limit was set, so each preset takes all stored values and its size equals the file's
  // count.
  for (const TToneCellPreset& P : F.Presets())
    vornafuzz::Require(P.Values.size() == size_t(F.ValuesPerPreset()), "every preset is whole");
  return 0;
}
