// The shipped pages: every link leads to a page, the contents page leads
// to every page, the card and module pages still say what the cards and
// modules offer, the help window follows links and says when a page is
// missing, and the pages are found where the program looks for them: in
// its folder, installed beside its bin folder, then in the System folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/seams.h"
#include "app/tests/help/helptestsupport.h"
#include "app/tools/helppages.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "foundation/ui/help/helpwindow.h"

namespace {

const QString kSourcePages = QStringLiteral(VORNA_SOURCE_DIR "/app/help/");

QString ReadPage(const QString& Path) {
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
}

QStringList PageFiles(const QString& Folder) {
  return QDir(Folder).entryList({"*.html"}, QDir::Files, QDir::Name);
}

QSet<QString> Links(const QString& Html) {
  QSet<QString> Out;
  static const QRegularExpression Href(QStringLiteral("href=\"([^\"#]+)(#[^\"]*)?\""));
  for (auto M = Href.globalMatch(Html); M.hasNext();) Out.insert(M.next().captured(1));
  return Out;
}

}  // namespace

TEST(HelpPages, EveryLinkLeadsToAPageAndTheContentsLeadToEveryPage) {
  const QStringList Pages = PageFiles(kSourcePages);
  ASSERT_GT(Pages.size(), 200);
  const QSet<QString> Present(Pages.begin(), Pages.end());
  for (const QString& P : Pages) {
    const QString Html = ReadPage(kSourcePages + P);
    EXPECT_TRUE(Html.contains("<title>")) << P.toStdString();
    for (const QString& L : Links(Html)) EXPECT_TRUE(Present.contains(L)) << P.toStdString() << " links to " << L.toStdString();
  }
  const QSet<QString> FromContents = Links(ReadPage(kSourcePages + "index.html"));
  for (const QString& P : Pages) {
    if (P == "index.html") continue;
    EXPECT_TRUE(FromContents.contains(P)) << P.toStdString() << " is not on the contents page";
  }
  // The build puts the same pages beside the program.
  EXPECT_EQ(PageFiles(QString::fromStdString(HelpFolder())), Pages);
}

// A card or module whose name, description, parameters or ports changed
// shows up here: run helpgen (see app/tools/helpgen.cpp) to write its page.
TEST(HelpPages, CardAndModulePagesMatchWhatTheCardsAndModulesOffer) {
  RegisterBuiltinCards();
  const auto Made = MakeCardAndModulePages();
  ASSERT_GT(Made.size(), 150u);
  for (const auto& [Name, Text] : Made) {
    const QString Shipped = ReadPage(kSourcePages + QString::fromStdString(Name));
    ASSERT_FALSE(Shipped.isEmpty()) << Name << " is missing";
    if (!Shipped.contains(kHelpGenMark)) continue;  // written by hand
    EXPECT_EQ(Shipped.toStdString(), Text) << Name << " is out of date";
  }
  // The string card's page lists its parameters with their ranges.
  const QString String = ReadPage(kSourcePages + "1218.html");
  EXPECT_TRUE(String.contains("<td>Glide</td><td>0 .. 800</td>"));
}

TEST(HelpWindow, LinksBackAndContentsMoveBetweenTopics) {
  ASSERT_TRUE(ShowHelp(1073));
  THelpWindow* W = CurrentHelpWindow();
  ASSERT_NE(W, nullptr);
  EXPECT_EQ(W->Browser()->documentTitle(), "Oscilloscope");
  // Following the link to the contents, then back.
  W->Browser()->setSource(QUrl("index.html"));
  EXPECT_EQ(W->Context(), kHelpContents);
  auto* Back = W->findChild<QToolButton*>("btnBack");
  ASSERT_NE(Back, nullptr);
  EXPECT_TRUE(Back->isEnabled());
  QTest::mouseClick(Back, Qt::LeftButton);
  EXPECT_EQ(W->Context(), 1073);
  QTest::mouseClick(W->findChild<QToolButton*>("btnContents"), Qt::LeftButton);
  EXPECT_EQ(W->Context(), kHelpContents);
  EXPECT_EQ(W->Browser()->documentTitle(), "Contents");
  // The one window is reused for the next topic.
  ASSERT_TRUE(ShowHelp(1218));
  EXPECT_EQ(CurrentHelpWindow(), W);
  EXPECT_EQ(W->Context(), 1218);
  QTest::keyClick(W, Qt::Key_Escape);
  EXPECT_FALSE(W->isVisible());
}

TEST(HelpWindow, AMissingPageSaysSoAndOpensNothing) {
  std::vector<std::string> Errors;
  SetErrorMessageHandler([&](const std::string& T) { Errors.push_back(T); });
  delete CurrentHelpWindow();
  EXPECT_FALSE(ShowHelp(99999));
  SetErrorMessageHandler(nullptr);
  EXPECT_EQ(CurrentHelpWindow(), nullptr);
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0], "Help page \"" + HelpFolder() + "99999.html\" not found .");
}

// The program's folder first, then an installed share folder, then the
// System folder; a folder without the contents page is passed over.
TEST(HelpFolders, ProgramFolderThenInstalledFolderThenSystemFolder) {
  QTemporaryDir Root;
  const std::string R = Root.path().toStdString();
  ASSERT_TRUE(QDir().mkpath(Root.filePath("bin")));
  const std::vector<std::string> Want = {R + "/bin/help/", R + "/share/vorna-kq/help/", SystemDir + "help/"};
  EXPECT_EQ(HelpFolders(R + "/bin"), Want);
  auto Put = [](const std::string& Folder) {
    QDir().mkpath(QString::fromStdString(Folder));
    QFile F(QString::fromStdString(Folder + "index.html"));
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("<html><head><title>Contents</title></head></html>");
  };
  EXPECT_EQ(HelpFolder(R + "/bin"), "");
  QDir().mkpath(QString::fromStdString(SystemDir + "help"));  // an empty folder is passed over
  EXPECT_EQ(HelpFolder(R + "/bin"), "");
  Put(SystemDir + "help/");
  EXPECT_EQ(HelpFolder(R + "/bin"), SystemDir + "help/");
  Put(R + "/share/vorna-kq/help/");
  EXPECT_EQ(HelpFolder(R + "/bin"), R + "/share/vorna-kq/help/");
  Put(R + "/bin/help/");
  EXPECT_EQ(HelpFolder(R + "/bin"), R + "/bin/help/");
  QDir(QString::fromStdString(SystemDir + "help")).removeRecursively();
}

// "cmake --install" puts the program and its pages where the installed
// program finds them.
TEST(HelpFolders, InstalledProgramFindsItsPages) {
  QTemporaryDir Prefix;
  QProcess Install;
  Install.setProcessChannelMode(QProcess::MergedChannels);
  Install.start("cmake", {"--install", VORNA_BUILD_DIR, "--prefix", Prefix.path()});
  ASSERT_TRUE(Install.waitForFinished(120000));
  ASSERT_EQ(Install.exitCode(), 0) << Install.readAll().toStdString();
  EXPECT_TRUE(QFile::exists(Prefix.filePath("bin/vornakq")));
  const std::string Found = HelpFolder(Prefix.filePath("bin").toStdString());
  EXPECT_EQ(Found, Prefix.filePath("share/vorna-kq/help").toStdString() + "/");
  EXPECT_EQ(PageFiles(QString::fromStdString(Found)), PageFiles(kSourcePages));
}
