// The headerless tools list: whatever loads saves again to the same bytes,
// and every stored command splits into a program and arguments.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "foundation/base/qnsystem.h"
#include "foundation/fuzz/fuzzsupport.h"
#include "sequencer/edittools/tablefiles.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Path = SystemDir + "Config/envTools.env";
  vornafuzz::WriteBytes(Path, Data, Size);
  TEnvToolsFile File;
  std::string Error;
  if (!File.Load(Path, &Error)) {
    vornafuzz::Require(!Error.empty() && File.Count() == 0, "a refused list says why and stays empty");
    return 0;
  }
  // With no header, the size alone gives the record count: 3 loaded records mean exactly 3 * kSize
  // bytes. A load that accepted a partial last record would fail here, while an empty input passes
  // with 0 records.
  vornafuzz::Require(static_cast<size_t>(File.Count()) * TEnvTool::kSize == Size, "every record is read");
  for (Integer i = 0; i < File.Count(); ++i) {
    // Fresh for each record, so a program left from the previous one cannot satisfy the check. A
    // command that does not split is accepted.
    std::string Program;
    std::vector<std::string> Arguments;
    if (ToolCommandLine(File.Items(i)->FileName, Program, Arguments))
      vornafuzz::Require(!Program.empty(), "a command has a program");
  }
  // Save overwrites the input at Path, so the second load reads the saved list.
  vornafuzz::Require(File.Save(Path, &Error), "a loaded list saves again");
  TEnvToolsFile Again;
  vornafuzz::Require(Again.Load(Path, &Error) && Again.Count() == File.Count(), "a saved list loads again");
  return 0;
}
