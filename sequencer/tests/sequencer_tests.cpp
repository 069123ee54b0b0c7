/*
 * Checks the starting values and grid snapping of a sequencer, the binary files that keep its
 * settings, and the queue that carries notices to views. The settings tests save into a TempHome,
 * alter the bytes and load again: a file cut short is kept, one with a foreign tag is removed, and
 * either way a load must not leave half-read values. In the notice tests, views join the list,
 * operations post to them, and nothing reaches a view until Drain runs on the calling thread.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "foundation/base/qnstreams.h"
#include "sequencer/tests/songtestutil.h"

namespace {

// A file that cannot be opened gives an empty vector, not an error.
std::vector<Byte> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<Byte>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the whole file, and closes it on return so that a load can follow directly.
void WriteAll(const std::string& path, const std::vector<Byte>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool Exists(const std::string& p) { return std::filesystem::exists(p); }

TEST(Sequencer, DefaultsOfANewSong) {
  TSequencer s;
  EXPECT_EQ(s.Bars()->Count(), 500);
  EXPECT_EQ(s.TPQN(), 120);
  EXPECT_EQ(s.LoopStart(), 0);
  EXPECT_EQ(s.LoopEnd(), 1);
  EXPECT_EQ(s.FileName(), "Untitled1.cmc");
  EXPECT_EQ(s.Snap(), 30);
  EXPECT_EQ(s.TempoPercentage(), 100);
  EXPECT_EQ(s.VelocityScale(), 100);
  EXPECT_EQ(s.DrumsExempt(), 1);
  EXPECT_EQ(s.GlobalTranspose(), 0);
  EXPECT_EQ(s.EditParams().ThinEvery, 8);
  EXPECT_EQ(s.EditParams().NewNoteLength, 30);
  const TProjSettings& p = s.ProjSettings();
  EXPECT_EQ(p.NumBars, 500);
  EXPECT_EQ(p.FastForwardStep, 480);
  EXPECT_EQ(p.StopAfterBeats, 8);
  EXPECT_EQ(p.SmpteFormat, 2);
  EXPECT_EQ(p.Entries[15].Value16, 1);

  s.ResetTransport();
  // One bar less a tick: 4 beats of 120 ticks are 480. Until the transport is reset, the loop end
  // of a new song is 1.
  EXPECT_EQ(s.LoopEnd(), 479);
  EXPECT_EQ(s.SelTop(), 1);
}

TEST(Sequencer, SnapToGrid) {
  TSequencer s;
  struct Case {
    Integer tick, expected;
  };
  // With a step of 30, ticks round to the nearest line and a half goes up: 14 falls to 0, 15 rises
  // to 30, 74 falls to 60 and 75 rises to 90.
  for (Case c : {Case{14, 0}, Case{15, 30}, Case{44, 30}, Case{45, 60}, Case{0, 0}, Case{29, 30}, Case{74, 60},
                 Case{75, 90}}) {
    EXPECT_EQ(s.SnapToGrid(c.tick), c.expected) << c.tick;
  }
  // 500 bars of 480 ticks end at 240000. Tick 239990 would round to that end, which is outside the
  // song, so it takes the line before it, 239970.
  EXPECT_EQ(s.SnapToGrid(240000 - 10), 240000 - 30);  // at the song end it steps back
  s.StoreSnapInParams();
  EXPECT_EQ(s.EditParams().NewNoteLength, 30);
}

// Fixes the byte offsets of the 68-byte image that is also the body of the edit parameters file.
// Moving a field would make files already saved read wrongly.
TEST(Sequencer, EditParamsImage) {
  TSongEditParams p;
  Byte b[68];
  SongEditParamsToBytes(p, b);
  auto at32 = [&](int o) { return Integer(GetLE32(b + o)); };
  EXPECT_EQ(at32(0), 0);
  EXPECT_EQ(at32(4), 100);
  EXPECT_EQ(at32(12), 15);
  EXPECT_EQ(at32(20), 100);
  EXPECT_EQ(b[25], 1);
  EXPECT_EQ(at32(44), 1);
  EXPECT_EQ(b[49], 1);
  EXPECT_EQ(at32(56), 8);
  EXPECT_EQ(at32(60), 100);
  EXPECT_EQ(at32(64), 30);
  // Bytes 25 and 49 are 1 while their neighbours are 0, so those two values take a single byte
  // each.
  for (int o : {8, 9, 10, 11, 16, 24, 26, 32, 40, 41, 48, 50, 51, 52, 53, 54, 55}) EXPECT_EQ(b[o], 0) << o;
}

TEST(SongSettings, ProjectSettingsFile) {
  TempHome home;
  TSequencer s;
  std::string path = home.Config("envProjSettings.env");
  TProjSettings p;
  s.LoadDefaultProjectSettings(p);  // missing file: defaults
  EXPECT_EQ(p.MidiInMode, 1);

  // The default is 1, so reading 7 back proves that the value came from the file.
  p.SyncOutPort = 7;
  p.StopAfterBeats = 0;
  ASSERT_TRUE(s.SaveDefaultProjectSettings(p));
  std::vector<Byte> bytes = ReadAll(path);
  ASSERT_GE(bytes.size(), 8u + 135u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "DEFPSETT");
  TProjSettings back;
  s.LoadDefaultProjectSettings(back);
  EXPECT_EQ(back.SyncOutPort, 7);
  EXPECT_EQ(back.StopAfterBeats, 8);  // a stored 0 reads as 8

  // A damaged file (cut short) keeps the defaults and stays.
  WriteAll(path, std::vector<Byte>(bytes.begin(), bytes.begin() + 40));
  s.LoadDefaultProjectSettings(back);
  // The struct still held 7 from the load before, so 1 shows that a failed load sets the defaults
  // anew and does not leave the caller's values alone.
  EXPECT_EQ(back.SyncOutPort, 1);

  // These are still the full bytes of the good file, so the tag is the only thing wrong with it.
  bytes[0] = 'X';
  WriteAll(path, bytes);
  s.LoadDefaultProjectSettings(back);
  EXPECT_EQ(back.SyncOutPort, 1);
  EXPECT_FALSE(Exists(path));  // another tag: removed
}

TEST(SongSettings, AuthorFileHoldsTwelveTexts) {
  TempHome home;
  TSequencer s;
  for (Integer i = 0; i < 16; ++i) s.SongInfo()[size_t(i)] = "text" + std::to_string(i);
  ASSERT_TRUE(s.SaveAuthorInfo());
  std::vector<Byte> bytes = ReadAll(home.Config("envAuthor.env"));
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "DEFAUTHR");
  // "text0": count 6, length 5, then the letters.
  EXPECT_EQ(bytes[8], 6);
  EXPECT_EQ(bytes[9], 0);
  EXPECT_EQ(bytes[10], 5);

  TSequencer t;
  // Texts different from the saved ones tell loaded places from untouched ones: 0 to 11 are
  // overwritten, 12 to 15 stay.
  for (Integer i = 0; i < 16; ++i) t.SongInfo()[size_t(i)] = "keep" + std::to_string(i);
  t.LoadAuthorInfo();
  EXPECT_EQ(t.SongInfo()[0], "text0");
  EXPECT_EQ(t.SongInfo()[11], "text11");
  EXPECT_EQ(t.SongInfo()[12], "keep12");
  EXPECT_EQ(t.SongInfo()[15], "keep15");

  bytes[3] = '!';
  WriteAll(home.Config("envAuthor.env"), bytes);
  t.LoadAuthorInfo();
  EXPECT_FALSE(Exists(home.Config("envAuthor.env")));

  // Clearing empties the first text but leaves the ones at 5 and 9. That they still read as loaded
  // also shows that the refused file did not wipe them.
  t.ClearSongTexts();
  EXPECT_TRUE(t.SongInfo()[0].empty());
  EXPECT_EQ(t.SongInfo()[5], "text5");
  EXPECT_EQ(t.SongInfo()[9], "text9");
}

TEST(SongSettings, EditParamsFile) {
  TempHome home;
  std::string path = home.Config("envSongEditparams.env");
  {
    TSequencer s;
    s.EditParams().ThinEvery = 3;
    s.EditParams().NewNoteVelocity = 77;
  }  // saved when the sequencer goes
  std::vector<Byte> bytes = ReadAll(path);
  // An 8-byte tag, 4 characters of version and the 68-byte image: 80 bytes.
  ASSERT_EQ(bytes.size(), 8u + 4u + 68u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 12), "QVKQEPRM1.51");
  {
    TSequencer s;
    s.LoadEditParams();
    EXPECT_EQ(s.EditParams().ThinEvery, 3);
    EXPECT_EQ(s.EditParams().NewNoteVelocity, 77);
    // Keeps the destructor from saving, so the file stays as the test left it.
    s.SetRememberEditParams(false);
  }
  // An older version resets the two piano-roll values to 100.
  bytes[10] = '4';
  bytes[11] = '2';  // "1.42"
  WriteAll(path, bytes);
  {
    TSequencer s;
    s.LoadEditParams();
    EXPECT_EQ(s.EditParams().ThinEvery, 3);
    EXPECT_EQ(s.EditParams().NewNoteVelocity, 100);
    // The default length is 30, so 100 can only come from the rule for older versions. ThinEvery
    // is still taken from the file.
    EXPECT_EQ(s.EditParams().NewNoteLength, 100);
    s.SetRememberEditParams(false);
  }
  // Short: defaults, file kept. Wrong signature: defaults, file removed.
  WriteAll(path, std::vector<Byte>(bytes.begin(), bytes.begin() + 30));
  {
    // The 30 bytes hold the whole 12-byte header but only 18 of the 68 bytes of values.
    TSequencer s;
    s.LoadEditParams();
    EXPECT_EQ(s.EditParams().ThinEvery, 8);
    s.SetRememberEditParams(false);
  }
  EXPECT_TRUE(Exists(path));
  bytes[0] = 'Z';
  WriteAll(path, bytes);
  {
    TSequencer s;
    s.LoadEditParams();
    EXPECT_EQ(s.EditParams().ThinEvery, 8);
    // Without this the destructor would write a new file, and the check that the foreign one was
    // removed would fail.
    s.SetRememberEditParams(false);
  }
  EXPECT_FALSE(Exists(path));
}

// ---- Notices --------------------------------------------------------------

struct View : TSequencerNoticeSink {
  std::vector<Integer> got;
  std::thread::id thread;
  bool destroying = false, loading = false;
  void HandleNotice(Integer m, Integer, Integer) override {
    got.push_back(m);
    thread = std::this_thread::get_id();
  }
  bool IsDestroying() const override { return destroying; }
  bool IsLoading() const override { return loading; }
};

TEST(SongNotices, PostedFromAnotherThreadArriveOnlyWhenDrained) {
  TSequencer s;
  View v;
  s.Controls()->AddControl(&v);
  // Atomic because the callback can run on the thread that posts.
  std::atomic<int> wakes{0};
  s.Controls()->SetWakeCallback([&] { ++wakes; });

  std::thread timer([&] {
    s.Controls()->Broadcast(kNoticePositionMoved);
    s.NotifyTransport();
    s.SetLoopEnd(960);
  });
  // Joining first means all three posts are done, so the counts below do not depend on timing.
  timer.join();
  EXPECT_TRUE(v.got.empty());  // nothing delivered on the posting thread
  EXPECT_EQ(s.Controls()->PendingCount(), 3);
  EXPECT_EQ(wakes.load(), 1);  // woken once, when the queue filled

  EXPECT_EQ(s.Controls()->Drain(), 3);
  EXPECT_EQ(v.got, (std::vector<Integer>{1570, 1574, 1564}));
  EXPECT_EQ(v.thread, std::this_thread::get_id());
  EXPECT_EQ(s.Controls()->Drain(), 0);
  // The view is declared after the sequencer and so is destroyed before it; it has to leave the
  // list while it still exists.
  s.Controls()->RemoveControl(&v);
}

// A GUI that has not drained for a long time: notices beyond what the
// queue holds without allocating still arrive, all of them and in order,
// and a view that leaves the list takes its queued notices with it.
TEST(SongNotices, NoticesBeyondTheQueuesRingKeepTheirOrder) {
  struct TNumbers : TSequencerNoticeSink {
    std::vector<Integer> Got;
    void HandleNotice(Integer, Integer wParam, Integer) override { Got.push_back(wParam); }
  };
  TSequencerControls controls;
  TNumbers kept, gone;
  controls.AddControl(&kept);
  controls.AddControl(&gone);
  const Integer posts = Integer(TSequencerControls::kRingSize);  // two views: twice the ring
  // Each broadcast queues one notice per view, so two views need twice the ring and half of the
  // notices go beyond it. The loop number travels as wParam.
  for (Integer i = 0; i < posts; ++i) controls.Broadcast(kNoticePositionMoved, i);
  EXPECT_EQ(controls.PendingCount(), 2 * posts);
  controls.RemoveControl(&gone);
  // Half of the queued notices belonged to the view that left, and they are gone from both the
  // ring and the overflow.
  EXPECT_EQ(controls.PendingCount(), posts);
  // Posted while the old ones wait: behind them.
  controls.Broadcast(kNoticePositionMoved, posts);
  EXPECT_EQ(controls.Drain(), posts + 1);
  ASSERT_EQ(kept.Got.size(), size_t(posts) + 1);
  // Each value must equal its position, so a lost, doubled or swapped notice fails at the first
  // wrong place.
  for (Integer i = 0; i <= posts; ++i) ASSERT_EQ(kept.Got[size_t(i)], i);
  EXPECT_TRUE(gone.Got.empty());
  // Emptied, the ring takes notices again.
  controls.Broadcast(kNoticeTransportChanged, -1);
  EXPECT_EQ(controls.Drain(), 1);
  EXPECT_EQ(kept.Got.back(), -1);
}

TEST(SongNotices, SongOperationsPostTheirNumbers) {
  TSequencer s;
  View v;
  s.Controls()->AddControl(&v);
  s.ApplyAppOptions();
  s.TracksChanged();
  s.Tracks()->AddTrack(1)->SetName("x");  // a header change
  s.SelectTrack(1);
  s.SetLoopStart(0);  // unchanged: nothing
  s.ClearSong();
  s.Controls()->Drain();
  // Order counts as well as content: ApplyAppOptions comes first with 1560, then TracksChanged
  // with 1571.
  EXPECT_EQ(v.got, (std::vector<Integer>{1560, 1571, 1568, 1568, 1568, 1569}));
  s.Controls()->RemoveControl(&v);
}

TEST(SongNotices, ViewsBeingDestroyedOrLoadingGetNothing) {
  TSequencer s;
  View live, dying, loading, removed;
  // The flags are set before the post and stay set through Drain, so the result holds whether they
  // are looked at on posting or on delivery.
  dying.destroying = true;
  loading.loading = true;
  for (View* v : {&live, &dying, &loading, &removed}) s.Controls()->AddControl(v);
  s.TracksChanged();
  // This view was in the list when the notice was posted, so leaving before Drain is what keeps it
  // from being called.
  s.Controls()->RemoveControl(&removed);  // queued notices for it are dropped
  live.destroying = false;
  s.Controls()->Drain();
  EXPECT_EQ(live.got, (std::vector<Integer>{1571}));
  EXPECT_TRUE(dying.got.empty());
  EXPECT_TRUE(loading.got.empty());
  EXPECT_TRUE(removed.got.empty());
  for (View* v : {&live, &dying, &loading}) s.Controls()->RemoveControl(v);
}

}  // namespace
