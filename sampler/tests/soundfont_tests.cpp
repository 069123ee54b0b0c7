// SoundFont 2 files built in memory: the reader's arrays and its refusals,
// the import's conversion of generators into zones, and imported
// instruments played through a Sampler1 card.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "instruments/sampler1/instrsamplercard1.h"
#include "instruments/tests/carddriver.h"
#include "sampler/files/wavefile.h"
#include "sampler/soundfont/soundfontfile.h"
#include "sampler/soundfont/soundfontimport.h"
#include "sampler/tests/samplerfiletestutil.h"
#include "sampler/tests/sf2builder.h"

namespace P = InstrSamplerCard1;

namespace {

using TZone = TSf2Builder::Zone;

// A sine of period Period frames.
std::vector<SmallInt> Sine(Integer Frames, Integer Period, Integer Amp = 10000) {
  std::vector<SmallInt> V(static_cast<size_t>(Frames));
  for (Integer I = 0; I < Frames; ++I)
    V[size_t(I)] = static_cast<SmallInt>(std::lround(Amp * std::sin(2 * M_PI * I / Period)));
  return V;
}

// Two samples (a looped sine and a short one), a stereo pair, a ROM
// sample; instrument "Keys" with a global zone and two ranged zones,
// "Quiet" attenuated, "Empty" without bags, "Right" on the stereo pair.
TSf2Builder TestFont() {
  TSf2Builder B;
  B.Samples.push_back({"Pad/Str#1", Sine(4000, 100), 400, 3600, 44100, 60});
  B.Samples.push_back({"Short", Sine(400, 50), 0, 0, 22050, 72, -20});
  B.Samples.push_back({"Left", Sine(1000, 100), 0, 0, 44100, 60, 0, 3, 4});
  B.Samples.push_back({"Right", Sine(1000, 100), 0, 0, 44100, 60, 0, 2, 2});
  B.Samples.push_back({"Linked", Sine(100, 10), 0, 0, 44100, 60, 0, 0, 8});
  TZone Global{{{17, 400}}, {}};  // pan right
  TZone Low{{{43, TSf2Builder::Range(36, 48)}, {44, TSf2Builder::Range(1, 100)}, {58, 40}, {51, -2}, {52, 25},
             {54, 1}, {53, 0}},
            {{{0x0502, 48, 960, 0, 0}}}};  // velocity to attenuation
  TZone High{{{43, TSf2Builder::Range(49, 96)}, {17, -200}, {8, 6900}, {3, -100}, {34, 1200}, {53, 1}}, {}};
  B.Instruments.push_back({"Keys", {Global, Low, High}});
  B.Instruments.push_back({"Quiet", {TZone{{{48, 60}, {54, 1}, {53, 0}}, {}}}});
  B.Instruments.push_back({"Empty", {}});
  B.Instruments.push_back({"Stereo", {TZone{{{17, -500}, {53, 2}}, {}}, TZone{{{17, 500}, {53, 3}}, {}}}});
  B.Presets.push_back({"Piano", 0, 0, {TZone{{{41, 0}}, {}}}});
  B.Presets.push_back({"Soft", 1, 0, {TZone{{{41, 1}}, {}}}});
  return B;
}

TSoundFontFile Read(const TSf2Builder& B) {
  TSoundFontFile F;
  EXPECT_TRUE(F.LoadFromBytes(B.Build())) << F.ErrorText();
  return F;
}

// Plays through a Sampler1 card given the sampler, as the rack drives it.
struct TPlayer {
  explicit TPlayer(TSampler& S) {
    Handle = NewCardForSampler1();
    Card = static_cast<InstrSamplerCard1::TToneCellInstrument*>(CardOf(Handle));
    Card->FSampler = &S;
    Card->SetSampleRate(44100, 1);
    Card->SetupParameters();
    Card->ApplyAllParameters(false);
  }
  ~TPlayer() { delete Card; }
  std::vector<Single> Play(Integer Bank, Integer Instr, SmallInt Note, Integer Blocks, Integer Velocity = 100) {
    SetCardParam(*Card, P::kParamBank, Bank);
    SetCardParam(*Card, P::kParamInstrument, Instr);
    RenderCard(*Card, 1, 44);
    CardNoteOn(*Card, Note, Velocity);
    // Left and right summed: a zone may be panned to one side.
    std::vector<Single> Out;
    for (Integer B = 0; B < Blocks; ++B) {
      TAppLockGuard Guard;
      Card->RenderBlock();
      const auto& Block = Card->FOutputs[0].OutputSum->FBlock;
      for (Integer I = 0; I < 44; ++I) Out.push_back(Card->FOutputPresent ? Block[2 * I] + Block[2 * I + 1] : 0.0f);
    }
    CardNoteOff(*Card, Note);
    RenderCard(*Card, 50, 44);
    return Out;
  }
  TToneCellHandle Handle = nullptr;
  InstrSamplerCard1::TToneCellInstrument* Card = nullptr;
};

Integer Crossings(const std::vector<Single>& X, size_t From) {
  Integer N = 0;
  for (size_t I = From + 1; I < X.size(); ++I) N += (X[I - 1] < 0) != (X[I] < 0);
  return N;
}

double Rms(const std::vector<Single>& X, size_t From) {
  double S = 0;
  for (size_t I = From; I < X.size(); ++I) S += double(X[I]) * X[I];
  return std::sqrt(S / double(X.size() - From));
}

TSoundFontImportOptions AllOf(const TSoundFontFile& F) {
  TSoundFontImportOptions O;
  for (Integer I = 0; I + 1 < F.InstrumentCount(); ++I) O.Instruments.push_back(I);
  return O;
}

}  // namespace

