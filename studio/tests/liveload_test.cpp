// Projects opened into a live studio: a project built as the program builds
// one (song, sampler, a rack of real cards) opens a saved project over what
// it holds and plays on. The song's tracks name cards of every kind (the
// master, the hidden sampler card, user cards, IDs no card has), the banks
// travel embedded (".cmw") or as files (".cmc"), and each project is
// played, saved, opened again and played again.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base/qnmessages.h"
#include "foundation/base/qnstreams.h"
#include "sampler/files/bankfile.h"
#include "sampler/files/bankfiles.h"
#include "sampler/files/samplerdialogs.h"
#include "sequencer/midifile/midiconvert.h"
#include "sequencer/project/projectfile.h"
#include "studio/tests/livestudio.h"

namespace fs = std::filesystem;

using namespace livestudio;

namespace {

void ExpectSameSound(const std::vector<Single>& Want, const std::vector<Single>& Got, const std::string& What) {
  ASSERT_EQ(Want.size(), Got.size()) << What;
  ASSERT_GT(Rms(Want), 1e-4) << What << ": the song is silent";
  EXPECT_LT(RmsDifference(Want, Got), 1e-3 * Rms(Want)) << What;
}

class LiveLoad : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("vorna-liveload-" + std::to_string(::getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    SetErrorMessageHandler([this](const std::string& T) { Errors.push_back(T); });
    SetConfirmationHandler([](const std::string&) { return false; });
  }
  void TearDown() override {
    SetErrorMessageHandler({});
    SetConfirmationHandler({});
    fs::remove_all(Dir);
  }
  std::string File(const std::string& Stem) const { return (Dir / (Stem + GetParam())).string(); }
  bool Embedded() const { return std::string(GetParam()) == ".cmw"; }

  fs::path Dir;
  std::vector<std::string> Errors;
  TProjectList List;
};

}  // namespace

TEST_P(LiveLoad, AProjectOpensOverALiveSongPlaysTheSameAndSurvivesASecondRound) {
  Studio A(List);
  ASSERT_TRUE(A.Fill(400, 2, true));
  if (!Embedded()) ASSERT_TRUE(GiveBanksFiles(A.Sampler(), Dir));
  const std::vector<Single> Heard = A.Play(300);
  const auto Cards = A.TrackCards();
  EXPECT_TRUE(A.TracksFollowTheRack());
  // Master, hidden card and both user cards are found; the others are not.
  ASSERT_EQ(Cards.size(), 6u);
  for (size_t I = 0; I < Cards.size(); ++I) EXPECT_EQ(Cards[I].second, I < 4) << I;
  ASSERT_TRUE(A.Song().SaveProject(File("song"))) << (Errors.empty() ? "" : Errors.back());

  // The second studio holds a song of its own whose tracks play to its
  // own cards (card 1 among them), with notes sounding, when it opens the
  // file.
  Studio B(List);
  ASSERT_TRUE(B.Fill(900, 1));
  B.Play(20);
  ASSERT_TRUE(B.Project->LoadFromFile(File("song"))) << (Errors.empty() ? "" : Errors.back());
  EXPECT_TRUE(Errors.empty()) << Errors.front();
  EXPECT_EQ(B.TrackCards(), Cards);
  EXPECT_TRUE(B.TracksFollowTheRack());
  EXPECT_EQ(B.Rack().CardCount(), A.Rack().CardCount());
  ExpectSameSound(Heard, B.Play(300), "opened");

  ASSERT_TRUE(B.Song().SaveProject(File("again"))) << (Errors.empty() ? "" : Errors.back());
  Studio C(List);
  ASSERT_TRUE(C.Fill(200, 3));
  ASSERT_TRUE(C.Project->LoadFromFile(File("again")));
  EXPECT_EQ(C.TrackCards(), Cards);
  EXPECT_TRUE(C.TracksFollowTheRack());
  ExpectSameSound(Heard, C.Play(300), "saved and opened again");
  // A track on a card ID nobody has keeps its port for the next save.
  EXPECT_EQ(C.Song().Tracks()->FindTrack(5)->Port(), kNoSuchCard);
}

