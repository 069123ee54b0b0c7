/*
 * Runs the folder picker against a real temporary folder tree, first as a form filled through
 * Setup and then through BrowseForDirectory. The first test sends item signals to the list boxes,
 * found by object name, and compares the lists and the current folder. The second blocks inside
 * the modal picker, so PressWhenShown has to be armed before each call.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "foundation/base/qnfileutils.h"
#include "foundation/ui/qnforms.h"
#include "foundation/ui/seldir.h"
#include "controls_testapp.h"

namespace fs = std::filesystem;

namespace {
// Makes a small tree and deletes it again when the test ends. The process id in the name keeps
// test runs going on at the same time apart, and leftovers under that name are removed first. The
// files cover a match, a match in capitals, a file the mask leaves out and one in a subfolder.
struct TempTree {
  std::string Root;
  TempTree() {
    Root = (fs::temp_directory_path() / ("vorna_seldir_" + std::to_string(getpid()))).string();
    fs::remove_all(Root);
    fs::create_directories(Root + "/Songs/Old");
    fs::create_directories(Root + "/Samples");
    for (const char* N : {"/a.wav", "/b.WAV", "/c.txt", "/Songs/d.wav"}) std::ofstream(Root + N) << "x";
  }
  ~TempTree() { fs::remove_all(Root); }
};

// Keeps the order of the list, so the comparisons check the sorting as well as the contents.
QStringList Texts(QListWidget* L) {
  QStringList R;
  for (int i = 0; i < L->count(); ++i) R << L->item(i)->text();
  return R;
}

// Clicks the named button of the next modal folder picker.
void PressWhenShown(const char* Button, const QString& EnterFolder = QString()) {
  auto* Poll = new QTimer;
  QObject::connect(Poll, &QTimer::timeout, [=] {
    auto* Form = qobject_cast<TAForm_SelDir*>(QApplication::activeModalWidget());
    if (!Form) return;
    // Stopped before the button is pressed, so this timer cannot also press a button in a picker
    // opened later.
    Poll->stop();
    Poll->deleteLater();
    if (!EnterFolder.isEmpty()) {
      auto* Dirs = Form->findChild<QListWidget*>("DirectoryListBox1");
      // If the folder is not listed the button is still pressed, so the modal loop ends and the
      // test fails on its expectations instead of hanging.
      auto Found = Dirs->findItems(EnterFolder, Qt::MatchExactly);
      if (!Found.isEmpty()) emit Dirs->itemActivated(Found.first());
    }
    Form->findChild<QPushButton*>(Button)->click();
  });
  Poll->start(5);
}
}  // namespace

TEST(FormsSelDir, ShowsFoldersAndMaskedFiles) {
  ControlsTestApp();
  TempTree T;
  TAForm_SelDir F;
  EXPECT_EQ(F.windowTitle(), "Select Directory");
  F.Setup(QString::fromStdString(T.Root), "*.wav");
  auto* Dirs = F.findChild<QListWidget*>("DirectoryListBox1");
  auto* Files = F.findChild<QListWidget*>("FileListBox1");
  auto* Label = F.findChild<QLabel*>("lblDir");
  ASSERT_TRUE(Dirs && Files && Label && F.findChild<QComboBox*>("DriveComboBox1"));
  EXPECT_EQ(F.findChild<QPushButton*>("btnOk")->text(), "Ok");
  EXPECT_EQ(F.findChild<QPushButton*>("btnCancel")->text(), "Cancel");
  EXPECT_EQ(Label->text(), QString::fromStdString(T.Root));
  EXPECT_EQ(Texts(Dirs), (QStringList{"..", "Samples", "Songs"}));
  // The mask ignores case, so b.WAV is listed, while c.txt is left out.
  EXPECT_EQ(Texts(Files), (QStringList{"a.wav", "b.WAV"}));
  emit Dirs->itemActivated(Dirs->item(2));
  EXPECT_EQ(F.Directory(), QString::fromStdString(T.Root + "/Songs"));
  EXPECT_EQ(Texts(Files), QStringList{"d.wav"});
  emit Dirs->itemActivated(Dirs->item(0));  // ".."
  EXPECT_EQ(F.Directory(), QString::fromStdString(T.Root));
  // A folder that does not exist makes the picker start in the home folder.
  F.Setup(QString::fromStdString(T.Root + "/missing"), "*");
  EXPECT_EQ(F.Directory(), QDir::homePath());
}

TEST(FormsSelDir, BrowseForDirectoryOkAndCancel) {
  ControlsTestApp();
  TempTree T;
  InstallQtMessageHandlers();
  std::string Dir = T.Root;
  PressWhenShown("btnOk", "Samples");
  EXPECT_TRUE(BrowseForDirectory(Dir, "*.wav"));
  EXPECT_EQ(Dir, T.Root + "/Samples");  // no trailing "/"
  // Goes up to the root of the tree before cancelling, so the unchanged Dir shows that moving
  // about in the picker is not written back.
  PressWhenShown("btnCancel", "..");
  EXPECT_FALSE(BrowseForDirectory(Dir, "*.wav"));
  EXPECT_EQ(Dir, T.Root + "/Samples");
  RemoveQtMessageHandlers();
}