TEST(SoundFontFile, ReadsTheArraysOfTheFormat) {
  TSoundFontFile F = Read(TestFont());
  EXPECT_EQ(F.SampleCount(), 6);  // terminal record included
  EXPECT_EQ(F.InstrumentCount(), 5);
  EXPECT_EQ(F.Presets.size(), 3u);
  EXPECT_EQ(F.InstrumentBags.size(), 7u);
  EXPECT_EQ(F.InstrumentModulators.size(), 2u);
  EXPECT_EQ(F.InstrumentModulators[0].DestOper, 48);
  EXPECT_EQ(F.INAM, "Test bank");
  EXPECT_EQ(F.ifil[0], 2);
  EXPECT_EQ(F.SampleData.size(), size_t(4000 + 400 + 1000 + 1000 + 100 + 5 * 46));
  EXPECT_EQ(F.SampleFileName(0), "Pad_Str_1.wav");
  EXPECT_EQ(F.SampleFileName(5), "");
  EXPECT_EQ(F.SampleFileName(-1), "");
  EXPECT_TRUE(F.IsSampleUsable(2));  // left of a pair
  EXPECT_TRUE(F.IsSampleUsable(3));  // right
  EXPECT_FALSE(F.IsSampleUsable(4));  // linked
  EXPECT_FALSE(F.IsSampleUsable(5));  // terminal

  // One sample as a WAV file with its loop, read back by the WAV import.
  std::vector<std::string> Errors;
  auto W = ReadWaveSample(F.SampleWaveImage(0).data(), F.SampleWaveImage(0).size(), "pad", Errors);
  ASSERT_NE(W, nullptr);
  EXPECT_EQ(W->Count, 4000);
  EXPECT_EQ(W->LoopStart, 400);
  EXPECT_EQ(W->LoopEnd, 3600);
  EXPECT_EQ(W->Data[25], 10000);
}

