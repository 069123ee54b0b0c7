// A VST program bank (".fxb"): every program of one plug-in with its name
// and parameter values. This program reads and writes banks in its own
// byte order: the chunk codes and counts little-endian (so the file holds
// each code's characters in reverse), the parameter values big-endian.
// Banks in the published byte order are refused.
#pragma once

#include <string>
#include <vector>

#include "foundation/base/qntypes.h"

class TVSTPlugin;

extern const char* const kBadFxbChunkText;  // "Bad chunk found in fxb file"

struct TVStProgram {
  std::string Name;
  std::vector<Single> Values;  // the plug-in's 0..1 values
};
using TVSTPRograms = std::vector<TVStProgram>;

class TVSTProgramsFile {
 public:
  static constexpr size_t kBankHeaderSize = 156;
  static constexpr size_t kProgramHeaderSize = 56;
  static constexpr size_t kProgramNameSize = 28;

  TVSTProgramsFile() = default;
  ~TVSTProgramsFile() { ClearPrograms(); }

  // Shows "Bad chunk found in fxb file" for a bank that is not one of ours
  // (or is cut short); false then, and for a bank with a bad program chunk.
  bool LoadFromFile(const std::string& Path);
  bool LoadFromBytes(const std::vector<Byte>& Data);
  // Written beside Path and renamed over it when complete.
  bool SaveToFile(const std::string& Path) const;
  std::vector<Byte> SaveToBytes() const;
  void TakeFromPlugin(TVSTPlugin& Plugin);
  // TakeFromPlugin, and the plug-in back on the program it was on: for
  // callers that only look at the bank.
  void CopyFromPlugin(TVSTPlugin& Plugin);
  // False, and nothing changed, when the counts differ from the plug-in's.
  bool ApplyToPlugin(TVSTPlugin& Plugin) const;
  void ClearPrograms();

  TVSTPRograms FPrograms;
  Integer FProgramCount = 0;
  Integer FParamsPerProgram = 0;
};
