// The level a segment meter shows: peaks are taken at once, and every
// value written below the level lets it fall by the factor 0.999. Written
// on the render thread, read by the GUI to draw.
#pragma once

#include <atomic>
#include <cmath>

class TVULevel {
 public:
  void Input(double Value) {
    const double x = std::fabs(Value);
    double level = fLevel.load(std::memory_order_relaxed);
    if (x >= level) {
      level = x;
    } else if (level > 0) {
      level *= 0.999;
      if (level < 0.000001) level = 0;
    }
    fLevel.store(level, std::memory_order_relaxed);
  }
  double Level() const { return fLevel.load(std::memory_order_relaxed); }
  void Reset() { fLevel.store(0); }

 private:
  std::atomic<double> fLevel{0.0};
};