TEST(SoundFontFile, DamagedFilesAreRefusedAndLeaveNothing) {
  const TSf2Builder Good = TestFont();
  const std::vector<Byte> G = Good.Build();
  auto Find = [&](const char* Id) {
    for (size_t I = 0; I + 4 <= G.size(); ++I)
      if (std::memcmp(G.data() + I, Id, 4) == 0) return I;
    return size_t(0);
  };
  auto With = [&](size_t At, std::vector<Byte> Bytes) { return WithBytes(G, At, Bytes); };
  TSf2Builder BadBag = Good;
  BadBag.Instruments[0].Zones[1].Gens.back() = {53, 40};  // no sample 40
  std::vector<Byte> BagBeyond = G;
  PutLE16(BagBeyond.data() + Find("inst") + 8 + 22 + 20, 500);
  std::vector<Byte> SampleBeyond = G;
  PutLE32(SampleBeyond.data() + Find("shdr") + 8 + 24, 0x7FFFFFF);
  std::vector<Byte> GenBeyond = G;
  PutLE16(GenBeyond.data() + Find("ibag") + 8 + 4, 900);
  struct {
    const char* Name;
    std::vector<Byte> Bytes;
    const char* Message;
  } Cases[] = {
      {"not RIFF", With(0, {'X'}), "Invalid file . No RIFF chunk"},
      {"not sfbk", With(8, {'X'}), "sfbk"},
      {"truncated", std::vector<Byte>(G.begin(), G.begin() + G.size() / 2), "cut short"},
      {"no sample data", With(Find("smpl"), {'x'}), "Invalid sample data !"},
      {"sub-chunk beyond its list", With(Find("igen") + 4, {0xFF, 0xFF, 0, 0}), "cut short"},
      {"bag beyond the data", BagBeyond, "names a bag beyond the data"},
      {"generators beyond the data", GenBeyond, "beyond the data"},
      {"sample id beyond the headers", BadBag.Build(), "beyond the sample headers"},
      {"sample beyond the data", SampleBeyond, "lies outside the sample data"},
      {"instruments without bags", FileBytes(VORNA_TEST_DATA "/fuzz/sf2/empty-instrument-bags.sf2"),
       "without a bag list"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSoundFontFile F;
    EXPECT_FALSE(F.LoadFromBytes(C.Bytes));
    EXPECT_NE(F.ErrorText().find(C.Message), std::string::npos) << F.ErrorText();
    EXPECT_TRUE(F.Samples.empty() && F.Instruments.empty() && F.SampleData.empty());
  }
  // Unknown chunks are passed over.
  TSf2Builder Extra = Good;
  std::vector<Byte> B = Extra.Build();
  std::vector<Byte> Junk = {'j', 'u', 'n', 'k', 3, 0, 0, 0, 1, 2, 3, 0};
  B.insert(B.begin() + 12, Junk.begin(), Junk.end());
  PutLE32(B.data() + 4, static_cast<uint32_t>(B.size() - 8));
  TSoundFontFile F;
  EXPECT_TRUE(F.LoadFromBytes(B)) << F.ErrorText();
}

// Fonts in the wild carry loops a frame or more past their sample; players
// cut them to the sample, and so does the reader. Sample 0 runs 0..4000.
TEST(SoundFontFile, LoopsOutsideTheirSampleAreCutToIt) {
  const struct {
    const char* Name;
    Cardinal LoopStart, LoopEnd, WantStart, WantEnd;
  } Cases[] = {
      {"one past the end", 400, 4001, 400, 4000},
      {"far past the end", 400, 9000, 400, 4000},
      {"whole loop past the end", 5000, 6000, 4000, 4000},
      {"start after end", 3000, 2000, 2000, 2000},
      {"inside", 400, 3600, 400, 3600},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSf2Builder B = TestFont();
    B.Samples[0].LoopStart = C.LoopStart;
    B.Samples[0].LoopEnd = C.LoopEnd;
    TSoundFontFile F;
    ASSERT_TRUE(F.LoadFromBytes(B.Build())) << F.ErrorText();
    EXPECT_EQ(F.Samples[0].LoopStart - F.Samples[0].Start, C.WantStart);
    EXPECT_EQ(F.Samples[0].LoopEnd - F.Samples[0].Start, C.WantEnd);
  }
}

// opl3-soundfont has loops one frame past their sample's end.
TEST(SoundFontFile, RealFontWithLoopsPastTheEndLoads) {
  const char* Path = "/usr/share/sounds/sf2/OPL-3_FM_128M.sf2";
  if (!std::filesystem::exists(Path)) GTEST_SKIP() << Path << " is not installed";
  TSoundFontFile F;
  ASSERT_TRUE(F.LoadFromFile(Path)) << F.ErrorText();
  EXPECT_GT(F.SampleCount(), 1);
  for (Integer I = 0; I + 1 < F.SampleCount(); ++I) {
    const TsfSampleHeader& H = F.Samples[size_t(I)];
    EXPECT_LE(H.LoopEnd, H.End) << I;
    EXPECT_LE(H.Start, H.LoopStart) << I;
  }
  // The samples read from the file where they lie equal those read whole.
  TSoundFontFile Lazy;
  ASSERT_TRUE(Lazy.LoadFromFile(Path, false)) << Lazy.ErrorText();
  EXPECT_TRUE(Lazy.SampleData.empty());
  for (Integer I : {0, F.SampleCount() / 2, F.SampleCount() - 2}) {
    const TsfSampleHeader& H = F.Samples[size_t(I)];
    std::vector<SmallInt> V(H.End - H.Start);
    ASSERT_TRUE(Lazy.ReadSampleValues(I, V.data()));
    EXPECT_TRUE(std::equal(V.begin(), V.end(), F.SampleData.begin() + H.Start)) << I;
  }
}

// Takes one byte out of sub-chunk Id of a top-level list and leaves its
// chunk odd without the pad byte RIFF asks for: with Shrink the body's last
// byte goes (an even chunk made odd), else the pad of an odd chunk.
void Unpad(std::vector<Byte>& B, const char* Id, bool Shrink) {
  auto Size = [&](size_t At) { return GetLE32(B.data() + At + 4); };
  auto SetSize = [&](size_t At, Cardinal V) {
    for (int K = 0; K < 4; ++K) B[At + 4 + K] = Byte(V >> (8 * K));
  };
  for (size_t L = 12; L + 12 <= B.size(); L += 8 + Size(L) + (Size(L) & 1))
    for (size_t S = L + 12; S + 8 <= L + 8 + Size(L); S += 8 + Size(S) + (Size(S) & 1)) {
      if (std::memcmp(B.data() + S, Id, 4) != 0) continue;
      const Cardinal N = Size(S);
      ASSERT_EQ(N & 1, Shrink ? 0u : 1u) << Id;
      B.erase(B.begin() + long(S + 8 + N - (Shrink ? 1 : 0)));
      if (Shrink) SetSize(S, N - 1);
      SetSize(L, Size(L) - 1);
      SetSize(0, Size(0) - 1);
      return;
    }
  FAIL() << Id << " not found";
}

// Writers that leave odd chunks unpadded (an odd name, an odd sample
// chunk before the preset data) make files that read as the padded ones.
TEST(SoundFontFile, OddChunksWithoutTheirPadByteLoad) {
  TSf2Builder Font = TestFont();
  Font.BankName = "Tiny";  // five bytes with its NUL
  std::vector<Byte> B = Font.Build();
  TSoundFontFile Padded;
  ASSERT_TRUE(Padded.LoadFromBytes(B)) << Padded.ErrorText();
  // The later chunk first: the walk to it reads the padded sizes before.
  Unpad(B, "smpl", true);
  Unpad(B, "INAM", false);
  TSoundFontFile F;
  ASSERT_TRUE(F.LoadFromBytes(B)) << F.ErrorText();
  EXPECT_EQ(F.INAM, "Tiny");
  ASSERT_EQ(F.SampleCount(), Padded.SampleCount());
  ASSERT_EQ(F.InstrumentCount(), Padded.InstrumentCount());
  for (Integer I = 0; I + 1 < F.InstrumentCount(); ++I)
    EXPECT_EQ(TSoundFontFile::NameOf(F.Instruments[size_t(I)].Name), TSoundFontFile::NameOf(Padded.Instruments[size_t(I)].Name));
  const TsfSampleHeader& H = F.Samples[0];
  EXPECT_TRUE(std::equal(F.SampleData.begin() + H.Start, F.SampleData.begin() + H.End, Padded.SampleData.begin() + H.Start));
}

// Compressed samples (SoundFont 3) are refused, naming the file and what
// its samples are; the built-in reader plays only 16-bit values.
TEST(SoundFontFile, VorbisCompressedSamplesAreRefusedNamingTheFile) {
  TSf2Builder Font = TestFont();
  for (auto& S : Font.Samples) S.Type |= 0x10;
  const std::filesystem::path Dir = TestFolder("sf3");
  const std::string Path = (Dir / "packed.sf3").string();
  const std::vector<Byte> Bytes = Font.Build();
  std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
  TSoundFontFile F;
  EXPECT_FALSE(F.LoadFromFile(Path));
  EXPECT_NE(F.ErrorText().find("\"" + Path + "\""), std::string::npos) << F.ErrorText();
  EXPECT_NE(F.ErrorText().find("5 of its 5 samples are Vorbis-compressed"), std::string::npos) << F.ErrorText();
  EXPECT_EQ(F.SampleCount(), 0);
  std::filesystem::remove_all(Dir);

  // A real one: its sample chunk is odd and unpadded, so the reader gets
  // as far as its samples.
  const char* Real = "/usr/share/sounds/sf3/MuseScore_General_Lite.sf3";
  if (!std::filesystem::exists(Real)) GTEST_SKIP() << Real << " is not installed (musescore-general-soundfont-small)";
  TSoundFontFile R;
  EXPECT_FALSE(R.LoadFromFile(Real, false));
  EXPECT_NE(R.ErrorText().find(Real), std::string::npos) << R.ErrorText();
  EXPECT_NE(R.ErrorText().find("Vorbis-compressed"), std::string::npos) << R.ErrorText();
}

// Velocity layers come in with every import; with a General MIDI player's
// levels the zones also take the SoundFont's velocity curve, 0.4 of their
// attenuation and the two-pole low-pass (a flat one where no resonance is
// given; none where the cutoff is past its reach).
TEST(SoundFontImport, PlayerLevelsTakeTheSoundFontsCurvesAndFilter) {
  TCaughtMessages Caught;
  TSf2Builder Font = TestFont();
  Font.Instruments.push_back({"Open", {TZone{{{8, 13500}, {53, 0}}, {}}}});
  const TSoundFontFile F = Read(Font);
  for (bool Player : {false, true}) {
    SCOPED_TRACE(Player ? "player levels" : "sampler levels");
    TSampler S;
    TSoundFontImportOptions O = AllOf(F);
    O.PlayerLevels = Player;
    ASSERT_TRUE(ImportSoundFontBank(S, 0, F, O, "gm.sf2"));
    const TSamplerBank* B = S.BankAt(0);
    const TSamplerZone& Low = *B->Instruments[0].Zones[0];
    EXPECT_TRUE(Low.OwnVelRange == 1 && Low.VelMin == 1 && Low.VelMax == 100);
    EXPECT_EQ(Low.VelCurve, Player ? kVelCurveSoundFont : kVelCurveLinear);
    const TSamplerZone& High = *B->Instruments[0].Zones[1];
    const double Hz = 8.176 * std::pow(2.0, 6900 / 1200.0);
    EXPECT_TRUE(High.Filter1On);
    const TSamplerZone& Quiet = *B->Instruments[1].Zones[0];
    const TSamplerZone& Open = *B->Instruments[3].Zones[0];
    if (Player) {
      EXPECT_EQ(High.Filter1Type, 20);
      // The cookbook low-pass reads 22050 as 0.245 of the rate.
      EXPECT_NEAR(High.Filter1Cutoff * 0.245 * 44100 / 22050, Hz, 0.5);
      EXPECT_NEAR(0.001 + 0.998 * High.Filter1Q, std::sqrt(0.5), 1e-3);
      EXPECT_NEAR(Quiet.Volume, std::pow(10.0, -0.4 * 60 / 200), 1e-4);
      EXPECT_FALSE(Open.Filter1On);
    } else {
      EXPECT_EQ(High.Filter1Type, 9);
      EXPECT_NEAR(High.Filter1Cutoff, Hz, 0.5);
      EXPECT_NEAR(Quiet.Volume, std::pow(10.0, -60 / 200.0), 1e-4);
      EXPECT_TRUE(Open.Filter1On);
    }
  }
}

TEST(SoundFontImport, GeneratorsBecomeZoneFields) {
  TCaughtMessages Caught;
  TSampler S;
  const TSoundFontFile F = Read(TestFont());
  TSoundFontImportOptions O = AllOf(F);
  O.ClearUnusedSamples = false;
  ASSERT_TRUE(ImportSoundFontBank(S, 3, F, O, "/sf/My Font.sf2"));
  const TSamplerBank* B = S.BankAt(3);
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(B->Header.Name.Str(), "My Font");
  // Usable samples only, ids moved up by one into the sampler's range.
  ASSERT_EQ(B->Samples.size(), 4u);
  const TSamplerSample* Pad = S.FindSample(3, 1);
  ASSERT_NE(Pad, nullptr);
  EXPECT_EQ(Pad->Name.Str(), "Pad_Str_1");
  EXPECT_EQ(Pad->LoopMode, kLoopNone);  // base samples unlooped
  EXPECT_EQ(Pad->LoopStart, 400);
  EXPECT_EQ(Pad->LoopEnd, 3600);
  EXPECT_EQ(S.FindSample(3, 2)->RootKey, 72);
  EXPECT_EQ(S.FindSample(3, 2)->WaveHeader.SampleRate, 22050u);
  EXPECT_EQ(S.FindSample(3, 5), nullptr);  // the linked sample

  const TSamplerInstrument& Keys = B->Instruments[0];
  EXPECT_EQ(Keys.Name.Str(), "Keys");
  ASSERT_EQ(Keys.Zones.size(), 2u);
  const TSamplerZone& Low = *Keys.Zones[0];
  EXPECT_EQ(Low.KeyMin, 36);
  EXPECT_EQ(Low.KeyMax, 48);
  EXPECT_EQ(Low.OwnRootKey, 1);
  EXPECT_EQ(Low.RootKey, 40);
  EXPECT_EQ(Low.Tune, -2);
  EXPECT_FLOAT_EQ(Low.FineTune, 0.25f);
  EXPECT_EQ(Low.OwnLoopType, 1);
  EXPECT_EQ(Low.LoopType, kLoopForward);
  EXPECT_FLOAT_EQ(Low.Pan, 0.9f);  // from the global zone
  EXPECT_EQ(Low.SampleRef, Pad);
  EXPECT_EQ(Low.Name.Str(), "Pad_Str_1");
  EXPECT_EQ(Low.Env1Log, 2);
  EXPECT_EQ(Low.Env1dBLog, 0);
  EXPECT_FALSE(Low.Filter1On);
  const TSamplerZone& High = *Keys.Zones[1];
  EXPECT_EQ(High.KeyMin, 49);
  EXPECT_EQ(High.KeyMax, 96);
  EXPECT_FLOAT_EQ(High.Pan, 0.3f);
  EXPECT_TRUE(High.Filter1On);
  EXPECT_NEAR(High.Filter1Cutoff, 8.176 * std::pow(2.0, 6900 / 1200.0), 0.5);
  EXPECT_EQ(High.Env1Attack, 2000);
  EXPECT_EQ(High.OwnLoopPoints, 1);
  // The short sample's loop is its whole length; the end offset moves it.
  EXPECT_EQ(High.LoopEnd, 300);
  EXPECT_EQ(High.SampleId, 2);

  const TSamplerZone& Quiet = *B->Instruments[1].Zones[0];
  EXPECT_NEAR(Quiet.Volume, 1 / 1.995, 0.001);
  // "Empty" has no bags: "Stereo" takes its slot.
  EXPECT_EQ(B->Instruments[2].Name.Str(), "Stereo");
  ASSERT_EQ(B->Instruments[2].Zones.size(), 2u);
  EXPECT_FLOAT_EQ(B->Instruments[2].Zones[0]->Pan, 0.0f);
  EXPECT_FLOAT_EQ(B->Instruments[2].Zones[1]->Pan, 1.0f);
  EXPECT_FALSE(B->Instruments[3].Used);
}

TEST(SoundFontImport, OptionsLimitsAndUsedSlots) {
  TCaughtMessages Caught;
  TSampler S;
  const TSoundFontFile F = Read(TestFont());
  TSoundFontImportOptions O;
  O.Instruments = {1};
  O.UseDBLog = true;
  O.AdjustVolume = 150;
  O.BaseSamplesUnlooped = false;
  ASSERT_TRUE(ImportSoundFontBank(S, 0, F, O, "f.sf2"));
  const TSamplerBank* B = S.BankAt(0);
  ASSERT_EQ(B->Samples.size(), 1u);  // the others are used by no zone
  EXPECT_EQ(B->Samples[0]->LoopMode, kLoopForward);
  const TSamplerZone& Z = *B->Instruments[0].Zones[0];
  EXPECT_NEAR(Z.Volume, 1.5 / 1.995, 0.001);
  EXPECT_EQ(Z.Env1dBLog, 1);
  EXPECT_EQ(Z.Env1Log, 0);

  // Only an empty slot takes an import.
  EXPECT_FALSE(ImportSoundFontBank(S, 0, F, O, "f.sf2"));
  EXPECT_TRUE(Caught.Saw("Cannot import into active bank ."));
  EXPECT_EQ(S.BankAt(0), B);

  // 130 instruments: the first 128 come in.
  TSf2Builder Many;
  Many.Samples.push_back({"s", Sine(200, 20), 0, 0, 44100, 60});
  for (int I = 0; I < 130; ++I) Many.Instruments.push_back({"I" + std::to_string(I), {TZone{{{53, 0}}, {}}}});
  const TSoundFontFile M = Read(Many);
  ASSERT_TRUE(ImportSoundFontBank(S, 1, M, AllOf(M), "many.sf2"));
  EXPECT_TRUE(Caught.Saw("Limit of 127 instruments exceeded"));
  EXPECT_EQ(S.BankAt(1)->Instruments[127].Name.Str(), "I127");
}

TEST(SoundFontImport, InstrumentsPlayThroughSampler1WithTheirRangesTuningsAndLoops) {
  TCaughtMessages Caught;
  TSampler S;
  const TSoundFontFile F = Read(TestFont());
  ASSERT_TRUE(ImportSoundFontBank(S, 0, F, AllOf(F), "f.sf2"));
  TPlayer Card(S);
  const size_t Skip = 44 * 10;
  // Key range: the low zone sounds from 36 to 48; nothing is below 36.
  EXPECT_EQ(Rms(Card.Play(0, 0, 30, 40), 0), 0.0);
  const auto Root = Card.Play(0, 0, 40, 100);  // the root key override
  const auto Octave = Card.Play(0, 0, 48, 100);  // 8 keys up
  ASSERT_GT(Rms(Root, Skip), 0.01);
  // Period 100 frames at the root, tuned down by 2 semitones and 25 cents.
  const double Tuning = std::pow(2.0, (-2 + 0.25) / 12.0);
  const double Want = 2 * (Root.size() - Skip) / 100.0 * Tuning;
  EXPECT_NEAR(Crossings(Root, Skip), Want, 3);
  EXPECT_NEAR(double(Crossings(Octave, Skip)) / Crossings(Root, Skip), std::pow(2.0, 8 / 12.0), 0.05);
  // The zone loops: 4000 frames of sample still sound after 8800 frames.
  const auto Long = Card.Play(0, 0, 40, 300);
  EXPECT_GT(Rms(Long, 44 * 250), 0.01);
  // The high zone's sample does not loop: it ends after its 400 frames.
  EXPECT_EQ(Rms(Card.Play(0, 0, 72, 40), 44 * 30), 0.0);
}

TEST(SoundFontImport, AttenuationHalvesTheLevel) {
  TCaughtMessages Caught;
  TSf2Builder B;
  B.Samples.push_back({"s", Sine(4000, 100), 100, 3900, 44100, 60});
  B.Instruments.push_back({"Full", {TZone{{{54, 1}, {53, 0}}, {}}}});
  B.Instruments.push_back({"Half", {TZone{{{48, 60}, {54, 1}, {53, 0}}, {}}}});
  TSampler S;
  const TSoundFontFile F = Read(B);
  ASSERT_TRUE(ImportSoundFontBank(S, 0, F, AllOf(F), "f.sf2"));
  TPlayer Card(S);
  const double Full = Rms(Card.Play(0, 0, 60, 80), 440);
  const double Half = Rms(Card.Play(0, 1, 60, 80), 440);
  ASSERT_GT(Full, 0.0);
  EXPECT_NEAR(Half / Full, 1 / 1.995, 0.02);
}

TEST(SoundFontImport, TimGM6mbImportsAndEveryInstrumentPlays) {
  const std::string Path = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  if (!std::filesystem::exists(Path)) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
  TCaughtMessages Caught;
  TSoundFontFile F;
  ASSERT_TRUE(F.LoadFromFile(Path)) << F.ErrorText();
  // 211 instruments: a bank holds 128, the rest go into a second one.
  TSampler S;
  TSoundFontImportOptions First = AllOf(F), Rest = AllOf(F);
  First.Instruments.resize(std::min<size_t>(First.Instruments.size(), kSamplerInstrumentSlots));
  Rest.Instruments.erase(Rest.Instruments.begin(), Rest.Instruments.begin() + First.Instruments.size());
  ASSERT_TRUE(ImportSoundFontBank(S, 0, F, First, Path));
  ASSERT_TRUE(ImportSoundFontBank(S, 1, F, Rest, Path));
  EXPECT_FALSE(Caught.Saw("Limit of 127"));
  TPlayer Card(S);
  Integer Played = 0;
  for (Integer Bank : {0, 1})
    for (Integer I = 0; I < kSamplerInstrumentSlots; ++I) {
      const TSamplerInstrument& Instr = S.BankAt(Bank)->Instruments[I];
      if (!Instr.Used) continue;
      ASSERT_FALSE(Instr.Zones.empty()) << Instr.Name.Str();
      const TSamplerZone& Z = *Instr.Zones[0];
      const SmallInt Note = static_cast<SmallInt>((Z.KeyMin + Z.KeyMax) / 2);
      // One block is a millisecond: past the delay and the attack.
      const auto Out = Card.Play(Bank, I, Note, 20 + Z.Env1Wait + Z.Env1Attack);
      double Peak = 0;
      bool Finite = true;
      for (Single X : Out) {
        Finite = Finite && std::isfinite(X);
        Peak = std::max(Peak, double(std::fabs(X)));
      }
      EXPECT_TRUE(Finite) << "instrument " << I << " " << Instr.Name.Str() << " note " << Note;
      EXPECT_GT(Peak, 0.0) << "instrument " << I << " " << Instr.Name.Str() << " note " << Note;
      ++Played;
    }
  EXPECT_EQ(Played, F.InstrumentCount() - 1);
}
