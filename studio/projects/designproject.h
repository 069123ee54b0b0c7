// A design opened from the program: a project of its own that holds the
// design's master, so that it can be saved, saved under another name and
// asked about on close like a song. It has no window of its own; the
// designer and the design card show designs.
#pragma once

#include <memory>
#include <string>

#include "studio/projects/project.h"

class TKQMaster;

class TDesignProject : public TProject {
 public:
  explicit TDesignProject(TProjectList* List);
  ~TDesignProject() override;

  TKQMaster& Master() const { return *FMaster; }
  // Reads the design; a damaged or missing file shows why and changes
  // nothing.
  bool Load(const std::string& Path);
  // The open dialog ("Open Tonecell Design"); false when cancelled or
  // refused.
  bool OpenWithDialog();

  std::string GetFilename() const override;
  bool CloseQuery() override;
  bool Save() override;
  bool SaveAs() override;

 private:
  // A saved design goes to the top of the reopen history.
  bool Remembered(bool Saved);
  std::unique_ptr<TKQMaster> FMaster;
};
