// Nothing on the render thread allocates once a card is set up: blocks,
// note-ons and note-offs, a program change and an instrument change. This
// program replaces the global allocation functions (dsp/tests/base_alloccount)
// and counts the calls the rendering thread makes while it renders.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "dsp/tests/base_alloccount.h"
#include "foundation/app/vornaapp.h"
#include "foundation/audio/wavehelpers.h"
#include "instruments/audiocard/audiocard.h"
#include "instruments/bsynth/bsynth.h"
#include "instruments/drums/drumcards.h"
#include "instruments/fm/fmsynth.h"
#include "instruments/templatecards/kqfmsynth6.h"
#include "instruments/templatecards/qnfmsynth.h"
#include "instruments/templatecards/qnfmsynth2.h"
#include "instruments/templatecards/yvsynth.h"
#include "instruments/templatecards/zqpsynth.h"
#include "instruments/hsynth/hsynth2.h"
#include "instruments/mono/monocards.h"
#include "instruments/strings/multistring.h"
#include "instruments/strings/stringcard.h"
#include "instruments/tube/tubecard.h"
#include "rack/rack/synth.h"
#include "instruments/sampler1/instrsamplercard1.h"
#include "rack/cardevents.h"
#include "rack/channelsums.h"
#include "rack/tests/voices_testcard.h"
#include "sampler/model/sampler.h"
#include "sampler/model/samplermessages.h"
#include "sampler/tests/samplertestutil.h"

namespace {

using InstrSamplerCard1::TToneCellInstrument;
namespace P = InstrSamplerCard1;

// Runs Work as the render thread does and answers how often it allocated.
long RenderThreadAllocations(const std::function<void()>& Work) {
  return static_cast<long>(DSPTestAllocationsOf(Work, "allocation on the render thread:\n"));
}

constexpr Integer kZones = 64;

std::unique_ptr<TSamplerSample> Looped(const char* Name, Integer Frames, Integer Period) {
  return SawLoopSample(Name, Frames, Period, 8000, Frames / 4);
}

// An instrument of 64 zones over the whole keyboard, each with its own
// sample, envelope, filter and LFO settings. Varied: the zones' filters,
// shapers, LFO and FM waves are of several types, which differ from zone
// to zone and between the instruments.
void FillInstrument(TSampler& S, Integer Bank, Integer Instr, const std::vector<Word>& Ids,
                    bool Varied = false) {
  ASSERT_TRUE(S.AddInstrument(Bank, Instr));
  for (Integer Z = 0; Z < kZones; ++Z) {
    TSamplerZone R = MakeDefaultZone();
    R.SampleId = Ids[static_cast<size_t>(Z) % Ids.size()];
    R.Env1Attack = 2 + Z % 5;
    R.Env1Release = 30;
    R.Filter1On = Z % 2;
    R.Filter1Cutoff = 2000.0f + 100.0f * Z;
    R.LFO1On = 1;
    R.LFO1Freq = 50;
    R.PitchToLFO1 = 0.1f;
    R.Pan = (Z % 8) / 7.0f;
    R.Volume = 0.05f;
    if (Varied) {
      const Integer K = (Z + Bank + Instr) % 4;
      const ShortInt Filters[4] = {20, 9, 2, 13};
      const Word Shapes[4] = {1, 13, 22, 3};  // 13 builds no shaper of its own
      const ShortInt Waves[4] = {0, 3, 6, 10};
      R.Filter1On = 1;
      R.Filter1Type = Filters[K];
      R.Filter2On = Z % 3 == 0;
      R.Filter2Type = Filters[3 - K];
      R.Shape1On = 1;
      R.Shape1Type = Shapes[K];
      R.LFO1Wave = Waves[K];
      R.FMOn = Z % 2;
      R.FMWaveform = static_cast<Word>(Waves[3 - K]);
      R.FMMod1Depth = 0.5f;
    }
    S.AddZone(Bank, Instr, R);
  }
}

class RenderAllocations : public ::testing::Test {
 protected:
  void SetUp() override {
    for (Integer B : {0, 1}) {
      ASSERT_TRUE(S.NewBank(B));
      std::vector<Word> Ids;
      for (Integer N = 0; N < 4; ++N) {
        const char Name[] = {'s', static_cast<char>('a' + N), 0};
        auto Sample = Looped(Name, OneShot ? 3000 + 1000 * N : 20000 + 1000 * N, 50 + 7 * N);
        if (OneShot) Sample->LoopMode = kLoopNone;
        Ids.push_back(S.AddSample(B, std::move(Sample))->Id);
      }
      FillInstrument(S, B, 0, Ids, Varied);
      FillInstrument(S, B, 1, Ids, Varied);
    }
    Card = static_cast<TToneCellInstrument*>(CardOf(NewCardForSampler1()));
    Card->FSampler = &S;
    Card->SetSampleRate(44100, 1);
    Card->SetupParameters();
    Card->ApplyAllParameters(false);
    // Twelve voices, set up on the GUI side as a parameter change does.
    Card->FControllers[P::kParamVoices].Value = 12;
    Event(kCardEventParameterChanged, P::kParamVoices, 0);
    {
      TAppLockGuard G;
      Card->ApplyPolyphony();
      Card->HandleMessage(kSamplerChangedMessage, 0, 0, 0, 0);
    }
  }
  void TearDown() override { delete Card; }

