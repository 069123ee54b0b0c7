// The zone frame loops: a zone's block in runs of its frames, each read,
// enveloped, shaped and panned into the engine's block, and the card's
// batch of filter runs.
#include "sampler/voices/zoneframes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <typeinfo>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "dsp/filters/butterworth.h"
#include "dsp/filters/rbjfilters.h"
#include "dsp/filters/resonantfilters.h"
#include "foundation/base/qnmath.h"
#include "sampler/model/sampler.h"
#include "sampler/voices/sampleread.h"

namespace samplerframes {
namespace {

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

// The shaped levels of a ramp, L[K] = ShapeLevel(Lin(K)), K < N. Where the
// shape is squarings alone each level is made, squared and stored in one
// pass (a pass that read back the levels the one before stored would wait
// on those stores); the -60 dB curve takes ShapeRun's passes. The values
// are the same either way.
template <class TLin>
[[gnu::always_inline]] inline void ShapedRamp(Single* __restrict L, Integer N, TLin Lin, Byte DbLog, Byte Log,
                                              bool ExactCurve) {
  auto Squared = [&](auto Times) __attribute__((always_inline)) {
    for (Integer K = 0; K < N; ++K) {
      Single V = Lin(K);
      for (int I = 0; I < decltype(Times)::value; ++I) V = V * V;
      L[K] = V;
    }
  };
  if (!DbLog) switch (Log) {
      case 0: Squared(std::integral_constant<int, 0>{}); return;
      case 1: Squared(std::integral_constant<int, 1>{}); return;
      case 2: Squared(std::integral_constant<int, 2>{}); return;
      case 3: Squared(std::integral_constant<int, 3>{}); return;
      default: break;
    }
  for (Integer K = 0; K < N; ++K) L[K] = Lin(K);
  ShapeRun(L, N, DbLog, Log, ExactCurve);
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
  // The inputs one and two steps back of the group X: (x1, u0, u1, u2),
  // (x2, x1, u0, u1).
  [[gnu::always_inline]] __m128 Back1Of(__m128 X) const {
    const __m128 T = _mm_shuffle_ps(U, X, _MM_SHUFFLE(0, 0, 3, 3));
    return _mm_shuffle_ps(T, X, _MM_SHUFFLE(2, 1, 2, 0));
  }
  [[gnu::always_inline]] __m128 Back2Of(__m128 X) const { return _mm_shuffle_ps(U, X, _MM_SHUFFLE(1, 0, 3, 2)); }
  [[gnu::always_inline]] __m128 Run(__m128 X) {
    const __m128 Back1 = Back1Of(X), Back2 = Back2Of(X);
    const __m128 F = _mm_add_ps(_mm_add_ps(_mm_mul_ps(B0, X), _mm_mul_ps(B1, Back1)), _mm_mul_ps(B2, Back2));
    const __m128 Acc = _mm_add_ps(_mm_add_ps(F, _mm_mul_ps(H1, Up<1>(F))),
                                  _mm_add_ps(_mm_mul_ps(H2, Up<2>(F)), _mm_mul_ps(H3, Up<3>(F))));
    const __m128 Y1 = _mm_shuffle_ps(Y, Y, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 Y2 = _mm_shuffle_ps(Y, Y, _MM_SHUFFLE(2, 2, 2, 2));
    Y = _mm_add_ps(Acc, _mm_add_ps(_mm_mul_ps(C1, Y1), _mm_mul_ps(C2, Y2)));
    U = X;
    return Y;
  }
#if defined(__x86_64__)
  // Run with fused multiply-adds, for processors that have them: the
  // outputs' chain of dependent steps from one group of four to the next
  // is a shuffle and two of them instead of a multiply and two adds.
  [[gnu::always_inline]] __attribute__((target("avx2,fma"))) __m128 RunFused(__m128 X) {
    return RunFusedAfter(X, Back1Of(X), Back2Of(X));
  }
  // RunFused given the inputs one and two steps back, where the caller can
  // load them: the shuffles that would make them compete with the
  // section's own for the same execution port.
  [[gnu::always_inline]] __attribute__((target("avx2,fma"))) __m128 RunFusedAfter(__m128 X, __m128 Back1,
                                                                                 __m128 Back2) {
    const __m128 F = _mm_fmadd_ps(B2, Back2, _mm_fmadd_ps(B1, Back1, _mm_mul_ps(B0, X)));
    const __m128 Acc = _mm_fmadd_ps(H3, Up<3>(F), _mm_fmadd_ps(H2, Up<2>(F), _mm_fmadd_ps(H1, Up<1>(F), F)));
    const __m128 Y1 = _mm_shuffle_ps(Y, Y, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 Y2 = _mm_shuffle_ps(Y, Y, _MM_SHUFFLE(2, 2, 2, 2));
    Y = _mm_fmadd_ps(C1, Y1, _mm_fmadd_ps(C2, Y2, Acc));
    U = X;
    return Y;
  }
#endif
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
      const Integer From = T;
      ShapedRamp(L, Frames, [&](Integer K) __attribute__((always_inline)) { return Lin(From + K); }, DbLog, Log,
                 ExactCurve);
      Mod = Lin(T + Frames - 1);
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
        const Integer Part = std::min<Integer>(Frames, kSamplerRun);
        const Integer From = T;
        const Single Rate = E.ReleaseR, From1 = RelLevel;
        auto Lin = [From, Rate, From1](Integer K) __attribute__((always_inline)) {
          return (1.0f - static_cast<Single>(From + K) * Rate) * From1;
        };
        ShapedRamp(L, Part, Lin, DbLog, Log, ExactCurve);
        // The first frame down to nothing, four levels at a time (a NaN
        // level counts as sounding either way). As above, when the last one
        // still sounds, every one does.
        Integer K = RelLevel >= 0 && L[Part - 1] > 0 ? Part : 0;
#if defined(__SSE2__)
        for (const __m128 Zero = _mm_setzero_ps(); K + 4 <= Part; K += 4)
          if (const int Down = _mm_movemask_ps(_mm_cmple_ps(_mm_loadu_ps(L + K), Zero)); Down != 0) {
            K += __builtin_ctz(static_cast<unsigned>(Down));
            break;
          }
#endif
        while (K < Part && !(L[K] <= 0)) ++K;
        const Integer Taken = K < Part ? K + 1 : Part;
        if (K < Part) Stage = kEnvDone;
        Mod = Lin(Taken - 1);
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

// Finds the two-pole section of a new filter object for BiquadOf.
[[gnu::noinline]] void FindBiquad(TDSPFilter* Filt, TDSPFilter*& Owner, TDirectForm1*& Section) {
  Owner = Filt;
  Section = nullptr;
  if (auto* R = dynamic_cast<TRBJFilter*>(Filt))
    Section = &R->FBiquad;
  else if (auto* B1 = dynamic_cast<TButterworthFilter1*>(Filt))
    Section = &B1->FBiquad;
  else if (auto* B2 = dynamic_cast<TButterworthFilter2*>(Filt))
    Section = &B2->FBiquad;
}

// The two-pole section of a filter whose type runs one as its whole
// Process step (found once per filter object), or nil. Every zone asks
// this for every block: the object it found last is one compare.
[[gnu::always_inline]] inline TDirectForm1* BiquadOf(TDSPMultiFilter& F, TDSPFilter*& Owner,
                                                     TDirectForm1*& Section) {
  TDSPFilter* Filt = F.Filter();
  if (Filt != Owner) [[unlikely]]
    FindBiquad(Filt, Owner, Section);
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

std::atomic<TSamplerSectionRun> GSectionRun{nullptr};

// A two-pole section over a run, in place.
void SectionRun(TDirectForm1& Q, Single* Buf, Integer N) {
  if (const TSamplerSectionRun Run = GSectionRun.load(std::memory_order_relaxed)) [[unlikely]] {
    Run(Q, Buf, N);
    return;
  }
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

// Whether two sections have the same coefficients and history, to the
// bit: then one run of either stands for both. (Equal values of other
// bits, +0 and -0, count as different: the copies then run each on its
// own, as sections that differ do.)
inline bool SameSection(const TDirectForm1& A, const TDirectForm1& B) {
  static_assert(sizeof(TDirectForm1) == 9 * sizeof(Single));
#if defined(__SSE2__)
  const __m128i D0 = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&A.b0)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(&B.b0)));
  const __m128i D1 = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&A.a2)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(&B.a2)));
  uint32_t Last0, Last1;
  std::memcpy(&Last0, &A.y2, sizeof Last0);
  std::memcpy(&Last1, &B.y2, sizeof Last1);
  return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(D0, D1), _mm_setzero_si128())) == 0xFFFF &&
         Last0 == Last1;
