// The AudioCard over a song's audio repository: each note streams its WAV
// file at the file's rate, pitch and speed, with fades, seeking and the
// conversions of every sample width; and the worker, not the render,
// reads the files.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "foundation/app/vornaapp.h"
#include "instruments/audiocard/audiocard.h"
#include "instruments/tests/carddriver.h"
#include "rack/cardevents.h"
#include "rack/channelsums.h"
#include "rack/rack/mastercard.h"
#include "rack/rack/synth.h"
#include "sequencer/export/audioexport.h"
#include "sequencer/song/audiorepository.h"
#include "sequencer/tests/songtestutil.h"
#include "instruments/tests/songexport.h"
#include "rack/tests/twoportclient.h"

namespace {

// A WAV file of the given layout holding Values (one per channel and
// frame, in the file's own units: -128..127 for 8 bits, full-scale floats
// for 32-bit float).
std::string WriteWav(const std::filesystem::path& Path, Integer Rate, Integer Channels, Integer Bits,
                     const std::vector<Double>& Values, bool Float = false) {
  TWaveFormat F;
  MakePCMFormat(Word(Channels), Cardinal(Rate), Word(Bits), F);
  if (Float) F.wFormatTag = 3;
  std::vector<Byte> Data;
  for (Double V : Values) {
    if (Bits == 8) {
      Data.push_back(Byte(Integer(V) + 128));
    } else if (Float) {
      const float X = float(V);
      Byte B[4];
      std::memcpy(B, &X, 4);
      Data.insert(Data.end(), B, B + 4);
    } else {
      const int64_t S = int64_t(V);
      for (Integer I = 0; I < Bits / 8; ++I) Data.push_back(Byte(uint64_t(S) >> (8 * I)));
    }
  }
  std::ofstream Out(Path, std::ios::binary);
  WriteWaveHeader(Out, F, Cardinal(Data.size()));
  Out.write(reinterpret_cast<const char*>(Data.data()), std::streamsize(Data.size()));
  return Path.string();
}

// A 16-bit mono ramp whose frame n holds n (mod 30000): easy to predict at
// any position and any interpolation.
std::vector<Double> Ramp(Integer Frames) {
  std::vector<Double> V;
  for (Integer I = 0; I < Frames; ++I) V.push_back(I % 30000);
  return V;
}

class AudioCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Rack.SetSequencer(&Song);
    Rack.SetOfflineRender(true);
    Card.reset(static_cast<TAudioCard*>(CardOf(NewCardForAudioCard())));
    Card->FRack = &Rack;
    Card->SetSampleRate(44100, 1);
    Card->DefineParameters();
    Card->SetupParameters();
    Card->ApplyAllParameters(false);
  }
  void AddFile(Integer Key, const std::string& Path, Integer Root = 48) {
    ASSERT_TRUE(Song.AudioFiles()->AddFile(Key, Path));
    Song.AudioFiles()->FindEntry(Key)->BaseNote = Root;
  }
  void NoteOn(SmallInt Note, Integer Key) { SendCardEvent(*Card, MakeNoteEvent(kCardEventNoteOn, Note, 100, Key)); }
  void NoteOff(SmallInt Note) { SendCardEvent(*Card, MakeNoteEvent(kCardEventNoteOff, Note, 0, 0)); }
  // Frames of both channels, rendered one 1-ms block (44 frames) at a time.
  std::vector<Single> Render(Integer Blocks, int Channel = 0) { return RenderCard(*Card, Blocks, 44, Channel); }

  TempHome Home;
  TSequencer Song;
  TSynth Rack;
  struct TDeleter {
    void operator()(TAudioCard* P) const { delete P; }
  };
  std::unique_ptr<TAudioCard, TDeleter> Card;
};

