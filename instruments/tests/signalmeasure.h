// Measurements the instrument tests take of a rendered channel.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/base/qntypes.h"

// The note-to-frequency rule: 6.875 Hz times 2^((note + 3) / 12).
inline double NoteHz(double Note) { return 6.875 * std::pow(2.0, (Note + 3.0) / 12.0); }

// Frequency in Hz from the rising zero crossings of X[From, To), each
// interpolated between the samples around it.
inline double MeasureFrequency(const std::vector<Single>& X, size_t From = 0, size_t To = SIZE_MAX,
                               double Rate = 44100) {
  To = std::min(To, X.size());
  double First = -1, Last = -1;
  int Count = 0;
  for (size_t I = std::max<size_t>(From, 1); I < To; ++I)
    if (X[I - 1] < 0 && X[I] >= 0) {
      const double T = (I - 1) + X[I - 1] / (X[I - 1] - X[I]);
      if (First < 0) First = T;
      Last = T;
      ++Count;
    }
  return Count > 1 ? (Count - 1) * Rate / (Last - First) : 0;
}

inline double Energy(const std::vector<Single>& X, size_t From = 0, size_t To = SIZE_MAX) {
  double E = 0;
  for (size_t I = From; I < std::min(To, X.size()); ++I) E += double(X[I]) * X[I];
  return E;
}
