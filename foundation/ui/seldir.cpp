/*
 * Lets the user walk the file system to a folder and hands the choice back as a string. Each route
 * to a new folder, be it a drive pick, an activated row or a Setup call, ends in SetDirectory,
 * which stores the cleaned absolute path and refills both lists from it. The mask has to be stored
 * before that call, since the file list is filtered with it.
 */
#include "foundation/ui/seldir.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStorageInfo>
#include <QVBoxLayout>

#include "foundation/ui/qnforms.h"

TAForm_SelDir::TAForm_SelDir(QWidget* Parent) : QDialog(Parent) {
  setObjectName("AForm_SelDir");
  setWindowTitle("Select Directory");
  DriveComboBox1 = new QComboBox(this);
  DriveComboBox1->setObjectName("DriveComboBox1");
  DirectoryListBox1 = new QListWidget(this);
  DirectoryListBox1->setObjectName("DirectoryListBox1");
  FileListBox1 = new QListWidget(this);
  FileListBox1->setObjectName("FileListBox1");
  FileListBox1->setSelectionMode(QAbstractItemView::NoSelection);
  lblDir = new QLabel(this);
  lblDir->setObjectName("lblDir");
  btnOk = new QPushButton("Ok", this);
  btnOk->setObjectName("btnOk");
  btnOk->setDefault(true);
  btnCancel = new QPushButton("Cancel", this);
  btnCancel->setObjectName("btnCancel");

  auto* Lists = new QHBoxLayout;
  auto* Left = new QVBoxLayout;
  Left->addWidget(DirectoryListBox1);
  Left->addWidget(DriveComboBox1);
  Lists->addLayout(Left);
  Lists->addWidget(FileListBox1);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch();
  Buttons->addWidget(btnOk);
  Buttons->addWidget(btnCancel);
  auto* Main = new QVBoxLayout(this);
  Main->addWidget(lblDir);
  Main->addLayout(Lists);
  Main->addLayout(Buttons);
  resize(460, 320);

  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(DirectoryListBox1, &QListWidget::itemActivated, this, &TAForm_SelDir::FolderActivated);
  connect(DriveComboBox1, &QComboBox::activated, this, &TAForm_SelDir::DriveChanged);
  FillDrives();
  SetDirectory(QDir::homePath());
}

void TAForm_SelDir::FillDrives() {
  DriveComboBox1->clear();
  QStringList Roots{"/"};
  QString Home = QDir::homePath();
  if (!Roots.contains(Home)) Roots << Home;
  for (const QStorageInfo& V : QStorageInfo::mountedVolumes()) {
    QString R = V.rootPath();
    // Of the mounted volumes only those under these paths are offered. One at /boot, say, is left
    // out but can still be reached from "/" through the folder list.
    if (V.isValid() && V.isReady() && !Roots.contains(R) &&
        (R.startsWith("/media") || R.startsWith("/mnt") || R.startsWith("/run/media")))
      Roots << R;
  }
  DriveComboBox1->addItems(Roots);
}

void TAForm_SelDir::Setup(const QString& Dir, const QString& Mask) {
  FMask = Mask.isEmpty() ? QStringLiteral("*") : Mask;
  QString D = QDir::fromNativeSeparators(Dir);
  // The emptiness test is needed because QDir("") means the working directory, which exists, so an
  // empty Dir would open there and not in the home folder.
  SetDirectory(QDir(D).exists() && !D.isEmpty() ? D : QDir::homePath());
}

void TAForm_SelDir::SetDirectory(const QString& Dir) {
  QString D = QDir::cleanPath(QDir(Dir).absolutePath());
  FDirectory = D;
  lblDir->setText(D);
  FillLists();
}

void TAForm_SelDir::FillLists() {
  QDir D(FDirectory);
  DirectoryListBox1->clear();
  if (!D.isRoot()) DirectoryListBox1->addItem("..");
  DirectoryListBox1->addItems(D.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase));
  FileListBox1->clear();
  // "*.wav; *.aif" splits into "*.wav" and " *.aif"; the trim below removes the blank that would
  // otherwise be part of the pattern.
  QStringList Filters = FMask.split(';', Qt::SkipEmptyParts);
  for (QString& F : Filters) F = F.trimmed();
  // Set only after the folders were read: QDir::Dirs entries are matched against name filters too,
  // so "*.wav" would hide ordinary folders.
  D.setNameFilters(Filters);
  FileListBox1->addItems(D.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
}

void TAForm_SelDir::DriveChanged(int Index) {
  if (Index >= 0) SetDirectory(DriveComboBox1->itemText(Index));
}

void TAForm_SelDir::FolderActivated(QListWidgetItem* Item) {
  if (!Item) return;
  // For ".." this gives a path like "/home/a/..", which cleanPath in SetDirectory folds to
  // "/home".
  SetDirectory(QDir(FDirectory).filePath(Item->text()));
}

bool ExecSelDir(std::string& Dir, const std::string& Mask, QWidget* Parent) {
  TAForm_SelDir Form(Parent);
  Form.Setup(AnsiToQString(Dir), AnsiToQString(Mask));
  if (Form.exec() != QDialog::Accepted) return false;
  Dir = QStringToAnsi(Form.Directory());
  return true;
}
