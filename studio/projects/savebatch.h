// Several files saved as one: each is written to a temporary file beside
// its target, and only when every one is complete are they renamed onto
// their targets, one straight after the other. Until then every old file
// stays as it was; temporary files that were not renamed are removed.
#pragma once

#include <string>
#include <utility>
#include <vector>

class TSaveBatch {
 public:
  TSaveBatch() = default;
  ~TSaveBatch();
  TSaveBatch(const TSaveBatch&) = delete;
  TSaveBatch& operator=(const TSaveBatch&) = delete;

  // The temporary file for Target: hidden, beside it, with Target's
  // extension (the project's writer chooses its layout by it).
  std::string Stage(const std::string& Target);
  // Renames every staged file onto its target; false (with the targets
  // not yet renamed left as they were) when a staged file is missing or a
  // rename fails.
  bool Commit(std::string* Error = nullptr);

  // The temporary name Stage gives Target.
  static std::string TemporaryName(const std::string& Target);

 private:
  std::vector<std::pair<std::string, std::string>> FStaged;  // temporary, target
};
