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

  // No plug-in has more; a bank or a plug-in that claims more is refused or
  // cut there, so a count never makes a load or a save run without end.
  static constexpr Integer kMaxPrograms = 16384;
  static constexpr Integer kMaxParams = 65536;

  // Every refusal shows "Bad chunk found in fxb file", the file's name and
  // why: a bank that is not one of ours, is cut short, claims counts beyond
  // what it holds, or has a bad program chunk (the programs around it are
  // still read). False then.
  bool LoadFromFile(const std::string& Path);
  bool LoadFromBytes(const std::vector<Byte>& Data, const std::string& Name = std::string());
  // Written beside Path and renamed over it when complete.
  bool SaveToFile(const std::string& Path) const;
  std::vector<Byte> SaveToBytes() const;
  void TakeFromPlugin(TVSTPlugin& Plugin);
  // TakeFromPlugin, and the plug-in back on the program it was on: for
  // callers that only look at the bank.
  void CopyFromPlugin(TVSTPlugin& Plugin);
  // False, nothing changed and the difference said, when the counts differ
  // from the plug-in's.
  bool ApplyToPlugin(TVSTPlugin& Plugin) const;
  // Empty when the bank's counts are the plug-in's, else the sentence that
  // says how they differ.
  std::string MismatchWith(TVSTPlugin& Plugin) const;
  void ClearPrograms();

  TVSTPRograms FPrograms;
  Integer FProgramCount = 0;
  Integer FParamsPerProgram = 0;
  std::string FFileName;  // the file the bank was read from, for messages
};
