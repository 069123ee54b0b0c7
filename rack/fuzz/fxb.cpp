// A VST program bank (.fxb) as the card window imports it.
#include <cstdint>
#include <vector>

#include "foundation/fuzz/fuzzsupport.h"
#include "rack/vst/vstprogramsfile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TVSTProgramsFile Bank;
  // Refused bytes are a normal result; the checks below apply only to a bank that loaded.
  if (!Bank.LoadFromBytes(std::vector<Byte>(Data, Data + Size))) return 0;
  vornafuzz::Require(Bank.FProgramCount == Integer(Bank.FPrograms.size()), "the count is the programs read");
  for (const TVStProgram& P : Bank.FPrograms) {
    // The bank stores one parameter count for all programs, so each must hold exactly that many
    // values.
    vornafuzz::Require(P.Values.size() == size_t(Bank.FParamsPerProgram), "every program is whole");
    vornafuzz::Require(P.Name.size() <= TVSTProgramsFile::kProgramNameSize, "names fit their field");
  }
  // What was read is written and read back the same.
  TVSTProgramsFile Again;
  vornafuzz::Require(Again.LoadFromBytes(Bank.SaveToBytes()), "a saved bank reads back");
  // Compared before the loop, because the loop uses positions of the first bank to index the
  // second. The round trip compares counts, not the values themselves.
  vornafuzz::Require(Again.FPrograms.size() == Bank.FPrograms.size(), "as many programs");
  for (size_t i = 0; i < Bank.FPrograms.size(); ++i)
    vornafuzz::Require(Again.FPrograms[i].Values.size() == Bank.FPrograms[i].Values.size(), "as many values");
  return 0;
}
