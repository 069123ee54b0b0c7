// Measuring what the models play: the period of a signal near an expected
// one, from its autocorrelation.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/base/qntypes.h"

// The frequency whose period, within a quarter of the expected one either
// way, best matches the signal with itself; the peak is refined by a parabola
// through its neighbours.
inline double MeasurePitch(const std::vector<Single>& X, double Rate, double ExpectedHz) {
  const double P = Rate / ExpectedHz;
  const int Lo = static_cast<int>(P * 0.8), Hi = static_cast<int>(P * 1.25) + 1;
  const int N = static_cast<int>(X.size()) - Hi - 1;
  if (N <= 0) return 0;
  auto Corr = [&](int Lag) {
    double S = 0, E0 = 0, E1 = 0;
    for (int I = 0; I < N; ++I) {
      S += X[I] * X[I + Lag];
      E0 += X[I] * X[I];
      E1 += X[I + Lag] * X[I + Lag];
    }
    return E0 > 0 && E1 > 0 ? S / std::sqrt(E0 * E1) : 0.0;
  };
  std::vector<double> C(Hi + 2);
  int Best = Lo;
  for (int L = Lo - 1; L <= Hi + 1; ++L) C[L] = Corr(L);
  for (int L = Lo; L <= Hi; ++L)
    if (C[L] > C[Best]) Best = L;
  const double A = C[Best - 1], B = C[Best], D = C[Best + 1];
  const double Den = A - 2 * B + D;
  const double Shift = Den != 0 ? 0.5 * (A - D) / Den : 0;
  return Rate / (Best + Shift);
}

inline double Cents(double Hz, double Want) { return 1200.0 * std::log2(Hz / Want); }

// The amplitude of the partial at Hz in X[From, From + Length): twice the
// magnitude of its correlation with one complex cycle.
inline double ToneAmplitude(const std::vector<Single>& X, size_t From, size_t Length, double Rate, double Hz) {
  double C = 0, S = 0;
  const double W = 2 * 3.14159265358979323846 * Hz / Rate;
  for (size_t I = 0; I < Length && From + I < X.size(); ++I) {
    C += X[From + I] * std::cos(W * static_cast<double>(I));
    S += X[From + I] * std::sin(W * static_cast<double>(I));
  }
  return 2 * std::sqrt(C * C + S * S) / static_cast<double>(Length);
}

// The frequency within Hz x (1 -+ Span) at which the partial of X is
// strongest, in steps of Hz / 2000: the fundamental of a stiff string,
// whose partials are not harmonics of it.
inline double PeakHz(const std::vector<Single>& X, double Rate, double Hz, double Span = 0.08) {
  double Best = Hz, BestA = -1;
  for (double F = Hz * (1 - Span); F <= Hz * (1 + Span); F += Hz / 2000) {
    const double A = ToneAmplitude(X, 0, X.size(), Rate, F);
    if (A > BestA) BestA = A, Best = F;
  }
  return Best;
}

// The samples a model plays, one Process each.
template <class TModel>
std::vector<Single> PlayModel(TModel& M, int Samples) {
  std::vector<Single> Out;
  Out.reserve(static_cast<size_t>(Samples));
  for (int I = 0; I < Samples; ++I) {
    M.Process();
    Out.push_back(M.FOut);
  }
  return Out;
}

inline double NoteHz(double Note) { return 440.0 * std::pow(2.0, (Note - 69.0) / 12.0); }

inline Single PeakOf(const std::vector<Single>& X) {
  Single P = 0;
  for (Single V : X) P = std::max(P, std::fabs(V));
  return P;
}