TEST_P(LiveLoad, ADamagedProjectChangesNothingInTheLiveSong) {
  Studio A(List);
  ASSERT_TRUE(A.Fill(400, 2, true));
  if (!Embedded()) ASSERT_TRUE(GiveBanksFiles(A.Sampler(), Dir));
  ASSERT_TRUE(A.Song().SaveProject(File("song")));
  TMemoryStream Bytes;
  ASSERT_TRUE(Bytes.LoadFromFile(File("song")));
  // The body unpacks, but ends inside its tracks.
  std::vector<Byte> Body;
  ASSERT_TRUE(DecompressBody(Bytes.Memory() + kProjectHeadSize, Bytes.Data().size() - kProjectHeadSize, Body));
  Body.resize(Body.size() / 2);
  std::vector<Byte> Packed;
  ASSERT_TRUE(CompressBody(Body, Packed));
  std::vector<Byte> Damaged(Bytes.Memory(), Bytes.Memory() + 13);
  for (int I = 0; I < 4; ++I) Damaged.push_back(Byte(Packed.size() >> (8 * I)));
  Damaged.insert(Damaged.end(), Packed.begin(), Packed.end());
  {
    TMemoryStream Out(std::move(Damaged));
    ASSERT_TRUE(Out.SaveToFile(File("damaged")));
  }

  // B opens the damaged file between two plays; its twin does the same
  // without opening anything.
  Studio B(List), Twin(List);
  ASSERT_TRUE(B.Fill(900, 1));
  ASSERT_TRUE(Twin.Fill(900, 1));
  B.Play(200);
  Twin.Play(200);
  const auto Cards = B.TrackCards();
  const Integer CardCount = B.Rack().CardCount();
  EXPECT_FALSE(B.Project->LoadFromFile(File("damaged")));
  ASSERT_FALSE(Errors.empty());
  EXPECT_NE(Errors.back().find("is damaged"), std::string::npos) << Errors.back();
  EXPECT_EQ(B.TrackCards(), Cards);
  EXPECT_EQ(B.Rack().CardCount(), CardCount);
  ExpectSameSound(Twin.Play(200), B.Play(200), "after the refused file");
}

INSTANTIATE_TEST_SUITE_P(Extensions, LiveLoad, ::testing::Values(".cmc", ".cmw"),
                         [](const auto& Info) { return std::string(Info.param + 1); });

// ---- Banks that exist only in memory, saved with a ".cmc" ----------------------------

namespace {

class MemoryBanks : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("vorna-memorybanks-" + std::to_string(::getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir / "songs");
    SetErrorMessageHandler([this](const std::string& T) { Errors.push_back(T); });
    SetConfirmationHandler([](const std::string&) { return false; });
    SamplerDialogs().SaveFile = [this](const TSamplerFileDialog& D) {
      Asked.push_back(D);
      return Answer ? (fs::path(D.Folder) / D.FileName).string() : std::string();
    };
  }
  void TearDown() override {
    SamplerDialogs().SaveFile = nullptr;
    SetErrorMessageHandler({});
    SetConfirmationHandler({});
    fs::remove_all(Dir);
  }
  std::string Song(const std::string& Name) const { return (Dir / "songs" / Name).string(); }

  fs::path Dir;
  std::vector<std::string> Errors;
  std::vector<TSamplerFileDialog> Asked;
  bool Answer = true;
  TProjectList List;
};

// Every bank reference of the project file at Path.
std::vector<std::string> BankReferences(const std::string& Path) {
  TProjectList List;
  Studio S(List);
  EXPECT_TRUE(S.Project->LoadFromFile(Path));
  std::vector<std::string> R;
  for (Integer B = 0; B < kSamplerBankSlots; ++B)
    if (const TSamplerBank* Bank = S.Sampler().BankAt(B)) R.push_back(Bank->Path);
  return R;
}

}  // namespace

