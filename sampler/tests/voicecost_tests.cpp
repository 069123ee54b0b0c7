// What a sounding voice costs: filters designed only when their inputs
// move, and released notes that have become inaudible ending early, on
// instruments of a real General MIDI font.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dsp/filters/rbjfilters.h"
#include "foundation/app/vornaapp.h"
#include "sampler/soundfont/soundfontfile.h"
#include "sampler/soundfont/soundfontimport.h"
#include "sampler/tests/samplertestutil.h"
#include "sampler/voices/samplerinstr.h"

namespace {

const char* const kFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// The font's instruments by name, imported once for every test here as
// General MIDI players level them.
struct TFontBank {
  TSampler Sampler;
  std::vector<std::string> Names;
  bool Ok = false;
};

const TFontBank& Bank() {
  static TFontBank* B = [] {
    auto* R = new TFontBank;
    TSoundFontFile F;
    if (!F.LoadFromFile(kFont)) return R;
    R->Names = {"Yamaha Grand Piano", "Strings", "Church Organ", "Fingered Bass"};
    TSoundFontImportOptions O;
    O.PlayerLevels = true;
    for (const std::string& N : R->Names)
      for (Integer I = 0; I + 1 < F.InstrumentCount(); ++I)
        if (TSoundFontFile::NameOf(F.Instruments[static_cast<size_t>(I)].Name) == N) {
          O.Instruments.push_back(I);
          break;
        }
    R->Ok = O.Instruments.size() == R->Names.size() && ImportSoundFontBank(R->Sampler, 0, F, O, kFont);
    return R;
  }();
  return *B;
}

class RealFont : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "fluid-soundfont-gm is not installed";
    ASSERT_TRUE(Bank().Ok);
  }
  const TSampler& Sampler() { return Bank().Sampler; }
};

// A note of the instrument, started.
std::unique_ptr<TDSPSamplerInstr> StartNote(const TSampler& S, Integer Instrument, Integer Key, Single Velocity) {
  auto E = std::make_unique<TDSPSamplerInstr>();
  const TSamplerInstrument& I = S.BankAt(0)->Instruments[static_cast<size_t>(Instrument)];
  E->SetSampler(const_cast<TSampler*>(&S));
  E->SetSampleRate(44100, 1);
  E->Reserve(MaxZonesOnOneKey(I), ZoneNeeds(I));
  E->RequestSelect(0, Instrument);
  E->SetKey(Key);
  E->SetPitch(static_cast<Single>(Key));
  E->FVelocity = Velocity;
  E->FGain = Velocity;
  E->ResetTime();
  E->StopNote();
  return E;
}

// The designs each block makes while a voice renders Blocks blocks,
// released before block Release.
std::vector<Cardinal> DesignsPerBlock(TDSPSamplerInstr& E, Integer Blocks, Integer Release) {
  std::vector<Cardinal> Per;
  for (Integer B = 0; B < Blocks; ++B) {
    TAppLockGuard Guard;
    if (B == Release) E.ReleaseNote();
    const Cardinal Before = TRBJFilter::Designs;
    E.Render();
    Per.push_back(TRBJFilter::Designs - Before);
  }
  return Per;
}

Cardinal Sum(const std::vector<Cardinal>& X, size_t From, size_t To) {
  Cardinal N = 0;
  for (size_t I = From; I < To && I < X.size(); ++I) N += X[I];
  return N;
}

