// A song sounds the same however it got there: right after a MIDI import,
// after a save and reopen, and on every export of one process, where each
// export equals the first export of a fresh process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "instruments/instrumentcards.h"
#include "instruments/templates/instrtemplates.h"
#include "rack/rack/synth.h"
#include "sequencer/export/audioexport.h"
#include "sequencer/midifile/midiconvert.h"
#include "sequencer/tests/midiconvert_fixture.h"
#include "sequencer/tests/songtestutil.h"

extern char** environ;

// Named, not anonymous: the tests are built together with others.
namespace songrepeat {
namespace {

using namespace convertfixture;

const char* const kFluidR3 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
const char* const kRealSong = "/usr/share/doc/mma/examples/simple/marine-hymn.mid";
// The real song is exported for its first seconds: enough notes, of every
// track, to show any difference.
constexpr Integer kRealSongTicks = 192 * 8;

std::vector<Byte> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<Byte>(std::istreambuf_iterator<char>(f), {});
}

void WriteAll(const std::string& path, const std::vector<Byte>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Key 69 struck at 0 and again at 0.5 s while it sounds; the key's two
// note-offs come at 1.0 s and 1.5 s; then a plain note from 2.0 to 2.25 s.
smf::Bytes OverlappingSong() {
  smf::Track Conductor, Lead;
  Conductor.Tempo(0, 500000).End();
  Lead.Text(0, 3, "Lead").Ev(0, {0xC0, 0}).Ev(0, {0x90, 69, 100}).Ev(96, {0x90, 69, 100});
  Lead.Ev(96, {0x80, 69, 0}).Ev(96, {0x80, 69, 0}).Ev(96, {0x90, 69, 100}).Ev(48, {0x80, 69, 0}).End();
  return smf::File(1, kTicksPerQuarter, {Conductor, Lead});
}

// Every note-off the song's tracks play: track, time, pitch.
std::vector<std::tuple<Integer, Integer, Integer>> NoteOffs(TSequencer& song) {
  std::vector<std::tuple<Integer, Integer, Integer>> out;
  for (Integer t = 0; t < song.Tracks()->Count(); ++t) {
    const TTrackEventList* ev = song.Tracks()->GetTrack(t)->Events();
    for (Integer i = 0; i < ev->Count(); ++i)
      if (ev->Event(i)->Kind == ekNoteOff) out.emplace_back(t, ev->Event(i)->Time, ev->Event(i)->Data1);
  }
  return out;
}

std::vector<Byte> ExportSong(TSequencer& song, const std::string& file, Integer lastTick) {
  TExportRequest r;
  r.FileName = file;
  r.Format = MakePCMExportFormat(2, 44100, 16);
  r.LastTick = lastTick;
  std::string error;
  EXPECT_TRUE(song.ExportToAudio(r, nullptr, &error)) << error;
  return ReadAll(file);
}

::testing::AssertionResult ImportAndConvert(TConvertRig& rig, const std::vector<Byte>& mid, const std::string& font) {
  std::string error;
  if (!rig.song.ImportMidiFromMemory(mid, "song.mid", &error)) return ::testing::AssertionFailure() << error;
  TMidiConvertOptions o;
  o.InstrBank = o.DrumBank = font;
  if (!ConvertMidiSongToSamplers(rig.song, rig.rack, rig.sampler, o, &error))
    return ::testing::AssertionFailure() << error;
  return ::testing::AssertionSuccess();
}

// The number of 16-bit values that differ, and the largest difference.
std::pair<size_t, Integer> Difference(const std::vector<Byte>& a, const std::vector<Byte>& b) {
  size_t n = 0;
  Integer most = 0;
  for (size_t i = 44; i + 1 < std::min(a.size(), b.size()); i += 2) {
    const Integer d = std::abs(Integer(SmallInt(GetLE16(a.data() + i))) - Integer(SmallInt(GetLE16(b.data() + i))));
    if (d != 0) ++n, most = std::max(most, d);
  }
  return {n, most};
}

class SongRepeat : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterInstrumentCards();
    font = (home.Dir() / "tiny gm.sf2").string();
    WriteAll(font, GeneralMidiFont());
  }
  std::string File(const std::string& name) const { return (home.Dir() / name).string(); }