TEST_F(AudioCardTest, ParameterTableAndTexts) {
  struct Row {
    Integer Index;
    const char* Name;
    SmallInt Kind;
    Integer Min, Max, Default;
  };
  const Row Rows[] = {
      {4, "Gain", 8, 0, 1000, 100},          {5, "Tune", 25, -36, 36, 0},
      {6, "Fine", 26, -100, 100, 0},         {7, "Pitchbend range", 29, 1, 36, 2},
      {8, "Voices", 8, 1, 64, 8},            {9, "XAmp", 8, 0, 1000, 100},
      {10, "Speed(Coarse)", 8, 1, 64, 10},   {11, "Speed(Coarse)", 8, -100, 100, 0},
      {12, "Interpolate", 8, 0, 3, 1},       {13, "Fade(MS)", 8, 0, 100, 5},
      {14, "Use Note Pitch", 11, 0, 1, 0},   {15, "Pitch Shift", 11, 0, 1, 0},
      {16, "GRANFREQ", 45, 7, 127, 10},
  };
  EXPECT_EQ(Card->FParamCount, 17);
  EXPECT_EQ(Card->FName, "AudioCard");
  EXPECT_EQ(Card->FPresetFile, "Audio1.pch");
  EXPECT_EQ(Card->FIsAudioTrack, 1);
  for (const Row& R : Rows) {
    const TToneCellController& C = Card->FControllers[R.Index];
    EXPECT_EQ(C.Name.Str(), R.Name) << R.Index;
    EXPECT_EQ(C.DisplayKind, R.Kind) << R.Index;
    EXPECT_EQ(C.Min, R.Min) << R.Index;
    EXPECT_EQ(C.Max, R.Max) << R.Index;
    EXPECT_EQ(C.Default, R.Default) << R.Index;
  }
  EXPECT_EQ(Card->FVoices.size(), 8u);  // made at set-up, not by the first render
  const char* Modes[] = {"None", "2 Point", "Linear", "Cubic"};
  for (Integer M = 0; M < 4; ++M) {
    TCardText Text;
    Card->GetParameterText(2, 12, M, Text);
    EXPECT_EQ(Text.Str(), Modes[M]);
  }
  // Speed: 1 + fine x 0.01 x coarse.
  SetCardParam(*Card, 10, 10);
  SetCardParam(*Card, 11, 50);
  EXPECT_FLOAT_EQ(Card->AudioVoice(0)->FSpeed, 6.0f);
  SetCardParam(*Card, 11, 0);
  EXPECT_FLOAT_EQ(Card->AudioVoice(3)->FSpeed, 1.0f);
  SetCardParam(*Card, 8, 3);
  EXPECT_EQ(Card->FVoices.size(), 3u);
}

// Frame n of the left channel after the note, with the interpolation mode
// and pitch set: the ramp file read at Step frames per output frame.
TEST_F(AudioCardTest, PlaysAtTheFilesRateHalfStepAndNotePitch) {
  const Integer Frames = 20000;
  AddFile(1, WriteWav(Home.Dir() / "a44.wav", 44100, 1, 16, Ramp(Frames)));
  AddFile(2, WriteWav(Home.Dir() / "a22.wav", 22050, 1, 16, Ramp(Frames)));
  SetCardParam(*Card, 13, 0);  // no fade, so every frame is the file's
  struct Case {
    Integer Key, Mode, UseNotePitch;
    SmallInt Note;
    Double Step;
  };
  const Case Cases[] = {
      {1, 2, 0, 60, 1.0},  // note pitch off: any note plays at the file's speed
      {1, 0, 0, 48, 1.0},  {1, 3, 0, 48, 1.0}, {2, 2, 0, 48, 0.5}, {2, 1, 0, 48, 0.5},
      {2, 3, 0, 48, 0.5},  {1, 2, 1, 60, 2.0}, {1, 0, 1, 36, 0.5},
  };
  for (const Case& C : Cases) {
    SetCardParam(*Card, 12, C.Mode);
    SetCardParam(*Card, 14, C.UseNotePitch);
    NoteOn(C.Note, C.Key);
    const std::vector<Single> L = Render(100);
    const std::vector<Single> R = Render(1, 1);
    NoteOff(C.Note);
    Render(2);
    for (Integer N = 0; N < Integer(L.size()); N += 7) {
      const Double Pos = N * C.Step;
      // The ramp is linear, so every mode but "None" gives the position;
      // "None" rounds it to a frame (halves to even).
      // (At a tie the step's rounding decides, so either frame will do.)
      Double Expected = C.Mode == 0 ? std::nearbyint(Pos) : Pos;
      if (C.Mode == 0 && Pos - std::floor(Pos) == 0.5 && std::fabs(L[size_t(N)] * 4096.0 - Expected) > 0.5)
        Expected = Expected == std::floor(Pos) ? Expected + 1 : Expected - 1;
      ASSERT_NEAR(L[size_t(N)], Expected / 4096.0, 1e-4) << "key " << C.Key << " mode " << C.Mode << " frame " << N;
    }
    EXPECT_NEAR(R[0], 4400 * C.Step / 4096.0, 1e-4) << "mono is heard on both channels";
  }
}

