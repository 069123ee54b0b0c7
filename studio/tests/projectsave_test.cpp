// A song converted from a real MIDI file (the mma examples) onto sample
// banks of a real General MIDI font (FluidR3_GM), saved, autosaved and
// opened again: every bank goes to a file of its own, the saved project
// names only files that were written, and the reopened song plays what the
// saved one played.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmessages.h"
#include "rack/rack/synth.h"
#include "sampler/files/bankfiles.h"
#include "sampler/files/samplerdialogs.h"
#include "sampler/model/sampler.h"
#include "sequencer/export/audioexport.h"
#include "sequencer/midifile/midiconvert.h"
#include "sequencer/song/sequencer.h"
#include "studio/projects/project.h"
#include "studio/projects/projecthooks.h"
#include "studio/projects/projectlist.h"
#include "studio/projects/savebatch.h"

namespace fs = std::filesystem;

namespace {

const char* const kFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
const char* const kSong = "/usr/share/doc/mma/examples/tutorial/fella1.mid";
constexpr Cardinal kRate = 22050;

std::vector<Byte> ReadBytes(const std::string& Path)
{
  std::ifstream f(Path, std::ios::binary);
  return std::vector<Byte>(std::istreambuf_iterator<char>(f), {});
}

// The 16-bit samples of a WAV file's data chunk.
std::vector<SmallInt> WavSamples(const std::string& Path)
{
  const std::vector<Byte> b = ReadBytes(Path);
  std::vector<SmallInt> out;
  for (size_t at = 12; at + 8 <= b.size();) {
    Cardinal size = 0;
    std::memcpy(&size, &b[at + 4], 4);
    if (std::memcmp(&b[at], "data", 4) == 0) {
      const size_t n = std::min<size_t>(size, b.size() - at - 8) / 2;
      out.resize(n);
      std::memcpy(out.data(), &b[at + 8], n * 2);
      break;
    }
    at += 8 + size + (size & 1);
  }
  return out;
}

class ProjectSaveTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    dir = (fs::temp_directory_path() / ("vorna_projectsave_" + std::to_string(::getpid()))).string() + "/";
    fs::create_directories(dir);
    SetErrorMessageHandler([this](const std::string& t) { errors.push_back(t); });
    ResetSongFileOps();
    keptProject = ProjectDialogs();
    keptSampler = SamplerDialogs();
    // Every bank name the sampler proposes is accepted, as a user clicking
    // Save in each dialog does.
    SamplerDialogs().SaveFile = [this](const TSamplerFileDialog& d) {
      proposed.push_back(d.FileName);
      return IncludeTrailingPathDelimiter(d.Folder) + d.FileName;
    };
    ProjectDialogs().AskSaveFileName = [this](const std::string&) { return dir + "song.cmc"; };
  }
  void TearDown() override
  {
    SamplerDialogs() = keptSampler;
    ProjectDialogs() = keptProject;
    ResetSongFileOps();
    SetErrorMessageHandler(nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // A new project holding the converted song.
  TVornaProject* Converted(TProjectList& List)
  {
    if (!List.NewProject()) return nullptr;
    auto* p = dynamic_cast<TVornaProject*>(List.GetProject(List.Count() - 1));
    std::string error;
    if (!p->Sequencer()->ImportMidiFile(kSong, &error)) {
      ADD_FAILURE() << error;
      return nullptr;
    }
    TMidiConvertOptions o = DefaultMidiConvertOptions();
    o.InstrBank = o.DrumBank = kFont;
    if (!ConvertMidiSongToSamplers(*p->Sequencer(), *p->Rack(), *p->Sampler(), o, &error)) {
      ADD_FAILURE() << error;
      return nullptr;
    }
    p->SetUntitled(true);
    return p;
  }
  // The first bars of the song as the export plays them.
  std::vector<SmallInt> Render(TVornaProject& P, const std::string& Name)
  {
    TExportRequest r;
    r.FileName = dir + Name;
    r.Format = MakePCMExportFormat(2, kRate, 16);
    r.LastTick = P.Sequencer()->TPQN() * 4 * 6;
    std::string error;
    EXPECT_TRUE(P.Sequencer()->ExportToAudio(r, nullptr, &error)) << error;
    return WavSamples(r.FileName);
  }
  std::set<std::string> BankPaths(TSampler& S)
  {
    std::set<std::string> paths;
    for (Integer b = 0; b < kSamplerBankSlots; ++b)
      if (const TSamplerBank* bank = S.BankAt(b)) paths.insert(bank->Path);
    return paths;
  }
  static void ExpectSameSound(const std::vector<SmallInt>& A, const std::vector<SmallInt>& B)
  {
    ASSERT_EQ(A.size(), B.size());
    double energy = 0, diff = 0;
    for (size_t i = 0; i < A.size(); ++i) {
      energy += double(A[i]) * A[i];
      diff += (double(A[i]) - B[i]) * (double(A[i]) - B[i]);
    }
    EXPECT_GT(energy, 0.0) << "the song is silent";
    EXPECT_LT(diff, energy * 1e-4) << "the reopened song plays other music";
  }
  bool Skip() const { return !fs::exists(kFont) || !fs::exists(kSong); }

  std::string dir;
  std::vector<std::string> errors, proposed;
  TProjectDialogs keptProject;
  TSamplerDialogs keptSampler;
};

}  // namespace

