#include "sampler/voices/samplerinstr.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cmath>
#include <typeinfo>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "dsp/filters/butterworth.h"
#include "dsp/filters/rbjfilters.h"
#include "dsp/filters/resonantfilters.h"
#include "dsp/oscillators/tableoscillators.h"
#include "foundation/base/qnmath.h"
#include "sampler/model/sampler.h"

namespace {

constexpr Integer kParameterCodes = 350;

inline Single Recip(Integer N) { return N > 0 ? 1.0f / static_cast<Single>(N) : 0.0f; }

// Shapes a linear envelope level into the level used for amplitude and LFO
// scaling: optionally through the -60 dB curve, then squared Log times.
[[gnu::always_inline]] inline Single ShapeLevel(Single Lin, Byte DbLog, Byte Log, bool ExactCurve) {
  Single L = Lin;
  if (DbLog) {
    if (ExactCurve)
      L = std::pow(10.0f, (1.0f - L) * -60.0f / 20.0f);
    else
      L = PositionToGain(std::clamp(L, 0.0f, 1.0f));
  }
  for (Byte I = 0; I < Log; ++I) L = L * L;
  return L;
}

// ShapeLevel over a run of levels in place, a pass per step of the shape.
void ShapeRun(Single* L, Integer N, Byte DbLog, Byte Log, bool ExactCurve) {
  if (DbLog) {
    if (ExactCurve)
      for (Integer K = 0; K < N; ++K) L[K] = std::pow(10.0f, (1.0f - L[K]) * -60.0f / 20.0f);
    else
      for (Integer K = 0; K < N; ++K) L[K] = PositionToGain(std::clamp(L[K], 0.0f, 1.0f));
  }
  for (Byte I = 0; I < Log; ++I)
    for (Integer K = 0; K < N; ++K) L[K] = L[K] * L[K];
}

struct TEnvBounds {
  Integer B1, B2, B3, B4, B5, B6, B7;
};

inline TEnvBounds Bounds(const TSamplerEnvTimes& E, Single K, Single KeyToHold, Single KeyToDecay) {
  TEnvBounds B;
  B.B1 = E.Wait + E.Attack;
  B.B2 = B.B1 + RoundToInt(std::max(0.0f, E.Hold0 + K * KeyToHold * E.Hold0));
  B.B3 = B.B2 + std::max(0, RoundToInt(E.Decay + K * KeyToDecay * E.Decay));
  B.B4 = B.B3 + E.Hold;
  B.B5 = B.B4 + E.Attack2;
  B.B6 = B.B5 + E.Decay2;
  B.B7 = B.B6 + E.Hold2;
  return B;
}

// One sample of a releasing envelope.
inline void ReleaseStep(Byte& Stage, Integer T, Single& Mod, Single RelLevel, Single& Level,
                        const TSamplerEnvTimes& E, Byte DbLog, Byte Log, bool ExactCurve) {
  if (T < E.Release) {
    const Single Lin = (1.0f - static_cast<Single>(T) * E.ReleaseR) * RelLevel;
    Mod = Lin;
    Level = ShapeLevel(Lin, DbLog, Log, ExactCurve);
    if (Level <= 0) Stage = kEnvDone;
  } else {
    Stage = kEnvDone;
    Mod = 0;
    Level = 0;
  }
}

// One sample of an envelope: linear level into Mod, shaped level into Level.
inline void StepEnvelope(Byte& Stage, Integer& T, Single& Mod, Single& RelLevel, Single& Level,
                         const TSamplerEnvTimes& E, const TEnvBounds& B, Single S, Byte SustainOn,
                         Byte DbLog, Byte Log, bool ExactCurve) {
  if (Stage == kEnvRunning) {
    Single Lin;
    if (T < E.Wait)
      Lin = 0;
    else if (T < B.B1)
      Lin = static_cast<Single>(T - E.Wait) * E.AttackR;
    else if (T < B.B2)
      Lin = 1;
    else if (T < B.B3)
      Lin = 1.0f - (1.0f - S) * static_cast<Single>(T - B.B2) * E.DecayR;
    else if (T < B.B4)
      Lin = S;
    else if (T < B.B5)
      Lin = S + (1.0f - S) * static_cast<Single>(T - B.B4) * E.Attack2R;
    else if (T < B.B6)
      Lin = 1.0f - (1.0f - S) * static_cast<Single>(T - B.B5) * E.Decay2R;
    else {
      Lin = S;
      if (T >= B.B7 && !SustainOn) {
        Stage = kEnvReleasing;
        RelLevel = S;
        T = 0;
      }
    }
    Mod = Lin;
    Level = ShapeLevel(Lin, DbLog, Log, ExactCurve);
  } else if (Stage == kEnvReleasing) {
    ReleaseStep(Stage, T, Mod, RelLevel, Level, E, DbLog, Log, ExactCurve);
  } else {
    Mod = 0;
    Level = 0;
  }
}

void EnvTimes(TSamplerEnvTimes& E, Integer Spm, Integer Wait, Integer Attack, Integer Hold0,
              Integer Decay, Integer Hold, Integer Attack2, Integer Decay2, Integer Hold2,
              Integer Release) {
  E.Wait = Wait * Spm;
  E.Attack = Attack * Spm;
  E.Hold0 = Hold0 * Spm;
  E.Decay = Decay * Spm;
  E.Hold = Hold * Spm;
  E.Attack2 = Attack2 * Spm;
  E.Decay2 = Decay2 * Spm;
  E.Hold2 = Hold2 * Spm;
  E.Release = Release * Spm;
  E.AttackR = Recip(E.Attack);
  E.DecayR = Recip(E.Decay);
  E.Attack2R = Recip(E.Attack2);
  E.Decay2R = Recip(E.Decay2);
  E.ReleaseR = Recip(E.Release);
}

// The type numbers the multi-filter, shaper and oscillator make of a type
// value.
inline Integer FilterTypeNumber(Single Value) {
  return static_cast<Integer>(DSPRoundEven(std::clamp(Value, 0.0f, 50.0f)));
}
inline Integer ShapeTypeNumber(Single Value) { return std::clamp<Integer>(RoundToInt(Value), 0, 50); }
inline Integer WaveNumber(Single Value) { return std::clamp<Integer>(RoundToInt(Value), 0, 127); }

// Whether a shaper type builds a shaper of its own: the others keep the
// shaper a multi-shaper had. Found once (an allocation per type), on the
// GUI thread that first stocks a zone state.
bool ShapeTypeBuilds(Integer Type) {
  static const std::bitset<51> Builds = [] {
    std::bitset<51> B;
    for (Integer T = 0; T <= 50; ++T) B[static_cast<size_t>(T)] = CreateShaperOfType(T) != nullptr;
    return B;
  }();
  return Builds[static_cast<size_t>(std::clamp<Integer>(Type, 0, 50))];
}

// Fills a stock with one object of each type of Types but Held (the type
// of the object in use); true when it made one.
template <class T, size_t N, class TMake>
bool StockUp(TTypeStock<T>& Stock, const std::bitset<N>& Types, Integer Held, TMake Make) {
  bool Made = false;
  for (size_t K = 0; K < N; ++K) {
    const Integer Type = static_cast<Integer>(K);
    if (!Types[K] || Type == Held || Stock.Find(Type) != nullptr) continue;
    std::unique_ptr<T> Object = Make(Type);
    if (!Object) continue;
    Stock.Items.push_back({Type, std::move(Object)});
    Made = true;
  }
  return Made;
}

// The first type of a set, or -1.
template <size_t N>
Integer FirstType(const std::bitset<N>& Types) {
  for (size_t K = 0; K < N; ++K)
    if (Types[K]) return static_cast<Integer>(K);
  return -1;
}

// TDSPMultiFilter::SetFilterType with the filter of the new type taken
// from the stock (the one it had goes there) and set up as a new one would
// be: the same rates, a cleared history, the cutoff, resonance and
// bandwidth carried over. A type the stock lacks is built here.
void SetFilterTypeFrom(TDSPMultiFilter& F, Single Value, TTypeStock<TDSPFilter>& Stock) {
  if (Value == F.FFilterTypeValue) return;
  const Integer Type = FilterTypeNumber(Value);
  auto* Item = Type == F.FFilterType ? nullptr : Stock.Find(Type);
  if (Type != F.FFilterType && Item == nullptr) {
    F.SetFilterType(Value);
    return;
  }
  const TDSPFilter& Old = *F.FFilter;
  const Single Cutoff = Old.FCutoff, Resonance = Old.FResonance, Bandwidth = Old.FBandwidth;
  F.FReady = 0;
  if (Item != nullptr) {
    std::swap(Item->Object, F.FFilter);
    Item->Type = F.FFilterType;
  }
  F.FFilterTypeValue = Value;
  F.FFilterType = static_cast<SmallInt>(Type);
  TDSPFilter& New = *F.FFilter;
  New.SetOwnBuffers(F.FOwnBuffers != 0);
  New.SetSampleRate(F.FSampleRate, F.FBlockMs);
  New.Reset();
  New.UpdateCoefficients();
  New.SetCutoff(Cutoff);
  New.SetResonance(Resonance);
  New.SetBandwidth(Bandwidth);
  F.FReady = 1;
}

// TDSPMultiShaper1::SetShapeType likewise; Held is the type of the shaper
// object the multi-shaper holds. Re-applying the type it has keeps it.
void SetShapeFrom(TDSPMultiShaper1& S, Single Value, TTypeStock<TDSPShaper>& Stock, Integer& Held) {
  const Integer Type = ShapeTypeNumber(Value);
  if (S.Shaper() != nullptr && S.FType == Type) return;
  auto* Item = ShapeTypeBuilds(Type) ? Stock.Find(Type) : nullptr;
  if (ShapeTypeBuilds(Type) && Item == nullptr) {
    S.SetShapeType(Value);
    Held = Type;
    return;
  }
  S.TDSPShaper::SetShapeType(Value);
  if (Item != nullptr) {
    std::swap(Item->Object, S.FShaper);
    Item->Type = Held;
    Held = Type;
    S.FShaper->Reset();
  }
  S.FShaper->SetShapeAmount(S.FAmount);
  S.FShaper->SetSampleRate(S.FSampleRate, S.FBlockMs);
}

// TDSPOscillator::SetWaveType likewise: the waveform oscillator of the new
// type starts its phase and takes the rates, amplitude and pitch of the one
// it replaces. Re-applying the type an oscillator has keeps it.
void SetWaveFrom(TDSPOscillator& O, Single Value, TTypeStock<TDSPBaseOscillator>& Stock) {
  const Integer Wave = WaveNumber(Value);
  if (O.FReady && O.FWaveIndex == Wave) return;
  auto* Item = Stock.Find(Wave);
  if (Item == nullptr) {
    O.SetWaveType(Value);
    return;
  }
  O.FReady = 0;
  const TDSPBaseOscillator& Old = *O.FOscillator;
  TDSPBaseOscillator& New = *Item->Object;
  New.SetOwnBuffers(O.FOwnBuffers != 0);
  New.SetSampleRate(O.FSampleRate, O.FBlockMs);
  New.ResetPhase();
  // A band-limited oscillator holds three times the amplitude it was given.
  New.SetAmplitude(dynamic_cast<const TDSPBlitOscillator*>(&Old) ? Old.FAmplitude / 3.0f : Old.FAmplitude);
  New.SetPitch(Old.FPitch);
  if (O.FOwnBuffers) New.FillParameterBuffers();
  Item->Type = O.FWaveIndex;
  std::swap(Item->Object, O.FOscillator);
  O.FWaveValue = Value;
  O.FWaveIndex = static_cast<SmallInt>(Wave);
  O.FReady = 1;
}

// Runs the left and right copies of one stage on the two channel samples.
template <class TStage>
inline void ProcessPair(TStage& L, TStage& R, Single& Left, Single& Right) {
  L.FIn = Left; L.Process(); Left = L.FOut;
  R.FIn = Right; R.Process(); Right = R.FOut;
}

// ---- Frame loops ---------------------------------------------------------------
//
// A zone's block is rendered in runs of up to kRun frames, each in passes:
// the sample read into a run of values (mono stays one channel), the
// envelopes stepped over the run, the signal chain run stage by stage, and
// the run panned into the engine's block. Every pass does per frame what
// the frame-by-frame loop it replaces did, in the same order of
// operations, so the output is the same. A zone with FM renders frame by
// frame: its envelope shares its time with the first envelope.

constexpr Integer kRun = kSamplerRun;

// What the frame loops of one zone take for one block. RenderZone sets
// every field: the struct has no initializers, because clearing it first
// costs a block more than filling it does.
struct TZoneFrames {
  TSamplerZoneVoice* V;
  const TSamplerZone* Z;
  const SmallInt* D;
  Single* Out;
  Integer Count;
  Byte Loop;
  Single Lj, Li, LoopLen, Frames, Step, Scale, GainL, GainR, VolEnv2;
  TEnvBounds B1, B2;
  Integer FMA, FMD, FMR;
  Single FMAR, FMDR, FMRR;
  TSamplerFilterBatch* Batch;
};

// Moves the read position one frame on through the loop; false when a
// one-shot sample has played out.
template <Byte Loop>
inline bool AdvanceIn(const TZoneFrames& C, Single& X, Integer& Dir) {
  X += static_cast<Single>(Dir) * C.Step;
  if constexpr (Loop == kLoopForward) {
    while (X >= C.Li) X -= C.LoopLen;
  } else if constexpr (Loop == kLoopBackward) {
    if (Dir == 1) {
      if (X >= C.Li) Dir = -1;
    } else {
      while (X <= C.Lj) X += C.LoopLen;
    }
  } else if constexpr (Loop == kLoopAlternating) {
    if (Dir == 1 && X >= C.Li) {
      X -= C.Step;
      Dir = -1;
    } else if (Dir == -1 && X <= C.Lj) {
      X += C.Step;
      Dir = 1;
    }
  } else {
    return !(X >= C.Frames);
  }
  return true;
}

inline bool Advance(const TZoneFrames& C, Single& X, Integer& Dir) {
  switch (C.Loop) {
    case kLoopForward: return AdvanceIn<kLoopForward>(C, X, Dir);
    case kLoopBackward: return AdvanceIn<kLoopBackward>(C, X, Dir);
    case kLoopAlternating: return AdvanceIn<kLoopAlternating>(C, X, Dir);
    default: return AdvanceIn<kLoopNone>(C, X, Dir);
  }
}

// Deep FM or steps longer than the loop could still leave the data; the
// read stays on it (up to the last frame's interpolation partners in the
// zero tail).
inline Single OnTheData(Single Y, Single Frames) {
  if (!(Y >= 0.0f)) Y = 0.0f;
  if (Y > Frames) Y = Frames;
  return Y;
}

// The read positions of up to Want frames from X, kept on the data, into
// Pos; their count. Ended is set, and the frame at which a one-shot sample
// ends is not counted (nor played).
template <Byte Loop>
Integer Positions(const TZoneFrames& C, Single& X, Integer& Dir, Single* Pos, Integer Want, bool& Ended) {
  for (Integer N = 0; N < Want; ++N) {
    Pos[N] = OnTheData(X, C.Frames);
    if (!AdvanceIn<Loop>(C, X, Dir)) {
      Ended = true;
      return N;
    }
  }
  return Want;
}

// Positions for the zone's loop mode.
Integer LoopPositions(const TZoneFrames& C, Single& X, Integer& Dir, Single* Pos, Integer Want, bool& Ended) {
  switch (C.Loop) {
    case kLoopForward: return Positions<kLoopForward>(C, X, Dir, Pos, Want, Ended);
    case kLoopBackward: return Positions<kLoopBackward>(C, X, Dir, Pos, Want, Ended);
    case kLoopAlternating: return Positions<kLoopAlternating>(C, X, Dir, Pos, Want, Ended);
    default: return Positions<kLoopNone>(C, X, Dir, Pos, Want, Ended);
  }
}

// One step of a two-pole section, as TDirectForm1::Run with the terms in
// another order: the last output's term comes last, so that from one output
// to the next there is one multiply and one subtract. The result differs
// by float rounding only.
[[gnu::always_inline]] inline Single RunSection(TDirectForm1& B, Single X) {
  const Single Y = (B.b0 * X + B.b1 * B.x1 + B.b2 * B.x2 - B.a2 * B.y2) - B.a1 * B.y1;
  B.x2 = B.x1;
  B.x1 = X;
  B.y2 = B.y1;
  B.y1 = Y;
  return Y;
}

#if defined(__SSE2__)
// Four steps of a two-pole section at once. The feed-forward terms of the
// four inputs are independent; the poles' share is the section's impulse
// response over the four feed-forward sums plus what its last two outputs
// give each of the four, so that from one group of four to the next there
// is a single multiply and two adds. The results differ from four Run
// steps by float rounding only.
struct TSection4 {
  __m128 B0, B1, B2, H1, H2, H3, C1, C2;
  __m128 U;  // the last inputs: x2 in lane 2, x1 in lane 3
  __m128 Y;  // the last outputs: y2 in lane 2, y1 in lane 3