  void Event(SmallInt Kind, SmallInt Number, Integer Value) {
    TAppLockGuard Guard;
    Card->HandleEvent(TToneCellEvent{Kind, Number, Value});
  }
  void Note(bool On, SmallInt Key) {
    TAppLockGuard Guard;
    Card->HandleEvent(MakeNoteEvent(On ? kCardEventNoteOn : kCardEventNoteOff, Key, 100, 1));
  }
  Single Render(Integer Blocks) {
    Single Peak = 0;
    for (Integer B = 0; B < Blocks; ++B) {
      TAppLockGuard Guard;  // as the rack renders
      Card->ProcessBlock();
      for (Single V : Card->FOutputs[0].OutputSum->FBlock) Peak = std::max(Peak, std::fabs(V));
    }
    return Peak;
  }
  // Steady play with every kind of event the render thread meets.
  void Play() {
    for (SmallInt K = 48; K < 60; ++K) Note(true, K);
    Sounded = std::max(Sounded, Render(60));
    for (SmallInt K = 48; K < 54; ++K) Note(false, K);
    Render(20);
    // Program change: bank 1, instrument 0.
    Event(kCardEventProgramChange, 1, 0);
    for (SmallInt K = 60; K < 66; ++K) Note(true, K);
    Sounded = std::max(Sounded, Render(40));
    // Instrument change: parameter 5 to instrument 1.
    Card->FControllers[P::kParamInstrument].Value = 1;
    Event(kCardEventParameterChanged, P::kParamInstrument, 0);
    for (SmallInt K = 66; K < 72; ++K) Note(true, K);
    Sounded = std::max(Sounded, Render(40));
    // And back, for the next round.
    Event(kCardEventProgramChange, 0, 0);
    for (SmallInt K = 48; K < 72; ++K) Note(false, K);
    Render(200);
  }

