// What the song dialogs share: the "&Ok", "&Cancel" and "&Help" row, the
// modal run with its test seam, and the message boxes and file choices the
// dialogs ask for.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "foundation/base/qntypes.h"

class QBoxLayout;
class QPushButton;

class TSongDialog : public QDialog {
  Q_OBJECT
 public:
  TSongDialog(const char* Name, const QString& Caption, Integer HelpContext, QWidget* Parent = nullptr);

  QPushButton* btnOk;
  QPushButton* btnCancel;
  QPushButton* btnHelp;
  Integer HelpContext() const { return FHelpContext; }

 protected:
  // The button row under Body; OK runs OkClick, which closes with OK
  // unless a check refuses.
  void AddButtons(QBoxLayout* Body);
  virtual void OkClick() { accept(); }

 private:
  Integer FHelpContext;
};

// Runs inside every song dialog just before its modal loop (tests answer
// it from there).
using TSongDialogHook = std::function<void(QDialog* Dialog)>;
void SetSongDialogHook(TSongDialogHook Hook);
// The hook, then the modal loop; the dialog's result.
int ExecSongDialog(QDialog* Dialog);

// Shows a help topic: the program's help window unless replaced. Without
// one "&Help" does nothing.
extern std::function<void(Integer Context)> SongDialogHelpHandler;

// Information boxes (errors go through ShowErrorMessage).
void SongDialogInformation(const std::string& Text);
// Open (Save false) or save dialogs for files; empty when cancelled.
using TSongFileQuestion =
    std::function<std::string(bool Save, const std::string& Title, const std::string& Filter, const std::string& Proposed)>;
void SetSongFileQuestion(TSongFileQuestion Question);
std::string AskSongFile(bool Save, const std::string& Title, const std::string& Filter, const std::string& Proposed);
