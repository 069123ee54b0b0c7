/*
 * Keeps a short list of recent names in a vector and stores it as plain text lines. Adding a name
 * does not call the change handler; the owner does that through Changed.
 */
#include "foundation/app/fileshistory.h"

#include <fstream>

#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnstreams.h"
#include "foundation/base/qnsysutils.h"

void TAudioFilesHistory::AddItem(const std::string& FileName)
{
  xFiles.insert(xFiles.begin(), FileName);
  CheckCount();
  RemoveDuplicates();
}

void TAudioFilesHistory::CheckCount()
{
  while (xFiles.size() > static_cast<size_t>(kMaxHistoryFiles)) xFiles.pop_back();
}

void TAudioFilesHistory::RemoveDuplicates()
{
  // The inner loop runs from the end down to i + 1, so an erase moves names that were already
  // compared and skips none.
  for (size_t i = 0; i < xFiles.size(); ++i)
    for (size_t j = xFiles.size(); j-- > i + 1;)
      if (SameText(xFiles[i], xFiles[j])) xFiles.erase(xFiles.begin() + static_cast<std::ptrdiff_t>(j));
}

void TAudioFilesHistory::LoadFromFile(const std::string& FileName)
{
  xFiles.clear();
  if (!FileExists(FileName)) return;
  std::ifstream in(FileName, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // getline splits at LF, which leaves the CR of a CR LF ending on the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    xFiles.push_back(line);
  }
}

bool TAudioFilesHistory::SaveToFile(const std::string& FileName) const
{
  TMemoryStream out;
  for (const std::string& f : xFiles) {
    out.Write(f.data(), static_cast<Int64>(f.size()));
    out.Write("\r\n", 2);
  }
  return out.SaveToFile(FileName);
}

void TAudioFilesHistory::Changed()
{
  if (FOnChange) FOnChange(this);
}
