// The headed preset files of the edit tools (limiter, quantize, rhythm,
// randomizer, note tables, chords, harmonies), each loading the same
// bytes. What loads must save and load again to the same presets.
#include <cstdint>

#include "foundation/base/qnsystem.h"
#include "foundation/fuzz/fuzzsupport.h"
#include "sequencer/edittools/eventlimits.h"
#include "sequencer/edittools/quantize.h"
#include "sequencer/edittools/rhythm.h"
#include "sequencer/edittools/tablefiles.h"

namespace {

// Runs one preset type through load, save and reload on a single path. F needs Load, Save, Count
// and an Items accessor whose results dereference to values comparable with ==.
template <class F>
void Try(const std::string& Path, const uint8_t* Data, size_t Size) {
  vornafuzz::WriteBytes(Path, Data, Size);
  F File;
  std::string Error;
  if (!File.Load(Path, &Error)) {
    vornafuzz::Require(!Error.empty(), "a refused file says why");
    // File is freshly constructed, so "as it was" means a count of 0: presets kept from before the
    // point of refusal would fail here.
    vornafuzz::Require(File.Count() == 0, "a refused file leaves the list as it was");
    return;
  }
  // Save replaces the raw input at Path, so Again reads what Save wrote.
  vornafuzz::Require(File.Save(Path, &Error), "loaded presets save again");
  F Again;
  vornafuzz::Require(Again.Load(Path, &Error), "saved presets load again");
  // Checked ahead of the loop, which indexes Again by File's count.
  vornafuzz::Require(Again.Count() == File.Count(), "the same number of presets comes back");
  for (Integer i = 0; i < File.Count(); ++i)
    vornafuzz::Require(*Again.Items(i) == *File.Items(i), "the same presets come back");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Dir = SystemDir + "Config/";
  // Every Try writes the raw input itself, so nothing an earlier type saved reaches the next.
  Try<TEventRangerFile>(Dir + "envLimit.env", Data, Size);
  Try<TQuantizeFile>(Dir + "envQuantize.env", Data, Size);
  Try<TRhythmQuantizeFile>(Dir + "envRhythm.rhm", Data, Size);
  Try<TRandomizerFile>(Dir + "envRandomizer.env", Data, Size);
  Try<TNoteTableFile>(Dir + "envNoteTable.env", Data, Size);
  Try<TChordFile>(Dir + "envChords.env", Data, Size);
  Try<THarmonyFile>(Dir + "envHarmony.env", Data, Size);
  return 0;
}