TEST_F(AudioCardTest, ConvertsEveryWidth) {
  struct Case {
    const char* Name;
    Integer Bits, Channels;
    bool Float;
    std::vector<Double> Values;  // in file units
    Single Left, Right;          // frame 1 at the rack's level
  };
  const Case Cases[] = {
      {"u8.wav", 8, 1, false, {0, 64, 0}, 64 * 0.03125f, 64 * 0.03125f},
      {"s16.wav", 16, 2, false, {0, 0, 1000, -2000, 0, 0}, 1000 / 4096.0f, -2000 / 4096.0f},
      {"s24.wav", 24, 2, false, {0, 0, 1000 * 256, -2000 * 256, 0, 0}, 1000 / 4096.0f, -2000 / 4096.0f},
      {"s32.wav", 32, 1, false, {0, 1000.0 * 65536, 0}, 1000 / 4096.0f, 1000 / 4096.0f},
      {"f32.wav", 32, 2, true, {0, 0, 0.5, -0.25, 0, 0}, 16384 / 4096.0f, -8192 / 4096.0f},
  };
  SetCardParam(*Card, 13, 0);
  SetCardParam(*Card, 12, 0);
  Integer Key = 10;
  for (const Case& C : Cases) {
    // Longer than a block: the block in which a file ends is cut.
    std::vector<Double> Values = C.Values;
    Values.resize(size_t(200 * C.Channels), 0.0);
    AddFile(Key, WriteWav(Home.Dir() / C.Name, 44100, C.Channels, C.Bits, Values, C.Float));
    NoteOn(48, Key);
    const std::vector<Single> L = Render(1, 0);
    NoteOff(48);
    Render(2);
    NoteOn(48, Key);
    const std::vector<Single> R = Render(1, 1);
    NoteOff(48);
    Render(2);
    EXPECT_NEAR(L[1], C.Left, 1e-5) << C.Name;
    EXPECT_NEAR(R[1], C.Right, 1e-5) << C.Name;
    ++Key;
  }
}

TEST_F(AudioCardTest, FadesInAndOutAndEndsAtTheFilesEnd) {
  std::vector<Double> Flat(4410, 4096);  // 1.0 at the rack's level
  AddFile(1, WriteWav(Home.Dir() / "flat.wav", 44100, 1, 16, Flat));
  SetCardParam(*Card, 13, 2);  // 2 ms: 88 frames
  NoteOn(48, 1);
  std::vector<Single> L = Render(4);
  EXPECT_FLOAT_EQ(L[0], 0.0f);
  EXPECT_NEAR(L[44], 44.0f / 88.0f, 1e-6);
  EXPECT_FLOAT_EQ(L[100], 1.0f);
  NoteOff(48);
  L = Render(4);
  EXPECT_NEAR(L[0], 1.0f, 1e-6);
  EXPECT_NEAR(L[44], 44.0f / 88.0f, 1e-6);
  // Silent once faded out, not back at full level for the rest of the block.
  for (size_t I = 88; I < L.size(); ++I) ASSERT_EQ(L[I], 0.0f) << I;
  EXPECT_TRUE(Card->AudioVoice(0)->Idle());

  // A note longer than the file is released FadeStart frames in and is
  // silent from the file's end on.
  NoteOn(48, 1);
  L = Render(110);  // 4840 frames: past the 4410 of the file
  EXPECT_NEAR(L[4000], 1.0f, 1e-6);
  EXPECT_LT(L[4410 - 10], 0.2f);
  for (size_t I = 4410; I < L.size(); ++I) ASSERT_EQ(L[I], 0.0f) << I;
  EXPECT_TRUE(Card->AudioVoice(0)->Idle());

  // Fade 0: no fade-in, and a released voice is silent and idle after its
  // next block.
  SetCardParam(*Card, 13, 0);
  NoteOn(48, 1);
  L = Render(1);
  EXPECT_FLOAT_EQ(L[0], 1.0f);
  NoteOff(48);
  L = Render(1);
  for (Single V : L) EXPECT_EQ(V, 0.0f);
  EXPECT_TRUE(Card->AudioVoice(0)->Idle());
}

