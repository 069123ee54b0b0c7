// The instrument definitions: a load, the lookups the track list makes, and
// a copy and delete of each instrument, which must leave the others whole.
#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "foundation/app/instrfile.h"
#include "foundation/fuzz/fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Path = vornafuzz::HomeDir() + "/fuzz.Ins";
  vornafuzz::WriteBytes(Path, Data, Size);
  TInstrFile Ins;
  if (!Ins.LoadFromFile(Path)) {
    vornafuzz::Require(!Ins.LoadMessage(Path).empty(), "a refused file says why");
    return 0;
  }
  // Each damaged line is named by a number within the file.
  for (const std::string& D : Ins.Damage()) {
    vornafuzz::Require(D.compare(0, 5, "line ") == 0, "damage names its line");
    const unsigned long Line = std::strtoul(D.c_str() + 5, nullptr, 10);
    vornafuzz::Require(Line >= 1 && Line <= Ins.Lines.size(), "the damaged line lies within the file");
  }
  std::vector<std::string> Names;
  Ins.GetEntryNames(kInsInstruments, Names);
  for (size_t n = 0; n < Names.size() && n < 64; ++n) {
    const std::string& Name = Names[n];
    std::vector<std::string> Banks, Patches, List;
    Ins.GetPatchBanks(Name, Banks);
    for (const std::string& Bank : Banks) {
      Ins.GetPatchBankName(Name, Bank);
      Ins.GetKeyNamesName(Name, Bank, "0", true);
    }
    Ins.GetNamedList(kInsInstruments, Name, List);
    Ins.ReadInstrumentValue(Name, "Control");
  }
  std::vector<std::string> Lists;
  Ins.GetEntryNames(kInsPatchNames, Lists);
  if (Lists.size() > 16) Lists.resize(16);
  for (const std::string& L : Lists) {
    std::vector<std::string> Patches;
    Ins.GetBankPatchNames(L, Patches);
  }
  // Copying an instrument and deleting the copy leaves every other
  // instrument as it was.
  for (size_t i = 0; i < Names.size() && i < 8; ++i) {
    if (Ins.FindInstrument(Names[i]) < 0) continue;
    const std::string Copy = "fuzz copy";
    bool Taken = false;
    for (const std::string& N : Names) {
      std::string L = N;
      for (char& c : L) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      Taken = Taken || L == Copy;
    }
    if (Taken) break;
    if (!Ins.CopyInstrument(Names[i], Copy)) continue;
    std::vector<std::string> With;
    Ins.GetEntryNames(kInsInstruments, With);
    vornafuzz::Require(With.size() == Names.size() + 1, "a copy adds one instrument");
    vornafuzz::Require(Ins.DeleteInstrument(Copy), "the copy can be deleted");
    std::vector<std::string> After;
    Ins.GetEntryNames(kInsInstruments, After);
    vornafuzz::Require(After == Names, "deleting the copy leaves the other instruments");
  }
  return 0;
}
