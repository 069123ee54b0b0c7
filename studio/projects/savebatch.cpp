#include "studio/projects/savebatch.h"

#include <filesystem>

namespace fs = std::filesystem;

TSaveBatch::~TSaveBatch()
{
  std::error_code ec;
  for (const auto& [temporary, target] : FStaged) fs::remove(temporary, ec);
}

std::string TSaveBatch::TemporaryName(const std::string& Target)
{
  const fs::path p(Target);
  return (p.parent_path() / ("." + p.filename().string() + ".saving" + p.extension().string())).string();
}

std::string TSaveBatch::Stage(const std::string& Target)
{
  std::string temporary = TemporaryName(Target);
  std::error_code ec;
  fs::remove(temporary, ec);  // one a killed save left behind
  FStaged.emplace_back(temporary, Target);
  return temporary;
}

bool TSaveBatch::Commit(std::string* Error)
{
  std::error_code ec;
  for (const auto& [temporary, target] : FStaged)
    if (!fs::is_regular_file(temporary, ec)) {
      if (Error) *Error = "\"" + target + "\" could not be written .";
      return false;
    }
  while (!FStaged.empty()) {
    const auto [temporary, target] = FStaged.front();
    fs::rename(temporary, target, ec);
    if (ec) {
      if (Error) *Error = "\"" + target + "\" could not be replaced : " + ec.message() + " .";
      return false;
    }
    FStaged.erase(FStaged.begin());
  }
  return true;
}