  [[gnu::always_inline]] explicit TSection4(const TDirectForm1& S) {
    // h: the poles' impulse response.
    const Single A1 = S.a1, A2 = S.a2;
    Single H[5] = {1.0f, -A1, 0, 0, 0};
    for (Integer K = 2; K < 5; ++K) H[K] = -A1 * H[K - 1] - A2 * H[K - 2];
    B0 = _mm_set1_ps(S.b0);
    B1 = _mm_set1_ps(S.b1);
    B2 = _mm_set1_ps(S.b2);
    H1 = _mm_set1_ps(H[1]);
    H2 = _mm_set1_ps(H[2]);
    H3 = _mm_set1_ps(H[3]);
    // Output k takes h(k+1) of y1 and -a2 h(k) of y2.
    C1 = _mm_setr_ps(H[1], H[2], H[3], H[4]);
    C2 = _mm_setr_ps(-A2 * H[0], -A2 * H[1], -A2 * H[2], -A2 * H[3]);
    U = _mm_setr_ps(0, 0, S.x2, S.x1);
    Y = _mm_setr_ps(0, 0, S.y2, S.y1);
  }
  // The state back into S (its coefficients are unchanged).
  void Store(TDirectForm1& S) const {
    alignas(16) Single Uv[4], Yv[4];
    _mm_store_ps(Uv, U);
    _mm_store_ps(Yv, Y);
    S.x2 = Uv[2];
    S.x1 = Uv[3];
    S.y2 = Yv[2];
    S.y1 = Yv[3];
  }
  // V moved up by N lanes, zeros below.
  template <int N>
  [[gnu::always_inline]] static __m128 Up(__m128 V) {
    return _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(V), N * 4));
  }
  [[gnu::always_inline]] __m128 Run(__m128 X) {
    // The inputs one and two steps back: (x1, u0, u1, u2), (x2, x1, u0, u1).
    const __m128 T = _mm_shuffle_ps(U, X, _MM_SHUFFLE(0, 0, 3, 3));
    const __m128 Back1 = _mm_shuffle_ps(T, X, _MM_SHUFFLE(2, 1, 2, 0));
    const __m128 Back2 = _mm_shuffle_ps(U, X, _MM_SHUFFLE(1, 0, 3, 2));
    const __m128 F = _mm_add_ps(_mm_add_ps(_mm_mul_ps(B0, X), _mm_mul_ps(B1, Back1)), _mm_mul_ps(B2, Back2));
    const __m128 Acc = _mm_add_ps(_mm_add_ps(F, _mm_mul_ps(H1, Up<1>(F))),
                                  _mm_add_ps(_mm_mul_ps(H2, Up<2>(F)), _mm_mul_ps(H3, Up<3>(F))));
    const __m128 Y1 = _mm_shuffle_ps(Y, Y, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 Y2 = _mm_shuffle_ps(Y, Y, _MM_SHUFFLE(2, 2, 2, 2));
    Y = _mm_add_ps(Acc, _mm_add_ps(_mm_mul_ps(C1, Y1), _mm_mul_ps(C2, Y2)));
    U = X;
    return Y;
  }
};
#endif

#if defined(__SSE2__)
// The cubic read of mono data at four positions: each frame's four
// neighbours are adjacent, one load; the arithmetic is the scalar read's,
// lane by lane. False (nothing read) when a position is on the first frame,
// which has no neighbour before it (the scalar read repeats frame 0 there).
[[gnu::always_inline]] inline bool Cubic4(__m128 P, const SmallInt* D, __m128& Y) {
  const __m128 Half = _mm_set1_ps(0.5f), Three = _mm_set1_ps(3.0f), Two = _mm_set1_ps(2.0f),
               Five = _mm_set1_ps(5.0f);
  alignas(16) Integer Idx[4];
  const __m128i Fl = _mm_cvtps_epi32(_mm_sub_ps(P, Half));
  if (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(Fl, _mm_set1_epi32(1)))) != 0) return false;
  _mm_store_si128(reinterpret_cast<__m128i*>(Idx), Fl);
  auto Four = [&](Integer K) {
    const __m128i W = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(D + K - 1));
    return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(W, W), 16));
  };
  __m128 Xm = Four(Idx[0]), X0 = Four(Idx[1]), X1 = Four(Idx[2]), X2 = Four(Idx[3]);
  _MM_TRANSPOSE4_PS(Xm, X0, X1, X2);
  const __m128 F = _mm_sub_ps(P, _mm_cvtepi32_ps(Fl));
  const __m128 A = _mm_mul_ps(
      Half, _mm_sub_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(Three, X0), _mm_mul_ps(Three, X1)), X2), Xm));
  const __m128 B = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(Two, X1), Xm),
                              _mm_mul_ps(Half, _mm_add_ps(_mm_mul_ps(Five, X0), X2)));
  const __m128 E = _mm_mul_ps(Half, _mm_sub_ps(X1, Xm));
  Y = _mm_add_ps(_mm_mul_ps(A, F), B);
  Y = _mm_add_ps(_mm_mul_ps(Y, F), E);
  Y = _mm_add_ps(_mm_mul_ps(Y, F), X0);
  return true;
}
#endif

// The scaled values at N positions into L (and R for stereo data). With
// Filtered, mono values go on through the two-pole section Q as they are
// read: the section's chain of dependent steps then overlaps the reads.
template <Byte Mode, Integer Ch, bool Filtered>
void ReadRun(const Single* Pos, Integer N, const SmallInt* D, Single Scale, Single* __restrict L,
             Single* __restrict R, TDirectForm1* Q) {
  static_assert(!Filtered || Ch == 1);
  TDirectForm1 Section;
  if constexpr (Filtered) Section = *Q;
  Integer I = 0;
#if defined(__SSE2__)
  if constexpr (Mode == kInterpolationCubic && Ch == 1) {
    // Four frames at a time: each frame's four neighbours are adjacent,
    // one load; the arithmetic is the scalar read's, lane by lane.
    const __m128 Sc = _mm_set1_ps(Scale);
    TSection4 Four(Section);
    for (; I + 4 <= N; I += 4) {
      __m128 Y;
      if (!Cubic4(_mm_loadu_ps(Pos + I), D, Y)) break;
      Y = _mm_mul_ps(Y, Sc);
      if constexpr (Filtered) Y = Four.Run(Y);
      _mm_storeu_ps(L + I, Y);
    }
    if constexpr (Filtered) Four.Store(Section);
  }
#endif
  for (; I < N; ++I) {
    Single Val[Ch];
    ReadFrame<Mode, Ch>(Pos[I], D, Val);
    L[I] = Val[0] * Scale;
    if constexpr (Ch == 2) R[I] = Val[1] * Scale;
    if constexpr (Filtered) L[I] = RunSection(Section, L[I]);
  }
  if constexpr (Filtered) *Q = Section;
}

// Steps an envelope over N frames as StepEnvelope does frame by frame, its
// time moving on by one after each frame, with each frame's shaped level
// into Levels. Within one stretch of the envelope the formula stays, so the
// stretch is found once and a level that holds is shaped once.
//
// Without Write only the envelope's state moves on (Levels is scratch
// space, left undefined): the state then is the same as with it.
template <bool Write = true>
void EnvelopeFrames(Byte& StageOut, Integer& TOut, Single& ModOut, Single& RelLevelOut, Single& LevelOut,
                    const TSamplerEnvTimes& E, const TEnvBounds& B, Single S, Byte SustainOn,
                    Byte DbLog, Byte Log, bool ExactCurve, Integer N, Single* Levels) {
  // The state in locals for the run: the levels written cannot reach them,
  // so they stay in registers.
  Byte Stage = StageOut;
  Integer T = TOut;
  Single Mod = ModOut, RelLevel = RelLevelOut, Level = LevelOut;
  Integer F = 0;
  auto Hold = [&](Integer Frames, Single Lin) __attribute__((always_inline)) {
    Mod = Lin;
    Level = ShapeLevel(Lin, DbLog, Log, ExactCurve);
    if constexpr (Write)
      for (Integer K = 0; K < Frames; ++K) Levels[F + K] = Level;
    F += Frames;
    T += Frames;
  };
  // The linear levels of the stretch first, then their shape: the same
  // values as frame by frame, in passes the compiler can run four wide.
  auto Ramp = [&](Integer Frames, auto Lin) __attribute__((always_inline)) {
    if constexpr (Write) {
      Single* L = Levels + F;
      for (Integer K = 0; K < Frames; ++K) L[K] = Lin(T + K);
      Mod = L[Frames - 1];
      ShapeRun(L, Frames, DbLog, Log, ExactCurve);
      Level = L[Frames - 1];
    } else {
      Mod = Lin(T + Frames - 1);
      Level = ShapeLevel(Mod, DbLog, Log, ExactCurve);
    }
    F += Frames;
    T += Frames;
  };
  while (F < N) {
    const Integer Left = N - F;
    if (Stage == kEnvRunning) {
      if (T < E.Wait)
        Hold(std::min(Left, E.Wait - T), 0.0f);
      else if (T < B.B1)
        Ramp(std::min(Left, B.B1 - T), [&](Integer X) { return static_cast<Single>(X - E.Wait) * E.AttackR; });
      else if (T < B.B2)
        Hold(std::min(Left, B.B2 - T), 1.0f);
      else if (T < B.B3)
        Ramp(std::min(Left, B.B3 - T),
             [&](Integer X) { return 1.0f - (1.0f - S) * static_cast<Single>(X - B.B2) * E.DecayR; });
      else if (T < B.B4)
        Hold(std::min(Left, B.B4 - T), S);
      else if (T < B.B5)
        Ramp(std::min(Left, B.B5 - T),
             [&](Integer X) { return S + (1.0f - S) * static_cast<Single>(X - B.B4) * E.Attack2R; });
      else if (T < B.B6)
        Ramp(std::min(Left, B.B6 - T),
             [&](Integer X) { return 1.0f - (1.0f - S) * static_cast<Single>(X - B.B5) * E.Decay2R; });
      else if (SustainOn)
        Hold(Left, S);
      else if (T < B.B7)
        Hold(std::min(Left, B.B7 - T), S);
      else {
        // The last hold is over: this frame starts the release.
        Mod = S;
        Level = ShapeLevel(S, DbLog, Log, ExactCurve);
        Stage = kEnvReleasing;
        RelLevel = S;
        T = 1;
        Levels[F++] = Level;
      }
    } else if (Stage == kEnvReleasing) {
      if (T < E.Release) {
        // The release ramp as far as the run goes; it ends early at the
        // first frame whose level is down to nothing.
        const Integer Frames = std::min(Left, E.Release - T);
        if constexpr (!Write) {
          // From a level of at least nothing the ramp's levels only fall
          // (the shapes keep their order for such levels), so when its last
          // frame still sounds, every frame of it does.
          const Single Last = (1.0f - static_cast<Single>(T + Frames - 1) * E.ReleaseR) * RelLevel;
          const Single Shaped = ShapeLevel(Last, DbLog, Log, ExactCurve);
          if (RelLevel >= 0 && Shaped > 0) {
            Mod = Last;
            Level = Shaped;
            F += Frames;
            T += Frames;
            continue;
          }
        }
        Single* L = Levels + F;
        Single Lin[kSamplerRun];
        const Integer Part = std::min<Integer>(Frames, kSamplerRun);
        for (Integer K = 0; K < Part; ++K) L[K] = Lin[K] = (1.0f - static_cast<Single>(T + K) * E.ReleaseR) * RelLevel;
        ShapeRun(L, Part, DbLog, Log, ExactCurve);
        Integer K = 0;
        while (K < Part && !(L[K] <= 0)) ++K;
        const Integer Taken = K < Part ? K + 1 : Part;
        if (K < Part) Stage = kEnvDone;
        Mod = Lin[Taken - 1];
        Level = L[Taken - 1];
        F += Taken;
        T += Taken;
      } else {
        ReleaseStep(Stage, T, Mod, RelLevel, Level, E, DbLog, Log, ExactCurve);
        Levels[F++] = Level;
        ++T;
      }
    } else {
      Mod = 0;
      Level = 0;
      if constexpr (Write) std::fill_n(Levels + F, Left, 0.0f);
      F = N;
      T += Left;
    }
  }
  StageOut = Stage;
  TOut = T;
  ModOut = Mod;
  RelLevelOut = RelLevel;
  LevelOut = Level;
}