#else
  return std::memcmp(&A, &B, sizeof A) == 0;
#endif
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
//
// Without a share of the second envelope in the volume (VolEnv2 0) its
// levels are not read: they would add nothing to the first one's.
struct TPanning {
  __m128 GL, GR, VE;
  Single GainL, GainR, VolEnv2;
  bool Env2;
  explicit TPanning(const TZoneFrames& C)
      : GL(_mm_set1_ps(C.GainL)), GR(_mm_set1_ps(C.GainR)), VE(_mm_set1_ps(C.VolEnv2)),
        GainL(C.GainL), GainR(C.GainR), VolEnv2(C.VolEnv2), Env2(C.VolEnv2 != 0) {}
  [[gnu::always_inline]] void Four(__m128 Y, Integer I, const Single* Lv1, const Single* Lv2,
                                   Single* __restrict Out) const {
    const __m128 A = Env2 ? _mm_add_ps(_mm_loadu_ps(Lv1 + I), _mm_mul_ps(_mm_loadu_ps(Lv2 + I), VE))
                          : _mm_loadu_ps(Lv1 + I);
    const __m128 Lo = _mm_mul_ps(_mm_mul_ps(Y, GL), A);
    const __m128 Ro = _mm_mul_ps(_mm_mul_ps(Y, GR), A);
    _mm_storeu_ps(Out + 2 * I, _mm_add_ps(_mm_loadu_ps(Out + 2 * I), _mm_unpacklo_ps(Lo, Ro)));
    _mm_storeu_ps(Out + 2 * I + 4, _mm_add_ps(_mm_loadu_ps(Out + 2 * I + 4), _mm_unpackhi_ps(Lo, Ro)));
  }
  [[gnu::always_inline]] void One(Single Y, Integer I, const Single* Lv1, const Single* Lv2,
                                  Single* __restrict Out) const {
    const Single A = Env2 ? Lv1[I] + Lv2[I] * VolEnv2 : Lv1[I];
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
  bool Env2;
  __attribute__((target("avx2"))) explicit TPanning8(const TZoneFrames& C)
      : GL(_mm256_set1_ps(C.GainL)), GR(_mm256_set1_ps(C.GainR)), VE(_mm256_set1_ps(C.VolEnv2)),
        Env2(C.VolEnv2 != 0) {}
  [[gnu::always_inline]] __attribute__((target("avx2"))) inline void Eight(__m256 Y, Integer I, const Single* Lv1,
                                                                          const Single* Lv2,
                                                                          Single* __restrict Out) const {
    if (!Env2) {
      EightFirst(Y, I, Lv1, Out);
      return;
    }
    At(Y, I, _mm256_add_ps(_mm256_loadu_ps(Lv1 + I), _mm256_mul_ps(_mm256_loadu_ps(Lv2 + I), VE)), Out);
  }
  // Eight where the levels are the first envelope's alone.
  [[gnu::always_inline]] __attribute__((target("avx2"))) inline void EightFirst(__m256 Y, Integer I,
                                                                               const Single* Lv1,
                                                                               Single* __restrict Out) const {
    At(Y, I, _mm256_loadu_ps(Lv1 + I), Out);
  }
  // Eight at the levels A.
  [[gnu::always_inline]] __attribute__((target("avx2"))) inline void At(__m256 Y, Integer I, __m256 A,
                                                                       Single* __restrict Out) const {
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
// Without Env2 the second envelope has no share in the volume (its levels
// are zeros, which add nothing to the first one's) and is not read.
// Buf[-2] and Buf[-1] hold the section's last two inputs (x2, x1).
template <bool Env2>
__attribute__((target("avx2,fma"))) void SectionPanWide(const TZoneFrames& C, const Single* Buf, Integer N,
                                                     const Single* Lv1, const Single* Lv2,
                                                     Single* __restrict Out, TDirectForm1* Q) {
  const TPanning Pan(C);
  const TPanning8 Pan8(C);
  TDirectForm1 B = *Q;
  TSection4 Four(B);
  Integer I = 0;
  for (; I + 8 <= N; I += 8) {
    // Buf holds the section's last two inputs before its first frame.
    const __m128 Y0 = Four.RunFusedAfter(_mm_load_ps(Buf + I), _mm_loadu_ps(Buf + I - 1), _mm_loadu_ps(Buf + I - 2));
    const __m128 Y1 =
        Four.RunFusedAfter(_mm_load_ps(Buf + I + 4), _mm_loadu_ps(Buf + I + 3), _mm_loadu_ps(Buf + I + 2));
    if constexpr (Env2)
      Pan8.Eight(_mm256_set_m128(Y1, Y0), I, Lv1, Lv2, Out);
    else
      Pan8.EightFirst(_mm256_set_m128(Y1, Y0), I, Lv1, Out);
  }
  for (; I + 4 <= N; I += 4) Pan.Four(Four.RunFused(_mm_load_ps(Buf + I)), I, Lv1, Lv2, Out);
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
  return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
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
    // Whole lines: the wide read stores eight values at a time. The line
    // before the run ends with the section's last two inputs, which the
    // wide section loads beside each group's own.
    alignas(64) Single Lines[kRun + 16];
    Single* const Buf = Lines + 16;
    Lines[14] = Q->x2;
    Lines[15] = Q->x1;
    FusedRun<Mode, Loop, false, true>(Frames, Position, Direction, N, nullptr, nullptr, Buf, nullptr);
#if defined(__x86_64__)
    if (Avx2Reads()) {
      (Frames.VolEnv2 != 0 ? SectionPanWide<true> : SectionPanWide<false>)(Frames, Buf, N, Lv1, Lv2, Out, Q);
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
  // A section run set from outside sees every run whole: none is fused.
  if (GSectionRun.load(std::memory_order_relaxed) != nullptr) [[unlikely]]
    return false;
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
  // The class's type record compared by address: telling two other
  // classes apart by their names would compare strings for every run of
  // every filtered zone, and one not found here only runs its own filter.
  static const std::type_info& Ladder = typeid(T24DBResonantFilter2LP);
  if (KL == nullptr || KR == nullptr || &typeid(*KL) != &Ladder || !KR->InStepWith(*KL)) return nullptr;
  return static_cast<T24DBResonantFilter2LP*>(KL);
}

// A run of one level, four at a time: for the few frames of a run the
// library's fill (a string store) costs more to start than the stores.
[[gnu::always_inline]] inline void Fill(Single* P, Integer N, Single Value) {
  Integer K = 0;
#if defined(__SSE2__)
  __m128 V = _mm_set1_ps(Value);
  // Opaque to the compiler, which would otherwise make a string store of a
  // fill with zeros again.
  asm("" : "+x"(V));
  for (; K + 4 <= N; K += 4) _mm_storeu_ps(P + K, V);
#endif
  for (; K < N; ++K) P[K] = Value;
}

template <Byte Mode, Integer Ch>
void RenderPlain(TZoneFrames& C) {
  TSamplerZoneVoice& V = *C.V;
  const TSamplerZone& Z = *C.Z;
  Single X = V.Position;
  Integer Dir = V.Direction;
  Single Buf[2][kRun], Spare[kRun], Lv1[kRun], Lv2[kRun];
  bool Ended = false;
  // Lv2Read: whether the passes read the second envelope's levels even
  // where it has no share in the volume (the fused passes do not).
  auto Envelopes = [&](Integer N, bool Lv2Read = true) __attribute__((always_inline)) {
    if (Z.Env1On)
      EnvelopeFrames(V.Env1Stage, V.Env1Time, V.Env1Mod, V.Env1RelLevel, V.Env1Level, V.Env1, C.B1,
                     Z.Env1Sustain, Z.Env1SustainOn, Z.Env1dBLog, Z.Env1Log, false, N, Lv1);
    else {
      Fill(Lv1, N, V.Env1Level);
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
      if (Lv2Read) Fill(Lv2, N, 0.0f);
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
        Envelopes(Want, false);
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

void RenderZoneFrames(TZoneFrames& C, Byte Mode, Integer Channels, bool FM) {
  using TRenderFrames = void (*)(TZoneFrames&);
  static constexpr TRenderFrames Plain[kInterpolationModes][2] = {
      {RenderPlain<0, 1>, RenderPlain<0, 2>}, {RenderPlain<1, 1>, RenderPlain<1, 2>},
      {RenderPlain<2, 1>, RenderPlain<2, 2>}, {RenderPlain<3, 1>, RenderPlain<3, 2>},
      {RenderPlain<4, 1>, RenderPlain<4, 2>}};
  static constexpr TRenderFrames Modulated[kInterpolationModes][2] = {
      {RenderFM<0, 1>, RenderFM<0, 2>}, {RenderFM<1, 1>, RenderFM<1, 2>},
      {RenderFM<2, 1>, RenderFM<2, 2>}, {RenderFM<3, 1>, RenderFM<3, 2>},
      {RenderFM<4, 1>, RenderFM<4, 2>}};
  (FM ? Modulated : Plain)[Mode][Channels - 1](C);
}

double FilterPeakGain(TDSPMultiFilter& F) {
  constexpr double Unbounded = std::numeric_limits<double>::infinity();
  TDSPFilter* Owner = nullptr;
  TDirectForm1* Q = nullptr;
  FindBiquad(F.Filter(), Owner, Q);
  if (Q == nullptr || !F.FReady) return Unbounded;
  // The recursive part is a cascade of two one-pole sections (the roots of
  // z^2 + a1 z + a2); each sums to at most 1 / (1 - |pole|), and a pair of
  // complex poles of radius r to at most 1 / (1 - r)^2.
  const double A1 = Q->a1, A2 = Q->a2;
  const double D = A1 * A1 - 4 * A2;
  double R1, R2;
  if (D < 0) {
    R1 = R2 = std::sqrt(A2);
  } else {
    const double Root = std::sqrt(D);
    R1 = std::fabs((-A1 + Root) / 2);
    R2 = std::fabs((-A1 - Root) / 2);
  }
  if (!(R1 < 1 && R2 < 1)) return Unbounded;
  const double Taps = std::fabs(double(Q->b0)) + std::fabs(double(Q->b1)) + std::fabs(double(Q->b2));
  return Taps / ((1 - R1) * (1 - R2));
}

}  // namespace samplerframes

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

void SetSamplerSectionRun(TSamplerSectionRun Run) {
  samplerframes::GSectionRun.store(Run, std::memory_order_relaxed);
}

void SetSamplerWideSteps(bool On) {
#if defined(__x86_64__)
  samplerframes::GWideSteps.store(On, std::memory_order_relaxed);
#endif
}
