// The sampler window edited while a song plays a Sampler1 card through a
// running JACK server: zone fields, envelopes, filters and a sample's loop
// change under the player, the render goes on, and nothing is allocated on
// the thread that renders (this program counts its allocations).
// Skips when no server is given.
#include <execinfo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QMdiArea>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "engine/devices/mmaudio.h"
#include "engine/devices/systemdrivers.h"
#include "engine/engineclient.h"
#include "engine/tests/enginetestsupport.h"
#include "engine/tests/jack/jackoutput.h"
#include "engine/tests/jack/jackprobe.h"
#include "foundation/ui/controls/audioedit.h"
#include "instruments/sampler1/instrsamplercard1.h"
#include "rack/rack/cardregistry.h"
#include "rack/rack/synth.h"
#include "sampler/model/sampler.h"
#include "sampler/ui/samplerwindow.h"
#include "sequencer/engine/songengine.h"
#include "sequencer/song/sequencer.h"

namespace {

// The threads that render (the engine's source mix) and play (the timer),
// found by callbacks of the test's own; allocations there are counted while
// the test arms the count.
std::atomic<pthread_t> gRenderThread{}, gTimerThread{};
std::atomic<bool> gHaveRender{false}, gHaveTimer{false}, gArmed{false};
std::atomic<long> gAllocations{0}, gTimerAllocations{0};
thread_local bool tInReport = false;

// The first few print where they came from, so a failure names its culprit.
void Counted() {
  if (!gArmed.load(std::memory_order_relaxed) || tInReport) return;
  const pthread_t Self = pthread_self();
  const bool Render = gHaveRender.load() && pthread_equal(Self, gRenderThread.load());
  const bool Timer = gHaveTimer.load() && pthread_equal(Self, gTimerThread.load());
  if (!Render && !Timer) return;
  // The timer's side is counted apart: the song's notices to its windows
  // are posted from there (see the report below), which is not the
  // sampler's doing.
  if (!Render) {
    gTimerAllocations.fetch_add(1);
    return;
  }
  if (gAllocations.fetch_add(1) >= 3) return;
  tInReport = true;
  void* Frames[32];
  const int N = backtrace(Frames, 32);
  const char* Head = "allocation on the render thread:\n";
  [[maybe_unused]] ssize_t Written = write(2, Head, strlen(Head));
  backtrace_symbols_fd(Frames, N, 2);
  tInReport = false;
}

void* Allocate(std::size_t Size) {
  Counted();
  if (void* P = std::malloc(Size == 0 ? 1 : Size)) return P;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t Size) { return Allocate(Size); }
void* operator new[](std::size_t Size) { return Allocate(Size); }
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept { return std::malloc(Size == 0 ? 1 : Size); }
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept { return std::malloc(Size == 0 ? 1 : Size); }
void operator delete(void* P) noexcept { std::free(P); }
void operator delete[](void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }
void operator delete[](void* P, std::size_t) noexcept { std::free(P); }

namespace {

using namespace std::chrono_literals;

QApplication* App() {
  if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance())) return a;
  static int argc = 1;
  static char name[] = "sampler_ui_jack_tests";
  static char* argv[] = {name, nullptr};
  return new QApplication(argc, argv);
}

void FindRenderThread(TSoundEngineCallbackArg*) {
  if (gHaveRender.load()) return;
  gRenderThread.store(pthread_self());
  gHaveRender.store(true);
}

void FindTimerThread(TSoundEngineCallbackArg*) {
  if (gHaveTimer.load()) return;
  gTimerThread.store(pthread_self());
  gHaveTimer.store(true);
}

class TFrame : public TVornaForm {
 public:
  TFrame() {
    setCentralWidget(new QMdiArea(this));
    resize(1100, 760);
  }
};

std::unique_ptr<TSamplerSample> Sine(Integer Frames, double Period) {
  auto S = std::make_unique<TSamplerSample>();
  S->Name.Assign("sine");
  S->Count = Frames;
  S->Data.assign(size_t(Frames) + kSampleDataPadValues, 0);
  for (Integer K = 0; K < Frames; ++K)
    S->Data[size_t(K)] = static_cast<SmallInt>(std::lround(12000 * std::sin(2 * M_PI * K / Period)));
  return S;
}

