// A MIDI file read and imported into a song: the reader's chunk, track and
// event decoding, then the mapping into tracks, tempo map and bars.
#include <cstdint>
#include <vector>

#include "foundation/fuzz/fuzzsupport.h"
#include "sequencer/midifile/mididata.h"
#include "sequencer/song/sequencer.h"

namespace {

// One song for the whole run. An import replaces all of a song but its bar
// count (which it only grows), so after each input the song is cleared and
// its bars put back: every input meets the same song, and frees all it took.
TSequencer* Song = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  Song = new TSequencer;
  Song->ClearSong();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::vector<Byte> Bytes(Data, Data + Size);
  std::string Error;
  if (Song->ImportMidiFromMemory(Bytes, "fuzz.mid", &Error)) {
    Song->ClearSong();
    if (Song->Bars()->Count() != kDefaultBarCount) Song->SetBarCount(kDefaultBarCount);
  }
  // RIFF mode by name as well, whatever the bytes are.
  TMidiData Midi;
  try {
    Midi.LoadFromMemory(Bytes, "fuzz.rmi");
  } catch (const std::exception&) {
  }
  return 0;
}