// A held note whose cutoff stays designs its filters with the first
// block only; one whose cutoff moves designs once per pair and block (the
// right filter takes the left one's coefficients), and a cutoff that moves
// beyond the filter's limit changes nothing to design.
TEST(ZoneFilterDesigns, OnlyWhenTheCutoffMoves) {
  struct TCase {
    const char* Name;
    Single Cutoff;
    Byte ModMode;
    Single ToLfo;  // cutoff by LFO 1
    Cardinal Min, Max;  // designs over blocks 1..199
  } const Cases[] = {
      {"static cutoff", 2000, 0, 0, 0, 0},
      {"static linear cutoff", 2000, 1, 0, 0, 0},
      {"cutoff by an LFO", 2000, 0, 0.2f, 150, 199},
      {"linear cutoff by an LFO", 2000, 1, 0.05f, 150, 199},
      {"moving beyond the limit", 40000, 1, 0.05f, 0, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSampler S;
    ASSERT_TRUE(S.NewBank(0));
    const Word Id = S.AddSample(0, SawLoopSample("saw", 4000, 100, 12000, 1000))->Id;
    ASSERT_TRUE(S.AddInstrument(0, 0));
    TSamplerZone Z = FlatZone(Id);
    Z.Env1Release = 50;
    Z.Filter1On = 1;
    Z.Filter1Type = 20;
    Z.Filter1Cutoff = C.Cutoff;
    Z.Filter1Q = 0.3f;
    Z.Flt1ModMode = C.ModMode;
    Z.LFO1On = C.ToLfo != 0;
    Z.LFO1Freq = 60;
    Z.Filter1CToLFO1 = C.ToLfo;
    S.AddZone(0, 0, Z);
    auto E = StartNote(S, 0, 60, 1.0f);
    const auto Per = DesignsPerBlock(*E, 200, 150);
    EXPECT_GT(Per[0], 0u);
    const Cardinal Later = Sum(Per, 1, Per.size());
    EXPECT_GE(Later, C.Min);
    EXPECT_LE(Later, C.Max);
  }
}

// FluidR3's strings open their low-pass with their modulation envelope
// beyond the filter's limit: the envelope falling in the release moves a
// cutoff that stays past the limit, so once the attack has taken it
// there nothing is designed, held or released.
TEST_F(RealFont, StringsBeyondTheLimitDesignWithTheFirstBlockOnly) {
  auto E = StartNote(Sampler(), 1, 60, 0.8f);
  const auto Per = DesignsPerBlock(*E, 400, 300);
  EXPECT_GT(Per[0], 0u);
  EXPECT_EQ(Sum(Per, 50, 400), 0u);
}

// A note held Held blocks, then let go and rendered until it finishes
// (at most Blocks blocks in all): its output, and the block it finished in.
struct TNoteRender {
  std::vector<Single> Out;
  Integer FinishedAt = -1;
};

TNoteRender RenderNote(const TSampler& S, Integer Instrument, Integer Key, Single Velocity, Integer Held,
                       Integer Blocks, bool EndInaudible) {
  auto E = StartNote(S, Instrument, Key, Velocity);
  E->FEndInaudible = EndInaudible;
  TNoteRender R;
  for (Integer B = 0; B < Blocks && R.FinishedAt < 0; ++B) {
    TAppLockGuard Guard;
    if (B == Held) E->ReleaseNote();
    E->Render();
    R.Out.insert(R.Out.end(), E->OutputBlock(), E->OutputBlock() + 2 * E->FBlockSize);
    if (E->FNoteState == kSamplerNoteFinished) R.FinishedAt = B;
  }
  return R;
}

// Released notes of real instruments end once they can no longer reach the
// 16-bit noise floor: what they leave out stays below it, and they end
// before their envelopes would have.
TEST_F(RealFont, ReleasedNotesEndBelowTheNoiseFloor) {
  struct TCase {
    Integer Instrument, Key;
    Single Velocity;
    Integer Held;
  } const Cases[] = {
      {0, 60, 0.8f, 300}, {0, 36, 1.0f, 100}, {0, 84, 0.3f, 200}, {1, 60, 0.8f, 300},
      {1, 48, 1.0f, 200}, {2, 60, 0.8f, 200}, {3, 40, 1.0f, 300}, {3, 28, 0.5f, 100},
  };
  constexpr Integer kBlocks = 20000;  // 20 s
  const double Floor = std::ldexp(1.0, -15);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(Bank().Names[size_t(C.Instrument)] + " key " + std::to_string(C.Key));
    const TNoteRender Ringing = RenderNote(Sampler(), C.Instrument, C.Key, C.Velocity, C.Held, kBlocks, false);
    const TNoteRender Ending = RenderNote(Sampler(), C.Instrument, C.Key, C.Velocity, C.Held, kBlocks, true);
    ASSERT_GE(Ending.FinishedAt, C.Held);
    // The render without the rule runs on at least as long.
    EXPECT_TRUE(Ringing.FinishedAt < 0 || Ringing.FinishedAt > Ending.FinishedAt)
        << Ringing.FinishedAt << " " << Ending.FinishedAt;
    double Peak = 0, Worst = 0;
    for (size_t K = 0; K < Ringing.Out.size(); ++K) {
      const double Kept = K < Ending.Out.size() ? Ending.Out[K] : 0.0;
      Peak = std::max(Peak, std::fabs(double(Ringing.Out[K])));
      Worst = std::max(Worst, std::fabs(Ringing.Out[K] - Kept));
    }
    EXPECT_GT(Peak, 0.01);
    EXPECT_LT(Worst, Floor);
  }
}

// What may lift a faint release is counted: a resonant filter's peak gain
// keeps the zone longer than a plain one, a shaper keeps it to the end of
// its envelope, and what each leaves out stays below the noise floor.
TEST(ReleasedZoneEnd, HeadroomOfTheEffectsKeepsZonesLonger) {
  struct TCase {
    const char* Name;
    Byte Filter;
    Single Q;
    Byte Shaper;
  } const Cases[] = {{"plain", 0, 0, 0}, {"resonant low pass", 1, 0.9f, 0}, {"shaper", 0, 0, 1}};
  Integer Plain = -1;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSampler S;
    ASSERT_TRUE(S.NewBank(0));
    const Word Id = S.AddSample(0, SawLoopSample("saw", 4000, 100, 30000, 1000))->Id;
    ASSERT_TRUE(S.AddInstrument(0, 0));
    TSamplerZone Z = FlatZone(Id);
    Z.Env1Release = 3000;
    Z.Env1Log = 1;
    Z.Filter1On = C.Filter;
    Z.Filter1Type = 20;
    Z.Filter1Cutoff = 440;
    Z.Filter1Q = C.Q;
    Z.Shape1On = C.Shaper;
    S.AddZone(0, 0, Z);
    const TNoteRender Ringing = RenderNote(S, 0, 60, 1.0f, 50, 4000, false);
    const TNoteRender Ending = RenderNote(S, 0, 60, 1.0f, 50, 4000, true);
    ASSERT_GT(Ringing.FinishedAt, 3000);
    ASSERT_GT(Ending.FinishedAt, 50);
    double Worst = 0;
    for (size_t K = 0; K < Ringing.Out.size(); ++K)
      Worst = std::max(Worst, std::fabs(double(Ringing.Out[K]) - (K < Ending.Out.size() ? Ending.Out[K] : 0.0)));
    EXPECT_LT(Worst, std::ldexp(1.0, -15));
    if (C.Shaper) {
      EXPECT_EQ(Ending.FinishedAt, Ringing.FinishedAt);
    } else if (C.Filter) {
      EXPECT_GT(Ending.FinishedAt, Plain);
      EXPECT_LT(Ending.FinishedAt, Ringing.FinishedAt);
    } else {
      Plain = Ending.FinishedAt;
      EXPECT_LT(Plain, Ringing.FinishedAt);
    }
  }
}

}  // namespace