TEST_F(MemoryBanks, ACmcSavesBanksThatHaveNoFileBesideItAskingForTheirNames) {
  Studio A(List);
  ASSERT_TRUE(A.Fill(400, 2));
  ASSERT_TRUE(A.Sampler().BankAt(0)->Untitled);
  A.Sampler().BankAt(3)->Header.Name.Assign("Strings");
  const std::vector<Single> Heard = A.Play(200);
  ASSERT_TRUE(A.Song().SaveProject(Song("song.cmc"))) << (Errors.empty() ? "" : Errors.back());
  // One question per bank, in the project's folder, under the bank's own
  // name where it has one.
  ASSERT_EQ(Asked.size(), 2u);
  EXPECT_TRUE(fs::equivalent(Asked[0].Folder, Dir / "songs")) << Asked[0].Folder;
  EXPECT_EQ(Asked[0].FileName, "Untitled1.wbf");
  EXPECT_EQ(Asked[1].FileName, "Strings.wbf");
  for (const std::string& Ref : BankReferences(Song("song.cmc"))) EXPECT_TRUE(fs::exists(Ref)) << Ref;
  EXPECT_FALSE(A.Sampler().BankAt(0)->Untitled);

  Studio B(List);
  ASSERT_TRUE(B.Project->LoadFromFile(Song("song.cmc")));
  EXPECT_TRUE(Errors.empty()) << Errors.front();
  ExpectSameSound(Heard, B.Play(200), "opened");

  // Saved again, nothing is asked: the banks have their files now.
  ASSERT_TRUE(A.Song().SaveProject(Song("again.cmc")));
  EXPECT_EQ(Asked.size(), 2u);
}

TEST_F(MemoryBanks, CancellingTheBankNameKeepsTheOldProjectAndSaysWhy) {
  Studio A(List);
  ASSERT_TRUE(A.Fill(400, 1));
  {
    TMemoryStream Old(std::vector<Byte>{1, 2, 3});
    ASSERT_TRUE(Old.SaveToFile(Song("song.cmc")));
  }
  Answer = false;
  EXPECT_FALSE(A.Song().SaveProject(Song("song.cmc")));
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find(".cmw"), std::string::npos) << Errors[0];
  EXPECT_EQ(fs::file_size(Song("song.cmc")), 3u);
  // A ".cmw" carries the banks: nothing to ask.
  Asked.clear();
  EXPECT_TRUE(A.Song().SaveProject(Song("song.cmw")));
  EXPECT_TRUE(Asked.empty());
}

// A real General MIDI song converted onto Sampler1 cards with a real
// SoundFont: its banks exist only in memory until the project is saved.
TEST_F(MemoryBanks, AConvertedSongSavedAsCmcPlaysTheSameWhenOpened) {
  const std::string Midi = "/usr/share/mma/lib/pflib/rock1.mid";
  const std::string Font = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  if (!fs::exists(Midi) || !fs::exists(Font)) GTEST_SKIP() << "needs mma and timgm6mb-soundfont";
  Studio A(List);
  std::string Error;
  ASSERT_TRUE(A.Song().ImportMidiFile(Midi, &Error)) << Error;
  TMidiConvertOptions O = DefaultMidiConvertOptions();
  O.InstrBank = O.DrumBank = Font;
  ASSERT_TRUE(ConvertMidiSongToSamplers(A.Song(), A.Rack(), A.Sampler(), O, &Error)) << Error;
  A.Song().SongLoaded();
  const std::vector<Single> Heard = A.Play(1500);
  ASSERT_TRUE(A.Song().SaveProject(Song("rock1.cmc"))) << (Errors.empty() ? "" : Errors.back());
  EXPECT_FALSE(Asked.empty());
  for (const std::string& Ref : BankReferences(Song("rock1.cmc"))) {
    EXPECT_TRUE(fs::exists(Ref)) << Ref;
    EXPECT_TRUE(fs::equivalent(fs::path(Ref).parent_path(), Dir / "songs")) << Ref;
  }
  Studio B(List);
  ASSERT_TRUE(B.Project->LoadFromFile(Song("rock1.cmc")));
  EXPECT_TRUE(Errors.empty()) << Errors.front();
  ExpectSameSound(Heard, B.Play(1500), "converted, saved and opened");
}
