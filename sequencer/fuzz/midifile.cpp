// A MIDI file read and imported into a song: the reader's chunk, track and
// event decoding, then the mapping into tracks, tempo map and bars.
#include <cstdint>
#include <vector>

#include "foundation/fuzz/fuzzsupport.h"
#include "sequencer/midifile/mididata.h"
#include "sequencer/song/sequencer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::vector<Byte> Bytes(Data, Data + Size);
  TSequencer Song;
  std::string Error;
  Song.ImportMidiFromMemory(Bytes, "fuzz.mid", &Error);
  // RIFF mode by name as well, whatever the bytes are.
  TMidiData Midi;
  try {
    Midi.LoadFromMemory(Bytes, "fuzz.rmi");
  } catch (const std::exception&) {
  }
  return 0;
}