  TSampler S;
  TToneCellInstrument* Card = nullptr;
  Single Sounded = 0;
  bool Varied = false;
  // Samples without a loop, short enough that the high notes play theirs out.
  bool OneShot = false;
};

class RenderAllocationsVariedTypes : public RenderAllocations {
 protected:
  void SetUp() override {
    Varied = true;
    RenderAllocations::SetUp();
  }
};

class RenderAllocationsOneShot : public RenderAllocations {
 protected:
  void SetUp() override {
    OneShot = true;
    RenderAllocations::SetUp();
  }
};

TEST_F(RenderAllocationsOneShot, OneShotSamplesPlayedAndEndedAllocateNothing) {
  Play();
  ASSERT_GT(Sounded, 0.0f) << "the card plays";
  Sounded = 0;
  EXPECT_EQ(RenderThreadAllocations([&] { Play(); }), 0);
  EXPECT_GT(Sounded, 0.0f);
}

TEST_F(RenderAllocations, Sampler1With64ZonesAllocatesNothingOnTheRenderThread) {
  Play();  // the first round sets up what a card keeps (oscillators of each wave)
  ASSERT_GT(Sounded, 0.0f) << "the card plays";
  Sounded = 0;
  EXPECT_EQ(RenderThreadAllocations([&] { Play(); }), 0);
  EXPECT_GT(Sounded, 0.0f);
  EXPECT_EQ(Card->FVoiceCount, 12);
}

// Zones whose filters, shapers and waves are of other types than those of
// the zone states they take: the states hold an object of every type ahead,
// so even the first notes allocate nothing.
TEST_F(RenderAllocationsVariedTypes, FirstNotesOfZonesOfOtherTypesAllocateNothing) {
  EXPECT_EQ(RenderThreadAllocations([&] { Play(); }), 0);
  EXPECT_GT(Sounded, 0.0f);
  EXPECT_EQ(RenderThreadAllocations([&] { Play(); }), 0);
}

TEST(RenderAllocationsTestSynth, NotesAndChangesAllocateNothingOnTheRenderThread) {
  TTestSynthCard Card(8);
  Card.FFullChain = true;
  Card.SetupParameters();
  Card.ApplyAllParameters(false);
  Single Peak = 0;
  auto Round = [&] {
    for (Integer K = 0; K < 8; ++K) Play(Card, 50 + K);
    for (Integer B = 0; B < 40; ++B) {
      Card.ProcessBlock();
      for (Single V : Card.Out()) Peak = std::max(Peak, std::fabs(V));
    }
    for (Integer K = 0; K < 4; ++K) Stop(Card, 50 + K);
    Card.HandleEvent(TToneCellEvent{kCardEventProgramChange, 3, 0});
    Card.HandleEvent(MakeNoteEvent(kCardEventControlChange, 7, 64, 1));
    for (Integer K = 0; K < 4; ++K) Play(Card, 70 + K);  // steals
    for (Integer B = 0; B < 40; ++B) Card.ProcessBlock();
    for (Integer K = 0; K < 128; ++K) Stop(Card, K);
    for (Integer B = 0; B < 40; ++B) Card.ProcessBlock();
  };
  Round();
  ASSERT_GT(Peak, 0.0f);
  EXPECT_EQ(RenderThreadAllocations(Round), 0);
}

TEST(RenderAllocationsSmallInstruments, NotesGlidesAndChangesAllocateNothingOnTheRenderThread) {
  for (TToneCellHandle (*Factory)() : {NewCardForMonoSynth, NewCardForMonoFM, NewCardForMonoKick,
                                        NewCardForMonoNoise, NewCardForMonoNoise2, NewCardForHiHat,
                                        NewCardForRTDrum, NewCardForFMSynth}) {
    std::unique_ptr<TToneCell> Card(CardOf(Factory()));
    Card->SetSampleRate(44100, 1);
    Card->SetupParameters();
    Card->ApplyAllParameters(false);
    Card->RenderBlock();  // the voice is made at the first block, as in the rack
    Single Peak = 0;
    auto Round = [&] {
      Play(*Card, 50);
      for (Integer B = 0; B < 30; ++B) {
        Card->RenderBlock();
        for (Single V : Card->FOutputs[0].OutputSum->FBlock) Peak = std::max(Peak, std::fabs(V));
      }
      Play(*Card, 62);  // legato or restart, with glide
      for (Integer Index = 4; Index < Card->FParamCount; ++Index) {
        Card->FControllers[Index].Value = Card->FControllers[Index].Max;
        Card->HandleEvent(TToneCellEvent{kCardEventParameterChanged, static_cast<SmallInt>(Index), 0});
      }
      for (Integer B = 0; B < 30; ++B) Card->RenderBlock();
      Stop(*Card, 62);
      for (Integer B = 0; B < 30; ++B) Card->RenderBlock();
      Card->Reset();
      Card->ApplyAllParameters(false);
    };
    Round();
    SCOPED_TRACE(Card->FName);
    ASSERT_GT(Peak, 0.0f);
    EXPECT_EQ(RenderThreadAllocations(Round), 0);
  }
}

// The Tube's filter, wave and shape rows make their blocks again, off the
// render thread: they are set between the counted rounds; notes, take-overs,
// steals and the render allocate nothing.
TEST(RenderAllocationsTube, NotesTakeOversAndStealsAllocateNothingOnTheRenderThread) {
  std::unique_ptr<TToneCell> Card(CardOf(NewCardForTube()));
  Card->SetSampleRate(44100, 1);
  Card->SetupParameters();
  Card->ApplyAllParameters(false);
  auto Set = [&](Integer Index, Integer Value) {
    Card->FControllers[Index].Value = Value;
    Card->HandleEvent(TToneCellEvent{kCardEventParameterChanged, static_cast<SmallInt>(Index), 0});
  };
  Single Peak = 0;
  auto Round = [&] {
    for (Integer K = 0; K < 5; ++K) Play(*Card, 50 + 3 * K);  // steals past three voices
    for (Integer B = 0; B < 40; ++B) {
      Card->RenderBlock();
      for (Single V : Card->FOutputs[0].OutputSum->FBlock) Peak = std::max(Peak, std::fabs(V));
    }
    for (Integer K = 0; K < 5; ++K) Stop(*Card, 50 + 3 * K);
    for (Integer B = 0; B < 20; ++B) Card->RenderBlock();
  };
  Round();
  ASSERT_GT(Peak, 0.0f);
  EXPECT_EQ(RenderThreadAllocations(Round), 0);
  Set(7, 1);     // take-over
  Set(51, 1);    // comb on
  Set(58, 12);   // another shaper
  Set(31, 1);    // tube filter on
  Set(16, 2);    // noise source
  EXPECT_EQ(RenderThreadAllocations(Round), 0);
}

// A sequencer whose audio repository holds one file.
struct OneFileSequencer : TRackSequencer {
  TAudioFileRef Ref;
  TSongPositionRecord SongPosition() override { return {}; }
  void RefreshTracks() override {}
  Integer AudioTrackCount() override { return 0; }
  bool AudioTrackAt(Integer, TToneCell*&, Integer&) override { return false; }
  bool AudioFileEntry(Integer, TAudioFileRef& R) override {
    R = Ref;
    return true;
  }
};

TEST(RenderAllocationsAudioCard, NotesAndStreamingAllocateNothingOnTheRenderThread) {
  const Integer Frames = 100000;  // several windows
  const std::filesystem::path Path =
      std::filesystem::temp_directory_path() / ("vorna_rtalloc_" + std::to_string(::getpid()) + ".wav");
  {
    TWaveFormat F;
    MakePCMFormat(1, 44100, 16, F);
    std::ofstream Out(Path, std::ios::binary);
    WriteWaveHeader(Out, F, Cardinal(Frames * 2));
    for (Integer I = 0; I < Frames; ++I) {
      const int16_t V = int16_t(8000 * std::sin(I * 0.03));
      Out.put(char(V & 0xFF)).put(char((V >> 8) & 0xFF));
    }
  }
  OneFileSequencer Seq;
  const std::string Name = Path.string();
  std::copy_n(Name.c_str(), Name.size() + 1, Seq.Ref.FileName);
  Seq.Ref.Valid = true;
  Seq.Ref.Channels = 1;
  Seq.Ref.SampleRate = 44100;
  Seq.Ref.BitsPerSample = 16;
  Seq.Ref.DataOffset = 44;
  Seq.Ref.Frames = Frames;
  TSynth Rack;
  Rack.SetSequencer(&Seq);
  auto* Card = static_cast<TAudioCard*>(CardOf(NewCardForAudioCard()));
  Card->FRack = &Rack;
  Card->SetSampleRate(44100, 1);
  Card->DefineParameters();
  Card->SetupParameters();
  Card->ApplyAllParameters(false);
  Single Peak = 0;
  auto Round = [&] {
    for (SmallInt K = 0; K < 3; ++K) {
      TAppLockGuard Guard;
      Card->HandleEvent(MakeNoteEvent(kCardEventNoteOn, SmallInt(48 + K), 100, 1));
    }
    // Real time: the render never waits, the worker streams the windows.
    for (Integer B = 0; B < 2500; ++B) {
      {
        TAppLockGuard Guard;
        Card->RenderBlock();
      }
      for (Single V : Card->FOutputs[0].OutputSum->FBlock) Peak = std::max(Peak, std::fabs(V));
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    for (SmallInt K = 0; K < 3; ++K) {
      TAppLockGuard Guard;
      Card->HandleEvent(MakeNoteEvent(kCardEventNoteOff, SmallInt(48 + K), 0, 1));
    }
    for (Integer B = 0; B < 50; ++B) {
      TAppLockGuard Guard;
      Card->RenderBlock();
    }
  };
  Round();
  ASSERT_GT(Peak, 0.0f);
  Peak = 0;
  EXPECT_EQ(RenderThreadAllocations(Round), 0);
  EXPECT_GT(Peak, 0.0f);
  delete Card;
  std::filesystem::remove(Path);
}

// The string cards, HSynth2 and BSynth: steals, legato take-overs and
// note-offs. Wave, filter and shaper rows make their blocks again on the
// thread that sets them, so every row is set, at its maximum and at its
// minimum, between the counted rounds.
TEST(RenderAllocationsStrings, NotesStealsAndChangesAllocateNothingOnTheRenderThread) {
  for (TToneCellHandle (*Factory)() : {NewCardForString, NewCardForMultistring, NewCardForHSynth2,
                                        NewCardForBSynth}) {
    std::unique_ptr<TToneCell> Card(CardOf(Factory()));
    Card->SetSampleRate(44100, 1);
    Card->SetupParameters();
    Card->ApplyAllParameters(false);
    auto SetAll = [&](bool Max) {
      for (Integer Index = 4; Index < Card->FParamCount; ++Index) {
        Card->FControllers[Index].Value = Max ? Card->FControllers[Index].Max : Card->FControllers[Index].Min;
        Card->HandleEvent(TToneCellEvent{kCardEventParameterChanged, static_cast<SmallInt>(Index), 0});
      }
    };
    Single Peak = 0;
    auto Round = [&] {
      for (Integer K = 0; K < 11; ++K) Play(*Card, 40 + 3 * K);  // past every voice count
      for (Integer B = 0; B < 40; ++B) {
        Card->RenderBlock();
        for (Single V : Card->FOutputs[0].OutputSum->FBlock) Peak = std::max(Peak, std::fabs(V));
      }
      for (Integer K = 0; K < 11; ++K) Stop(*Card, 40 + 3 * K);
      Play(*Card, 60);
      for (Integer B = 0; B < 30; ++B) Card->RenderBlock();
      Card->Reset();
    };
    Round();
    SCOPED_TRACE(Card->FName);
    ASSERT_GT(Peak, 0.0f);
    EXPECT_EQ(RenderThreadAllocations(Round), 0);
    SetAll(true);  // legato on, every voice
    EXPECT_EQ(RenderThreadAllocations(Round), 0);
    SetAll(false);
    EXPECT_EQ(RenderThreadAllocations(Round), 0);
  }
}

}  // namespace

// The cards on the subtractive templates: notes, steals and releases, with
// the settings the render reads changed between the blocks (wave and filter
// types build their objects off the render thread, so they stay out).
TEST(RenderAllocationsTemplateCards, NotesStealsAndStageChangesAllocateNothingOnTheRenderThread) {
  struct TCase {
    TToneCellHandle (*Factory)();
    Integer From;  // the cards' own records
  } Cases[] = {{NewCardForQNFMSynth, 98}, {NewCardForKQFMSynth6, 182},
               {NewCardForYVSynth, 119}, {NewCardForQNFMSynth2, 98}, {NewCardForZQPSynth1, 77}, {NewCardForZQPSynth2, 98},
               {NewCardForZQPSynth3, 119}, {NewCardForZQPSynth6, 182}, {NewCardForFuzzSynth, 77}};
  for (const TCase& K : Cases) {
    std::unique_ptr<TToneCell> Card(CardOf(K.Factory()));
    Card->SetSampleRate(44100, 1);
    Card->SetupParameters();
    Card->ApplyAllParameters(false);
    Card->RenderBlock();  // the voices are made at the first block, as in the rack
    const Integer From = K.From;
    Single Peak = 0;
    auto Round = [&] {
      for (Integer K = 0; K < 5; ++K) Play(*Card, 50 + 3 * K);  // steals past three voices
      for (Integer B = 0; B < 30; ++B) {
        Card->RenderBlock();
        for (Single V : Card->FOutputs[0].OutputSum->FBlock) Peak = std::max(Peak, std::fabs(V));
      }
      for (Integer Index = From; Index < Card->FParamCount; ++Index) {
        TToneCellController& C = Card->FControllers[Index];
        C.Value = C.Value == C.Max ? C.Min : C.Max;
        Card->HandleEvent(TToneCellEvent{kCardEventParameterChanged, static_cast<SmallInt>(Index), 0});
        Card->RenderBlock();
      }
      for (Integer K = 0; K < 128; ++K) Stop(*Card, K);
      for (Integer B = 0; B < 400; ++B) Card->RenderBlock();
    };
    Round();
    SCOPED_TRACE(Card->FName);
    ASSERT_GT(Peak, 0.0f);
    EXPECT_EQ(RenderThreadAllocations(Round), 0);
  }
}