TEST_F(AudioCardTest, LongFilesStreamAcrossWindowsAndLargeStepsStayInside) {
  const Integer Frames = 100000;  // several windows
  AddFile(1, WriteWav(Home.Dir() / "long.wav", 44100, 1, 16, Ramp(Frames)));
  SetCardParam(*Card, 13, 0);
  SetCardParam(*Card, 12, 1);
  NoteOn(48, 1);
  const std::vector<Single> L = Render(2000);  // 88000 frames
  for (Integer N = 0; N < 88000; N += 97) ASSERT_NEAR(L[size_t(N)], (N % 30000) / 4096.0, 1e-4) << N;
  NoteOff(48);
  Render(1);

  // Speed 65: every frame needs a window of its own; nothing is read
  // outside what a window holds (the sanitizer build checks the reads).
  SetCardParam(*Card, 10, 64);
  SetCardParam(*Card, 11, 100);
  NoteOn(48, 1);
  const std::vector<Single> F = Render(20);
  for (Integer N = 0; N * 65 < Frames - 100 && N < Integer(F.size()); N += 5)
    ASSERT_NEAR(F[size_t(N)], ((N * 65) % 30000) / 4096.0, 2e-3) << N;
}

TEST_F(AudioCardTest, SeekStartsTheLastNoteInsideItsFile) {
  AddFile(1, WriteWav(Home.Dir() / "a22.wav", 22050, 1, 16, Ramp(30000)));
  SetCardParam(*Card, 13, 0);
  SetCardParam(*Card, 12, 2);
  NoteOn(48, 1);
  Card->SeekFirstVoice(500);  // 11025 frames of a 22050-Hz file
  const std::vector<Single> L = Render(1);
  EXPECT_NEAR(L[0], 11025 / 4096.0, 1e-4);
  EXPECT_NEAR(L[10], 11030 / 4096.0, 1e-4);
  // Past the file's end the position stays.
  NoteOff(48);
  Render(2);
  NoteOn(48, 1);
  Card->SeekFirstVoice(5000);
  EXPECT_NEAR(Render(1)[0], 0.0, 1e-6);
}

TEST_F(AudioCardTest, MissingEntriesAndFilesAreSilent) {
  AddFile(1, WriteWav(Home.Dir() / "gone.wav", 44100, 1, 16, Ramp(1000)));
  std::filesystem::remove(Home.Dir() / "gone.wav");
  NoteOn(48, 1);
  for (Single V : Render(3)) ASSERT_EQ(V, 0.0f);
  NoteOn(50, 77);  // no entry
  for (Single V : Render(3)) ASSERT_EQ(V, 0.0f);
  for (Integer V = 0; V < 8; ++V) EXPECT_TRUE(Card->AudioVoice(V)->Idle() || !Card->AudioVoice(V)->Streaming()) << V;
}

