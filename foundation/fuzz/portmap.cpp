// The port map: the instrument named for each output port and channel.
#include <cstdint>

#include "foundation/app/instrfile.h"
#include "foundation/base/qnsystem.h"
#include "foundation/fuzz/fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TPortMapFile Map;
  // The bytes are written under the name the map itself reports, before the load, so Load meets
  // this run's input. Ports and channels count from 1, so both loops below include their upper
  // bound.
  vornafuzz::WriteBytes(Map.FileName(), Data, Size);
  Map.Load();
  for (Integer Port = 1; Port <= kPortMapPorts; ++Port)
    for (Integer Channel = 1; Channel <= kPortMapChannels; ++Channel)
      vornafuzz::Require(Map.Instrument(Port, Channel).size() <= kShortStringMax,
                         "an instrument name fits a short string");
  return 0;
}
