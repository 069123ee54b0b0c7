/*
 * Exercises the search path lists, the instrument file and the port map against real files under a
 * temporary home. The path tests fill a list, ask it to load, save, add, delete or search, and
 * compare the result with the folders on disk. Dialogs are replaced by global handler functions,
 * through which a test supplies the user's answer and records the text shown. The fixture clears
 * those handlers after each test.
 */
#include "foundation/app/searchpaths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "foundation/app/instrfile.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "foundation/tests/apptestfiles.h"

namespace fs = std::filesystem;
using apptest::ReadAll;

namespace {

class SearchPathsTest : public apptest::TempHomeTest {
protected:
    SearchPathsTest() : TempHomeTest("vorna-paths") {}
    // The handlers outlive a test body, while several of them capture its locals by reference.
    // They are cleared here so that no later call can reach variables that are gone.
    void TearDown() override
    {
        SetConfirmationHandler(nullptr);
        SetErrorMessageHandler(nullptr);
        SetBrowseForDirectoryHandler(nullptr);
        TempHomeTest::TearDown();
    }
    std::string MakeDir(const std::string& rel)
    {
        fs::create_directories(home + "/" + rel);
        return home + "/" + rel;
    }
};

}  // namespace

TEST_F(SearchPathsTest, KindTable)
{
    TPaths p;
    std::string s;
    p.GetKindName(pkSoundFont, s);
    EXPECT_EQ(s, "Soundfont");
    p.GetFileMask(pkSamplerBank, s);
    EXPECT_EQ(s, "*.wtb");
    EXPECT_EQ(SearchPathListFile(pkSynthInstr), "Config/envSynthGenPath.pth");
    // The top bit selects the same list, but is an unknown kind for the
    // mask and the name.
    EXPECT_EQ(p.GetPathList(0x80), p.GetPathList(pkAudioFile));
    // A kind without a list yields a null pointer, so a caller with an unchecked kind must test
    // the result before using it.
    EXPECT_EQ(p.GetPathList(9), nullptr);
    p.GetFileMask(0x80, s);
    EXPECT_EQ(s, "*.dll");
    p.GetKindName(0x80, s);
    EXPECT_EQ(s, "Unknown");
}

TEST_F(SearchPathsTest, LoadDropsMissingFoldersAndSaveWritesEveryList)
{
    std::string a = MakeDir("Sounds/A");
    std::string b = MakeDir("Sounds/B");
    // A list from another system: backslashes, another letter case, a
    // deleted folder.
    std::ofstream(SystemDir + "Config/envWavePath.pth", std::ios::binary)
        << a << "\r\n" << home << "\\sounds\\b\r\n" << home << "/Gone\r\n";
    TPaths p;
    p.LoadFromConfig();
    // Three lines become two entries: the second comes back as Sounds/B, the spelling on disk, and
    // the Gone line is dropped.
    EXPECT_EQ(*p.GetPathList(pkAudioFile), (TStringList{a, b}));
    ASSERT_TRUE(p.SaveToConfig());
    EXPECT_EQ(ReadAll(SystemDir + "Config/envWavePath.pth"), a + "\r\n" + b + "\r\n");
    // Only the audio list has entries here, so this also shows that empty lists get a file of
    // their own.
    for (int k = 0; k < kSearchPathKinds; ++k)
        EXPECT_TRUE(fs::exists(SystemDir + SearchPathListFile(static_cast<Byte>(k)))) << k;
}

TEST_F(SearchPathsTest, DeleteAddAssign)
{
    TPaths p;
    EXPECT_TRUE(p.AddPath(pkVSTFX, "/x/Plugins"));
    EXPECT_FALSE(p.AddPath(pkVSTFX, "/X/PLUGINS"));
    EXPECT_TRUE(p.AddPath(pkVSTFX, "/y"));
    // The refused duplicate left two entries, at 0 and 1, so 2 is just past the end.
    EXPECT_FALSE(p.DeletePath(pkVSTFX, 2));
    EXPECT_FALSE(p.DeletePath(pkVSTFX, -1));
    TPaths q;
    q.AddPath(pkSoundFont, "/old");
    q.Assign(p);
    EXPECT_TRUE(q.GetPathList(pkSoundFont)->empty());
    // Deleting from p after the assignment shows that q owns its own copy: it still gives both
    // folders below.
    EXPECT_TRUE(p.DeletePath(pkVSTFX, 0));
    EXPECT_EQ(*p.GetPathList(pkVSTFX), (TStringList{"/y"}));
    TStringList copy{"junk"};
    q.CopyPathsTo(pkVSTFX, copy);
    EXPECT_EQ(copy, (TStringList{"/x/Plugins", "/y"}));
}