// The two-pole section of a filter whose type runs one as its whole
// Process step (found once per filter object), or nil.
TDirectForm1* BiquadOf(TDSPMultiFilter& F, TDSPFilter*& Owner, TDirectForm1*& Section) {
  TDSPFilter* Filt = F.Filter();
  if (Filt != Owner) {
    Owner = Filt;
    Section = nullptr;
    if (auto* R = dynamic_cast<TRBJFilter*>(Filt))
      Section = &R->FBiquad;
    else if (auto* B1 = dynamic_cast<TButterworthFilter1*>(Filt))
      Section = &B1->FBiquad;
    else if (auto* B2 = dynamic_cast<TButterworthFilter2*>(Filt))
      Section = &B2->FBiquad;
  }
  return F.FReady ? Section : nullptr;
}

// One stage over a run, in place.
template <class TStage>
inline void StageRun(TStage& K, Single* Buf, Integer N) {
  for (Integer I = 0; I < N; ++I) {
    K.FIn = Buf[I];
    K.Process();
    Buf[I] = K.FOut;
  }
}

// A two-pole section over a run, in place.
void SectionRun(TDirectForm1& Q, Single* Buf, Integer N) {
  TDirectForm1 B = Q;
  Integer I = 0;
#if defined(__SSE2__)
  TSection4 Four(B);
  for (; I + 4 <= N; I += 4) _mm_storeu_ps(Buf + I, Four.Run(_mm_loadu_ps(Buf + I)));
  Four.Store(B);
#endif
  for (; I < N; ++I) Buf[I] = RunSection(B, Buf[I]);
  Q = B;
}

void FilterRun(TDSPMultiFilter& F, TDSPFilter*& Owner, TDirectForm1*& Section, Single* Buf, Integer N) {
  if (TDirectForm1* Q = BiquadOf(F, Owner, Section)) {
    SectionRun(*Q, Buf, N);
  } else if (TDSPFilter* Filt = F.FReady ? F.Filter() : nullptr) {
    Filt->ProcessRun(Buf, N);
    F.FOut = Filt->FOut;
  } else {
    StageRun(F, Buf, N);
  }
}

inline bool SameSection(const TDirectForm1& A, const TDirectForm1& B) {
  return A.b0 == B.b0 && A.b1 == B.b1 && A.b2 == B.b2 && A.a1 == B.a1 && A.a2 == B.a2 && A.x1 == B.x1 &&
         A.x2 == B.x2 && A.y1 == B.y1 && A.y2 == B.y2;
}

// The left and right signal of a run. A mono zone's right signal is its
// left one (R == L) for as long as both copies of every stage so far gave
// the same output; Spare then holds a right signal of its own.
struct TRunSignal {
  Single* L;
  Single* R;
  Single* Spare;
  Integer N;
  // The right signal becomes a copy of its own before its stage runs.
  void Split() {
    if (R != L) return;
    std::copy_n(L, N, Spare);
    R = Spare;
  }
};

// A filter pair (Index 0: filter 1, 2: filter 2). Two two-pole copies in
// the same state on the same signal stay in step: the left one runs and
// the right one takes its history.
void FilterPair(TSamplerZoneVoice& V, Integer Index, TDSPMultiFilter& FL, TDSPMultiFilter& FR,
                TRunSignal& Sig) {
  if (Sig.R == Sig.L) {
    TDirectForm1* QL = BiquadOf(FL, V.BiquadOwner[Index], V.Biquad[Index]);
    TDirectForm1* QR = BiquadOf(FR, V.BiquadOwner[Index + 1], V.Biquad[Index + 1]);
    if (QL != nullptr && QR != nullptr && SameSection(*QL, *QR)) {
      FilterRun(FL, V.BiquadOwner[Index], V.Biquad[Index], Sig.L, Sig.N);
      *QR = *QL;
      return;
    }
    // Other filters that can tell they are in step do the same.
    TDSPFilter* KL = QL == nullptr && FL.FReady ? FL.Filter() : nullptr;
    TDSPFilter* KR = QR == nullptr && FR.FReady ? FR.Filter() : nullptr;
    if (KL != nullptr && KR != nullptr && KR->InStepWith(*KL)) {
      FilterRun(FL, V.BiquadOwner[Index], V.Biquad[Index], Sig.L, Sig.N);
      KR->CopyStateFrom(*KL);
      FR.FOut = FL.FOut;
      return;
    }
    Sig.Split();
  }
  FilterRun(FL, V.BiquadOwner[Index], V.Biquad[Index], Sig.L, Sig.N);
  FilterRun(FR, V.BiquadOwner[Index + 1], V.Biquad[Index + 1], Sig.R, Sig.N);
}

template <class TStage>
void StagePair(TStage& KL, TStage& KR, TRunSignal& Sig) {
  Sig.Split();
  StageRun(KL, Sig.L, Sig.N);
  StageRun(KR, Sig.R, Sig.N);
}


#if defined(__SSE2__)
// Frames I..I+3 of a mono run, Y, panned and added into the interleaved
// block by the gains and envelope levels; One for a single frame.
struct TPanning {
  __m128 GL, GR, VE;
  Single GainL, GainR, VolEnv2;
  explicit TPanning(const TZoneFrames& C)
      : GL(_mm_set1_ps(C.GainL)), GR(_mm_set1_ps(C.GainR)), VE(_mm_set1_ps(C.VolEnv2)),
        GainL(C.GainL), GainR(C.GainR), VolEnv2(C.VolEnv2) {}
  [[gnu::always_inline]] void Four(__m128 Y, Integer I, const Single* Lv1, const Single* Lv2,
                                   Single* __restrict Out) const {
    const __m128 A = _mm_add_ps(_mm_loadu_ps(Lv1 + I), _mm_mul_ps(_mm_loadu_ps(Lv2 + I), VE));
    const __m128 Lo = _mm_mul_ps(_mm_mul_ps(Y, GL), A);
    const __m128 Ro = _mm_mul_ps(_mm_mul_ps(Y, GR), A);
    _mm_storeu_ps(Out + 2 * I, _mm_add_ps(_mm_loadu_ps(Out + 2 * I), _mm_unpacklo_ps(Lo, Ro)));
    _mm_storeu_ps(Out + 2 * I + 4, _mm_add_ps(_mm_loadu_ps(Out + 2 * I + 4), _mm_unpackhi_ps(Lo, Ro)));
  }
  [[gnu::always_inline]] void One(Single Y, Integer I, const Single* Lv1, const Single* Lv2,
                                  Single* __restrict Out) const {
    const Single A = Lv1[I] + Lv2[I] * VolEnv2;
    Out[2 * I] += Y * GainL * A;
    Out[2 * I + 1] += Y * GainR * A;
  }
};

#if defined(__x86_64__)
// The four neighbours of frames A and B as floats, A's in the low half:
// in-lane steps then put those of four such pairs in frame order.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256 NeighbourPair(const SmallInt* D, Integer A,
                                                                                 Integer B) {
  const __m128i Lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(D + A - 1));
  const __m128i Both =
      _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(Lo), reinterpret_cast<const double*>(D + B - 1)));
  return _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(Both));
}

// Frames I..I+7 of a mono run, Y, panned and added into the interleaved
// block as TPanning::Four does four.
struct TPanning8 {
  __m256 GL, GR, VE;
  __attribute__((target("avx2"))) explicit TPanning8(const TZoneFrames& C)
      : GL(_mm256_set1_ps(C.GainL)), GR(_mm256_set1_ps(C.GainR)), VE(_mm256_set1_ps(C.VolEnv2)) {}
  [[gnu::always_inline]] __attribute__((target("avx2"))) inline void Eight(__m256 Y, Integer I, const Single* Lv1,
                                                                          const Single* Lv2,
                                                                          Single* __restrict Out) const {
    const __m256 A = _mm256_add_ps(_mm256_loadu_ps(Lv1 + I), _mm256_mul_ps(_mm256_loadu_ps(Lv2 + I), VE));
    const __m256 Lo = _mm256_mul_ps(_mm256_mul_ps(Y, GL), A);
    const __m256 Ro = _mm256_mul_ps(_mm256_mul_ps(Y, GR), A);
    // (L0 R0 L1 R1 | L4 R4 L5 R5) and (L2 R2 L3 R3 | L6 R6 L7 R7) into frame order.
    const __m256 U0 = _mm256_unpacklo_ps(Lo, Ro), U1 = _mm256_unpackhi_ps(Lo, Ro);
    const __m256 First = _mm256_permute2f128_ps(U0, U1, 0x20), Second = _mm256_permute2f128_ps(U0, U1, 0x31);
    _mm256_storeu_ps(Out + 2 * I, _mm256_add_ps(_mm256_loadu_ps(Out + 2 * I), First));
    _mm256_storeu_ps(Out + 2 * I + 8, _mm256_add_ps(_mm256_loadu_ps(Out + 2 * I + 8), Second));
  }
};

// A two-pole section over a read run and the panning of its outputs, as
// FusedRun's filtered pass takes them, eight frames panned at a time.
__attribute__((target("avx2"))) void SectionPanWide(const TZoneFrames& C, const Single* Buf, Integer N,
                                                     const Single* Lv1, const Single* Lv2,
                                                     Single* __restrict Out, TDirectForm1* Q) {
  const TPanning Pan(C);
  const TPanning8 Pan8(C);
  TDirectForm1 B = *Q;
  TSection4 Four(B);
  Integer I = 0;
  for (; I + 8 <= N; I += 8) {
    const __m128 Y0 = Four.Run(_mm_load_ps(Buf + I));
    const __m128 Y1 = Four.Run(_mm_load_ps(Buf + I + 4));
    Pan8.Eight(_mm256_set_m128(Y1, Y0), I, Lv1, Lv2, Out);
  }
  for (; I + 4 <= N; I += 4) Pan.Four(Four.Run(_mm_load_ps(Buf + I)), I, Lv1, Lv2, Out);
  Four.Store(B);
  for (; I < N; ++I) Pan.One(RunSection(B, Buf[I]), I, Lv1, Lv2, Out);
  *Q = B;
}

// The cubic read and panning of FusedRun eight frames at a time, for
// processors with 256-bit integer vectors: each lane takes the steps of
// the four-frame read, so the values are the same. The frames it did (the
// whole groups of eight); FusedRun does the rest.
template <Byte Loop, bool Buffered>
__attribute__((target("avx2"))) Integer FusedCubic8(const TZoneFrames& Frames, Single& Position,
                                                  Integer& Direction, Integer N, const Single* Lv1,
                                                  const Single* Lv2, Single* __restrict Out) {
  const TZoneFrames C = Frames;
  Single X = Position;
  Integer Dir = Direction;
  const Single Scale = C.Scale;
  const TPanning8 Pan8(C);
  const __m256 Zero = _mm256_setzero_ps(), FramesV = _mm256_set1_ps(C.Frames), Sc = _mm256_set1_ps(Scale),
               Half = _mm256_set1_ps(0.5f), Three = _mm256_set1_ps(3.0f), Two = _mm256_set1_ps(2.0f),
               Five = _mm256_set1_ps(5.0f);
  const __m256i One = _mm256_set1_epi32(1);
  auto Read = [&](Single P) {
    Single V[1];
    ReadFrame<kInterpolationCubic, 1>(P, C.D, V);
    return V[0] * Scale;
  };
  alignas(32) Integer Idx[8];
  Integer I = 0;
  auto Step = [&] {
    const Single P = X;
    AdvanceIn<Loop>(C, X, Dir);
    return P;
  };
  for (; I + 8 <= N; I += 8) {
    // Built from registers: eight stores read back as one would wait.
    const Single R0 = Step(), R1 = Step(), R2 = Step(), R3 = Step(), R4 = Step(), R5 = Step(), R6 = Step(),
                 R7 = Step();
    __m256 P = _mm256_setr_ps(R0, R1, R2, R3, R4, R5, R6, R7);
    P = _mm256_min_ps(_mm256_and_ps(_mm256_cmp_ps(P, Zero, _CMP_GE_OQ), P), FramesV);
    const __m256i Fl = _mm256_cvtps_epi32(_mm256_sub_ps(P, Half));
    __m256 Y;
    if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(One, Fl))) != 0) {
      // A frame on the first one: each read on its own.
      alignas(32) Single Q[8];
      _mm256_store_ps(Q, P);
      Y = _mm256_setr_ps(Read(Q[0]), Read(Q[1]), Read(Q[2]), Read(Q[3]), Read(Q[4]), Read(Q[5]), Read(Q[6]),
                         Read(Q[7]));
    } else {
      _mm256_store_si256(reinterpret_cast<__m256i*>(Idx), Fl);
      const __m256 V0 = NeighbourPair(C.D, Idx[0], Idx[4]), V1 = NeighbourPair(C.D, Idx[1], Idx[5]),
                   V2 = NeighbourPair(C.D, Idx[2], Idx[6]), V3 = NeighbourPair(C.D, Idx[3], Idx[7]);
      const __m256 T0 = _mm256_unpacklo_ps(V0, V1), T1 = _mm256_unpackhi_ps(V0, V1);
      const __m256 T2 = _mm256_unpacklo_ps(V2, V3), T3 = _mm256_unpackhi_ps(V2, V3);
      const __m256 Xm = _mm256_shuffle_ps(T0, T2, _MM_SHUFFLE(1, 0, 1, 0));
      const __m256 X0 = _mm256_shuffle_ps(T0, T2, _MM_SHUFFLE(3, 2, 3, 2));
      const __m256 X1 = _mm256_shuffle_ps(T1, T3, _MM_SHUFFLE(1, 0, 1, 0));
      const __m256 X2 = _mm256_shuffle_ps(T1, T3, _MM_SHUFFLE(3, 2, 3, 2));
      const __m256 F = _mm256_sub_ps(P, _mm256_cvtepi32_ps(Fl));
      const __m256 A = _mm256_mul_ps(
          Half, _mm256_sub_ps(_mm256_add_ps(_mm256_sub_ps(_mm256_mul_ps(Three, X0), _mm256_mul_ps(Three, X1)), X2),
                              Xm));
      const __m256 B = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(Two, X1), Xm),
                                     _mm256_mul_ps(Half, _mm256_add_ps(_mm256_mul_ps(Five, X0), X2)));
      const __m256 E = _mm256_mul_ps(Half, _mm256_sub_ps(X1, Xm));
      Y = _mm256_add_ps(_mm256_mul_ps(A, F), B);
      Y = _mm256_add_ps(_mm256_mul_ps(Y, F), E);
      Y = _mm256_add_ps(_mm256_mul_ps(Y, F), X0);
      Y = _mm256_mul_ps(Y, Sc);
    }
    if constexpr (Buffered) {
      _mm256_storeu_ps(Out + I, Y);
    } else {
      Pan8.Eight(Y, I, Lv1, Lv2, Out);
    }
  }
  Position = X;
  Direction = Dir;
  return I;
}

