/*
 * Exercises the audio file list that a sequencer owns: keyed entries, tuning, replacement, length
 * in ticks, export and import, and the search for missing files. Each test builds a sequencer and
 * works through AudioFiles(), or calls the list's static check directly. Where audio must really
 * be read, silent waves are written into a TempHome; elsewhere the paths are only names. Questions
 * and error messages reach the test through handlers that RepositoryAnswers installs, so replies
 * can be scripted and the texts compared.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "foundation/base/qnmessages.h"
#include "sequencer/tests/songtestutil.h"

namespace {

// A mono 16-bit PCM WAV of `frames` silent frames.
std::string WriteWav(const std::filesystem::path& path, Cardinal rate, Word channels, Cardinal frames) {
  TWaveFormat f;
  MakePCMFormat(channels, rate, 16, f);
  std::ofstream out(path, std::ios::binary);
  // The header needs the byte count before any data is written. nBlockAlign is the bytes per frame
  // over all channels, so 100 mono 16-bit frames give 200 bytes and 88200 stereo frames give
  // 352800.
  Cardinal size = frames * f.nBlockAlign;
  WriteWaveHeader(out, f, size);
  std::vector<char> zeros(size, 0);
  out.write(zeros.data(), std::streamsize(size));
  return path.string();
}

// Stands in for the user while it is in scope. Declare it before the calls that may ask something;
// a second one alive at the same time would take over the handlers and clear them when it goes.
struct RepositoryAnswers {
  std::vector<std::string> asked, errors;
  std::vector<bool> replies;
  RepositoryAnswers() {
    SetConfirmationHandler([this](const std::string& t) {
      asked.push_back(t);
      // Replies are used from the front, one for each question. Once they run out the answer is
      // no, so an unexpected question cannot replace or remove anything by consent.
      bool r = replies.empty() ? false : replies.front();
      if (!replies.empty()) replies.erase(replies.begin());
      return r;
    });
    SetErrorMessageHandler([this](const std::string& t) { errors.push_back(t); });
  }
  ~RepositoryAnswers() {
    // Both handlers captured this, so they have to be cleared before the object goes, or a later
    // message would write into a dead one.
    SetConfirmationHandler(nullptr);
    SetErrorMessageHandler(nullptr);
  }
};

// Counts the entries of the Linux descriptor directory. The iterator's own descriptor is counted
// too, but equally in every call, so comparing two results is sound.
size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(AudioRepository, EntriesHoldNoOpenFiles) {
  TempHome home;
  TSequencer s;
  std::string wav = WriteWav(home.Dir() / "take.wav", 44100, 1, 100);
  // Taken after the wave is written and its stream closed, so only what the entries add is
  // measured.
  const size_t before = OpenDescriptors();
  // More entries than a default process may have files open.
  for (Integer key = 1; key <= 1100; ++key) ASSERT_TRUE(s.AudioFiles()->AddFile(key, wav)) << key;
  EXPECT_LE(OpenDescriptors(), before + 2);
  TAudioFileItem* item = s.AudioFiles()->FindEntry(1100);
  ASSERT_NE(item, nullptr);
  // The entry reports itself open although the descriptor count stays within the margin, so IsOpen
  // does not mean that each entry holds a descriptor.
  EXPECT_TRUE(item->IsOpen());
  EXPECT_TRUE(item->FileInfo().Valid);
  s.AudioFiles()->RefreshEntries();
  EXPECT_LE(OpenDescriptors(), before + 2);
}

TEST(AudioRepository, KeysAndTuning) {
  TSequencer s;
  TAudioFilesList* r = s.AudioFiles();
  EXPECT_EQ(r->FirstFreeKey(), 1);
  for (Integer k : {1, 2, 4}) ASSERT_TRUE(r->AddFile(k, ""));
  // The lowest gap is returned, not the highest key plus one. Positions count from 0, so key 4
  // sits at 2.
  EXPECT_EQ(r->FirstFreeKey(), 3);
  EXPECT_EQ(r->IndexOfKey(4), 2);
  EXPECT_FALSE(r->HasKey(3));
  TAudioFileItem* e = r->FindEntry(2);
  e->SetTune(2);
  e->SetFine(-50);
  // Pitch is the tune plus the fine value in hundredths: 2 - 50/100 = 1.5.
  EXPECT_FLOAT_EQ(e->Pitch(), 1.5f);
  EXPECT_EQ(e->BaseNote, 48);
  EXPECT_TRUE(r->Delete(2));
  EXPECT_FALSE(r->Delete(2));
}

TEST(AudioRepository, ExtensionMustBeLowerCaseWav) {
  RepositoryAnswers a;
  EXPECT_TRUE(TAudioFilesList::CheckExtension("/x/loop.wav"));
  EXPECT_FALSE(TAudioFilesList::CheckExtension("/x/loop.WAV"));
  EXPECT_FALSE(TAudioFilesList::CheckExtension("/x/loop.aif"));
  // One message for each of the two refused names, and none for the accepted one. The comparison
  // is case-sensitive.
  ASSERT_EQ(a.errors.size(), 2u);
  EXPECT_EQ(a.errors[0], "That file is invalid because the file extension is invalid");
}

TEST(AudioRepository, ReplacingAKeyAsksFirst) {
  RepositoryAnswers a;
  TSequencer s;
  s.AudioFiles()->AddFile(1, "/a.wav");
  a.replies = {false};
  EXPECT_FALSE(s.AudioFiles()->AddFile(1, "/b.wav"));
  EXPECT_EQ(s.AudioFiles()->GetFileName(1), "/a.wav");
  a.replies = {true};
  EXPECT_TRUE(s.AudioFiles()->AddFile(1, "/b.wav"));
  EXPECT_EQ(s.AudioFiles()->GetFileName(1), "/b.wav");
  // Three adds but two questions: the first found key 1 free and asked nothing.
  ASSERT_EQ(a.asked.size(), 2u);
  EXPECT_EQ(a.asked[0], "That index is already used . Do you want to replace it .");
}

TEST(AudioRepository, LengthFollowsTheTempoMap) {
  TempHome home;
  TSequencer s;
  s.PrepareTempoMap();
  // The tempo is in hundredths of a beat per minute, so this is 120. The event is changed in
  // place, hence the recalculation that follows.
  s.TempoList()->Event(0)->Data1 = 12000;
  s.RecalcTempoMap();
  std::string mono = WriteWav(home.Dir() / "two.wav", 44100, 1, 88200);
  std::string stereo = WriteWav(home.Dir() / "twos.wav", 44100, 2, 88200);
  s.AudioFiles()->AddFile(1, mono);
  s.AudioFiles()->AddFile(2, stereo);
  TAudioFileItem* e = s.AudioFiles()->FindEntry(1);
  ASSERT_TRUE(e->FileInfo().Valid);
  EXPECT_TRUE(e->IsOpen());
  // 88200 frames at 44100 last 2 s, which is 4 beats at 120, and 4 x 120 ticks = 480.
  EXPECT_EQ(e->LengthInTicks(0), 480);
  EXPECT_EQ(s.AudioFiles()->FindEntry(2)->LengthInTicks(0), 480);  // frames, not samples
  // From a slower part of the song the same file covers fewer ticks.
  s.AddTempoEvent(480, 6000);
  s.PrepareTempoMap();
  // At 60 beats per minute the 2 s cover 2 beats, or 240 ticks.
  EXPECT_EQ(e->LengthInTicks(480), 240);
  // The first 240 ticks, up to the change at 480, take 1 s at the faster tempo. The second left
  // over covers 120 ticks at the slower one.
  EXPECT_EQ(e->LengthInTicks(240), 240 + 120);
}

TEST(AudioRepository, ExportImportRoundTrip) {
  TempHome home;
  std::string arf = (home.Dir() / "set.arf").string();
  {
    TSequencer s;
    TAudioFilesList* r = s.AudioFiles();
    r->AddFile(5, "/media/kick.wav");
    r->AddFile(9, "C:\\Waves\\Snare.wav");
    TAudioFileItem* e = r->FindEntry(5);
    e->SetTune(-3);
    e->SetFine(25);
    e->Value1 = 11;
    e->Value2 = -12;
    e->Caption = "Kick";
    e->Text1 = "one";
    e->Text2 = "two";
    e->BaseNote = 36;
    ASSERT_TRUE(r->ExportToFile(arf));
  }
  std::ifstream in(arf, std::ios::binary);
  std::vector<Byte> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 12), "QVKQAFLE1.51");
  // Little-endian layout: 12 bytes of tag and version, a 32-bit count, then the entries, each
  // starting with its key.
  EXPECT_EQ(GetLE32(bytes.data() + 12), 2u);
  EXPECT_EQ(GetLE32(bytes.data() + 16), 5u);            // key
  EXPECT_EQ(SmallInt(GetLE16(bytes.data() + 20)), -3);  // tune
  EXPECT_EQ(SmallInt(GetLE16(bytes.data() + 22)), 25);  // fine

  // The version is read and not looked at.
  bytes[8] = '0';
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // import opens it.
  std::ofstream(arf, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  TSequencer t;
  ASSERT_TRUE(t.AudioFiles()->ImportFromFile(arf));
  ASSERT_EQ(t.AudioFiles()->Count(), 2);
  TAudioFileItem* e = t.AudioFiles()->FindEntry(5);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Tune(), -3);
  EXPECT_EQ(e->Fine(), 25);
  EXPECT_FLOAT_EQ(e->Pitch(), -2.75f);
  EXPECT_EQ(e->Value1, 11);
  EXPECT_EQ(e->Value2, -12);
  EXPECT_EQ(e->Caption, "Kick");
  EXPECT_EQ(e->Text1, "one");
  EXPECT_EQ(e->Text2, "two");
  EXPECT_EQ(e->BaseNote, 36);
  EXPECT_EQ(e->FileName(), "/media/kick.wav");
  EXPECT_EQ(t.AudioFiles()->GetFileName(9), "C:\\Waves\\Snare.wav");
}

TEST(AudioRepository, DamagedOrForeignFilesChangeNothing) {
  RepositoryAnswers a;
  TempHome home;
  TSequencer s;
  s.AudioFiles()->AddFile(1, "/keep.wav");
  std::string arf = (home.Dir() / "bad.arf").string();

  auto write = [&](const std::vector<Byte>& b) {
    std::ofstream(arf, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  };
  std::vector<Byte> head = {'Q', 'V', 'K', 'Q', 'A', 'F', 'L', 'E', '1', '.', '5', '1'};
  std::vector<Byte> huge = head;
  for (Byte b : {0xFF, 0xFF, 0xFF, 0x0F}) huge.push_back(b);  // count far beyond the file
  write(huge);
  EXPECT_FALSE(s.AudioFiles()->ImportFromFile(arf));
  EXPECT_EQ(s.AudioFiles()->GetFileName(1), "/keep.wav");
  EXPECT_FALSE(a.errors.empty());

  std::vector<Byte> negative = head;
  // As a signed 32-bit number this count is -1.
  for (Byte b : {0xFF, 0xFF, 0xFF, 0xFF}) negative.push_back(b);
  write(negative);
  EXPECT_FALSE(s.AudioFiles()->ImportFromFile(arf));

  // The count is 0 and the first four letters match, so only the rest of the tag can cause the
  // refusal.
  std::vector<Byte> foreign = {'Q', 'V', 'K', 'Q', 'S', 'O', 'N', 'G', '1', '.', '5', '1', 0, 0, 0, 0};
  write(foreign);
  EXPECT_FALSE(s.AudioFiles()->ImportFromFile(arf));
  EXPECT_FALSE(s.AudioFiles()->ImportFromFile((home.Dir() / "none.arf").string()));
  EXPECT_EQ(s.AudioFiles()->Count(), 1);
}

TEST(AudioRepository, MissingFilesAreAskedAbout) {
  RepositoryAnswers a;
  TSequencer s;
  s.AudioFiles()->AddFile(1, "/nowhere/a.wav");
  s.AudioFiles()->AddFile(2, "C:\\nowhere\\b.wav");
  a.replies = {false, true, true};  // drop b, search for a, then remove it when not found
  s.AudioFiles()->FindMissingFiles();
  // The question about b.wav comes first although it was added second, so the list is walked from
  // its end. A no drops b at once; the yes for a leads to a search and then to the third question.
  ASSERT_EQ(a.asked.size(), 3u);
  EXPECT_EQ(a.asked[0],
            "Audio Repository File \"b.wav\" does not exist at the specified location . Do you want the system "
            "to search for it , or find it yourself ?");
  EXPECT_EQ(a.asked[2], "The file was not found , remove from the repository ?");
  EXPECT_EQ(s.AudioFiles()->Count(), 0);
}

}  // namespace