TEST_F(SearchPathsTest, AddPathDialogRefusesADuplicateWithAMessage)
{
    std::string picked = home + "/WAVES";
    SetBrowseForDirectoryHandler([&](std::string& dir, const std::string& mask) {
        EXPECT_EQ(mask, "*.wav");
        dir = picked;
        return true;
    });
    std::vector<std::string> errors;
    SetErrorMessageHandler([&](const std::string& t) { errors.push_back(t); });
    TPaths p;
    p.AddPath(pkAudioFile, home + "/waves");
    // True does not mean that a folder was added: a duplicate and a cancelled dialog return it as
    // well. Only the list size or the message tells them apart.
    EXPECT_TRUE(p.AddPathDialog(pkAudioFile));
    EXPECT_EQ(p.GetPathList(pkAudioFile)->size(), 1u);
    EXPECT_EQ(errors, (std::vector<std::string>{"That directory is already being used as a file search path ."}));
    // The handler captured this variable by reference, so the next dialog returns the new folder.
    // Its trailing slash is removed before it is stored.
    picked = home + "/other/";
    EXPECT_TRUE(p.AddPathDialog(pkAudioFile));
    EXPECT_EQ(p.GetPathList(pkAudioFile)->back(), home + "/other");
    SetBrowseForDirectoryHandler([](std::string&, const std::string&) { return false; });
    EXPECT_TRUE(p.AddPathDialog(pkAudioFile));
    EXPECT_EQ(p.GetPathList(pkAudioFile)->size(), 2u);
}

TEST_F(SearchPathsTest, LocateFileAsksAboutEachFoundCandidateInOrder)
{
    // Folder a stays empty, so the search must pass over it without a question.
    std::string a = MakeDir("a"), b = MakeDir("b"), c = MakeDir("c");
    std::ofstream(b + "/kick.wav") << "x";
    std::ofstream(c + "/kick.wav") << "x";
    TPaths p;
    for (auto& d : {a, b, c}) p.AddPath(pkAudioFile, d);
    std::vector<std::string> asked;
    bool answer = true;
    SetConfirmationHandler([&](const std::string& q) {
        asked.push_back(q);
        return answer;
    });
    std::string name = "D:\\old\\kick.wav";
    EXPECT_TRUE(p.LocateFile(pkAudioFile, name));
    EXPECT_EQ(name, b + "/kick.wav");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Found file \"" + b + "/kick.wav\" ,  would you like to use it ?");

    // Declined candidates do not end the search; nothing accepted leaves the
    // name as it was.
    asked.clear();
    answer = false;
    name = "D:\\old\\kick.wav";
    EXPECT_FALSE(p.LocateFile(pkAudioFile, name));
    EXPECT_EQ(name, "D:\\old\\kick.wav");
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(SearchPathsTest, LocateFileFallsBackToTheProgramFolder)
{
    // With no search paths set, only the program folder can match. Letter case is ignored, and the
    // name returned has the spelling on disk.
    std::ofstream(AppDir + "Snare.WAV") << "x";
    SetConfirmationHandler([](const std::string&) { return true; });
    TPaths p;
    std::string name = "/elsewhere/snare.wav";
    EXPECT_TRUE(p.LocateFile(pkAudioFile, name));
    EXPECT_EQ(name, AppDir + "Snare.WAV");
}

TEST_F(SearchPathsTest, InstrumentFileSkeletonAndPortMapDefaults)
{
    TInstrFile f;
    ASSERT_TRUE(f.LoadFromFile(SystemDir + "Config/envInstr.Ins"));
    int sections = 0;
    for (const std::string& l : f.Lines)
        if (!l.empty() && l[0] == '.') ++sections;
    EXPECT_EQ(sections, 6);
    EXPECT_EQ(f.Lines[1], "; " + std::string(70, '-'));
    EXPECT_EQ(f.Lines.back(), "");

    TPortMapFile m;
    EXPECT_EQ(m.FileName(), SystemDir + "Config/envPortMap.env");
    m.Load();
    EXPECT_EQ(m.Instrument(16, 16), "General Midi");
    m.SetInstrument(2, 3, std::string(200, 'i'));
    m.SetInstrument(99, 1, "Port one");  // out of range counts as port 1
    ASSERT_TRUE(m.Save());
    TPortMapFile again;
    again.SetFileName(m.FileName());
    EXPECT_EQ(again.Instrument(2, 3).size(), kPortMapInstrumentMax);
    EXPECT_EQ(again.Instrument(1, 1), "Port one");
    // Entries count from 0 with sixteen channels to a port: 16 / 16 = 1 gives port 2, and the
    // remainder 0 gives channel 1.
    EXPECT_EQ(again.Entry(16).Port, 2);
    EXPECT_EQ(again.Entry(16).Channel, 1);
}
