// A most-recently-used list of up to 23 file names, most recent first. The
// project list keeps one for songs, the wave editor one for audio files;
// each owner loads it at start, saves it at its end and calls Changed()
// after it added names, so its change handler can rebuild the menu.
#pragma once

#include <functional>
#include <string>
#include <vector>

constexpr int kMaxHistoryFiles = 23;

class TAudioFilesHistory {
 public:
  using TChangeEvent = std::function<void(TAudioFilesHistory* Sender)>;

  TAudioFilesHistory() = default;
  virtual ~TAudioFilesHistory() = default;

  // Most recent first.
  std::vector<std::string> xFiles;

  // Puts FileName at the top, drops names past the 23rd, then every later
  // name equal to an earlier one without regard to case. The count is
  // checked first, so a duplicate of a listed name in a full list leaves 22.
  void AddItem(const std::string& FileName);
  void CheckCount();
  void RemoveDuplicates();

  // Empties the list, then reads the text file (one name per line) when
  // it exists.
  void LoadFromFile(const std::string& FileName);
  // One name per line (CR LF), through a temporary file renamed over the
  // old one.
  bool SaveToFile(const std::string& FileName) const;

  void Changed();
  void SetOnChange(TChangeEvent Handler) { FOnChange = std::move(Handler); }

 private:
  TChangeEvent FOnChange;
};