std::atomic<bool> GWideSteps{true};

// Asked once at start, so that the audio thread never waits on a first
// use.
const bool GHasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

bool Avx2Reads() { return GHasAvx2 && GWideSteps.load(std::memory_order_relaxed); }
#endif

// A mono zone on a loop whose chain is at most a two-pole first filter:
// positions, read, filter and panning into the block in one pass, four
// frames at a time, so that the chains of dependent steps of the position
// and of the filter overlap the rest. Each frame's arithmetic is that of
// the separate passes.
//
// With Buffered the scaled values go into Out, one per frame, unpanned.
// With Filtered the run is read into a buffer, filtered there and then
// panned: the section's four-step form takes most registers itself, so that
// in one loop with the read both would keep values on the stack.
template <Byte Mode, Byte Loop, bool Filtered, bool Buffered = false>
void FusedRun(const TZoneFrames& Frames, Single& Position, Integer& Direction, Integer N,
              const Single* Lv1, const Single* Lv2, Single* __restrict Out, TDirectForm1* Q) {
  if constexpr (Filtered) {
    alignas(16) Single Buf[kRun];
    FusedRun<Mode, Loop, false, true>(Frames, Position, Direction, N, nullptr, nullptr, Buf, nullptr);
#if defined(__x86_64__)
    if (Avx2Reads()) {
      SectionPanWide(Frames, Buf, N, Lv1, Lv2, Out, Q);
      return;
    }
#endif
    // The section's steps as SectionRun takes them, each group of four
    // panned as it comes: the panning fills the time the section's
    // dependent steps would leave idle.
    const TPanning Pan(Frames);
    TDirectForm1 B = *Q;
    TSection4 Four(B);
    Integer I = 0;
    for (; I + 4 <= N; I += 4) Pan.Four(Four.Run(_mm_load_ps(Buf + I)), I, Lv1, Lv2, Out);
    Four.Store(B);
    for (; I < N; ++I) Pan.One(RunSection(B, Buf[I]), I, Lv1, Lv2, Out);
    *Q = B;
    return;
  }
  Integer Done = 0;
#if defined(__x86_64__)
  if constexpr (Mode == kInterpolationCubic)
    if (Avx2Reads()) Done = FusedCubic8<Loop, Buffered>(Frames, Position, Direction, N, Lv1, Lv2, Out);
#endif
  // Locals throughout: nothing the loop stores can change them, so they
  // stay in registers, and the positions go to the read without a trip
  // through memory.
  const TZoneFrames C = Frames;
  Single X = Position;
  Integer Dir = Direction;
  const Single Scale = C.Scale;
  const __m128 Sc = _mm_set1_ps(Scale);
  const TPanning Pan(C);
  auto One = [&](Single P) {
    Single V[1];
    ReadFrame<Mode, 1>(P, C.D, V);
    return V[0] * Scale;
  };
  auto Next = [&] {
    const Single P = OnTheData(X, C.Frames);
    AdvanceIn<Loop>(C, X, Dir);
    return P;
  };
  // The position moves on frame by frame; OnTheData then takes four at
  // once: and-ing with "at least 0" gives 0 where the scalar test puts it
  // (NaN included), and the minimum with the frame count keeps the rest.
  const __m128 Zero = _mm_setzero_ps(), FramesV = _mm_set1_ps(C.Frames);
  auto Raw = [&] {
    const Single P = X;
    AdvanceIn<Loop>(C, X, Dir);
    return P;
  };
  Integer I = Done;
  for (; I + 4 <= N; I += 4) {
    const Single R0 = Raw(), R1 = Raw(), R2 = Raw(), R3 = Raw();
    __m128 P = _mm_setr_ps(R0, R1, R2, R3);
    P = _mm_min_ps(_mm_and_ps(_mm_cmpge_ps(P, Zero), P), FramesV);
    __m128 Y;
    bool Read = false;
    if constexpr (Mode == kInterpolationCubic) Read = Cubic4(P, C.D, Y);
    if (Read) {
      Y = _mm_mul_ps(Y, Sc);
    } else {
      alignas(16) Single Q[4];
      _mm_store_ps(Q, P);
      Y = _mm_setr_ps(One(Q[0]), One(Q[1]), One(Q[2]), One(Q[3]));
    }
    if constexpr (Buffered)
      _mm_storeu_ps(Out + I, Y);
    else
      Pan.Four(Y, I, Lv1, Lv2, Out);
  }
  for (; I < N; ++I) {
    const Single Y = One(Next());
    if constexpr (Buffered)
      Out[I] = Y;
    else
      Pan.One(Y, I, Lv1, Lv2, Out);
  }
  Position = X;
  Direction = Dir;
}

template <Byte Mode>
void Fused(const TZoneFrames& C, Single& X, Integer& Dir, Integer N, const Single* Lv1,
           const Single* Lv2, Single* Out, TDirectForm1* Q) {
  const bool F = Q != nullptr;
  switch (C.Loop) {
    case kLoopNone:
      (F ? FusedRun<Mode, kLoopNone, true> : FusedRun<Mode, kLoopNone, false>)(C, X, Dir, N, Lv1, Lv2, Out, Q);
      break;
    case kLoopForward:
      (F ? FusedRun<Mode, kLoopForward, true> : FusedRun<Mode, kLoopForward, false>)(C, X, Dir, N, Lv1, Lv2, Out, Q);
      break;
    case kLoopBackward:
      (F ? FusedRun<Mode, kLoopBackward, true> : FusedRun<Mode, kLoopBackward, false>)(C, X, Dir, N, Lv1, Lv2, Out, Q);
      break;
    default:
      (F ? FusedRun<Mode, kLoopAlternating, true> : FusedRun<Mode, kLoopAlternating, false>)(C, X, Dir, N, Lv1, Lv2, Out, Q);
      break;
  }
}

// The scaled values of N frames of a looping mono zone into Out, read as
// the fused loop reads them.
template <Byte Mode>
void FusedRead(const TZoneFrames& C, Single& X, Integer& Dir, Integer N, Single* Out) {
  switch (C.Loop) {
    case kLoopNone: FusedRun<Mode, kLoopNone, false, true>(C, X, Dir, N, nullptr, nullptr, Out, nullptr); break;
    case kLoopForward: FusedRun<Mode, kLoopForward, false, true>(C, X, Dir, N, nullptr, nullptr, Out, nullptr); break;
    case kLoopBackward: FusedRun<Mode, kLoopBackward, false, true>(C, X, Dir, N, nullptr, nullptr, Out, nullptr); break;
    default: FusedRun<Mode, kLoopAlternating, false, true>(C, X, Dir, N, nullptr, nullptr, Out, nullptr); break;
  }
}
#endif

// Whether every one of the next Want frames of a one-shot zone plays, so
// that the run can take the looping zones' fused pass: the position moves
// forward from at least From by a step of at least nothing and, the float
// sum's rounding over the run allowed for with room to spare, stays short of
// the sample's end after the last of them. The fused pass then reads and
// pans each frame as the frame-by-frame passes would; the run in which the
// sample ends takes those passes, which stop at its last frame.
inline bool OneShotRunPlays(const TZoneFrames& C, Single X, Integer Dir, Integer Want, Single From) {
  if (C.Loop != kLoopNone || Dir != 1 || !(C.Step >= 0.0f) || !(X >= From)) return false;
  const Double Slack = static_cast<Double>(Want) * static_cast<Double>(C.Frames) * 0x1p-21 + 1.0;
  return static_cast<Double>(X) + static_cast<Double>(Want) * static_cast<Double>(C.Step) + Slack <
         static_cast<Double>(C.Frames);
}

// The two-pole sections of a mono zone's first filter, when both copies
// are two-pole ones in the same state: the left one then serves both.
bool MonoSections(TSamplerZoneVoice& V, TDirectForm1*& QL, TDirectForm1*& QR) {
  QL = BiquadOf(V.Filter1->L, V.BiquadOwner[0], V.Biquad[0]);
  QR = BiquadOf(V.Filter1->R, V.BiquadOwner[1], V.Biquad[1]);
  return QL != nullptr && QR != nullptr && SameSection(*QL, *QR);
}

// The first filter of a zone whose only stage it is, when both copies are
// 24 dB resonant low-passes in step: the zone's runs can go to a batch.
T24DBResonantFilter2LP* BatchedLadder(const TSamplerZoneVoice& V, const TSamplerZone& Z) {
  if (!(Z.Filter1On && V.Filter1) || (Z.Shape1On && V.Shape1) || (Z.DistOn && V.Dist) ||
      (Z.Filter2On && V.Filter2) || (Z.Shape2On && V.Shape2))
    return nullptr;
  const TDSPMultiFilter& FL = V.Filter1->L;
  const TDSPMultiFilter& FR = V.Filter1->R;
  TDSPFilter* KL = FL.FReady ? FL.Filter() : nullptr;
  TDSPFilter* KR = FR.FReady ? FR.Filter() : nullptr;
  if (KL == nullptr || KR == nullptr || typeid(*KL) != typeid(T24DBResonantFilter2LP) || !KR->InStepWith(*KL))
    return nullptr;
  return static_cast<T24DBResonantFilter2LP*>(KL);
}

