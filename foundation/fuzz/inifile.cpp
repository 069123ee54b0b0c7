// An ini file of any content: loaded, every key read in every form, one
// value written back and the file loaded again.
#include <cstdint>

#include "foundation/app/inifile.h"
#include "foundation/fuzz/fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Path = vornafuzz::HomeDir() + "/fuzz.ini";
  vornafuzz::WriteBytes(Path, Data, Size);
  TIniFile Ini(Path);
  const std::vector<std::string> Sections = Ini.ReadSections();
  for (const std::string& Sec : Sections) {
    vornafuzz::Require(Ini.SectionExists(Sec), "a listed section exists");
    for (const std::string& Key : Ini.ReadSection(Sec)) {
      vornafuzz::Require(Ini.ValueExists(Sec, Key), "a listed key exists");
      Ini.ReadString(Sec, Key, "");
      Ini.ReadInteger(Sec, Key, 0);
      Ini.ReadFloat(Sec, Key, 0);
      Ini.ReadBool(Sec, Key, false);
    }
  }
  // What is written reads back after a reload.
  if (!Ini.WriteString("FUZZ", "KEY", "value")) return 0;
  Ini.Reload();
  vornafuzz::Require(Ini.ReadString("FUZZ", "KEY", "") == "value", "a written value reads back");
  return 0;
}