TEST_F(ProjectSaveTest, AConvertedSongSavesEachBankToItsOwnFileAndReopensToTheSameSound)
{
  if (Skip()) GTEST_SKIP() << "fluid-soundfont-gm or mma is not installed";
  TProjectList list(nullptr);
  TVornaProject* p = Converted(list);
  ASSERT_NE(p, nullptr);
  const std::vector<SmallInt> before = Render(*p, "before.wav");
  ASSERT_TRUE(p->Save()) << (errors.empty() ? std::string() : errors.front()) << " " << proposed.size();
  EXPECT_TRUE(errors.empty()) << errors.front();
  // Both banks come from one font, yet each was proposed a name of its own.
  ASSERT_EQ(proposed.size(), 2u);
  EXPECT_NE(proposed[0], proposed[1]);
  const std::set<std::string> paths = BankPaths(*p->Sampler());
  ASSERT_EQ(paths.size(), 2u);
  for (const std::string& path : paths) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_FALSE(p->AnyModified());

  ASSERT_TRUE(list.CloseProject(list.Count() - 1));
  ASSERT_TRUE(list.OpenFile(dir + "song.cmc"));
  auto* back = dynamic_cast<TVornaProject*>(list.GetProject(list.Count() - 1));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(BankPaths(*back->Sampler()), paths);
  ExpectSameSound(before, Render(*back, "after.wav"));
}

// The user may name a file, but not one another bank of the project has:
// the drum bank would be written over the instruments.
TEST_F(ProjectSaveTest, ABankIsNeverSavedOverAnotherBanksFile)
{
  if (Skip()) GTEST_SKIP() << "fluid-soundfont-gm or mma is not installed";
  TProjectList list(nullptr);
  TVornaProject* p = Converted(list);
  ASSERT_NE(p, nullptr);
  SamplerDialogs().SaveFile = [this](const TSamplerFileDialog&) { return dir + "one.wbf"; };
  EXPECT_FALSE(p->Save());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("another sampler bank"), std::string::npos) << errors[0];
  EXPECT_FALSE(fs::exists(dir + "song.cmc"));
  EXPECT_TRUE(p->Untitled());
}