class SamplerWindowJack : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    App();
    EngineTest::SetUp();
    if (jacktest::TestServer().empty())
      GTEST_SKIP() << "VORNA_JACK_SERVER is not set; no JACK server to test against";
    jacktest::JackProbe probe(jacktest::UniqueName("samplerwinprobe"), jacktest::JackProbe::MidiCapture, 1);
    if (!probe.Ok()) GTEST_SKIP() << "the JACK server cannot be reached";
    InstallSystemSoundDrivers();
    ASSERT_TRUE(RegisterSampler1Card());
  }
  void TearDown() override {
    gArmed.store(false);
    delete Frame;
    if (Rack) Rack->SetRendering(false);
    if (Song) {
      Song->SetSynthMaster(nullptr);
      Song->SetSampler(nullptr);
    }
    if (Rack) Sampler.SetRack(nullptr, nullptr);
    Rack.reset();
    Song.reset();
    Engine.reset();
    if (Client.Engine != nullptr) SoundEngineCloseClient(&Client);
    RegisterToneCellFactory("NewCardForSampler1", nullptr);
    EngineTest::TearDown();
  }
  TSoundEngineClient Client;
  TSampler Sampler;
  std::unique_ptr<TSongEngine> Engine;
  std::unique_ptr<TSequencer> Song;
  std::unique_ptr<TSynth> Rack;
  TFrame* Frame = nullptr;
};

// Waits, keeping the GUI's event loop turning, until Frames have arrived.
bool WaitFrames(jacktest::JackProbe& Cap, size_t Frames) {
  return jacktest::WaitFrames(Cap, Frames, 20s, [] { QTest::qWait(5); });
}

