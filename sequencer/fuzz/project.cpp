// A project file (.cmc) read into a song: the whole reader, from the head
// and the zlib body to the rack configuration and the SoundFont slots.
#include <cstdint>
#include <vector>

#include "foundation/fuzz/fuzzsupport.h"
#include "sequencer/song/sequencer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TSequencer Song;
  std::string Error;
  Song.LoadFromMemory(std::vector<Byte>(Data, Data + Size), "fuzz.cmc", &Error);
  return 0;
}
