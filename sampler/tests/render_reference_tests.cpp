// The instrument engine's output for a fixed set of notes through every
// interpolation mode, loop mode, envelope shape, filter, LFO route, shaper,
// distortion and FM route, compared with output kept in tests/data/render.
// The reference files were written by the renderer before it was rebuilt
// for speed; a faster render must give the same signal to within float
// rounding. With VORNA_WRITE_RENDER_REFERENCE=1 the test writes the files
// instead, from the render with every two-pole section run one frame at a
// time in its direct form (the form the files were written by): a file
// written by the fast forms would pass their own rounding by construction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "foundation/app/vornaapp.h"
#include "sampler/voices/samplerinstr.h"
#include "sampler/voices/samplersample.h"
#include "sampler/voices/zoneframes.h"
#include "samplertestutil.h"

namespace {

constexpr Integer kFrames = 2400;

// A sample with several partials and a little noise, so that every
// interpolation mode gives a different signal.
std::unique_ptr<TSamplerSample> RichSample(Integer Channels, Byte LoopMode, Integer Frames = kFrames) {
  auto S = std::make_unique<TSamplerSample>();
  S->Name.Assign(Channels == 2 ? "stereo" : "mono");
  S->WaveHeader.Channels = static_cast<Word>(Channels);
  S->WaveHeader.SampleRate = 44100;
  S->Count = Frames * Channels;
  S->RootKey = 60;
  S->Data.assign(static_cast<size_t>(S->Count) + kSampleDataPadValues, 0);
  uint32_t Noise = 12345;
  for (Integer K = 0; K < Frames; ++K) {
    for (Integer C = 0; C < Channels; ++C) {
      Noise = Noise * 1664525u + 1013904223u;
      const double N = (static_cast<double>(Noise >> 16) / 65536.0 - 0.5) * 2000.0;
      const double V = 14000.0 * std::sin(K * (0.031 + 0.007 * C)) + 6000.0 * std::sin(K * 0.173) +
                       3000.0 * std::sin(K * 0.61 + C) + N;
      S->Data[static_cast<size_t>(K * Channels + C)] = static_cast<SmallInt>(std::lround(V));
    }
  }
  S->LoopMode = LoopMode;
  S->LoopStart = Frames / 8;
  S->LoopEnd = Frames * 5 / 8;
  return S;
}

struct TRenderCase {
  explicit TRenderCase(std::string N) : Name(std::move(N)) {}
  std::string Name;
  Integer Channels = 1;
  Byte SampleLoop = kLoopForward;
  Byte Interpolation = kInterpolationCubic;
  std::function<void(TSamplerZone&)> Edit;
  // A second zone, when set (it plays the other channel count's sample).
  std::function<void(TSamplerZone&)> Second;
  Integer SampleFrames = kFrames;
  Single Pitch = 60.37f;
  Single Velocity = 1.0f;  // the note's, over 127
  // Blocks note 2 is held, and blocks after its release.
  Integer Note2Hold = 6, Note2After = 4;
  // How far another correct render may be from the case's: TolAbs +
  // TolRel |value|.
  Single TolAbs = 2e-6f, TolRel = 2e-5f;
};

using Z = TSamplerZone;

// The edit that puts a zone through the two-pole low-pass.
std::function<void(Z&)> TwoPole(Single Cutoff, Single Q) {
  return [Cutoff, Q](Z& Zone) {
    Zone.Filter1On = 1;
    Zone.Filter1Type = 20;
    Zone.Filter1Cutoff = Cutoff;
    Zone.Filter1Q = Q;
  };
}

const std::vector<TRenderCase>& Cases() {
  static const std::vector<TRenderCase> List = [] {
    std::vector<TRenderCase> L;
    const char* InterpNames[] = {"none", "2point", "4point", "linear", "cubic"};
    for (Byte M = 0; M < kInterpolationModes; ++M)
      for (Integer C = 1; C <= 2; ++C) {
        TRenderCase R{std::string("interp_") + InterpNames[M] + (C == 1 ? "_mono" : "_stereo")};
        R.Channels = C;
        R.Interpolation = M;
        L.push_back(R);
      }
    auto Add = [&](const char* Name, std::function<void(Z&)> Edit, Integer Channels = 1) {
      TRenderCase R{Name};
      R.Channels = Channels;
      R.Edit = std::move(Edit);
      L.push_back(R);
    };
    // Loop modes: the sample's own, a zone's own, and a one-shot that ends.
    for (Integer C = 1; C <= 2; ++C) {
      TRenderCase R{C == 1 ? "loop_none_ends" : "loop_none_ends_stereo"};
      R.Channels = C;
      R.SampleLoop = kLoopNone;
      R.SampleFrames = 450;
      L.push_back(R);
    }
    // One-shot samples that play many runs short of their end and end
    // within note 1: through the cubic read, with a two-pole first filter,
    // and through another read with and without it.
    for (auto [Name, Mode, Filter] : {std::tuple{"loop_none_long_cubic", kInterpolationCubic, false},
                                      {"loop_none_long_cubic_filtered", kInterpolationCubic, true},
                                      {"loop_none_long_linear", kInterpolationLinear, false},
                                      {"loop_none_long_linear_filtered", kInterpolationLinear, true}}) {
      TRenderCase R{Name};
      R.SampleLoop = kLoopNone;
      R.SampleFrames = 1500;
      R.Pitch = 72.37f;
      R.Interpolation = Mode;
      if (Filter) R.Edit = TwoPole(2500, 0.4f);
      L.push_back(R);
    }
    // A looping mono zone through the two-pole low-pass, starting on the
    // first frame (whose read has no neighbour before it).
    {
      TRenderCase R{"loop_forward_two_pole"};
      R.Pitch = 64.9f;
      R.Edit = TwoPole(1800, 0.6f);
      L.push_back(R);
    }
    // The same low-pass near its strongest resonance and far down, where
    // its poles lie closest to the unit circle and rounding weighs most;
    // and with the second envelope's share in the volume, which the
    // filtered pass pans with the first one's.
    {
      TRenderCase R{"loop_forward_two_pole_resonant"};
      R.Pitch = 61.3f;
      R.Edit = TwoPole(300, 0.97f);
      // Here the section's rounding rings on: from frame 80 on, the direct
      // form in float keeps within 6e-6 of the section run in double, the
      // four-step form within 5e-5 (its poles' share comes from products
      // of the rounded coefficients), with the signal's peak at 0.18. Near
      // the zero crossings that is far more than 2e-5 of the value, so
      // the case takes an absolute bound twice the larger miss.
      R.TolAbs = 1e-4f;
      L.push_back(R);
      R.TolAbs = 2e-6f;
      R.Name = "loop_forward_two_pole_env2_volume";
      R.Edit = [](Z& Q) {
        TwoPole(4200, 0.3f)(Q);
        Q.Env2On = 1;
        Q.Env2Attack = 4;
        Q.Env2Decay = 12;
        Q.Env2Sustain = 0.4f;
        Q.VolEnv2 = 0.6f;
      };
      L.push_back(R);
    }
    // The low-pass with its cutoff swept block by block by an LFO and the
    // second envelope, so that the section's coefficients change between
    // runs; on a looping zone and on a one-shot that ends in note 1.
    {
      TRenderCase R{"loop_forward_two_pole_swept"};
      R.Pitch = 58.6f;
      R.Edit = [](Z& Q) {
        TwoPole(2500, 0.6f)(Q);
        Q.LFO1On = 1;
        Q.LFO1Freq = 62;
        Q.Filter1CToLFO1 = 0.4f;
        Q.Env2On = 1;
        Q.Env2Attack = 3;
        Q.Env2Decay = 9;
        Q.Env2Sustain = 0.2f;
        Q.Filter1CToEnv2 = 0.5f;
      };
      L.push_back(R);
      R.Name = "loop_none_two_pole_swept_ends";
      R.SampleLoop = kLoopNone;
      R.SampleFrames = 1500;
      R.Pitch = 66.2f;
      L.push_back(R);
    }
    {
      TRenderCase R{"loop_backward"};
      R.SampleLoop = kLoopBackward;
      R.SampleFrames = 700;
      R.Pitch = 67.2f;
      L.push_back(R);
      R.Name = "loop_alternating";
      R.SampleLoop = kLoopAlternating;
      L.push_back(R);
      R.Name = "loop_forward_high_pitch";
      R.SampleLoop = kLoopForward;
      R.Pitch = 101.5f;
      L.push_back(R);
    }
    Add("loop_zone_own_points", [](Z& Q) {
      Q.OwnLoopType = 1;
      Q.LoopType = kLoopAlternating;
      Q.OwnLoopPoints = 1;
      Q.LoopStart = 100;
      Q.LoopEnd = 260;
      Q.OwnRootKey = 1;
      Q.RootKey = 55;
      Q.OwnSampleScale = 1;
      Q.SampleScale = 2e-5f;
    });
    // Envelopes.
    Add("env1_full_shape_no_sustain", [](Z& Q) {
      Q.Env1Wait = 1;
      Q.Env1Attack = 2;
      Q.Env1Hold0 = 1;
      Q.Env1Decay = 2;
      Q.Env1Sustain = 0.6f;
      Q.Env1Hold = 1;
      Q.Env1Attack2 = 2;
      Q.Env1Decay2 = 2;
      Q.Env1Hold2 = 1;
      Q.Env1SustainOn = 0;
      Q.Env1Release = 3;
      Q.Env1Log = 0;
    });
    Add("env1_db_curve_log2_key", [](Z& Q) {
      Q.Env1Attack = 3;
      Q.Env1Decay = 4;
      Q.Env1Sustain = 0.4f;
      Q.Env1dBLog = 1;
      Q.Env1Log = 2;
      Q.KeyToEnv1Hold = 0.3f;
      Q.KeyToEnv1Decay = -0.2f;
      Q.Env1Release = 6;
    });
    Add("env2_volume_pitch", [](Z& Q) {
      Q.Env2On = 1;
      Q.Env2Attack = 4;
      Q.Env2Decay = 3;
      Q.Env2Sustain = 0.3f;
      Q.Env2dBLog = 1;
      Q.Env2Log = 1;
      Q.VolEnv2 = 0.7f;
      Q.Env2ToPitchCrs = 2;
      Q.Env2ToPitchFn = 30;
      Q.Env1ToPitchCrs = -1;
      Q.Env1ToPitchFn = 10;
      Q.Env2Release = 8;
    });
    // Filters: biquads, resonant and state-variable kinds, both cutoff
    // modulation modes, and the second filter.
    for (auto [Name, Type, Mode] : {std::tuple{"filter1_type0", 0, 0}, {"filter1_type2", 2, 0},
                                    {"filter1_type9_linear_mod", 9, 1}, {"filter1_type13", 13, 0},
                                    {"filter1_type20", 20, 0}, {"filter1_type22_linear_mod", 22, 1}})
      for (Integer C = 1; C <= 2; ++C) {
        TRenderCase R{std::string(Name) + (C == 1 ? "_mono" : "_stereo")};
        R.Channels = C;
        const ShortInt T = static_cast<ShortInt>(Type);
        const Byte M = static_cast<Byte>(Mode);
        R.Edit = [T, M](Z& Q) {
          Q.Filter1On = 1;
          Q.Filter1Type = T;
          Q.Filter1Cutoff = 2500;
          Q.Filter1Q = 0.6f;
          Q.Flt1ModMode = M;
          Q.Filter1CToEnv1 = 0.2f;
          Q.KeyToFlt1Cutoff = 0.05f;
        };
        L.push_back(R);
      }
    Add("filter2_with_lfo", [](Z& Q) {
      Q.Filter2On = 1;
      Q.Filter2Type = 20;
      Q.Filter2Cutoff = 1800;
      Q.Filter2Q = 0.4f;
      Q.LFO1On = 1;
      Q.LFO1Freq = 40;
      Q.Filter2CToLFO1 = 0.3f;
      Q.Filter2CToEnv2 = 0.1f;
      Q.Env2On = 1;
    }, 2);
    // LFOs on pan, volume and pitch (both modes), with a hold and the
    // envelopes' scaling.
    Add("lfo_pan_volume_pitch", [](Z& Q) {
      Q.LFO1On = 1;
      Q.LFO1Wave = 0;
      Q.LFO1Freq = 50;
      Q.PanToLFO1 = 0.4f;
      Q.VolToLFO1 = 0.3f;
      Q.PitchToLFO1 = 0.2f;
      Q.Env1LFO1 = 0.5f;
      Q.LFO2On = 1;
      Q.LFO2Wave = 2;
      Q.LFO2Freq = 45;
      Q.LFO2PitchMode = 1;
      Q.PitchToLFO2 = 0.05f;
      Q.LFO2Reset = 0;
      Q.LFO3On = 1;
      Q.LFO3Wave = 6;
      Q.LFO3Freq = 55;
      Q.LFO3Hold = 5;
      Q.LFO3Amp = 0.5f;
      Q.VolToLFO3 = 0.2f;
      Q.Env2LFO3 = 0.3f;
      Q.Env2On = 1;
    });
    // Shapers and distortion, alone and in the chain after a filter.
    for (auto [Name, T1, T2] : {std::tuple{"shape1_type7", 7, -1}, {"shape1_type5", 5, -1},
                                {"shape1_type12_shape2_type3", 12, 3}, {"shape2_type20", -1, 20}}) {
      TRenderCase R{Name};
      R.Channels = 2;
      const Integer A = T1, B = T2;
      R.Edit = [A, B](Z& Q) {
        if (A >= 0) {
          Q.Shape1On = 1;
          Q.Shape1Type = static_cast<Word>(A);
          Q.Shape1Amt = 0.7f;
        }
        if (B >= 0) {
          Q.Shape2On = 1;
          Q.Shape2Type = static_cast<Word>(B);
          Q.Shape2Amt = 0.4f;
        }
      };
      L.push_back(R);
    }
    Add("distortion_after_filter", [](Z& Q) {
      Q.DistOn = 1;
      Q.DistAmt = 0.8f;
      Q.DistPosThresh = 0.3f;
      Q.DistNegThresh = -0.25f;
      Q.DistPosClamp = 0.35f;
      Q.DistNegClamp = -0.3f;
      Q.Filter1On = 1;
      Q.Filter1Type = 2;
      Q.Filter1Cutoff = 3000;
    });
    // FM through each route, with its own envelope running out.
    for (auto [Name, Route] : {std::pair{"fm_route0", 0}, {"fm_route1", 1}, {"fm_route2", 2},
                               {"fm_route3", 3}}) {
      const Byte Rt = static_cast<Byte>(Route);
      for (Integer C = 1; C <= 2; ++C) {
        TRenderCase R{std::string(Name) + (C == 1 ? "_mono" : "_stereo")};
        R.Channels = C;
        R.Edit = [Rt](Z& Q) {
          Q.FMOn = 1;
          Q.FMRoute = Rt;
          Q.FMMod1Depth = 3.0f;
          Q.FMMod2Depth = 2.0f;
          Q.FMMod3Depth = 1.5f;
          Q.FMMod1EnvAmt = 4.0f;
          Q.FMAttack = 3;
          Q.FMDecay = 4;
          Q.FMSustain = 0.3f;
          Q.FMSustainOn = 0;
          Q.FMRelease = 5;
          Q.FMWaveform = 6;
        };
        L.push_back(R);
      }
    }
    // Pitch envelopes, glide, scale tuning and key tracking of the volume.
    Add("pitch_attack_release_glide", [](Z& Q) {
      Q.PAttOn = 1;
      Q.PAttStart = -5;
      Q.PAttEnd = 1;
      Q.PAttLength = 6;
      Q.PRelOn = 1;
      Q.PRelEnd = -7;
      Q.PRelLength = 4;
      Q.PGlideOn = 1;
      Q.PGlideLength = 10;
      Q.ScaleTune = 80;
      Q.Tune = 2;
      Q.FineTune = 0.3f;
      Q.KeyToVol = 0.2f;
      Q.Volume = 0.8f;
      Q.Pan = 0.3f;
    });
    // Two zones on the note (mono and stereo samples) and one beside it.
    {
      TRenderCase R{"two_zones_layered"};
      R.Edit = [](Z& Q) { Q.Pan = 0.2f; };
      R.Second = [](Z& Q) {
        Q.Pan = 0.9f;
        Q.Filter1On = 1;
        Q.Filter1Type = 20;
        Q.Env1Attack = 5;
      };
      L.push_back(R);
    }
    // Velocity layers: the zone whose layer holds the note's velocity 76
    // sounds (through each velocity curve), the other layer does not.
    for (Byte Curve : {kVelCurveLinear, kVelCurveSoundFont}) {
      TRenderCase R{Curve == kVelCurveLinear ? "velocity_layer_linear" : "velocity_layer_soundfont_curve"};
      R.Velocity = 76 / 127.0f;
      R.Edit = [Curve](Z& Q) {
        Q.OwnVelRange = 1;
        Q.VelMin = 60;
        Q.VelMax = 90;
        Q.VelCurve = Curve;
      };
      R.Second = [](Z& Q) {
        Q.OwnVelRange = 1;
        Q.VelMin = 91;
        Q.VelMax = 127;
      };
      R.Note2Hold = 12;  // past the shortest note of a SoundFont zone
      L.push_back(R);
    }
    // A SoundFont zone's note let go after 2 ms sounds 10 ms first.
    {
      TRenderCase R{"shortest_note_soundfont"};
      R.Edit = [](Z& Q) {
        Q.VelCurve = kVelCurveSoundFont;
        Q.Env1Release = 5;
      };
      R.Note2Hold = 2;
      R.Note2After = 14;
      L.push_back(R);
    }
    return L;
  }();
  return List;
}

// Renders note 1 for 14 blocks, lets it go for 8 more, then note 2 (a
// new key, so glides and restarts show) for 10 blocks with its release.
std::vector<Single> Render(const TRenderCase& C) {
  TSampler S;
  EXPECT_TRUE(S.NewBank(0));
  const Word Id = S.AddSample(0, RichSample(C.Channels, C.SampleLoop, C.SampleFrames))->Id;
  const Word Other = S.AddSample(0, RichSample(3 - C.Channels, kLoopForward))->Id;
  EXPECT_TRUE(S.AddInstrument(0, 0));
  TSamplerZone Q = MakeDefaultZone();
  Q.SampleId = Id;
  if (C.Edit) C.Edit(Q);
  S.AddZone(0, 0, Q);
  TSamplerZone Beside = MakeDefaultZone();
  Beside.SampleId = Other;
  Beside.KeyMin = 100;
  Beside.KeyMax = 110;
  S.AddZone(0, 0, Beside);
  if (C.Second) {
    TSamplerZone W = MakeDefaultZone();
    W.SampleId = Other;
    C.Second(W);
    S.AddZone(0, 0, W);
  }
  TDSPSamplerInstr E;
  E.SetSampler(&S);
  E.SetSampleRate(44100, 1);
  E.SetInterpolation(C.Interpolation);
  E.FGain = 0.9f;
  E.FVelocity = C.Velocity;
  // The files hold released zones ringing to the ends of their envelopes;
  // the ending of inaudible ones is measured against such renders in
  // voicecost_tests.cpp.
  E.FEndInaudible = 0;
  std::vector<Single> Out;
  auto Blocks = [&](Integer N) {
    for (Integer B = 0; B < N; ++B) {
      TAppLockGuard Guard;
      E.Render();
      Out.insert(Out.end(), E.OutputBlock(), E.OutputBlock() + 2 * E.FBlockSize);
    }
  };
  const Single Offsets[2] = {0.0f, -3.71f};
  for (Integer Note = 0; Note < 2; ++Note) {
    const Single P = C.Pitch + Offsets[Note];
    E.RequestSelect(0, 0);
    E.SetKey(static_cast<Integer>(P));
    E.SetPitch(P);
    E.ResetTime();
    E.StopNote();
    Blocks(Note == 0 ? 14 : C.Note2Hold);
    E.ReleaseNote();
    Blocks(Note == 0 ? 8 : C.Note2After);
  }
  return Out;
}

std::string ReferencePath(const std::string& Name) {
  return std::string(VORNA_TEST_DATA) + "/render/" + Name + ".f32";
}

// Every two-pole section one frame at a time, by the direct form itself.
void PlainSectionRun(TDirectForm1& Q, Single* Buf, Integer N) {
  for (Integer I = 0; I < N; ++I) Buf[I] = Q.Run(Buf[I]);
}

// Every two-pole section by its float coefficients in double arithmetic,
// its history kept in double from run to run. A section is known by the
// float history it was left with; one that has another (cleared for a new
// note, or a new voice) starts from that.
struct TExactSection {
  const TDirectForm1* Section;
  Single Left[4];  // x1, x2, y1, y2 as the last run left them
  Double X1, X2, Y1, Y2;
};
std::vector<TExactSection> GExactSections;

void ExactSectionRun(TDirectForm1& Q, Single* Buf, Integer N) {
  const Single Now[4] = {Q.x1, Q.x2, Q.y1, Q.y2};
  TExactSection* E = nullptr;
  for (TExactSection& S : GExactSections)
    if (S.Section == &Q) E = &S;
  if (E == nullptr) E = &GExactSections.emplace_back(TExactSection{&Q, {}, 0, 0, 0, 0});
  if (std::memcmp(E->Left, Now, sizeof Now) != 0) {
    E->X1 = Q.x1;
    E->X2 = Q.x2;
    E->Y1 = Q.y1;
    E->Y2 = Q.y2;
  }
  const Double B0 = Q.b0, B1 = Q.b1, B2 = Q.b2, A1 = Q.a1, A2 = Q.a2;
  for (Integer I = 0; I < N; ++I) {
    const Double X = Buf[I];
    const Double Y = B0 * X + B1 * E->X1 + B2 * E->X2 - A1 * E->Y1 - A2 * E->Y2;
    E->X2 = E->X1;
    E->X1 = X;
    E->Y2 = E->Y1;
    E->Y1 = Y;
    Buf[I] = static_cast<Single>(Y);
  }
  Q.x1 = static_cast<Single>(E->X1);
  Q.x2 = static_cast<Single>(E->X2);
  Q.y1 = static_cast<Single>(E->Y1);
  Q.y2 = static_cast<Single>(E->Y2);
  const Single Left[4] = {Q.x1, Q.x2, Q.y1, Q.y2};
  std::memcpy(E->Left, Left, sizeof Left);
}

// The case rendered with every two-pole section run by Run.
std::vector<Single> RenderWithSections(const TRenderCase& C, TSamplerSectionRun Run) {
  struct TScope {
    explicit TScope(TSamplerSectionRun R) {
      GExactSections.clear();
      SetSamplerSectionRun(R);
    }
    ~TScope() { SetSamplerSectionRun(nullptr); }
  } Scope(Run);
  return Render(C);
}

// The values of Out farther from Ref than the case's tolerance (the first
// few reported).
Integer RenderMisses(const TRenderCase& C, const std::vector<Single>& Out, const std::vector<Single>& Ref,
                     const char* What) {
  EXPECT_EQ(Out.size(), Ref.size()) << What;
  Integer Bad = 0;
  for (size_t K = 0; K < std::min(Out.size(), Ref.size()); ++K) {
    const Single Tol = C.TolAbs + C.TolRel * std::fabs(Ref[K]);
    if (!(std::fabs(Out[K] - Ref[K]) <= Tol) && Bad++ < 5)
      ADD_FAILURE() << C.Name << ", " << What << ": value " << K << " (frame " << K / 2 << ", channel "
                    << K % 2 << "): " << Out[K] << " against " << Ref[K];
  }
  return Bad;
}

bool ReadReference(const std::string& Name, std::vector<Single>& Values) {
  std::ifstream F(ReferencePath(Name), std::ios::binary);
  if (!F) return false;
  F.seekg(0, std::ios::end);
  const auto Size = static_cast<size_t>(F.tellg());
  F.seekg(0);
  Values.resize(Size / sizeof(Single));
  F.read(reinterpret_cast<char*>(Values.data()), static_cast<std::streamsize>(Size));
  return static_cast<bool>(F);
}

class RenderReference : public ::testing::TestWithParam<TRenderCase> {};

TEST_P(RenderReference, MatchesTheEarlierRender) {
  const TRenderCase& C = GetParam();
  const char* Write = std::getenv("VORNA_WRITE_RENDER_REFERENCE");
  if (Write != nullptr && std::string(Write) == "1") {
    const std::vector<Single> Out = RenderWithSections(C, PlainSectionRun);
    std::ofstream F(ReferencePath(C.Name), std::ios::binary);
    F.write(reinterpret_cast<const char*>(Out.data()),
            static_cast<std::streamsize>(Out.size() * sizeof(Single)));
    ASSERT_TRUE(static_cast<bool>(F));
    return;
  }
  const std::vector<Single> Out = Render(C);
  std::vector<Single> Ref;
  ASSERT_TRUE(ReadReference(C.Name, Ref)) << ReferencePath(C.Name);
  ASSERT_EQ(Out.size(), Ref.size());
  // A case that renders silence would compare nothing.
  double Energy = 0;
  for (Single V : Ref) Energy += static_cast<double>(V) * V;
  EXPECT_GT(Energy, 1.0);
  EXPECT_EQ(RenderMisses(C, Out, Ref, "render against the file"), 0);
}

// The fast render, the two-pole sections run frame by frame in their
// direct form and run in double precision keep to each other and to the
// file within the case's tolerance: a wrong fast form fails, and so does
// a file that only one form's rounding matches.
TEST_P(RenderReference, SectionFormsKeepToTheExactSection) {
  const TRenderCase& C = GetParam();
  std::vector<Single> Ref;
  ASSERT_TRUE(ReadReference(C.Name, Ref)) << ReferencePath(C.Name);
  const std::vector<Single> Fast = Render(C), Plain = RenderWithSections(C, PlainSectionRun),
                            Exact = RenderWithSections(C, ExactSectionRun);
  const struct {
    const char* What;
    const std::vector<Single>& Out;
    const std::vector<Single>& Against;
  } Pairs[] = {{"fast against direct form", Fast, Plain},
               {"fast against double", Fast, Exact},
               {"direct form against double", Plain, Exact},
               {"direct form against the file", Plain, Ref},
               {"double against the file", Exact, Ref}};
  for (const auto& P : Pairs) EXPECT_EQ(RenderMisses(C, P.Out, P.Against, P.What), 0) << P.What;
}

// The eight-frame steps wider processors take give the values of the
// four-frame ones, to the bit. Where the zone is filtered the wide steps run
// a two-pole section with fused multiply-adds, which round once where a
// multiply and an add round twice: each render keeps to the reference
// within the case's tolerance (MatchesTheEarlierRender), so the two keep to
// each other within twice that.
TEST_P(RenderReference, WideStepsGiveTheFourFrameValues) {
  const TRenderCase& C = GetParam();
  TSamplerZone Zone = MakeDefaultZone();
  if (C.Edit) C.Edit(Zone);
  const bool Filtered = Zone.Filter1On || Zone.Filter2On;
  SetSamplerWideSteps(false);
  const std::vector<Single> Narrow = Render(C);
  SetSamplerWideSteps(true);
  const std::vector<Single> Wide = Render(C);
  ASSERT_EQ(Wide.size(), Narrow.size());
  for (size_t K = 0; K < Wide.size(); ++K) {
    if (Filtered)
      ASSERT_NEAR(Wide[K], Narrow[K], 2 * (C.TolAbs + C.TolRel * std::fabs(Narrow[K]))) << C.Name << " value " << K;
    else
      ASSERT_EQ(Wide[K], Narrow[K]) << C.Name << " value " << K;
  }
}

// A velocity layer plays as the zone alone would, the other layer adds
// nothing, and the SoundFont curve scales the gain by the velocity once
// more (the gain goes with its square).
TEST(RenderVelocityLayers, TheLayerOfTheVelocitySoundsAloneThroughItsCurve) {
  TRenderCase Plain{"interp_cubic_mono"};
  Plain.Note2Hold = 12;
  const std::vector<Single> Alone = Render(Plain);
  for (const TRenderCase& C : Cases()) {
    if (C.Name.rfind("velocity_layer_", 0) != 0) continue;
    const std::vector<Single> Out = Render(C);
    ASSERT_EQ(Out.size(), Alone.size());
    const Single Scale = C.Name == "velocity_layer_linear" ? 1.0f : C.Velocity;
    for (size_t K = 0; K < Out.size(); ++K)
      ASSERT_NEAR(Out[K], Alone[K] * Scale, 2e-6f + 2e-5f * std::fabs(Alone[K])) << C.Name << " value " << K;
  }
}

// Let go before 10 ms, a SoundFont zone's note ends as one let go at 10 ms.
TEST(RenderVelocityLayers, ASoundFontZonesShortNoteSoundsTenMilliseconds) {
  const TRenderCase* Short = nullptr;
  for (const TRenderCase& C : Cases())
    if (C.Name == "shortest_note_soundfont") Short = &C;
  ASSERT_NE(Short, nullptr);
  TRenderCase AtTen = *Short;
  AtTen.Note2Hold = 10;
  AtTen.Note2After = 6;
  const std::vector<Single> A = Render(*Short), B = Render(AtTen);
  ASSERT_EQ(A.size(), B.size());
  for (size_t K = 0; K < A.size(); ++K) ASSERT_EQ(A[K], B[K]) << "value " << K;
  // And the rule is the SoundFont zones' only: a sampler zone ends at once.
  TRenderCase Sampler = *Short;
  Sampler.Edit = [](Z& Q) { Q.Env1Release = 5; };
  TRenderCase SamplerAtTen = Sampler;
  SamplerAtTen.Note2Hold = 10;
  SamplerAtTen.Note2After = 6;
  EXPECT_NE(Render(Sampler), Render(SamplerAtTen));
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderReference, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TRenderCase>& I) {
                           return I.param.Name;
                         });

}  // namespace