// An autosave of a song whose banks have no files yet writes the banks it
// names; opened, it plays the song. The song's own banks keep their state.
TEST_F(ProjectSaveTest, AnAutosaveNamesOnlyBanksItWroteAndPlaysTheSong)
{
  if (Skip()) GTEST_SKIP() << "fluid-soundfont-gm or mma is not installed";
  TProjectList list(nullptr);
  TVornaProject* p = Converted(list);
  ASSERT_NE(p, nullptr);
  const std::set<std::string> own = BankPaths(*p->Sampler());
  const std::vector<SmallInt> before = Render(*p, "before.wav");
  ASSERT_TRUE(p->Sequencer()->Autosave(false));
  EXPECT_EQ(BankPaths(*p->Sampler()), own);
  for (Integer b : {0, 1}) EXPECT_TRUE(p->Sampler()->BankAt(b)->Untitled || p->Sampler()->BankAt(b)->Modified) << b;
  EXPECT_TRUE(proposed.empty()) << "an autosave asks nothing";

  const std::string autosave = p->Sequencer()->AutosaveFileName();
  ASSERT_TRUE(list.OpenFile(autosave));
  auto* back = dynamic_cast<TVornaProject*>(list.GetProject(list.Count() - 1));
  ASSERT_NE(back, nullptr);
  const std::set<std::string> named = BankPaths(*back->Sampler());
  ASSERT_EQ(named.size(), 2u);
  for (const std::string& path : named) {
    EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(own.count(path), 0u) << path;
  }
  ExpectSameSound(before, Render(*back, "after.wav"));
  std::error_code ec;
  fs::remove(autosave, ec);
  for (const std::string& path : named) fs::remove(path, ec);
}