template <Byte Mode, Integer Ch>
void RenderPlain(TZoneFrames& C) {
  TSamplerZoneVoice& V = *C.V;
  const TSamplerZone& Z = *C.Z;
  Single X = V.Position;
  Integer Dir = V.Direction;
  Single Buf[2][kRun], Spare[kRun], Lv1[kRun], Lv2[kRun];
  bool Ended = false;
  auto Envelopes = [&](Integer N) __attribute__((always_inline)) {
    if (Z.Env1On)
      EnvelopeFrames(V.Env1Stage, V.Env1Time, V.Env1Mod, V.Env1RelLevel, V.Env1Level, V.Env1, C.B1,
                     Z.Env1Sustain, Z.Env1SustainOn, Z.Env1dBLog, Z.Env1Log, false, N, Lv1);
    else {
      std::fill_n(Lv1, N, V.Env1Level);
      V.Env1Time += N;
    }
    if (Z.Env2On && C.VolEnv2 != 0) {
      EnvelopeFrames(V.Env2Stage, V.Env2Time, V.Env2Mod, V.Env2RelLevel, V.Env2Level, V.Env2, C.B2,
                     Z.Env2Sustain, Z.Env2SustainOn, Z.Env2dBLog, Z.Env2Log, true, N, Lv2);
    } else {
      // The second envelope's frames count only through its share of the
      // volume: without one, its state moves on and the share is nothing.
      if (Z.Env2On)
        EnvelopeFrames<false>(V.Env2Stage, V.Env2Time, V.Env2Mod, V.Env2RelLevel, V.Env2Level, V.Env2,
                              C.B2, Z.Env2Sustain, Z.Env2SustainOn, Z.Env2dBLog, Z.Env2Log, true, N, Lv2);
      else
        V.Env2Time += N;
      std::fill_n(Lv2, N, 0.0f);
    }
  };
  for (Integer Done = 0; Done < C.Count && !Ended;) {
    const Integer Want = std::min(kRun, C.Count - Done);
#if defined(__SSE2__)
    // A looping mono zone plays every frame of the run, and so does a
    // one-shot one short of its end: its envelopes can go first, and the
    // rest in one pass. A filtered one-shot run takes it only where the
    // passes would filter four frames at a time too: with the cubic read,
    // clear of the first frames (whose read has no neighbour before them).
    if constexpr (Ch == 1) {
      TDirectForm1 *QL = nullptr, *QR = nullptr;
      const bool Filtered = Z.Filter1On && V.Filter1;
      if ((C.Loop != kLoopNone ||
           ((!Filtered || Mode == kInterpolationCubic) && OneShotRunPlays(C, X, Dir, Want, Filtered ? 2.0f : 0.0f))) &&
          !(Z.Shape1On && V.Shape1) && !(Z.DistOn && V.Dist) && !(Z.Filter2On && V.Filter2) &&
          !(Z.Shape2On && V.Shape2) && (!Filtered || MonoSections(V, QL, QR))) {
        Envelopes(Want);
        Fused<Mode>(C, X, Dir, Want, Lv1, Lv2, C.Out + 2 * Done, QL);
        if (QL != nullptr) *QR = *QL;
        Done += Want;
        continue;
      }
    }
#endif
    // A mono zone whose only stage is a 24 dB low-pass in step leaves the
    // filter and the panning to the card's batch.
    if constexpr (Ch == 1) {
      T24DBResonantFilter2LP* Ladder = C.Batch != nullptr ? BatchedLadder(V, Z) : nullptr;
      if (Ladder != nullptr) {
        TSamplerFilterBatch::TJob& Job = C.Batch->Take(Ladder);
        Integer N = Want;
#if defined(__SSE2__)
        if (C.Loop != kLoopNone || OneShotRunPlays(C, X, Dir, Want, 0.0f)) {
          FusedRead<Mode>(C, X, Dir, Want, Job.Buf);
        } else
#endif
        {
          Single Pos[kRun];
          N = LoopPositions(C, X, Dir, Pos, Want, Ended);
          ReadRun<Mode, 1, false>(Pos, N, C.D, C.Scale, Job.Buf, nullptr, nullptr);
        }
        if (N == 0) {
          C.Batch->Untake();
          continue;
        }
        Envelopes(N);
        for (Integer I = 0; I < N; ++I) Job.Level[I] = Lv1[I] + Lv2[I] * C.VolEnv2;
        Job.Right = V.Filter1->R.Filter();
        Job.MultiLeft = &V.Filter1->L;
        Job.MultiRight = &V.Filter1->R;
        Job.Out = C.Out + 2 * Done;
        Job.N = N;
        Job.GainL = C.GainL;
        Job.GainR = C.GainR;
        Done += N;
        continue;
      }
    }
    // 1. The read positions (each frame's from the one before), then the
    // sample at them, scaled.
    Single Pos[kRun];
    const Integer N = LoopPositions(C, X, Dir, Pos, Want, Ended);
    // A mono zone's first filter, when a two-pole one, runs with the read.
    TDirectForm1* Fused = nullptr;
    TDirectForm1* FusedRight = nullptr;
    if constexpr (Ch == 1)
      if (Z.Filter1On && V.Filter1 && !MonoSections(V, Fused, FusedRight)) Fused = nullptr;
    if (Fused != nullptr) {
      if constexpr (Ch == 1) ReadRun<Mode, Ch, true>(Pos, N, C.D, C.Scale, Buf[0], Buf[1], Fused);
      *FusedRight = *Fused;
    } else {
      ReadRun<Mode, Ch, false>(Pos, N, C.D, C.Scale, Buf[0], Buf[1], nullptr);
    }
    // 2. The envelopes.
    Envelopes(N);
    // 3. The signal chain.
    TRunSignal Sig{Buf[0], Ch == 2 ? Buf[1] : Buf[0], Spare, N};
    if (Z.Filter1On && V.Filter1 && Fused == nullptr) FilterPair(V, 0, V.Filter1->L, V.Filter1->R, Sig);
    if (Z.Shape1On && V.Shape1) StagePair(V.Shape1->L, V.Shape1->R, Sig);
    if (Z.DistOn && V.Dist) StagePair(V.Dist->L, V.Dist->R, Sig);
    if (Z.Filter2On && V.Filter2) FilterPair(V, 2, V.Filter2->L, V.Filter2->R, Sig);
    if (Z.Shape2On && V.Shape2) StagePair(V.Shape2->L, V.Shape2->R, Sig);
    // 4. Into the block.
    Single* __restrict Out = C.Out + 2 * Done;
    const Single* L = Sig.L;
    const Single* R = Sig.R;
    const Single GainL = C.GainL, GainR = C.GainR, VolEnv2 = C.VolEnv2;
    for (Integer I = 0; I < N; ++I) {
      const Single A = Lv1[I] + Lv2[I] * VolEnv2;
      Out[2 * I] += L[I] * GainL * A;
      Out[2 * I + 1] += R[I] * GainR * A;
    }
    Done += N;
  }
  V.Position = X;
  V.Direction = Dir;
  if (Ended) {
    V.State = 2;
    V.Env1Stage = V.Env2Stage = kEnvDone;
  }
}

template <Byte Mode, Integer Ch>
void RenderFM(TZoneFrames& C) {
  TSamplerZoneVoice& V = *C.V;
  const TSamplerZone& Z = *C.Z;
  Single X = V.Position;
  Integer Dir = V.Direction;
  const Single Lj = C.Lj, Li = C.Li, LoopLen = C.LoopLen;
  const bool Env1On = Z.Env1On, Env2On = Z.Env2On;
  const bool F1On = Z.Filter1On && V.Filter1, S1On = Z.Shape1On && V.Shape1, DOn = Z.DistOn && V.Dist,
             F2On = Z.Filter2On && V.Filter2, S2On = Z.Shape2On && V.Shape2;
  for (Integer Fr = 0; Fr < C.Count; ++Fr) {
    Integer& Tm = V.Env1Time;
    if (V.FMStage == kEnvRunning) {
      if (Tm < C.FMA)
        V.FMLevel = static_cast<Single>(Tm) * C.FMAR;
      else if (Tm < C.FMA + C.FMD)
        V.FMLevel = 1.0f - (1.0f - Z.FMSustain) * static_cast<Single>(Tm - C.FMA) * C.FMDR;
      else {
        V.FMLevel = Z.FMSustain;
        if (!Z.FMSustainOn) {
          V.FMStage = kEnvReleasing;
          V.FMRelLevel = V.FMLevel;
          Tm = 0;
        }
      }
    } else if (V.FMStage == kEnvReleasing) {
      if (Tm < C.FMR)
        V.FMLevel = (1.0f - static_cast<Single>(Tm) * C.FMRR) * V.FMRelLevel;
      else {
        V.FMStage = kEnvDone;
        V.FMLevel = 0;
      }
    }
    const Single Lv = V.FMLevel;
    const Single D1 = Lv * Z.FMMod1EnvAmt + Z.FMMod1Depth;
    const Single D2 = Lv * Z.FMMod2EnvAmt + Z.FMMod2Depth;
    const Single D3 = Lv * Z.FMMod3EnvAmt + Z.FMMod3Depth;
    auto M = [&](Single Ph) { return V.FM->ValueAtPhase(Ph); };
    Single Y = X;
    switch (Z.FMRoute) {
      case 0: {
        const Single Y3 = D3 > 0 ? X + D3 * M(X) : X;
        const Single Y2 = D2 > 0 ? X + D2 * M(Y3) : X;
        Y = D1 > 0 ? X + D1 * M(Y2) : X;
        break;
      }
      case 1: {
        Single Y2 = X;
        if (D3 > 0) Y2 += D3 * M(X);
        if (D2 > 0) Y2 += D2 * M(X);
        Y = D1 > 0 ? X + D1 * M(Y2) : X;
        break;
      }
      case 2:
        if (D3 > 0) Y += D3 * M(X);
        if (D2 > 0) Y += D2 * M(X);
        if (D1 > 0) Y += D1 * M(X);
        break;
      case 3: {
        const Single Y3 = D3 > 0 ? X + D3 * M(X) : X;
        if (D2 > 0) Y += D2 * M(Y3);
        if (D1 > 0) Y += D1 * M(X);
        break;
      }
      default:
        break;
    }
    if (LoopLen > 0) {
      if (Y >= Li)
        Y -= LoopLen;
      else if (Y < Lj)
        Y += LoopLen;
    }
    Single Val[Ch];
    ReadFrame<Mode, Ch>(OnTheData(Y, C.Frames), C.D, Val);
    Single Left = Val[0] * C.Scale;
    Single Right = Val[Ch - 1] * C.Scale;
    if (!Advance(C, X, Dir)) {
      V.State = 2;
      V.Env1Stage = V.Env2Stage = kEnvDone;
      break;
    }
    if (Env1On)
      StepEnvelope(V.Env1Stage, V.Env1Time, V.Env1Mod, V.Env1RelLevel, V.Env1Level, V.Env1, C.B1,
                   Z.Env1Sustain, Z.Env1SustainOn, Z.Env1dBLog, Z.Env1Log, false);
    if (Env2On)
      StepEnvelope(V.Env2Stage, V.Env2Time, V.Env2Mod, V.Env2RelLevel, V.Env2Level, V.Env2, C.B2,
                   Z.Env2Sustain, Z.Env2SustainOn, Z.Env2dBLog, Z.Env2Log, true);
    if (F1On) ProcessPair(V.Filter1->L, V.Filter1->R, Left, Right);
    if (S1On) ProcessPair(V.Shape1->L, V.Shape1->R, Left, Right);
    if (DOn) ProcessPair(V.Dist->L, V.Dist->R, Left, Right);
    if (F2On) ProcessPair(V.Filter2->L, V.Filter2->R, Left, Right);
    if (S2On) ProcessPair(V.Shape2->L, V.Shape2->R, Left, Right);
    const Single A = V.Env1Level + V.Env2Level * C.VolEnv2;
    C.Out[2 * Fr] += Left * C.GainL * A;
    C.Out[2 * Fr + 1] += Right * C.GainR * A;
    ++V.Env1Time;
    ++V.Env2Time;
  }
  V.Position = X;
  V.Direction = Dir;
}

}  // namespace

// ---- The card's filter batch ---------------------------------------------------

TSamplerFilterBatch::TJob& TSamplerFilterBatch::Take(T24DBResonantFilter2LP* Left) {
  bool Waits = Count >= kJobs;
  for (Integer K = 0; K < Count && !Waits; ++K) Waits = Jobs[K].Left == Left;
  if (Waits) Run();
  TJob& J = Jobs[Count++];
  J.Left = Left;
  return J;
}

void TSamplerFilterBatch::Run() {
  for (Integer G = 0; G < Count; G += 8) {
    const Integer Lanes = std::min<Integer>(8, Count - G);
    T24DBResonantFilter2LP* F[8];
    Single* B[8];
    Integer Common = kSamplerRun;
    for (Integer K = 0; K < Lanes; ++K) {
      F[K] = Jobs[G + K].Left;
      B[K] = Jobs[G + K].Buf;
      Common = std::min(Common, Jobs[G + K].N);
    }
    T24DBResonantFilter2LP::ProcessRuns(F, B, Lanes, Common);
    for (Integer K = 0; K < Lanes; ++K)
      if (Jobs[G + K].N > Common) F[K]->ProcessRun(B[K] + Common, Jobs[G + K].N - Common);
  }
  for (Integer K = 0; K < Count; ++K) {
    TJob& J = Jobs[K];
    J.Right->CopyStateFrom(*J.Left);
    J.MultiLeft->FOut = J.Left->FOut;
    J.MultiRight->FOut = J.MultiLeft->FOut;
    Single* __restrict Out = J.Out;
    Integer I = 0;
#if defined(__SSE2__)
    const __m128 GL = _mm_set1_ps(J.GainL), GR = _mm_set1_ps(J.GainR);
    for (; I + 4 <= J.N; I += 4) {
      const __m128 Y = _mm_load_ps(J.Buf + I), A = _mm_loadu_ps(J.Level + I);
      const __m128 Lo = _mm_mul_ps(_mm_mul_ps(Y, GL), A), Ro = _mm_mul_ps(_mm_mul_ps(Y, GR), A);
      _mm_storeu_ps(Out + 2 * I, _mm_add_ps(_mm_loadu_ps(Out + 2 * I), _mm_unpacklo_ps(Lo, Ro)));
      _mm_storeu_ps(Out + 2 * I + 4, _mm_add_ps(_mm_loadu_ps(Out + 2 * I + 4), _mm_unpackhi_ps(Lo, Ro)));
    }
#endif
    for (; I < J.N; ++I) {
      const Single A = J.Level[I];
      Out[2 * I] += J.Buf[I] * J.GainL * A;
      Out[2 * I + 1] += J.Buf[I] * J.GainR * A;
    }
  }
  Count = 0;
}

// ---- Zone state --------------------------------------------------------------

void TSamplerZoneVoice::ClearState() {
  ForgetCutoffs();
  Position = 0;
  State = 0;
  Direction = 1;
  Env1Stage = Env2Stage = FMStage = 0;
  Env1Time = Env2Time = 0;
  Env1Level = Env1RelLevel = Env2Level = Env2RelLevel = FMLevel = FMRelLevel = 0;
  Env1Mod = Env2Mod = 0;
}

void TSamplerZoneVoice::SetRates(Integer SampleRate, Byte BlockMs, Integer ControlRate) {
  ForgetCutoffs();
  auto Rate = [&](auto& Pair) {
    if (!Pair) return;
    Pair->L.SetSampleRate(SampleRate, BlockMs);
    Pair->R.SetSampleRate(SampleRate, BlockMs);
  };
  Rate(Filter1);
  Rate(Filter2);
  Rate(Dist);
  Rate(Shape1);
  Rate(Shape2);
  // LFOs are stepped once per block: they run at the control rate.
  for (auto& L : Lfo)
    if (L) L->SetSampleRate(ControlRate, BlockMs);
}

