/*
 * Passes travelling waves between the junctions of a grid, one step per sample. Tick reads one set
 * of waves and writes the other, so a junction sees only what its neighbours sent a sample earlier
 * and the order of the loops over the grid does not matter. A strike is added to the set that the
 * next Tick reads. Energy is taken out at the two filtered edges, whose gain SetDecay sets.
 */
#include "physmodels/models/mesh2d.h"

#include <cstring>

#include "dsp/base/dspbase.h"

TDSPSTK_Mesh2D::TDSPSTK_Mesh2D() {
  SetNX(4);
  SetNY(4);
  InitState();
}

void TDSPSTK_Mesh2D::InitState() {
  for (Integer I = 0; I < kMax; ++I)
    for (TDSPSTK_OnePole* F : {&FFilterX[I], &FFilterY[I]}) {
      F->InitWithPole(0.05f);
      F->SetGain(0.99f);
    }
  ClearMesh();
  FCounter = FXInput = FYInput = 0;
}

void TDSPSTK_Mesh2D::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPSTK_Instrmnt::SetSampleRate(SampleRate, BlockMs);
  for (Integer I = 0; I < kMax; ++I) RateAll(SampleRate, BlockMs, FFilterX[I], FFilterY[I]);
  InitState();
}

void TDSPSTK_Mesh2D::ClearMesh() {
  std::memset(FV, 0, sizeof FV);
  std::memset(FVXP, 0, sizeof FVXP);
  std::memset(FVXM, 0, sizeof FVXM);
  std::memset(FVYP, 0, sizeof FVYP);
  std::memset(FVYM, 0, sizeof FVYM);
}

// At least 2, since Tick reads the waves at NX - 2 and NY - 2.
void TDSPSTK_Mesh2D::SetNX(Integer N) { FNX = N < 2 ? 2 : N > kMax ? kMax : N; }
void TDSPSTK_Mesh2D::SetNY(Integer N) { FNY = N < 2 ? 2 : N > kMax ? kMax : N; }

void TDSPSTK_Mesh2D::SetDecay(Single Factor) {
  const Single G = Factor < 0 ? 0.0f : Factor > 1 ? 1.0f : Factor;
  for (Integer I = 0; I < kMax; ++I) {
    FFilterX[I].SetGain(G);
    FFilterY[I].SetGain(G);
  }
}

void TDSPSTK_Mesh2D::SetInputPosition(Single XFactor, Single YFactor) {
  // Goes to the nearest junction: with N = 4 a factor of 0.5 gives 1.5 and so junction 2.
  auto Junction = [](Single F, Integer N) {
    return F < 0 ? 0 : F > 1 ? N - 1 : DSPRoundEven(F * static_cast<Single>(N - 1));
  };
  FXInput = Junction(XFactor, FNX);
  FYInput = Junction(YFactor, FNY);
}

void TDSPSTK_Mesh2D::NoteOn(Single, Single Amplitude) {
  const Integer S = FCounter & 1;
  FVXP[S][FXInput][FYInput] += Amplitude;
  FVYP[S][FXInput][FYInput] += Amplitude;
}

void TDSPSTK_Mesh2D::ControlChange(SmallInt Number, Single Value) {
  const Single N = CardNorm(Value);
  switch (Number) {
    case 1: SetInputPosition(N, N); break;
    case 2: SetNX(DSPRoundEven(10.0f * N + 2.0f)); break;
    case 4: SetNY(DSPRoundEven(10.0f * N + 2.0f)); break;
    case 11: SetDecay(0.9f + 0.1f * N); break;
    default: break;
  }
}

Single TDSPSTK_Mesh2D::Tick(Integer R, Integer W) {
  auto& Xp = FVXP[R];
  auto& Xm = FVXM[R];
  auto& Yp = FVYP[R];
  auto& Ym = FVYM[R];
  auto& Xp1 = FVXP[W];
  auto& Xm1 = FVXM[W];
  auto& Yp1 = FVYP[W];
  auto& Ym1 = FVYM[W];
  const Integer NX = FNX, NY = FNY;
  for (Integer X = 0; X < NX - 1; ++X)
    for (Integer Y = 0; Y < NY - 1; ++Y) {
      // Half the sum of the four incoming waves. Each outgoing wave is V less the one that came in
      // on its link: a lone 1 gives V = 0.5, so -0.5 goes back and 0.5 leaves on the other three
      // links, and the squares still add up to 1.
      const Single V = (Xp[X][Y] + Xm[X + 1][Y] + Yp[X][Y] + Ym[X][Y + 1]) * 0.5f;
      FV[X][Y] = V;
      Xp1[X + 1][Y] = V - Xm[X + 1][Y];
      Yp1[X][Y + 1] = V - Ym[X][Y + 1];
      Xm1[X][Y] = V - Xp[X][Y];
      Ym1[X][Y] = V - Yp[X][Y];
    }
  // A wave reaching x = 0 returns through the loss filter; one reaching the far edge returns
  // unchanged.
  for (Integer Y = 0; Y < NY - 1; ++Y) {
    FFilterY[Y].FIn = Xm[0][Y];
    FFilterY[Y].TDSPSTK_OnePole::Process();
    Xp1[0][Y] = FFilterY[Y].FOut;
    Xm1[NX - 1][Y] = Xp[NX - 1][Y];
  }
  for (Integer X = 0; X < NX - 1; ++X) {
    FFilterX[X].FIn = Ym[X][0];
    FFilterX[X].TDSPSTK_OnePole::Process();
    Yp1[X][0] = FFilterX[X].FOut;
    Ym1[X][NY - 1] = Yp[X][NY - 1];
  }
  return Xp[NX - 1][NY - 2] + Yp[NX - 2][NY - 1];
}
