// "Config/envMetronome.env", the metronome's settings, read into a song
// whose click then runs through a few beats.
#include <algorithm>
#include <cstdint>
#include <string>

#include "foundation/fuzz/fuzzsupport.h"
#include "sequencer/playback/metronome.h"
#include "sequencer/song/sequencer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Path = vornafuzz::HomeDir() + "/envMetronome.env";
  vornafuzz::WriteBytes(Path, Data, Size);
  static TSequencer* Song = new TSequencer;
  TMetronome& Click = *Song->Metronome();
  Click.SetDefaults();
  if (!Click.LoadFromFile(Path)) return 0;
  Song->UpdateMetronomeSwitch();
  Song->CountIn();
  Click.ResetToPosition();
  for (Integer t = 0; t < 4 * Song->TPQN(); t += 7) {
    Song->MainPosition()->Tick = t;
    Click.Tick();
  }
  // What is written back reads back the same.
  Byte Before[kMetronomeFileSize], After[kMetronomeFileSize];
  Click.ToBytes(Before);
  vornafuzz::Require(Click.SaveToFile(Path) && Click.LoadFromFile(Path), "the settings write back");
  Click.ToBytes(After);
  vornafuzz::Require(std::equal(Before, Before + kMetronomeFileSize, After), "the same settings");
  return 0;
}