TEST_F(SamplerWindowJack, ZoneAndSampleEditsWhileASongPlaysAllocateNothingOnTheRenderThread) {
  const std::string Name = jacktest::UniqueName("samplerwincap");
  jacktest::JackProbe Cap(Name, jacktest::JackProbe::AudioCapture, 44100 * 12);
  ASSERT_TRUE(Cap.Ok());
  ASSERT_EQ(SoundEngineOpenClient(&Client, &enginetest::Note), 0);
  TMMAudioOutDevices* Out = jacktest::SelectJackOutput(Name);
  ASSERT_NE(Out, nullptr);

  // The project: a bank with one instrument of two zones, a Sampler1 card
  // on it linked to the master, and a track of notes for the card.
  ASSERT_TRUE(Sampler.NewBank(0));
  const Word Id = Sampler.AddSample(0, Sine(44100, 100.0))->Id;
  ASSERT_TRUE(Sampler.AddInstrument(0, 0));
  for (int Z = 0; Z < 2; ++Z) {
    TSamplerZone Zone = MakeDefaultZone();
    Zone.SampleId = Id;
    Zone.Name.Assign(Z == 0 ? "low" : "high");
    Sampler.AddZone(0, 0, Zone);
  }
  Engine = std::make_unique<TSongEngine>(&Client);
  Song = std::make_unique<TSequencer>();
  Song->SetEngine(Engine.get());
  Rack = std::make_unique<TSynth>(&Client, Song.get(), &Sampler);
  Sampler.SetRack(Rack.get(), [this](Integer Code, intptr_t P1, intptr_t P2, intptr_t P3, intptr_t P4) {
    Rack->BroadcastMessage(Code, P1, P2, P3, P4);
  });
  Song->SetSynthMaster(Rack.get());
  Song->SetSampler(&Sampler);
  Rack->Initialize();
  const Integer CardId = Rack->NextCardID();
  ASSERT_TRUE(Rack->AddCard(kSampler1LibraryName, 10, 10, CardId, false));
  Rack->Connect(CardId, 0, Rack->MasterCard()->FCardID, 0);
  Song->SetBarCount(16);
  TSequencerTrack* T = Song->Tracks()->AddTrack(1);
  T->SetTrackType(ttSynth);
  T->SetPort(static_cast<SmallInt>(CardId));
  for (Integer Q = 0; Q < 64; ++Q) {
    TEventRecord* E = NewEventRecord();
    E->Kind = ekNoteOn;
    E->Time = Q * 60;
    E->Data1 = 55 + Q % 12;
    E->Data2 = 100;
    E->Duration = 50;
    E->Channel = 1;
    T->Events()->Add(E);
  }
  T->NoteOffsStale = 1;
  Song->Tracks()->ResolveCards();
  ASSERT_GT(SoundEngineAddAudioSource(&Client, &FindRenderThread, nullptr), 0);
  ASSERT_GT(SoundEngineAddTimerCallback(&Client, &FindTimerThread, nullptr), 0);

  Frame = new TFrame;
  Frame->show();
  TAForm_Sampler* W = ShowSamplerWindow(&Sampler, Song.get(), Frame);
  ASSERT_NE(W, nullptr);
  W->PC_Banks->setCurrentWidget(W->PG_Instruments);
  ASSERT_EQ(W->lbISamples->count(), 2);
  W->lbISamples->selectAll();

  Cap.Arm();
  Rack->SetRendering(true);
  ASSERT_TRUE(Song->Play());
  ASSERT_TRUE(WaitFrames(Cap, 22050));
  ASSERT_TRUE(gHaveRender.load());

  // Every kind of zone field, and the sample's own fields, moved while the
  // notes play; the count runs over the whole stretch.
  gArmed.store(true);
  const size_t AtEdits = Cap.Frames();
  auto* Pan = qobject_cast<QSlider*>(W->ZoneControl("tbiPan"));
  auto* Attack = qobject_cast<QSlider*>(W->ZoneControl("tbIAttack"));
  auto* Cutoff = qobject_cast<QSlider*>(W->ZoneControl("tbiFilter1C"));
  auto* FilterOn = qobject_cast<QCheckBox*>(W->ZoneControl("cbxFilter1On"));
  auto* Lfo = qobject_cast<QSlider*>(W->ZoneControl("tbiPitchToLFO1"));
  auto* LfoOn = qobject_cast<QCheckBox*>(W->ZoneControl("cbxLFO1On"));
  ASSERT_TRUE(Pan && Attack && Cutoff && FilterOn && Lfo && LfoOn);
  W->PG_InstrSample->setCurrentIndex(3);
  FilterOn->click();
  W->PG_InstrSample->setCurrentIndex(5);
  LfoOn->click();
  for (int Step = 0; Step < 40; ++Step) {
    Pan->setValue(Step * 3);
    Attack->setValue(-13160 + Step * 100);
    Cutoff->setValue(500 + Step * 200);
    Lfo->setValue(Step * 10);
    W->lbSamples->setCurrentRow(0);
    W->aeLoopEnd->SetValue(0);
    QTest::qWait(15);
  }
  ASSERT_TRUE(WaitFrames(Cap, AtEdits + 44100)) << "the render stopped with the edits";
  gArmed.store(false);
  Song->Stop();
  Rack->SetRendering(false);
  EXPECT_EQ(gAllocations.load(), 0) << "allocations on the render thread during the edits";
  RecordProperty("TimerThreadAllocations", static_cast<int>(gTimerAllocations.load()));
  // The song sounded through the edits.
  const auto& L = Cap.Left();
  float Peak = 0;
  for (size_t K = AtEdits; K < AtEdits + 44100 && K < L.size(); ++K) Peak = std::max(Peak, std::fabs(L[K]));
  EXPECT_GT(Peak, 0.001f);
  const TSamplerZone& Z = *Sampler.InstrumentAt(0, 0)->Zones[1];
  EXPECT_EQ(Z.Filter1On, 1);
  EXPECT_FLOAT_EQ(Z.Filter1Cutoff, 500 + 39 * 200);
}

}  // namespace
