// "Environment Tools": the user's external programs, listed in the main
// window's Tools menu. The list is written to its file only by OK.
#pragma once

#include <memory>

#include "sequencer/edittools/tablefiles.h"
#include "studio/ui/songdialogs/songdialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

extern const char* const kNotExecutableText;

// Whether a chosen file may be a tool: a program named ".exe" (exactly in
// lower case, as stored lists know them) or, as programs are here, a file
// without an extension that may be executed.
bool IsToolProgram(const std::string& FileName);

class TAForm_Tools : public TSongDialog {
  Q_OBJECT
 public:
  explicit TAForm_Tools(QWidget* Parent = nullptr);
  ~TAForm_Tools() override;

  // Loads the list and fills the box; false (with the message shown) when
  // the file was refused: the dialog then never writes over it.
  bool SetUp();
  // The file chosen by "Browse" (tests call it with their own file).
  void BrowseChosen(const std::string& FileName);
  TEnvToolsFile& Tools() { return *FTools; }

  QComboBox* cbTools;
  QPushButton* btnSave;
  QPushButton* btnDelete;
  QLineEdit* edtFileName;
  QPushButton* btnBrowse;
  QCheckBox* cbAutoName;

 protected:
  void OkClick() override;

 private:
  void NameChosen();
  std::unique_ptr<TEnvToolsFile> FTools;
  bool FFileRefused = false;
};

bool ExecuteToolsDialog();
