// Signal measurements shared by the oscillator tests.
#pragma once

#include <cmath>
#include <vector>

// Frequency from the rising zero crossings of X (mean removed), with the
// crossing times interpolated between samples.
inline double MeasureFrequency(const std::vector<float>& X, double Rate) {
  double Mean = 0;
  for (float V : X) Mean += V;
  Mean /= X.size();
  double First = -1, Last = -1;
  int Count = 0;
  for (size_t I = 1; I < X.size(); ++I) {
    const double A = X[I - 1] - Mean, B = X[I] - Mean;
    if (A < 0 && B >= 0) {
      const double T = (I - 1) + A / (A - B);
      if (First < 0) First = T;
      Last = T;
      ++Count;
    }
  }
  if (Count < 2) return 0;
  return (Count - 1) * Rate / (Last - First);
}

inline double NoteHz(double Note) { return 440.0 * std::pow(2.0, (Note - 69.0) / 12.0); }