  // The song saved with its banks and opened in a rig of its own.
  ::testing::AssertionResult Reopen(TConvertRig& from, TConvertRig& into) {
    std::string error;
    const std::string cmw = File("song.cmw");
    if (!from.song.SaveToFile(cmw, true, &error)) return ::testing::AssertionFailure() << "save: " << error;
    if (!into.song.LoadFromFile(cmw, &error)) return ::testing::AssertionFailure() << "open: " << error;
    return ::testing::AssertionSuccess();
  }

  // The same export made by this test program in a process of its own.
  std::vector<Byte> FreshProcessExport(const std::string& which) {
    const std::string out = File("fresh-" + which + ".wav");
    std::string filter = "--gtest_filter=SongRepeat.ExportInAFreshProcessHelper";
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<char*> argv = {self.data(), filter.data(), nullptr};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("VORNA_FRESH_EXPORT=" + which);
    env.push_back("VORNA_FRESH_EXPORT_TO=" + out);
    env.push_back("VORNA_FRESH_EXPORT_FONT=" + font);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    EXPECT_EQ(started, 0);
    EXPECT_TRUE(started == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return ReadAll(out);
  }

  TempHome home;
  std::string font;
};

// The converted song's tracks moved onto built-in synth cards, each linked
// to the master: the lead onto the first, the drums onto the second.
void OntoSynthCards(TConvertRig& rig, const std::vector<const char*>& cards) {
  size_t n = 0;
  for (Integer t = 0; t < rig.song.Tracks()->Count(); ++t) {
    TSequencerTrack* track = rig.song.Tracks()->GetTrack(t);
    if (track->TrackType() != ttSynth) continue;
    const Integer id = rig.rack.NextCardID();
    ASSERT_TRUE(rig.rack.AddCard(cards[n++ % cards.size()], 10, 10 + 100 * t, id, false));
    rig.rack.Connect(id, 0, rig.rack.MasterCard()->FCardID, 0);
    track->SetPort(SmallInt(id));
  }
  rig.song.Tracks()->ResolveCards();
}

// The song one of the tests below exports, made the way the test makes it.
void MakeSong(const std::string& which, const std::string& font, TConvertRig& rig, Integer& lastTick) {
  if (which == "real") {
    ASSERT_TRUE(ImportAndConvert(rig, ReadAll(kRealSong), kFluidR3));
    lastTick = kRealSongTicks;
  } else {
    ASSERT_TRUE(ImportAndConvert(rig, Song(), font));
    if (which == "synths") OntoSynthCards(rig, {kKQSynth2LibraryName, "KQSUPERFM1LIB.DLL"});
    if (which == "oscillators") OntoSynthCards(rig, {"ZQPLITESYNTH1LIB.DLL", "KQHSYNTH2LIB.DLL"});
    if (which == "monos") OntoSynthCards(rig, {"ZQPMONOSYNTH1LIB.DLL", "ZQPMONOFMSYNTH1LIB.DLL"});
    lastTick = kExportLastTick;
  }
}

}  // namespace

TEST_F(SongRepeat, ExportInAFreshProcessHelper) {
  const char* which = std::getenv("VORNA_FRESH_EXPORT");
  if (which == nullptr) GTEST_SKIP() << "runs only in the process the export tests start";
  TConvertRig rig;
  Integer lastTick = 0;
  MakeSong(which, std::getenv("VORNA_FRESH_EXPORT_FONT"), rig, lastTick);
  ExportSong(rig.song, std::getenv("VORNA_FRESH_EXPORT_TO"), lastTick);
  rig.rack.RemoveAllCards();
}