namespace {

std::unique_ptr<TSamplerSample> TinySample(SmallInt Level)
{
  auto S = std::make_unique<TSamplerSample>();
  S->Name.Assign("tiny");
  S->Count = 64;
  S->Scale = 1.0f;
  S->Data.assign(size_t(S->Count) + kSampleDataPadValues, Level);
  return S;
}

// A titled project with two banks in their own files, all saved.
struct TSavedProject {
  TProjectList List{nullptr};
  TVornaProject* P = nullptr;
  bool Make(const std::string& Dir)
  {
    if (!List.NewProject()) return false;
    P = dynamic_cast<TVornaProject*>(List.GetProject(0));
    for (Integer b : {0, 1}) {
      if (!P->Sampler()->NewBank(b)) return false;
      P->Sampler()->AddSample(b, TinySample(SmallInt(100 + b)));
    }
    return P->Save() && !P->AnyModified() && fs::exists(Dir + "song.cmc");
  }
  // Both banks and the song changed.
  void Change()
  {
    for (Integer b : {0, 1}) {
      P->Sampler()->AddSample(b, TinySample(7));
      P->Sampler()->BankAt(b)->Modified = 1;
    }
    P->Sequencer()->AddTempoEvent(960, 9000);
    P->Sequencer()->SetModified(true);
  }
};

unsigned long long InodeOf(const std::string& Path)
{
  struct stat st {};
  return ::stat(Path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::map<std::string, std::vector<Byte>> FilesIn(const std::string& Dir)
{
  std::map<std::string, std::vector<Byte>> files;
  for (const auto& e : fs::directory_iterator(Dir))
    if (e.is_regular_file() && e.path().extension() != ".wav") files[e.path().filename().string()] = ReadBytes(e.path().string());
  return files;
}

}  // namespace

// A save of a changed song with changed banks that fails part way (here
// the project's writer) leaves every old file as it was and no temporary
// file; the next save puts every new file in place.
TEST_F(ProjectSaveTest, ASaveOfTheSongAndItsBanksLeavesAllOldOrAllNewFiles)
{
  TSavedProject s;
  ASSERT_TRUE(s.Make(dir));
  const auto old = FilesIn(dir);
  ASSERT_EQ(old.size(), 3u) << "the song and its two banks";
  s.Change();

  const auto builtIn = SongFileOps().Save;
  std::vector<std::string> written;
  SongFileOps().Save = [&](TVornaProject& p, const std::string& path) {
    written.push_back(path);
    return false;
  };
  EXPECT_FALSE(s.P->Save());
  ASSERT_EQ(written.size(), 1u);
  EXPECT_NE(written[0], dir + "song.cmc") << "the project is written beside its file first";
  EXPECT_EQ(FilesIn(dir), old);
  EXPECT_TRUE(s.P->AnyModified());
  for (Integer b : {0, 1}) EXPECT_TRUE(s.P->Sampler()->BankAt(b)->Modified) << b;

  SongFileOps().Save = builtIn;
  ASSERT_TRUE(s.P->Save());
  const auto now = FilesIn(dir);
  ASSERT_EQ(now.size(), 3u) << "no temporary file outlives the save";
  for (const auto& [name, bytes] : old) {
    ASSERT_EQ(now.count(name), 1u) << name;
    EXPECT_NE(now.at(name), bytes) << name << " is new";
  }
  EXPECT_FALSE(s.P->AnyModified());
}

// Yes to the project's close question, No to each changed bank: the song
// is saved and the banks' files stay as they were.
TEST_F(ProjectSaveTest, BanksTheUserKeepsUnsavedOnCloseAreNotWritten)
{
  TSavedProject s;
  ASSERT_TRUE(s.Make(dir));
  const auto old = FilesIn(dir);
  s.Change();
  std::vector<std::string> asked;
  ProjectDialogs().AskSaveChanges = [](const std::string&) { return TSaveAnswer::Yes; };
  SamplerDialogs().AskYesNoCancel = [&](const std::string& t) {
    asked.push_back(t);
    return TSamplerChoice::No;
  };
  EXPECT_TRUE(s.List.CloseProject(0));
  EXPECT_EQ(asked.size(), 2u);
  const auto now = FilesIn(dir);
  ASSERT_EQ(now.size(), old.size());
  for (const auto& [name, bytes] : old)
    if (name == "song.cmc")
      EXPECT_NE(now.at(name), bytes) << "the song is saved";
    else
      EXPECT_EQ(now.at(name), bytes) << name << " was written";
}

// A save of the song with its banks killed while it writes leaves nothing
// beside the old files; one killed once its files were whole (its record
// says committed) is completed by the next open, which finds every file
// new.
TEST_F(ProjectSaveTest, AProjectWhoseSaveWasKilledOpensAllOldOrAllNew)
{
  TSavedProject s;
  ASSERT_TRUE(s.Make(dir));
  const auto old = FilesIn(dir);
  s.Change();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SongFileOps().Save = [](TVornaProject&, const std::string&) {
      ::kill(::getpid(), SIGKILL);
      return false;
    };
    s.P->Save();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(FilesIn(dir), old) << "the banks' new files are not named yet";
  {
    TProjectList list{nullptr};
    ASSERT_TRUE(list.OpenFile(dir + "song.cmc"));
  }
  EXPECT_EQ(FilesIn(dir), old);

  // The new files as a save killed after its record said committed leaves
  // them: beside the old ones, under their temporary names.
  ASSERT_TRUE(s.P->Save());
  const auto fresh = FilesIn(dir);
  TSaveBatch::TRecord record;
  record.Committed = true;
  record.Pid = 4194303;  // beyond any process id in use here
  ASSERT_NE(::kill(record.Pid, 0), 0);
  for (const auto& [name, bytes] : old) {
    const std::string target = dir + name, temporary = TSaveBatch::TemporaryName(target, record.Pid);
    fs::rename(target, temporary);
    std::ofstream(target, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    record.Files.push_back({temporary, target, InodeOf(target)});
  }
  ASSERT_TRUE(TSaveBatch::WriteRecord(dir + "song.cmc", record));
  TProjectList list{nullptr};
  ASSERT_TRUE(list.OpenFile(dir + "song.cmc"));
  EXPECT_EQ(FilesIn(dir), fresh);
  EXPECT_TRUE(errors.empty()) << errors.front();
}