namespace {

// Engines that leave their 24 dB low-pass runs to a batch give the blocks
// they give alone: through more jobs than the batch holds, blocks of
// several runs (a filter's next run waits for the one before), a one-shot
// sample that ends within a run, releases, and zones beside them that the
// batch does not take (stereo, a shaper after the filter).
TEST(FilterBatch, EnginesGiveTheBlocksTheyGiveAlone) {
  for (Byte BlockMs : {Byte(1), Byte(3)}) {
    SCOPED_TRACE(testing::Message() << BlockMs << " ms blocks");
    TSampler S;
    ASSERT_TRUE(S.NewBank(0));
    const Word Loop = S.AddSample(0, RichSample(1, kLoopForward))->Id;
    const Word Shot = S.AddSample(0, RichSample(1, kLoopNone, 450))->Id;
    const Word Stereo = S.AddSample(0, RichSample(2, kLoopForward))->Id;
    ASSERT_TRUE(S.AddInstrument(0, 0));
    auto Ladder = [](Word Id, Single Cutoff) {
      TSamplerZone Q = MakeDefaultZone();
      Q.SampleId = Id;
      Q.Filter1On = 1;
      Q.Filter1Type = 9;
      Q.Filter1Cutoff = Cutoff;
      Q.Filter1Q = 0.6f;
      Q.Env1Attack = 3;
      Q.Env1Release = 20;
      return Q;
    };
    S.AddZone(0, 0, Ladder(Loop, 1200));
    TSamplerZone Q = Ladder(Shot, 3000);
    Q.KeyMin = 50;
    S.AddZone(0, 0, Q);
    S.AddZone(0, 0, Ladder(Stereo, 800));
    Q = Ladder(Loop, 5000);
    Q.Shape1On = 1;
    Q.KeyMax = 55;
    S.AddZone(0, 0, Q);

    constexpr Integer kEngines = 14;  // up to 42 batched runs per block
    TSamplerFilterBatch Batch;
    std::vector<std::unique_ptr<TDSPSamplerInstr>> With, Alone;
    for (Integer K = 0; K < kEngines; ++K)
      for (auto* List : {&With, &Alone}) {
        auto E = std::make_unique<TDSPSamplerInstr>();
        E->SetSampler(&S);
        E->SetSampleRate(44100, BlockMs);
        E->Reserve(MaxZonesOnOneKey(S), ZoneNeeds(S));
        E->RequestSelect(0, 0);
        E->SetKey(40 + 2 * K);
        E->SetPitch(40.3f + 2 * K);
        E->ResetTime();
        E->StopNote();
        List->push_back(std::move(E));
      }
    double Energy = 0;
    for (Integer B = 0; B < 40; ++B) {
      TAppLockGuard Guard;
      if (B == 20)
        for (Integer K = 0; K < kEngines; K += 2) {
          With[K]->ReleaseNote();
          Alone[K]->ReleaseNote();
        }
      for (Integer K = 0; K < kEngines; ++K) {
        With[K]->FFilterBatch = &Batch;
        With[K]->Render();
        With[K]->FFilterBatch = nullptr;
        Alone[K]->Render();
      }
      Batch.Run();
      for (Integer K = 0; K < kEngines; ++K) {
        ASSERT_EQ(With[K]->FNoteState, Alone[K]->FNoteState);
        const Single* W = With[K]->OutputBlock();
        const Single* A = Alone[K]->OutputBlock();
        for (Integer I = 0; I < 2 * With[K]->FBlockSize; ++I) {
          ASSERT_NEAR(W[I], A[I], 2e-6f + 2e-5f * std::fabs(A[I])) << "block " << B << ", engine " << K << ", value " << I;
          Energy += static_cast<double>(A[I]) * A[I];
        }
      }
    }
    EXPECT_GT(Energy, 1.0);
  }
}

}  // namespace