// Overlapping notes of one key end as FluidSynth ends them: a note-off ends
// every note of its key that sounds, so the second strike ends at the first
// note-off and the second note-off finds nothing. Import and reopen play it
// alike.
TEST_F(SongRepeat, ImportAndReopenPlayTheSameNoteOffs) {
  TConvertRig imported;
  ASSERT_TRUE(ImportAndConvert(imported, OverlappingSong(), font));
  const std::vector<Byte> first = ExportSong(imported.song, File("imported.wav"), kExportLastTick);
  // The note-offs the export played.
  const auto offs = NoteOffs(imported.song);
  TConvertRig reopened;
  ASSERT_TRUE(Reopen(imported, reopened));
  const std::vector<Byte> again = ExportSong(reopened.song, File("reopened.wav"), kExportLastTick);
  EXPECT_EQ(NoteOffs(reopened.song), offs);
  ASSERT_GT(first.size(), size_t(2.4 * 44100 * 4));
  EXPECT_EQ(first.size(), again.size());
  const auto [differ, most] = Difference(first, again);
  EXPECT_EQ(differ, 0u) << "largest difference " << most;

  const std::vector<double> left = LeftChannel(first);
  auto at = [](double s) { return size_t(s * 44100); };
  EXPECT_GT(Rms(left, at(0.55), at(0.95)), 0.001);
  EXPECT_LT(Rms(left, at(1.1), at(1.95)), 1e-4) << "the second strike goes on past the key's first note-off";
  EXPECT_GT(Rms(left, at(2.02), at(2.2)), 0.001);
  imported.rack.RemoveAllCards();
  reopened.rack.RemoveAllCards();
}

TEST_F(SongRepeat, ARealSongPlaysAlikeAfterImportAndAfterReopening) {
  if (!std::filesystem::exists(kFluidR3)) GTEST_SKIP() << "fluid-soundfont-gm is not installed";
  if (!std::filesystem::exists(kRealSong)) GTEST_SKIP() << "mma is not installed";
  TConvertRig imported;
  ASSERT_TRUE(ImportAndConvert(imported, ReadAll(kRealSong), kFluidR3));
  const std::vector<Byte> first = ExportSong(imported.song, File("imported.wav"), kRealSongTicks);
  // The note-offs the export played.
  const auto offs = NoteOffs(imported.song);
  TConvertRig reopened;
  ASSERT_TRUE(Reopen(imported, reopened));
  const std::vector<Byte> again = ExportSong(reopened.song, File("reopened.wav"), kRealSongTicks);
  EXPECT_EQ(NoteOffs(reopened.song), offs);
  EXPECT_EQ(first.size(), again.size());
  const auto [differ, most] = Difference(first, again);
  EXPECT_EQ(differ, 0u) << "largest difference " << most;
  imported.rack.RemoveAllCards();
  reopened.rack.RemoveAllCards();
}

// Nothing of one export is left for the next: the cards, their voices,
// filters, envelopes and effect tails start each export as in a fresh
// process.
class RepeatedExports : public SongRepeat, public ::testing::WithParamInterface<const char*> {};

TEST_P(RepeatedExports, EqualTheFirstExportOfAFreshProcess) {
  const std::string which = GetParam();
  if (which == "real" && (!std::filesystem::exists(kFluidR3) || !std::filesystem::exists(kRealSong)))
    GTEST_SKIP() << "fluid-soundfont-gm or mma is not installed";
  const std::vector<Byte> fresh = FreshProcessExport(which);
  ASSERT_GT(fresh.size(), 44u);
  TConvertRig rig;
  Integer lastTick = 0;
  MakeSong(which, font, rig, lastTick);
  for (Integer k = 1; k <= 3; ++k) {
    const std::vector<Byte> again = ExportSong(rig.song, File("export" + std::to_string(k) + ".wav"), lastTick);
    EXPECT_EQ(again.size(), fresh.size()) << "export " << k;
    const auto [differ, most] = Difference(fresh, again);
    EXPECT_EQ(differ, 0u) << "export " << k << ": largest difference " << most;
  }
  rig.rack.RemoveAllCards();
}

INSTANTIATE_TEST_SUITE_P(Songs, RepeatedExports, ::testing::Values("real", "samplers", "synths", "monos", "oscillators"));

}  // namespace songrepeat