bool TSamplerZoneVoice::Provide(const TSamplerZoneNeeds& Needs, Integer SampleRate, Byte BlockMs,
                                Integer ControlRate) {
  ForgetCutoffs();
  bool Made = false;
  auto Make = [&](bool Need, auto& Pair) {
    if (!Need || Pair) return;
    Pair = std::make_unique<typename std::remove_reference_t<decltype(Pair)>::element_type>();
    Pair->L.SetSampleRate(SampleRate, BlockMs);
    Pair->R.SetSampleRate(SampleRate, BlockMs);
    Made = true;
  };
  Make(Needs.Filter1, Filter1);
  Make(Needs.Filter2, Filter2);
  Make(Needs.Dist, Dist);
  Make(Needs.Shape1, Shape1);
  Make(Needs.Shape2, Shape2);
  for (int N = 0; N < 3; ++N)
    if (Needs.Lfo[N] && !Lfo[N]) {
      Lfo[N] = std::make_unique<TDSPOscillator>();
      Lfo[N]->SetSampleRate(ControlRate, BlockMs);
      Lfo[N]->SetAmplitude(1.0f);
      Made = true;
    }
  if (Needs.FM && !FM) {
    FM = std::make_unique<TDSPOscillator>();
    Made = true;
  }

  // Every type a zone gives a filter, shaper or oscillator: the object in
  // use takes one the zones use (a new object starts with a type of its
  // own), the stock one of each other.
  auto FilterPairTypes = [&](TPair<TDSPMultiFilter>* Pair, Integer Stock0, const std::bitset<51>& Types) {
    const Integer First = FirstType(Types);
    if (Pair == nullptr || First < 0) return;
    TDSPMultiFilter* Sides[2] = {&Pair->L, &Pair->R};
    for (Integer Side = 0; Side < 2; ++Side) {
      TDSPMultiFilter& F = *Sides[Side];
      if (!Types[static_cast<size_t>(F.FFilterType)]) {
        F.SetFilterType(static_cast<Single>(First));
        Made = true;
      }
      Made |= StockUp(FilterStock[Stock0 + Side], Types, F.FFilterType, [&](Integer T) {
        std::unique_ptr<TDSPFilter> O = CreateFilterOfType(T);
        O->SetSampleRate(SampleRate, BlockMs);
        return O;
      });
    }
  };
  FilterPairTypes(Filter1.get(), 0, Needs.FilterTypes[0]);
  FilterPairTypes(Filter2.get(), 2, Needs.FilterTypes[1]);
  auto ShapePairTypes = [&](TPair<TDSPMultiShaper1>* Pair, Integer Stock0, const std::bitset<51>& Types) {
    const Integer First = FirstType(Types);
    if (Pair == nullptr || First < 0) return;
    TDSPMultiShaper1* Sides[2] = {&Pair->L, &Pair->R};
    for (Integer Side = 0; Side < 2; ++Side) {
      TDSPMultiShaper1& K = *Sides[Side];
      Integer& Held = ShapeHeld[Stock0 + Side];
      if (!Types[static_cast<size_t>(K.FType)] && ShapeTypeBuilds(First)) {
        K.SetShapeType(static_cast<Single>(First));
        Held = First;
        Made = true;
      }
      Made |= StockUp(ShapeStock[Stock0 + Side], Types, Held, [&](Integer T) {
        std::unique_ptr<TDSPShaper> O = ShapeTypeBuilds(T) ? CreateShaperOfType(T) : nullptr;
        if (O) O->SetSampleRate(SampleRate, BlockMs);
        return O;
      });
    }
  };
  ShapePairTypes(Shape1.get(), 0, Needs.ShapeTypes[0]);
  ShapePairTypes(Shape2.get(), 2, Needs.ShapeTypes[1]);
  TDSPOscillator* Oscillators[4] = {Lfo[0].get(), Lfo[1].get(), Lfo[2].get(), FM.get()};
  for (Integer N = 0; N < 4; ++N) {
    TDSPOscillator* O = Oscillators[N];
    const Integer First = FirstType(Needs.Waves[N]);
    if (O == nullptr || First < 0) continue;
    if (!Needs.Waves[N][static_cast<size_t>(O->FWaveIndex)]) {
      O->SetWaveType(static_cast<Single>(First));
      Made = true;
    }
    Made |= StockUp(WaveStock[N], Needs.Waves[N], O->FWaveIndex,
                    [&](Integer T) { return CreateWaveOscillator(T); });
  }
  return Made;
}

void TSamplerZoneNeeds::Add(const TSamplerZone& Z) {
  Filter1 |= Z.Filter1On != 0;
  Filter2 |= Z.Filter2On != 0;
  Dist |= Z.DistOn != 0;
  Shape1 |= Z.Shape1On != 0;
  Shape2 |= Z.Shape2On != 0;
  FM |= Z.FMOn != 0;
  Lfo[0] |= Z.LFO1On != 0;
  Lfo[1] |= Z.LFO2On != 0;
  Lfo[2] |= Z.LFO3On != 0;
  // Every zone applies its types to the objects of the state it takes,
  // whether it has them on or not.
  FilterTypes[0].set(static_cast<size_t>(FilterTypeNumber(Z.Filter1Type)));
  FilterTypes[1].set(static_cast<size_t>(FilterTypeNumber(Z.Filter2Type)));
  ShapeTypes[0].set(static_cast<size_t>(ShapeTypeNumber(Z.Shape1Type)));
  ShapeTypes[1].set(static_cast<size_t>(ShapeTypeNumber(Z.Shape2Type)));
  Waves[0].set(static_cast<size_t>(WaveNumber(Z.LFO1Wave)));
  Waves[1].set(static_cast<size_t>(WaveNumber(Z.LFO2Wave)));
  Waves[2].set(static_cast<size_t>(WaveNumber(Z.LFO3Wave)));
  Waves[3].set(static_cast<size_t>(WaveNumber(Z.FMWaveform)));
}

void TSamplerZoneNeeds::Add(const TSamplerZoneNeeds& N) {
  Filter1 |= N.Filter1;
  Filter2 |= N.Filter2;
  Dist |= N.Dist;
  Shape1 |= N.Shape1;
  Shape2 |= N.Shape2;
  FM |= N.FM;
  for (int K = 0; K < 3; ++K) Lfo[K] |= N.Lfo[K];
  for (int K = 0; K < 2; ++K) {
    FilterTypes[K] |= N.FilterTypes[K];
    ShapeTypes[K] |= N.ShapeTypes[K];
  }
  for (int K = 0; K < 4; ++K) Waves[K] |= N.Waves[K];
}

TSamplerZoneNeeds ZoneNeeds(const TSamplerInstrument& Instrument) {
  TSamplerZoneNeeds N;
  for (const auto& Z : Instrument.Zones) N.Add(*Z);
  return N;
}

TSamplerZoneNeeds ZoneNeeds(const TSampler& Sampler) {
  TSamplerZoneNeeds N;
  for (Integer B = 0; B < kSamplerBankSlots; ++B)
    for (Integer I = 0; I < kSamplerInstrumentSlots; ++I)
      if (const TSamplerInstrument* Instr = Sampler.InstrumentAt(B, I)) N.Add(ZoneNeeds(*Instr));
  return N;
}

// ---- Engine ------------------------------------------------------------------

TDSPSamplerInstr::TDSPSamplerInstr() { ResetVoiceState(); }

TDSPSamplerInstr::~TDSPSamplerInstr() { ResetVoiceState(); }

void TDSPSamplerInstr::ResetVoiceState() {
  FInstrument = nullptr;
  FZoneCount = 0;
  FActive = 0;
  FBound = 0;
  for (auto& V : FZones) V->Zone = -1;
}

void TDSPSamplerInstr::Reserve(Integer Count, const TSamplerZoneNeeds& Needs) {
  FNeeds.Add(Needs);
  while (static_cast<Integer>(FZones.size()) < Count) FZones.push_back(std::make_unique<TSamplerZoneVoice>());
  for (Integer S = 0; S < static_cast<Integer>(FZones.size()); ++S) {
    TSamplerZoneVoice& V = *FZones[S];
    if (!V.Provide(FNeeds, FSampleRate, FBlockMs, FControlRate)) continue;
    // A state that plays takes its zone's parameters into what was made.
    // A stale selection's instrument may be freed: it takes them when the
    // engine selects again.
    if (S < FBound && FInstrument != nullptr && !SelectionStale() && V.Zone >= 0 &&
        V.Zone < static_cast<Integer>(FInstrument->Zones.size()))
      for (Integer Code = 0; Code < kParameterCodes; ++Code)
        ApplyParameter(V, *FInstrument->Zones[V.Zone], Code);
  }
}

TSamplerZoneVoice* TDSPSamplerInstr::ZoneState(Integer Z) const {
  for (Integer S = 0; S < FBound; ++S)
    if (FZones[S]->Zone == Z) return FZones[S].get();
  return nullptr;
}

void TDSPSamplerInstr::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPSamplerControl::SetSampleRate(SampleRate, BlockMs);
  for (auto& V : FZones) V->SetRates(FSampleRate, FBlockMs, FControlRate);
}

uint32_t TDSPSamplerInstr::CurrentGeneration() const {
  return FSampler != nullptr ? FSampler->InstrumentGeneration(FBank, FIndex) : 0;
}

void TDSPSamplerInstr::StartZoneState(TSamplerZoneVoice& V, Integer Z) {
  V.ClearState();
  V.Zone = Z;
  V.ZoneSerial = FInstrument->Zones[Z]->Serial.Value;
  for (auto& L : V.Lfo)
    if (L) L->SetAmplitude(1.0f);
}

void TDSPSamplerInstr::BindZones(bool Restart, bool Release) {
  FBoundKey = FKey;
  const auto& Zones = FInstrument->Zones;
  const Integer Velocity = VelocityValue();
  auto Sounds = [&](Integer Z) { return ZoneSounds(*Zones[Z], FKey, Velocity); };
  const Integer States = static_cast<Integer>(FZones.size());
  // 1. States of zones that are gone or no longer sound become free.
  for (Integer S = 0; S < FBound; ++S) {
    TSamplerZoneVoice& V = *FZones[S];
    if (V.Zone < 0 || V.Zone >= FZoneCount || Zones[V.Zone]->Serial.Value != V.ZoneSerial || !Sounds(V.Zone))
      V.Zone = -1;
  }
  // 2. Each zone that sounds and has no state takes a free one: the one
  // it had before when it is free (its filters and waves are set up
  // already), else any. Without a free state the zone stays silent.
  for (Integer Z = 0; Z < FZoneCount; ++Z) {
    if (!Sounds(Z)) continue;
    Integer Own = -1, Free = -1;
    for (Integer S = 0; S < States && Own < 0; ++S) {
      const TSamplerZoneVoice& V = *FZones[S];
      if (V.Zone == Z) Own = S;
      else if (V.Zone < 0 && (Free < 0 || V.ZoneSerial == Zones[Z]->Serial.Value)) Free = S;
    }
    if (Own >= 0 || Free < 0) continue;
    TSamplerZoneVoice& V = *FZones[Free];
    const TSamplerZone& R = *Zones[Z];
    StartZoneState(V, Z);
    for (Integer Code = 0; Code < kParameterCodes; ++Code) ApplyParameter(V, R, Code);
    if (Restart) RestartZone(V);
    if (Release) {
      // The note was let go before the zone came: it joins the release.
      V.State = 1;
      if (R.Env1On) V.Env1Stage = kEnvReleasing;
      if (R.Env2On) V.Env2Stage = kEnvReleasing;
    }
  }
  // 3. The states that play to the front, in zone order (the order in
  // which the zones are summed).
  std::sort(FZones.begin(), FZones.end(), [](const auto& A, const auto& B) {
    constexpr Integer kFree = std::numeric_limits<Integer>::max();
    const Integer Za = A->Zone < 0 ? kFree : A->Zone, Zb = B->Zone < 0 ? kFree : B->Zone;
    return Za < Zb;
  });
  FBound = 0;
  while (FBound < States && FZones[FBound]->Zone >= 0) ++FBound;
}

void TDSPSamplerInstr::Select(Integer Bank, Integer Index) {
  FBank = Bank;
  FIndex = Index;
  FActive = 0;
  ResetVoiceState();
  if (FSampler == nullptr) return;
  FGeneration = CurrentGeneration();
  TSamplerInstrument* I = FSampler->InstrumentAt(Bank, Index);
  if (I == nullptr) return;
  FInstrument = I;
  FZoneCount = static_cast<Integer>(I->Zones.size());
  if (FZoneCount <= 0) return;
  Reserve(MaxZonesOnOneKey(*I), ZoneNeeds(*I));
  FActive = 1;
  RestartZones();
}

void TDSPSamplerInstr::Reselect() {
  const Integer OldCount = FActive ? FZoneCount : 0;
  FGeneration = CurrentGeneration();
  TSamplerInstrument* I = FSampler != nullptr ? FSampler->InstrumentAt(FBank, FIndex) : nullptr;
  FInstrument = I;
  const Integer N = I != nullptr ? static_cast<Integer>(I->Zones.size()) : 0;
  if (N <= 0) {
    FInstrument = N < 0 ? nullptr : I;
    FZoneCount = 0;
    FActive = 0;
    FBound = 0;
    for (auto& V : FZones) V->Zone = -1;
    return;
  }
  Reserve(MaxZonesOnOneKey(*I), ZoneNeeds(*I));
  // The states of zones that remain follow their zones to their new
  // places, so their notes go on where they are; the others become free.
  for (Integer S = 0; S < FBound; ++S) {
    TSamplerZoneVoice& V = *FZones[S];
    Integer Found = -1;
    if (OldCount > 0 && V.ZoneSerial != 0)
      for (Integer Z = 0; Z < N && Found < 0; ++Z)
        if (I->Zones[Z]->Serial.Value == V.ZoneSerial) Found = Z;
    V.Zone = Found;
  }
  FZoneCount = N;
  // New zones take every parameter of their zone; those that stayed keep
  // theirs.
  BindZones(FStarted != 0, FNoteState == kSamplerNoteReleased && FReleaseProcessed);
  FActive = 1;
}

void TDSPSamplerInstr::NoteOn(TDSPSamplerControl* Previous) {
  // An engine that has not rendered since its selection was requested has
  // no zone state yet to take the previous note's into.
  BringSelectionUpToDate();
  auto* P = dynamic_cast<TDSPSamplerInstr*>(Previous);
  if (P != nullptr && P != this) P->BringSelectionUpToDate();
  TDSPSamplerControl::NoteOn(Previous);
  if (P == nullptr || P == this) return;
  // A new key may sound other zones.
  if (FActive && FKey != FBoundKey) BindZones(true, false);
  const Integer N = std::min(FZoneCount, P->FZoneCount);
  for (Integer S = 0; S < FBound; ++S) {
    TSamplerZoneVoice& V = *FZones[S];
    if (V.Zone >= N) continue;
    V.State = 0;
    V.Env1Stage = V.Env2Stage = V.FMStage = 0;
    const TSamplerZoneVoice* W = P->ZoneState(V.Zone);
    if (W == nullptr) continue;
    V.Env1Time = W->Env1Time;
    V.Env2Time = W->Env2Time;
    V.Direction = W->Direction;
    V.Env1Level = W->Env1Level;
    V.Env1RelLevel = W->Env1RelLevel;
    V.Env2Level = W->Env2Level;
    V.Env2RelLevel = W->Env2RelLevel;
    V.Env1Mod = W->Env1Mod;
    V.Env2Mod = W->Env2Mod;
  }
}

