// "New Project": the blank song or one of the templates.
#pragma once

#include <string>
#include <vector>

#include "studio/ui/songdialogs/songdialog.h"

class QListWidget;

class TAForm_NewSong : public TSongDialog {
  Q_OBJECT
 public:
  explicit TAForm_NewSong(QWidget* Parent = nullptr);
  // Lists the template files by name without extension under the blank
  // song, which is selected.
  void Setup(const std::vector<std::string>& TemplateFiles);
  // The blank-song marker or the chosen template's file name.
  const std::string& Result() const { return FResult; }

  QListWidget* lbSongs;

 protected:
  void OkClick() override;

 private:
  std::vector<std::string> FFiles;
  std::string FResult;
};

// The dialog over the given template files; true on OK with Chosen set.
bool ExecuteNewSongDialog(const std::vector<std::string>& TemplateFiles, std::string& Chosen,
                          QWidget* Parent = nullptr);