TEST_F(AudioCardTest, RealTimeRenderNeverReadsTheFileItself) {
  // Without the offline flag the render never waits: a window that is not
  // read yet gives silence, and the worker fills it shortly after.
  Rack.SetOfflineRender(false);
  AddFile(1, WriteWav(Home.Dir() / "a.wav", 44100, 1, 16, std::vector<Double>(44100, 4096)));
  SetCardParam(*Card, 13, 0);
  NoteOn(48, 1);
  Single Heard = 0;
  for (Integer B = 0; B < 2000 && Heard == 0; ++B) {
    Heard = Render(1)[0];
    if (Heard == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The note begins with its first frame once the window is there.
  EXPECT_FLOAT_EQ(Heard, 1.0f);
}

// The card in a song: an audio track's note is exported from the song's
// start with the file's samples.
TEST(AudioCardSong, AnAudioTrackExportsItsFile) {
  TempHome Home;
  ASSERT_TRUE(RegisterAudioCard());
  RecordingEngine Engine;
  TSynth Rack;
  Rack.Initialize();
  ASSERT_TRUE(Rack.AddCard(kAudioCardLibraryName, 0, 0, 2, false));
  Rack.Connect(2, 0, Rack.MasterCard()->FCardID, 0);
  TSequencer Song;
  Song.SetEngine(&Engine);
  Song.SetSynthMaster(&Rack);
  Rack.SetSequencer(&Song);
  std::vector<Double> Values;
  for (Integer I = 0; I < 22050; ++I) Values.push_back(std::round(8000 * std::sin(I * 0.05)));
  const std::string Wav = WriteWav(Home.Dir() / "take.wav", 44100, 1, 16, Values);
  ASSERT_TRUE(Song.AudioFiles()->AddFile(1, Wav));
  TSequencerTrack* T = Song.Tracks()->AddTrack(1);
  T->SetPort(2);
  T->SetTrackType(ttSynth);
  ASSERT_TRUE(T->IsAudioTrack());
  TEventRecord* E = MakeEvent(0, ekNoteOn, 48, 100, 240);
  E->AudioKey = 1;
  T->Events()->Add(E);
  T->NoteOffsStale = 1;

  const std::vector<Single> Left = ExportLeft16(Song, Home.Dir(), 200);
  // The file runs sample for sample from within the note's first blocks
  // (after its 5-ms fade-in), at the master's volume and pan: the best
  // lag's normalised correlation is one.
  ASSERT_GT(Left.size(), size_t(16000));
  Double Best = 0;
  for (Integer Lag = 0; Lag <= 2 * 44; ++Lag) {
    Double Correlation = 0, A = 0, B = 0;
    for (Integer N = 500; N < 15000; ++N) {
      const Double X = Values[size_t(N)], Y = Left[size_t(Lag + N)];
      Correlation += X * Y;
      A += X * X;
      B += Y * Y;
    }
    if (A > 0 && B > 0) Best = std::max(Best, Correlation / std::sqrt(A * B));
  }
  EXPECT_GT(Best, 0.999);
}

// The audio tracks that use the card name the input ports it mixes in.
struct InputTracks : TRackSequencer {
  std::vector<std::pair<TToneCell*, Integer>> Tracks;
  TSongPositionRecord SongPosition() override { return {}; }
  void RefreshTracks() override {}
  Integer AudioTrackCount() override { return Integer(Tracks.size()); }
  bool AudioTrackAt(Integer I, TToneCell*& Card, Integer& Port) override {
    Card = Tracks[size_t(I)].first;
    Port = Tracks[size_t(I)].second;
    return true;
  }
};

TEST(AudioCardInput, MixesThePortsItsAudioTracksName) {
  TwoPortClient C;
  TSynth Rack{&C.Client};
  InputTracks Seq;
  Rack.SetSequencer(&Seq);
  std::unique_ptr<TAudioCard> Card(static_cast<TAudioCard*>(CardOf(NewCardForAudioCard())));
  Card->FRack = &Rack;
  Card->SetSampleRate(44100, 1);
  Card->DefineParameters();
  Card->SetupParameters();
  Card->ApplyAllParameters(false);
  Rack.SetAudioInput(true);
  auto Feed = [&](Integer Port, Single Value) {
    std::vector<Single> Data(88, Value);
    TWaveFormat F;
    MakePCMFormat(2, 44100, 32, F);
    Rack.WriteAudioInput({Data.data(), 88, 88 * 4, &F, Port});
  };
  Feed(0, 0.25f);
  Feed(1, 0.5f);
  struct Case {
    std::vector<Integer> Ports;
    Integer Gain;
    Single Expected;
  };
  const Case Cases[] = {
      {{0}, 100, 0.75f},     // port 0: every port
      {{1}, 100, 0.25f},     {{2}, 200, 1.0f},
      {{1, 1}, 100, 0.25f},  // two tracks on one port add it once
      {{}, 100, 0.0f},
  };
  for (const Case& K : Cases) {
    Seq.Tracks.clear();
    for (Integer P : K.Ports) Seq.Tracks.push_back({Card.get(), P});
    SetCardParam(*Card, 4, K.Gain);
    const std::vector<Single> Out = RenderCard(*Card, 1, 44);
    for (Single V : Out) ASSERT_FLOAT_EQ(V, K.Expected) << K.Ports.size();
  }
  Rack.SetAudioInput(false);
  Seq.Tracks = {{Card.get(), 0}};
  for (Single V : RenderCard(*Card, 1, 44)) ASSERT_EQ(V, 0.0f);
}

TEST_F(AudioCardTest, PitchShiftKeepsTheSpeedAndRaisesThePitch) {
  // A 441-Hz sine: 100 frames a period.
  std::vector<Double> Sine;
  for (Integer I = 0; I < 44100; ++I) Sine.push_back(std::round(8000 * std::sin(2 * M_PI * I / 100.0)));
  AddFile(1, WriteWav(Home.Dir() / "sine.wav", 44100, 1, 16, Sine));
  SetCardParam(*Card, 14, 1);
  SetCardParam(*Card, 15, 1);
  NoteOn(60, 1);
  const std::vector<Single> L = Render(500);
  EXPECT_DOUBLE_EQ(Card->AudioVoice(0)->FStep, 1.0) << "read at the file's own speed";
  // Upward zero crossings over the last 0.3 s: an octave up, 882 Hz.
  Integer Crossings = 0;
  for (size_t I = 8820; I + 1 < L.size(); ++I)
    if (L[I] <= 0 && L[I + 1] > 0) ++Crossings;
  const Double Hz = Crossings / ((L.size() - 8820) / 44100.0);
  EXPECT_NEAR(Hz, 882, 882 * 0.03);
}

}  // namespace
