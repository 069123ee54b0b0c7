// "Select Directory": a modal folder picker with a drive box, a folder
// list, a file list of the current folder filtered by a mask, a label with
// the current folder, and Ok / Cancel.
#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class TAForm_SelDir : public QDialog {
  Q_OBJECT
 public:
  explicit TAForm_SelDir(QWidget* Parent = nullptr);

  // Starts at Dir (the home folder when it does not exist) with Mask
  // ("*.wav;*.aif" style, "*" for all) in the file list.
  void Setup(const QString& Dir, const QString& Mask);
  // The current folder, without a trailing "/" (except the root).
  QString Directory() const { return FDirectory; }
  void SetDirectory(const QString& Dir);

 private:
  void FillDrives();
  void FillLists();
  void DriveChanged(int Index);
  void FolderActivated(QListWidgetItem* Item);

  QComboBox* DriveComboBox1;
  QListWidget* DirectoryListBox1;
  QListWidget* FileListBox1;
  QLabel* lblDir;
  QPushButton* btnOk;
  QPushButton* btnCancel;
  QString FDirectory;
  QString FMask = "*";
};

// Shows the picker; on OK Dir := the chosen folder and true.
bool ExecSelDir(std::string& Dir, const std::string& Mask, QWidget* Parent = nullptr);
