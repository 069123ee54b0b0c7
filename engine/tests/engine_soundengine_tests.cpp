/*
 * Drives the sound engine through its client calls and checks which devices it opens, what it
 * mixes and sends, and which notifications clients receive. Opening the first client creates the
 * engine and closing the last one ends it, so a test reads SoundEngine() between those two calls.
 * Tests on the plain EngineTest fixture check registration, mixing and timer ticks, while those on
 * DeviceEngineTest swap in fake drivers that log opens, closes and sent MIDI. Results arrive in
 * shared globals such as gNotes, gEvents, gErrors and gSent. Since these keep growing, a test
 * empties them before the step it wants to measure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "engine/engineclient.h"
#include "engine/tests/enginetestsupport.h"

namespace enginetest {
namespace {

using namespace std::chrono_literals;

// An audio source that writes one fixed value, read through UserData at each call, so the
// pointed-to float must outlive the registration. Count is used as a number of floats; if part of
// the block stayed unfilled, MixOnce would see unequal samples.
void Constant(TSoundEngineCallbackArg* arg) {
  auto* req = static_cast<TSoundEngineAudioBlock*>(arg->Payload);
  float v = *static_cast<const float*>(arg->UserData);
  for (Integer i = 0; i < req->Count; ++i) static_cast<float*>(req->Data)[i] = v;
}

// Registered as timer, source and destination callback alike, where the registration itself is
// what matters. It leaves the payload untouched.
void Nothing(TSoundEngineCallbackArg*) {}

// The sum of one output block as the device pump of the current driver
// would ask for it.
float MixOnce() {
  // The -1 fill exposes samples the driver did not write: an untouched block returns -1 and a
  // partly written one returns -99, neither of which a test expects.
  std::vector<float> data(88 * 2, -1.0f);
  TSoundEngineAudioBlock b{data.data(), 88, 2, nullptr, 0};
  // Asks for the block on the test's own thread, so the result does not depend on a device or on
  // timing.
  SoundEngine()->AudioDriver()->DeliverOutput(&b);
  for (float v : data)
    if (v != data[0]) return -99.0f;  // not one value throughout
  return data[0];
}

TEST_F(EngineTest, ClientsRegisterAndHearNotificationsAsMessageRecords) {
  TSoundEngineClient a, b;
  ASSERT_EQ(SoundEngineOpenClient(&a, &Note), 0);
  ASSERT_EQ(SoundEngineOpenClient(&b, &Note), 0);
  for (auto* c : {&a, &b}) {
    EXPECT_GE(c->ClientId, 1);
    EXPECT_LE(c->ClientId, 100000);
    EXPECT_EQ(c->Engine, SoundEngine());
    EXPECT_EQ(c->PortTables, SoundEngine()->PortTables());
    EXPECT_EQ(c->RequestEntry, &SoundEngineRequestEntry);
    EXPECT_EQ(c->MidiEntry, &SoundEngineMidiEntry);
  }
  EXPECT_NE(a.ClientId, b.ClientId);

  // One client's suspend is announced to both clients, a first and then b, which is why two notes
  // are expected.
  EXPECT_TRUE(SoundEngineSuspend(&a));
  ASSERT_EQ(gNotes.size(), 2u);
  // Each client gets its own record: its id, the code, zeros.
  Byte bytes[kQNMessageSize];
  QNMessageToBytes(gNotes[1], bytes);
  const Integer id = b.ClientId;
  // Id and code are stored low byte first: 1551 is 0x060F, hence 0F 06.
  const Byte expected[24] = {Byte(id), Byte(id >> 8), Byte(id >> 16), Byte(id >> 24),
                             0x0F, 0x06, 0, 0,  // 1551
                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<Byte>(bytes, bytes + 24), std::vector<Byte>(expected, expected + 24));
  EXPECT_EQ(gNotes[0].Target, a.ClientId);
  // Client b ends the suspension that client a began, so the bracket belongs to the engine and not
  // to the caller.
  EXPECT_TRUE(SoundEngineResume(&b));
  EXPECT_EQ(NoteCodes(), (std::vector<Integer>{1551, 1551, 1552, 1552}));

  // Codes the engine does not handle answer 0 and change nothing.
  for (Integer code : {1538, 1539, 1550, 1556, 1557, 1560})
    EXPECT_EQ(SoundEngineSendRequest(&a, code, 0), 0);
  // Still the two notes of the suspend and the two of the resume: none of the codes above was
  // passed on to the clients.
  EXPECT_EQ(gNotes.size(), 4u);

  SoundEngineCloseClient(&a);
  SoundEngineCloseClient(&b);
  EXPECT_EQ(SoundEngine(), nullptr);
}

// Acquire and release are counted, and release answers true when it ends the engine. With no
// engine left it answers false.
TEST_F(EngineTest, RegistrationCountDecidesTheEngineLifetime) {
  AcquireSoundEngine();
  TKQSoundEngine* first = SoundEngine();
  AcquireSoundEngine();
  EXPECT_FALSE(ReleaseSoundEngine());
  EXPECT_EQ(SoundEngine(), first);
  EXPECT_TRUE(ReleaseSoundEngine());
  EXPECT_EQ(SoundEngine(), nullptr);
  EXPECT_FALSE(ReleaseSoundEngine());

  // Three clients; removing the first keeps the other two in order.
  TSoundEngineClient c[3];
  for (auto& x : c) SoundEngineOpenClient(&x, &Note);
  SoundEngineCloseClient(&c[0]);
  ASSERT_EQ(SoundEngine()->ClientCount(), 2);
  EXPECT_EQ(SoundEngine()->Clients()[0].Client, &c[1]);
  EXPECT_EQ(SoundEngine()->Clients()[1].Client, &c[2]);
  // A client that is not registered changes nothing but still releases.
  TSoundEngineClient stranger;
  // Id 0 lies outside the range 1 to 100000 checked for registered clients, so it matches none of
  // them.
  stranger.ClientId = 0;
  // Pays for the release that closing the stranger makes. Without it the count of 2 would drop to
  // 1, and closing c[1] would end the engine while c[2] is still registered.
  AcquireSoundEngine();
  SoundEngineCloseClient(&stranger);
  EXPECT_EQ(SoundEngine()->ClientCount(), 2);
  SoundEngineCloseClient(&c[1]);
  SoundEngineCloseClient(&c[2]);
  EXPECT_EQ(SoundEngine(), nullptr);
}

TEST_F(EngineTest, NullDriverMixesTwoSourcesAndPausesNestPerClient) {
  // Must be written before the first client opens, because that call creates the engine with the
  // configured driver.
  WriteConfig("[AUDIO]\nDRIVERINDEX=2\n");
  TSoundEngineClient a, b;
  SoundEngineOpenClient(&a, &Note);
  SoundEngineOpenClient(&b, &Note);
  ASSERT_NE(dynamic_cast<TKQNullAudioDriver*>(SoundEngine()->AudioDriver()), nullptr);
  EXPECT_TRUE(gErrors.empty());

  // Both values and their sum 0.375 are exact in binary, so the mix can be compared with ==. They
  // are static because the callbacks keep reading them through the pointer.
  static const float quarter = 0.25f, eighth = 0.125f;
  // With no source registered the block is still written, as silence over the -1 fill.
  EXPECT_EQ(MixOnce(), 0.0f);
  Integer ida = SoundEngineAddAudioSource(&a, &Constant, const_cast<float*>(&quarter));
  SoundEngineAddAudioSource(&b, &Constant, const_cast<float*>(&eighth));
  EXPECT_GE(ida, 10);
  EXPECT_EQ(MixOnce(), 0.375f);
  // The null driver opens nothing and publishes empty tables.
  EXPECT_EQ(SoundEngine()->PortTables()->AudioOut->Count, 0);
  EXPECT_EQ(SoundEngine()->PortTables()->AudioIn->Count, 0);
  EXPECT_EQ(SoundEngineOutputLatency(&a), 0);

  EXPECT_TRUE(SoundEnginePauseClient(&a));
  // Pausing a takes out its 0.25 and leaves b's 0.125 playing.
  EXPECT_EQ(MixOnce(), 0.125f);
  EXPECT_TRUE(SoundEnginePauseClient(&a));
  // The pause depth of a goes 1, 2 and back to 1 here, so its source stays out until the second
  // resume.
  EXPECT_TRUE(SoundEngineResumeClient(&a));
  EXPECT_EQ(MixOnce(), 0.125f);  // one pause still stands
  EXPECT_TRUE(SoundEngineResumeClient(&a));
  EXPECT_EQ(MixOnce(), 0.375f);

  // Load brackets on the null driver: the timer stops at the first
  // suspension and runs again only after the last resume.
  SoundEngineAddTimerCallback(&b, &Nothing, nullptr);
  EXPECT_TRUE(SoundEngine()->Timer()->Enabled());
  SoundEngineSuspend(&a);
  SoundEngineSuspend(&b);
  EXPECT_FALSE(SoundEngine()->Timer()->Enabled());
  EXPECT_FALSE(SoundEngine()->AudioDriver()->OutputRequested());
  // Two suspends from different clients add up to 2, so this resume leaves 1 and everything stays
  // stopped.
  SoundEngineResume(&a);
  EXPECT_FALSE(SoundEngine()->Timer()->Enabled());
  SoundEngineResume(&b);
  EXPECT_TRUE(SoundEngine()->Timer()->Enabled());
  EXPECT_TRUE(SoundEngine()->AudioDriver()->OutputRequested());
  // The registered sources survive the suspension and mix as before.
  EXPECT_EQ(MixOnce(), 0.375f);

  EXPECT_EQ(SoundEngineRemoveAudioSource(&a, ida), 0);
  EXPECT_EQ(SoundEngineRemoveAudioSource(&a, ida), 1);  // already gone
  EXPECT_EQ(MixOnce(), 0.125f);
  SoundEngineCloseClient(&a);
  SoundEngineCloseClient(&b);
}

// Puts fake drivers in place of the Windows MM audio driver and the MIDI driver. They are
// registered before a test opens a client, since the engine picks up its drivers at that point. In
// the event log a device name followed by + means opened and by - means closed.
class DeviceEngineTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RegisterAudioDriverClass(kAudioDriverWindowsMM, &MakeFakeAudioDriver);
    SetMidiDriverFactory(&MakeFakeMidiDriver);
  }
  // Returns the events since the previous call and empties the log, so each check sees just its
  // own step. Copy and clear happen under one lock, so an event logged from another thread cannot
  // fall between them.
  std::vector<std::string> TakeEvents() {
    std::lock_guard<std::mutex> g(gLogLock);
    auto out = gEvents;
    gEvents.clear();
    return out;
  }
  using V = std::vector<std::string>;
};

TEST_F(DeviceEngineTest, DevicesOpenOnlyAsCallbacksRegister) {
  TSoundEngineClient c;
  SoundEngineOpenClient(&c, &Note);
  TKQSoundEngine* e = SoundEngine();
  ASSERT_NE(dynamic_cast<FakeAudioDriver*>(e->AudioDriver()), nullptr);
  // Opening a client alone opens no device and starts no timer.
  EXPECT_EQ(TakeEvents(), V{});
  EXPECT_FALSE(e->Timer()->Enabled());

  Integer timer = SoundEngineAddTimerCallback(&c, &Nothing, nullptr);
  EXPECT_TRUE(e->Timer()->Enabled());
  EXPECT_EQ(TakeEvents(), (V{"mout0+", "mout1+", "mout2+"}));  // MIDI out at the first add
  EXPECT_EQ(e->PortTables()->MidiOut->Count, 3);
  // The fake's handles are 100 plus the output index, which lets later tests tell from the handle
  // which port was hit.
  EXPECT_EQ(e->PortTables()->MidiOut->Entries[1].Handle, 101);
  EXPECT_EQ(PortEntryName(e->PortTables()->MidiOut->Entries[2]), "mout2");

  Integer source = SoundEngineAddAudioSource(&c, &Nothing, nullptr);
  EXPECT_EQ(TakeEvents(), V{"aout+"});
  // Answers 1 while no audio destination is registered and 0 once one is.
  EXPECT_EQ(SoundEngineSendRequest(&c, kSERequestAudioInputIdle, 0), 1);
  // Input opens first: the output closes, the input opens, the output reopens.
  Integer dest = SoundEngineAddAudioDestination(&c, &Nothing, nullptr);
  EXPECT_EQ(TakeEvents(), (V{"aout-", "ain+", "aout+"}));
  EXPECT_EQ(SoundEngineSendRequest(&c, kSERequestAudioInputIdle, 0), 0);
  // A request that does not touch the audio input leaves the output alone.
  Integer midi = SoundEngineAddMidiDestination(&c, &Nothing, nullptr);
  EXPECT_EQ(TakeEvents(), V{"min+"});
  EXPECT_EQ(SoundEngineOutputLatency(&c), 557);

  EXPECT_EQ(SoundEngineRemoveMidiDestination(&c, midi), 0);
  EXPECT_EQ(TakeEvents(), V{"min-"});
  EXPECT_EQ(SoundEngineRemoveAudioDestination(&c, dest), 0);
  EXPECT_EQ(TakeEvents(), V{"ain-"});  // the output plays on
  EXPECT_EQ(SoundEngineRemoveAudioSource(&c, source), 0);
  EXPECT_EQ(TakeEvents(), V{"aout-"});
  EXPECT_EQ(SoundEngineRemoveTimerCallback(&c, timer), 0);
  EXPECT_FALSE(e->Timer()->Enabled());
  EXPECT_EQ(TakeEvents(), V{});  // MIDI out stays open while MIDI is enabled
  SoundEngineCloseClient(&c);
  EXPECT_EQ(TakeEvents(), (V{"mout0-", "mout1-", "mout2-"}));
}

TEST_F(DeviceEngineTest, LoadBracketsNestAndTheLastResumeReopensWhatTheListsAskFor) {
  TSoundEngineClient c;
  SoundEngineOpenClient(&c, &Note);
  TKQSoundEngine* e = SoundEngine();
  SoundEngineAddTimerCallback(&c, &Nothing, nullptr);
  SoundEngineAddAudioSource(&c, &Nothing, nullptr);
  // Drops the events of the first opening, so that the next check shows just what the suspension
  // closes.
  TakeEvents();
  gNotes.clear();

  SoundEngineSuspend(&c);
  // The nested suspend raises the count to 2 but closes nothing more: each device appears once in
  // the log below.
  SoundEngineSuspend(&c);
  EXPECT_EQ(e->SuspendCount(), 2);
  EXPECT_FALSE(e->Timer()->Enabled());
  EXPECT_EQ(TakeEvents(), (V{"aout-", "mout0-", "mout1-", "mout2-"}));
  // Lists still change while suspended, but nothing opens.
  SoundEngineAddAudioDestination(&c, &Nothing, nullptr);
  EXPECT_EQ(TakeEvents(), V{});

  SoundEngineResume(&c);
  EXPECT_EQ(TakeEvents(), V{});
  EXPECT_FALSE(e->Timer()->Enabled());
  SoundEngineResume(&c);
  EXPECT_TRUE(e->Timer()->Enabled());
  // The destination added during the suspension takes effect now, and again the input opens before
  // the output.
  EXPECT_EQ(TakeEvents(), (V{"ain+", "aout+", "mout0+", "mout1+", "mout2+"}));
  // The nested pairs are announced once, at the first suspend and at the last resume.
  EXPECT_EQ(NoteCodes(), (std::vector<Integer>{1551, 1552}));

  // An unmatched resume is ignored: the next suspension still closes.
  SoundEngineResume(&c);
  // If the count went to -1 here, the next suspend would bring it to 0 and the devices would stay
  // open.
  EXPECT_EQ(e->SuspendCount(), 0);
  SoundEngineSuspend(&c);
  EXPECT_FALSE(e->Timer()->Enabled());
  SoundEngineResume(&c);
  SoundEngineCloseClient(&c);
}

TEST_F(DeviceEngineTest, WithAudioDisabledSourcesOpenNothingButTimerAndMidiRun) {
  WriteConfig("[ENABLED]\nAUDIO=0\n");
  TSoundEngineClient c;
  SoundEngineOpenClient(&c, &Note);
  TakeEvents();
  SoundEngineAddAudioSource(&c, &Nothing, nullptr);
  // Adding a source still opens the MIDI outputs, but no "aout+" appears because audio is
  // disabled.
  EXPECT_EQ(TakeEvents(), (V{"mout0+", "mout1+", "mout2+"}));
  SoundEngineAddTimerCallback(&c, &Nothing, nullptr);
  EXPECT_TRUE(SoundEngine()->Timer()->Enabled());
  SoundEngineCloseClient(&c);
}

TEST_F(DeviceEngineTest, ShortMidiGoesToThePortModuloTheOutputCount) {
  TSoundEngineClient c;
  SoundEngineOpenClient(&c, &Note);
  // Dropped without an error; it does not show up in gSent once the outputs open.
  SoundEngineSendShortMidi(&c, 5, 0x7F3C90);
  EXPECT_TRUE(gSent.empty());  // outputs not open yet: no handles
  SoundEngineAddTimerCallback(&c, &Nothing, nullptr);
  SoundEngineSendShortMidi(&c, 5, 0x7F3C90);
  SoundEngineSendShortMidi(&c, -1, 0x40);  // taken as unsigned: 0xFFFFFFFF mod 3 = 0
  TSoundEngineMidiRecord other{1, 0, 0x90, 0, 0};
  c.MidiEntry(&other);  // only kind 0 is sent
  // Port 5 with three outputs gives 5 mod 3 = 2, hence handle 102.
  EXPECT_EQ(gSent, (std::vector<std::pair<Integer, Cardinal>>{{102, 0x7F3C90u}, {100, 0x40u}}));
  SoundEngineCloseClient(&c);
}

TEST_F(DeviceEngineTest, SysExGoesWholeToThePortModuloTheOutputCount) {
  TSoundEngineClient c;
  SoundEngineOpenClient(&c, &Note);
  EXPECT_EQ(c.LongMidiEntry, &SoundEngineLongMidiEntry);
  // A complete SysEx message: it starts with F0 and ends with F7.
  const std::vector<Byte> sysex = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
  // Outputs selected but not open yet: no handle to send to.
  EXPECT_EQ(SoundEngineSendLongMidi(&c, 5, sysex), 5);
  // The callback itself is irrelevant here; registering it is what opens the MIDI outputs and
  // creates their handles.
  SoundEngineAddTimerCallback(&c, &Nothing, nullptr);
  EXPECT_EQ(SoundEngineSendLongMidi(&c, 5, sysex), 0);
  gLongResult = 68;  // the driver's answer comes back unchanged
  EXPECT_EQ(SoundEngineSendLongMidi(&c, 3, sysex), 68);
  // The message answered with 68 counts too, since the driver did receive it. The earlier one,
  // sent before the outputs opened, does not.
  ASSERT_EQ(gLongSent.size(), 2u);
  EXPECT_EQ(gLongSent[0].first, 102);
  EXPECT_EQ(gLongSent[0].second, sysex);
  // 3 mod 3 = 0, so the second message goes to the first output.
  EXPECT_EQ(gLongSent[1].first, 100);
  EXPECT_TRUE(gSent.empty());  // nothing went the short way
  SoundEngineCloseClient(&c);
}

TEST_F(DeviceEngineTest, MalformedSysExIsRefusedAndNeverReachesTheDriver) {
  TSoundEngineClient c;
  SoundEngineOpenClient(&c, &Note);
  // Opens the outputs first, so that a refusal below comes from the data and not from a missing
  // handle.
  SoundEngineAddTimerCallback(&c, &Nothing, nullptr);
  // In order: empty, a lone start byte, a lone end byte, a wrong status byte, a missing end and a
  // missing start.
  const std::vector<std::vector<Byte>> bad = {
      {}, {0xF0}, {0xF7}, {0x90, 0x3C, 0x7F}, {0xF0, 0x43, 0x10}, {0x43, 0x10, 0xF7}};
  for (const auto& b : bad) EXPECT_EQ(SoundEngineSendLongMidi(&c, 0, b), 11) << b.size();
  // A null pointer with a nonzero length is refused with the same code.
  EXPECT_EQ(c.LongMidiEntry(0, nullptr, 4), 11);
  EXPECT_TRUE(gLongSent.empty());
  EXPECT_TRUE(gSent.empty());
  SoundEngineCloseClient(&c);
  // A client the engine never filled in cannot send SysEx at all.
  TSoundEngineClient none;
  // The message has both its start and end byte, so the 8 comes from the unfilled client and
  // differs from the 11 for malformed data.
  EXPECT_EQ(SoundEngineSendLongMidi(&none, 0, {0xF0, 0xF7}), 8);
}

TEST_F(DeviceEngineTest, DriverIndexChangesAndTheSetupDialog) {
  TSoundEngineClient c;
  SoundEngineOpenClient(&c, &Note);
  TKQSoundEngine* e = SoundEngine();
  gNotes.clear();
  e->SetDriverIndex(kAudioDriverWindowsMM);  // unchanged: nothing at all
  EXPECT_TRUE(gNotes.empty());

  // A driver that cannot be used leaves the old index in force and shows one error text.
  e->SetDriverIndex(kAudioDriverDirectSound);  // not installed here
  ASSERT_EQ(gErrors.size(), 1u);
  EXPECT_EQ(gErrors[0], kDirectSoundMissingText);
  EXPECT_EQ(e->DriverIndex(), kAudioDriverWindowsMM);

  e->SetDriverIndex(kAudioDriverSilent);
  EXPECT_NE(dynamic_cast<TKQSilentDriver*>(e->AudioDriver()), nullptr);
  // The notes were not cleared between the two changes, so the log covers both the refused
  // DirectSound and the accepted silent driver. The 1551, 1550, 1552 sequence appears twice.
  EXPECT_EQ(NoteCodes(), (std::vector<Integer>{1551, 1550, 1552, 1551, 1550, 1552}));

  // A cancelled dialog restores both timer values and the driver.
  static bool confirm;
  // Stands in for a user who changes three settings and then presses OK or Cancel. The changes
  // take effect while the dialog runs, so a cancel has to undo them. The flag is static so that
  // the lambda can read it without a capture.
  SetSoundSetupDialogProc([](TKQSoundEngine* eng) {
    eng->SetMidiResolution(9);
    eng->SetMidiInterval(7);
    eng->SetDriverIndex(kAudioDriverNull);
    return confirm;
  });
  confirm = false;
  gNotes.clear();
  // A cancelled dialog also returns 0, so the return value does not tell OK from Cancel.
  EXPECT_EQ(SoundEngineShowSetup(&c), 0);
  EXPECT_EQ(e->MidiResolution(), 3);
  EXPECT_EQ(e->MidiInterval(), 3);
  EXPECT_EQ(e->DriverIndex(), kAudioDriverSilent);
  const auto codes = NoteCodes();
  // Searches for 1557 instead of expecting an empty list, because switching the driver and back
  // can send notes of its own.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 1557), 0);
  confirm = true;
  gNotes.clear();
  SoundEngineShowSetup(&c);
  EXPECT_EQ(e->MidiResolution(), 9);
  EXPECT_EQ(e->DriverIndex(), kAudioDriverNull);
  // 1557 marks a confirmed setup and comes after the notes of the driver change.
  EXPECT_EQ(NoteCodes().back(), 1557);

  // The null driver's own setup entry says why there is nothing to set.
  gErrors.clear();
  EXPECT_FALSE(e->AudioDriver()->ShowSetupDialog());
  EXPECT_EQ(gErrors, std::vector<std::string>{kNullDriverSetupText});
  SoundEngineCloseClient(&c);
}

TEST_F(EngineTest, TimerCallbacksTickOnTheTimerThread) {
  TSoundEngineClient c;
  SoundEngineOpenClient(&c, &Note);
  static std::mutex lock;
  static std::vector<TSoundEngineTimerInfo> ticks;
  static std::thread::id where;
  // Static variables outlive the test, so ticks of an earlier run in the same process would
  // otherwise be counted.
  ticks.clear();
  Integer id = SoundEngineAddTimerCallback(
      &c,
      [](TSoundEngineCallbackArg* arg) {
        std::lock_guard<std::mutex> g(lock);
        // Stores a copy of the record, because it is examined long after the callback has
        // returned.
        ticks.push_back(*static_cast<TSoundEngineTimerInfo*>(arg->Payload));
        where = std::this_thread::get_id();
      },
      nullptr);
  EXPECT_EQ(SoundEngine()->Timer()->Interval(), 3);
  // The deadline turns a timer that does not tick into a failed check below instead of an endless
  // wait.
  auto end = std::chrono::steady_clock::now() + 3s;
  for (;;) {
    {
      std::lock_guard<std::mutex> g(lock);
      if (ticks.size() >= 10 || std::chrono::steady_clock::now() > end) break;
    }
    // Sleeps outside the locked scope, so the timer thread can add its ticks meanwhile.
    std::this_thread::sleep_for(1ms);
  }
  // Removing the last timer callback stops the timer, so the list no longer grows while it is
  // checked.
  SoundEngineRemoveTimerCallback(&c, id);
  EXPECT_FALSE(SoundEngine()->Timer()->Enabled());
  std::lock_guard<std::mutex> g(lock);
  ASSERT_GE(ticks.size(), 10u);
  EXPECT_EQ(ticks[0].Elapsed, 0);
  EXPECT_EQ(ticks[0].Total, 0);
  EXPECT_NE(where, std::this_thread::get_id());
  Integer sum = 0;
  // Total is the running sum of Elapsed, this tick included: elapsed values 0, 3, 4 would need
  // totals 0, 3, 7.
  for (const auto& t : ticks) EXPECT_EQ(t.Total, sum += t.Elapsed);
  SoundEngineCloseClient(&c);
}

}  // namespace
}  // namespace enginetest