void TDSPSamplerInstr::StopNote() {
  TDSPSamplerControl::StopNote();
  for (Integer S = 0; S < FBound; ++S) FZones[S]->Env1Time = FZones[S]->Env2Time = 0;
}

void TDSPSamplerInstr::ParameterChanged(Integer Code) {
  // An idle engine may still point at an instrument whose bank has gone:
  // the next note or block selects again and applies every parameter.
  if (FInstrument == nullptr || SelectionStale()) return;
  const Integer N = std::min(FZoneCount, static_cast<Integer>(FInstrument->Zones.size()));
  for (Integer S = 0; S < FBound; ++S)
    if (FZones[S]->Zone < N) ApplyParameter(*FZones[S], *FInstrument->Zones[FZones[S]->Zone], Code);
}

void TDSPSamplerInstr::ApplyParameter(TSamplerZoneVoice& V, const TSamplerZone& Z, Integer Code) {
  V.ForgetCutoffs();
  const Integer Spm = FSamplesPerMs;
  auto Ms = [&](Single X) { return RoundToInt(X * static_cast<Single>(Spm)); };
  auto SetFilter = [](TDSPMultiFilter& F, Integer What, Single Value) {
    TDSPFilter* Filt = F.Filter();
    if (Filt == nullptr) return;
    if (What == 0) Filt->SetCutoff(Value);
    if (What == 1) Filt->SetResonance(Value);
    if (What == 2) Filt->SetBandwidth(Value);
  };
  // Sets both copies of a pair, when the state has the pair.
  auto Both = [](auto& Pair, auto Set) {
    if (!Pair) return;
    Set(Pair->L);
    Set(Pair->R);
  };
  switch (Code) {
    case 54: case 55: case 57: case 206: case 207: case 204: case 205: case 220: case 222:
      EnvTimes(V.Env1, Spm, Z.Env1Wait, Z.Env1Attack, Z.Env1Hold0, Z.Env1Decay, Z.Env1Hold,
               Z.Env1Attack2, Z.Env1Decay2, Z.Env1Hold2, Z.Env1Release);
      break;
    case 197: case 198: case 199: case 210: case 211: case 208: case 209: case 221: case 223:
      EnvTimes(V.Env2, Spm, Z.Env2Wait, Z.Env2Attack, Z.Env2Hold0, Z.Env2Decay, Z.Env2Hold,
               Z.Env2Attack2, Z.Env2Decay2, Z.Env2Hold2, Z.Env2Release);
      break;
    case 90: Both(V.Filter1, [&](auto& K) { SetFilter(K, 0, Z.Filter1Cutoff); }); break;
    case 91: Both(V.Filter1, [&](auto& K) { SetFilter(K, 1, Z.Filter1Q); }); break;
    case 155: Both(V.Filter1, [&](auto& K) { SetFilter(K, 2, Z.Filter1B); }); break;
    case 92:
      if (V.Filter1) {
        SetFilterTypeFrom(V.Filter1->L, Z.Filter1Type, V.FilterStock[0]);
        SetFilterTypeFrom(V.Filter1->R, Z.Filter1Type, V.FilterStock[1]);
      }
      V.BiquadOwner[0] = V.BiquadOwner[1] = nullptr;
      break;
    case 120: Both(V.Filter2, [&](auto& K) { SetFilter(K, 0, Z.Filter2Cutoff); }); break;
    case 121: Both(V.Filter2, [&](auto& K) { SetFilter(K, 1, Z.Filter2Q); }); break;
    case 156: Both(V.Filter2, [&](auto& K) { SetFilter(K, 2, Z.Filter2B); }); break;
    case 157:
      if (V.Filter2) {
        SetFilterTypeFrom(V.Filter2->L, Z.Filter2Type, V.FilterStock[2]);
        SetFilterTypeFrom(V.Filter2->R, Z.Filter2Type, V.FilterStock[3]);
      }
      V.BiquadOwner[2] = V.BiquadOwner[3] = nullptr;
      break;
    case 124: Both(V.Dist, [&](auto& K) { K.SetMix(Z.DistAmt); }); break;
    case 125: Both(V.Dist, [&](auto& K) { K.SetUpperThreshold(Z.DistPosThresh); }); break;
    case 126: Both(V.Dist, [&](auto& K) { K.SetLowerThreshold(Z.DistNegThresh); }); break;
    case 127: Both(V.Dist, [&](auto& K) { K.SetUpperValue(Z.DistPosClamp); }); break;
    case 128: Both(V.Dist, [&](auto& K) { K.SetLowerValue(Z.DistNegClamp); }); break;
    case 129: Both(V.Shape1, [&](auto& K) { K.SetShapeAmount(Z.Shape1Amt); }); break;
    case 158:
      if (V.Shape1) {
        SetShapeFrom(V.Shape1->L, Z.Shape1Type, V.ShapeStock[0], V.ShapeHeld[0]);
        SetShapeFrom(V.Shape1->R, Z.Shape1Type, V.ShapeStock[1], V.ShapeHeld[1]);
      }
      break;
    case 130: Both(V.Shape2, [&](auto& K) { K.SetShapeAmount(Z.Shape2Amt); }); break;
    case 131:
      if (V.Shape2) {
        SetShapeFrom(V.Shape2->L, Z.Shape2Type, V.ShapeStock[2], V.ShapeHeld[2]);
        SetShapeFrom(V.Shape2->R, Z.Shape2Type, V.ShapeStock[3], V.ShapeHeld[3]);
      }
      break;
    case 100:
      if (V.Lfo[0]) SetWaveFrom(*V.Lfo[0], Z.LFO1Wave, V.WaveStock[0]);
      break;
    case 115:
      if (V.Lfo[1]) SetWaveFrom(*V.Lfo[1], Z.LFO2Wave, V.WaveStock[1]);
      break;
    case 135:
      if (V.Lfo[2]) SetWaveFrom(*V.Lfo[2], Z.LFO3Wave, V.WaveStock[2]);
      break;
    // An LFO is stepped once per block at ten times the block rate, so ten
    // times the wanted frequency makes it run at that frequency.
    case 101:
      if (V.Lfo[0]) V.Lfo[0]->SetFrequency(NoteToFrequency(Z.LFO1Freq) * 10.0f);
      break;
    case 116:
      if (V.Lfo[1]) V.Lfo[1]->SetFrequency(NoteToFrequency(Z.LFO2Freq) * 10.0f);
      break;
    case 136:
      if (V.Lfo[2]) V.Lfo[2]->SetFrequency(NoteToFrequency(Z.LFO3Freq) * 10.0f);
      break;
    case 188:
      if (V.Lfo[0]) V.Lfo[0]->SetAmplitude(Z.LFO1Amp);
      break;
    case 189:
      if (V.Lfo[1]) V.Lfo[1]->SetAmplitude(Z.LFO2Amp);
      break;
    case 190:
      if (V.Lfo[2]) V.Lfo[2]->SetAmplitude(Z.LFO3Amp);
      break;
    case 230: V.LfoDelay[0] = Ms(Z.LFO1Hold); break;
    case 231: V.LfoDelay[1] = Ms(Z.LFO2Hold); break;
    case 232: V.LfoDelay[2] = Ms(Z.LFO3Hold); break;
    case 173:
      if (V.FM) SetWaveFrom(*V.FM, Z.FMWaveform, V.WaveStock[3]);
      break;
    case 182: V.PAttLength = Ms(Z.PAttLength); break;
    case 185: V.PRelLength = Ms(Z.PRelLength); break;
    case 187: V.GlideLength = Ms(Z.PGlideLength); break;
    default: break;
  }
}

void TDSPSamplerInstr::RestartZones() {
  BindZones(false, false);
  for (Integer S = 0; S < FBound; ++S) RestartZone(*FZones[S]);
}

void TDSPSamplerInstr::RestartZone(TSamplerZoneVoice& V) {
  const TSamplerZone& R = *FInstrument->Zones[V.Zone];
  V.ClearState();
  V.Env1Stage = R.Env1On ? kEnvRunning : kEnvDone;
  V.Env2Stage = R.Env2On ? kEnvRunning : kEnvDone;
  if (R.LFO1Reset && V.Lfo[0]) V.Lfo[0]->ResetPhase();
  if (R.LFO2Reset && V.Lfo[1]) V.Lfo[1]->ResetPhase();
  if (R.LFO3Reset && V.Lfo[2]) V.Lfo[2]->ResetPhase();
}

void TDSPSamplerInstr::BringSelectionUpToDate() {
  if (FPending.load(std::memory_order_acquire)) {
    ApplyPendingSelection();
    for (Integer Code = 0; Code < kParameterCodes; ++Code) ParameterChanged(Code);
  } else if (SelectionStale()) {
    // The instrument's zones changed since the selection (added, removed,
    // moved, or its bank replaced): the records may be gone. Select anew
    // before touching them; the zones that remain play on.
    Reselect();
  }
}

namespace {
void FetchZoneState(const TSamplerZoneVoice& V) {
  const char* P = reinterpret_cast<const char*>(&V);
  for (size_t K = 0; K < sizeof(TSamplerZoneVoice); K += 64) __builtin_prefetch(P + K);
}

// The filter and LFO objects a zone state runs (the state itself fetched
// already).
void FetchZoneObjects(const TSamplerZoneVoice& W) {
  if (W.Filter1) {
    __builtin_prefetch(&W.Filter1->L.FFilter);
    __builtin_prefetch(&W.Filter1->R.FFilter);
  }
  for (const auto& L : W.Lfo)
    if (L) {
      __builtin_prefetch(L.get());
      __builtin_prefetch(&L->FOscillator);
    }
  for (const TDirectForm1* Q : {W.Biquad[0], W.Biquad[1]})
    if (Q != nullptr) {
      __builtin_prefetch(Q);
      __builtin_prefetch(reinterpret_cast<const char*>(Q) + sizeof(TDirectForm1) - 1);
    }
}
}  // namespace

void TDSPSamplerInstr::PrefetchZones(bool Objects) const {
  for (Integer S = 0; S < std::min<Integer>(FBound, 2); ++S) {
    if (Objects)
      FetchZoneObjects(*FZones[S]);
    else
      FetchZoneState(*FZones[S]);
  }
}

void TDSPSamplerInstr::Render() {
  const Integer Velocity = VelocityValue();
  BringSelectionUpToDate();
  if (!FStarted) {
    FStarted = 1;
    // The glide starts from the pitch the engine sounded last.
    FGlideStart = FHasLastPitch ? FLastPitch : FPitch;
    if (FActive) RestartZones();
  } else if (FActive && FKey != FBoundKey) {
    // The key changed without a new note: the zones of the new key join.
    BindZones(true, FNoteState == kSamplerNoteReleased && FReleaseProcessed);
  }
  ClearOutput();
  FLastPitch = FPitch;
  FHasLastPitch = 1;
  bool Unfinished = false;
  if (FActive) {
    bool ReleaseDone = false;
    // Zones removed behind the sampler's back are not read.
    FZoneCount = std::min(FZoneCount, static_cast<Integer>(FInstrument->Zones.size()));
    // Each zone state and the filter objects it runs lie elsewhere in
    // memory: while one zone renders, the state two ahead is fetched, and
    // the objects of the next one, whose state is in by then.
    auto FetchState = [&](Integer S) {
      if (S < FBound) FetchZoneState(*FZones[S]);
    };
    auto FetchObjects = [&](Integer S) {
      if (S >= FBound) return;
      const TSamplerZoneVoice& W = *FZones[S];
      FetchZoneObjects(W);
      // And the sample data the zone reads next.
      if (W.Zone >= 0 && W.Zone < FZoneCount)
        if (const TSamplerSample* Smp = FInstrument->Zones[W.Zone]->SampleRef)
          if (W.Position >= 0 && W.Position < static_cast<Single>(Smp->Frames())) {
            const SmallInt* D = Smp->Data.data() + static_cast<Integer>(W.Position) * Smp->Channels();
            __builtin_prefetch(D);
            __builtin_prefetch(D + 32);
            __builtin_prefetch(D + 64);
          }
    };
    FetchState(0);
    FetchState(1);
    FetchObjects(0);
    for (Integer S = 0; S < FBound; ++S) {
      FetchState(S + 2);
      FetchObjects(S + 1);
      TSamplerZoneVoice& V = *FZones[S];
      if (V.Zone >= FZoneCount) continue;
      const TSamplerZone& R = *FInstrument->Zones[V.Zone];
      if (!ZoneSounds(R, FKey, Velocity)) continue;
      if (R.SampleRef == nullptr || R.SampleRef->Frames() <= 0) continue;
      RenderZone(V, R, ReleaseDone, Unfinished);
    }
  }
  FRunningCount += FBlockSize;
  FSamplesSinceNoteOn += FBlockSize;
  if (FNoteState == kSamplerNoteReleased) FSamplesSinceRelease += FBlockSize;
  if (!Unfinished) FNoteState = kSamplerNoteFinished;
}

void TDSPSamplerInstr::RenderZone(TSamplerZoneVoice& V, const TSamplerZone& Z, bool& ReleaseDone,
                                  bool& Unfinished) {
  // The two-pole sections the frame loops run lie in the filter objects,
  // elsewhere in memory: they are fetched while the block is set up.
  if (V.Biquad[0] != nullptr) __builtin_prefetch(V.Biquad[0]);
  if (V.Biquad[1] != nullptr) __builtin_prefetch(V.Biquad[1]);
  const TSamplerSample& S = *Z.SampleRef;
  // 1. Loop, scale and root.
  const Byte L = Z.OwnLoopType ? Z.LoopType : S.LoopMode;
  const Single Scale = Z.OwnSampleScale ? Z.SampleScale : S.Scale;
  const Single Root = Z.OwnRootKey ? Z.RootKey : S.RootKey;
  const Integer F = S.Frames();
  Integer J = 0, I = F;
  if (L != kLoopNone) {
    J = Z.OwnLoopPoints ? Z.LoopStart : S.LoopStart;
    I = Z.OwnLoopPoints ? Z.LoopEnd : S.LoopEnd;
    ClampLoopPoints(J, I, F);
  }
  const Single Lj = static_cast<Single>(J), Li = static_cast<Single>(I);
  const Single LoopLen = Li - Lj;

  // 2. Pitch.
  const Single T = static_cast<Single>(FSamplesSinceNoteOn);
  Single P = FPitch;
  P = (P - Root) * static_cast<Single>(Z.ScaleTune) * 0.01f + Root;
  if (Z.PGlideOn && FSamplesSinceNoteOn < V.GlideLength)
    P = 0.5f * P + 0.5f * (FGlideStart + T / static_cast<Single>(V.GlideLength) * (P - FGlideStart));
  if (Z.PAttOn) {
    if (FSamplesSinceNoteOn < V.PAttLength)
      P += Z.PAttStart + T / static_cast<Single>(V.PAttLength) * (Z.PAttEnd - Z.PAttStart);
    else
      P += Z.PAttEnd;
  }
  if (FNoteState == kSamplerNoteReleased && Z.PRelOn) {
    if (FSamplesSinceRelease < V.PRelLength)
      P += Z.PRelEnd * static_cast<Single>(FSamplesSinceRelease) / static_cast<Single>(V.PRelLength);
    else
      P += Z.PRelEnd;
  }
  P = static_cast<Single>(Z.Tune) + P + Z.FineTune;
  P += (Z.Env1ToPitchFn * 0.01f + Z.Env1ToPitchCrs) * V.Env1Mod;
  if (Z.Env2On) P += (Z.Env2ToPitchFn * 0.01f + Z.Env2ToPitchCrs) * V.Env2Mod;

  // 3-4. Gain, pan and LFOs.
  Single G = Z.Volume, Q = Z.Pan;
  const Byte LfoOn[3] = {Z.LFO1On, Z.LFO2On, Z.LFO3On};
  const Single Env1Lfo[3] = {Z.Env1LFO1, Z.Env1LFO2, Z.Env1LFO3};
  const Single Env2Lfo[3] = {Z.Env2LFO1, Z.Env2LFO2, Z.Env2LFO3};
  const Single PanLfo[3] = {Z.PanToLFO1, Z.PanToLFO2, Z.PanToLFO3};
  const Single VolLfo[3] = {Z.VolToLFO1, Z.VolToLFO2, Z.VolToLFO3};
  const Single PitchLfo[3] = {Z.PitchToLFO1, Z.PitchToLFO2, Z.PitchToLFO3};
  const Byte PitchMode[3] = {Z.LFO1PitchMode, Z.LFO2PitchMode, Z.LFO3PitchMode};
  for (int N = 0; N < 3; ++N) {
    if (!LfoOn[N]) {
      FLfoOut[N] = 0;
      continue;
    }
    if (FSamplesSinceNoteOn < V.LfoDelay[N]) continue;
    // Without its oscillator (made on the GUI thread when the LFO was
    // switched on) the LFO gives nothing yet.
    if (!V.Lfo[N]) {
      FLfoOut[N] = 0;
      continue;
    }
    V.Lfo[N]->Process();
    Single O = V.Lfo[N]->FOut;
    O = O - (O * (1.0f - V.Env1Level) * Env1Lfo[N] + O * (1.0f - V.Env2Level) * Env2Lfo[N]);
    FLfoOut[N] = O;
    Q += O * PanLfo[N];
    G += O * VolLfo[N];
    if (PitchMode[N] == 0) P += O * PitchLfo[N] * 10.0f;
  }

  // 5. Step through the sample.
  const Single Exponent = (P - Root) / 12.0f;
  if (Exponent != V.StepExponent) {
    V.StepExponent = Exponent;
    V.StepPower = std::pow(2.0f, Exponent);
  }
  Single Step = static_cast<Single>(S.WaveHeader.SampleRate) / static_cast<Single>(FSampleRate) *
                V.StepPower;
  for (int N = 0; N < 3; ++N)
    if (LfoOn[N] && PitchMode[N] == 1) Step += FLfoOut[N] * PitchLfo[N];

  // 6. Key tracking of the gain, channel gains.
  const Single K = static_cast<Single>(FKey - 60);
  G += K * Z.KeyToVol * 0.1f * G;
  G = std::clamp(G, 0.0f, 2.0f);
  Q = std::clamp(Q, 0.0f, 1.0f);
  const Single Gain = Z.VelCurve == kVelCurveSoundFont ? FGain * FVelocity : FGain;
  const Single GainR = Q * G * Gain;
  const Single GainL = (1.0f - Q) * G * Gain;

  // 7. The first block after note off releases every zone of the selection.
  // A SoundFont player's zones sound at least 10 ms first, as players hold
  // notes (drum parts carry notes a tick long, which would end before
  // their attack).
  constexpr Integer kPlayerShortestNoteMs = 10;
  if (!ReleaseDone && FNoteState == kSamplerNoteReleased && !FReleaseProcessed &&
      (Z.VelCurve != kVelCurveSoundFont || FSamplesSinceNoteOn >= kPlayerShortestNoteMs * FSamplesPerMs)) {
    for (Integer N = 0; N < FBound; ++N) {
      TSamplerZoneVoice& W = *FZones[N];
      if (W.Zone >= FZoneCount) continue;
      const TSamplerZone& R = *FInstrument->Zones[W.Zone];
      if (W.State == 0) {
        W.State = 1;
        if (R.Env1On) {
          W.Env1Stage = kEnvReleasing;
          W.Env1RelLevel = W.Env1Mod;
        }
        if (R.Env2On) {
          W.Env2Stage = kEnvReleasing;
          W.Env2RelLevel = W.Env2Mod;
        }
        W.Env1Time = W.Env2Time = 0;
      }
      if (W.FMStage == kEnvRunning) {
        W.FMStage = kEnvReleasing;
        W.FMRelLevel = W.FMLevel;
      }
    }
    FReleaseProcessed = 1;
  }
  ReleaseDone = true;

  if (V.State == 2) return;

  // 8. FM times and the block's cutoffs.
  const Integer Spm = FSamplesPerMs;
  const Integer FMA = Z.FMAttack * Spm, FMD = Z.FMDecay * Spm, FMR = Z.FMRelease * Spm;
  auto Cutoff = [&](Integer Which, Single C, Byte Mode, Single KeyTo, const Single (&ToLfo)[3],
                    Single ToEnv1, Single ToEnv2) __attribute__((always_inline)) {
    if (Mode == 1) {
      C = C + K * KeyTo * C;
      for (int N = 0; N < 3; ++N)
        if (LfoOn[N]) C += FLfoOut[N] * ToLfo[N] * 10000.0f;
      C = C - (C * (1.0f - V.Env1Level) * ToEnv1 + C * (1.0f - V.Env2Level) * ToEnv2) * 0.5f;
      return C;
    }
    if (C != V.CutoffHz[Which]) {
      V.CutoffHz[Which] = C;
      V.CutoffNote[Which] = FrequencyToNote(C);
    }
    Single Nt = V.CutoffNote[Which];
    Nt = Nt + K * KeyTo * Nt;
    for (int N = 0; N < 3; ++N)
      if (LfoOn[N]) Nt += FLfoOut[N] * ToLfo[N] * 100.0f;
    Nt += V.Env1Mod * ToEnv1 * 100.0f + V.Env2Mod * ToEnv2 * 100.0f;
    if (Nt != V.CutoffNt[Which]) {
      V.CutoffNt[Which] = Nt;
      V.CutoffOut[Which] = NoteToFrequency(Nt);
    }
    return V.CutoffOut[Which];
  };
  auto SendCutoff = [&](Integer Slot, TDSPFilter* F, Single C) {
    if (F == nullptr || (V.CutoffFilter[Slot] == F && V.CutoffSent[Slot] == C)) return;
    F->SetCutoff(C);
    V.CutoffFilter[Slot] = F;
    V.CutoffSent[Slot] = C;
  };
  if (Z.Filter1On && V.Filter1) {
    const Single ToLfo[3] = {Z.Filter1CToLFO1, Z.Filter1CToLFO2, Z.Filter1CToLFO3};
    const Single C = Cutoff(0, Z.Filter1Cutoff, Z.Flt1ModMode, Z.KeyToFlt1Cutoff, ToLfo,
                            Z.Filter1CToEnv1, Z.Filter1CToEnv2);
    SendCutoff(0, V.Filter1->L.Filter(), C);
    SendCutoff(1, V.Filter1->R.Filter(), C);
  }
  if (Z.Filter2On && V.Filter2) {
    const Single ToLfo[3] = {Z.Filter2CToLFO1, Z.Filter2CToLFO2, Z.Filter2CToLFO3};
    const Single C = Cutoff(1, Z.Filter2Cutoff, Z.Flt2ModMode, Z.KeyToFlt2Cutoff, ToLfo,
                            Z.Filter2CToEnv1, Z.Filter2CToEnv2);
    SendCutoff(2, V.Filter2->L.Filter(), C);
    SendCutoff(3, V.Filter2->R.Filter(), C);
  }

  // 9. Frames.
  if (FInterpolation < kInterpolationModes) FReadMode = FInterpolation;
  TZoneFrames C;
  C.V = &V;
  C.Z = &Z;
  C.D = S.Data.data();
  C.Out = FOutBlock.data();
  C.Count = FBlockSize;
  C.Loop = L;
  C.Lj = Lj;
  C.Li = Li;
  C.LoopLen = LoopLen;
  C.Frames = static_cast<Single>(F);
  C.Step = Step;
  C.Scale = Scale;
  C.GainL = GainL;
  C.GainR = GainR;
  C.VolEnv2 = Z.Env2On ? Z.VolEnv2 : 0.0f;
  C.B1 = Bounds(V.Env1, K, Z.KeyToEnv1Hold, Z.KeyToEnv1Decay);
  C.B2 = Bounds(V.Env2, K, Z.KeyToEnv2Hold, Z.KeyToEnv2Decay);
  C.FMA = FMA;
  C.FMD = FMD;
  C.FMR = FMR;
  C.FMAR = Recip(FMA);
  C.FMDR = Recip(FMD);
  C.FMRR = Recip(FMR);
  C.Batch = FFilterBatch;
  using TRenderFrames = void (*)(TZoneFrames&);
  static constexpr TRenderFrames Plain[kInterpolationModes][2] = {
      {RenderPlain<0, 1>, RenderPlain<0, 2>}, {RenderPlain<1, 1>, RenderPlain<1, 2>},
      {RenderPlain<2, 1>, RenderPlain<2, 2>}, {RenderPlain<3, 1>, RenderPlain<3, 2>},
      {RenderPlain<4, 1>, RenderPlain<4, 2>}};
  static constexpr TRenderFrames Modulated[kInterpolationModes][2] = {
      {RenderFM<0, 1>, RenderFM<0, 2>}, {RenderFM<1, 1>, RenderFM<1, 2>},
      {RenderFM<2, 1>, RenderFM<2, 2>}, {RenderFM<3, 1>, RenderFM<3, 2>},
      {RenderFM<4, 1>, RenderFM<4, 2>}};
  (Z.FMOn && V.FM ? Modulated : Plain)[FReadMode][S.Channels() - 1](C);

  if (V.Env1Stage == kEnvDone && V.Env2Stage == kEnvDone)
    V.State = 2;
  else if ((!Z.Env1On || V.Env1Stage == kEnvReleasing) && (!Z.Env2On || V.Env2Stage == kEnvReleasing))
    V.State = 1;
  if (V.State != 2) Unfinished = true;
}

void SetSamplerWideSteps(bool On) {
#if defined(__x86_64__)
  GWideSteps.store(On, std::memory_order_relaxed);
#endif
}

Integer MaxZonesOnOneKey(const TSamplerInstrument& Instrument) {
  // The zones that sound together change only where a velocity layer
  // starts or ends: for each such band of velocities, the keys' counts
  // come from the ranges' ends, added up. A selection asks this on the
  // render thread, so all of it lies on the stack.
  std::array<bool, 129> Edge{};
  Edge[0] = true;
  for (const auto& Z : Instrument.Zones)
    if (Z->OwnVelRange && Z->VelMin <= Z->VelMax) {
      Edge[std::min<size_t>(Z->VelMin, 128)] = true;
      Edge[std::min<size_t>(Z->VelMax + 1u, 128)] = true;
    }
  Integer Most = 0;
  for (Integer Vel = 0; Vel < 128; ++Vel) {
    if (!Edge[static_cast<size_t>(Vel)]) continue;
    std::array<Integer, 129> D{};
    for (const auto& Z : Instrument.Zones) {
      const Integer K0 = Z->KeyMin, K1 = std::min<Integer>(Z->KeyMax, 127) + 1;
      if (K0 >= K1 || !ZoneSounds(*Z, K0, Vel)) continue;
      ++D[static_cast<size_t>(K0)];
      --D[static_cast<size_t>(K1)];
    }
    Integer Count = 0;
    for (Integer K = 0; K < 128; ++K) Most = std::max(Most, Count += D[static_cast<size_t>(K)]);
  }
  return Most;
}

Integer MaxZonesOnOneKey(const TSampler& Sampler) {
  Integer Most = 0;
  for (Integer B = 0; B < kSamplerBankSlots; ++B)
    for (Integer I = 0; I < kSamplerInstrumentSlots; ++I)
      if (const TSamplerInstrument* Instr = Sampler.InstrumentAt(B, I))
        Most = std::max(Most, MaxZonesOnOneKey(*Instr));
  return Most;
}
