// A segment level meter: black ground, 5-pixel segments every 10 pixels up
// to the level (full scale 32767), red below three quarters of the way and
// green from there on. The level comes from a TVULevel the render thread
// writes; the meter only reads and draws it.
#pragma once

#include <QWidget>

#include "engine/monitors/vulevel.h"

enum TVUInputType { itInteger, itDouble };

class TAudioVUMeter : public QWidget {
  Q_OBJECT
 public:
  explicit TAudioVUMeter(QWidget* Parent = nullptr);

  // The level this meter shows (its own unless another is given).
  void SetSource(TVULevel* Level) { FSource = Level ? Level : &FOwn; }
  TVULevel* Source() const { return FSource; }
  void SetInPut(double Value) { FSource->Input(Value); }
  double Level() const { return FSource->Level(); }
  void SetInputType(TVUInputType T) { FInputType = T; }
  void SetDecayTime(int Ms) { FDecayTime = Ms; }
  void SetSampleRate(int Rate) { FSampleRate = Rate; }
  void SetUpdateInterval(int Ms) { FUpdateInterval = Ms; }
  void SetOrientation(int O) { FOrientation = O; }
  int Orientation() const { return FOrientation; }
  // The colour threshold: 3/4 of the width (horizontal), 1/4 of the height.
  int Threshold() const;
  // Draws the current level (Draw) or the black ground (Clear).
  void Draw() { FCleared = false, update(); }
  void Clear() { FCleared = true, update(); }
  // The segments' left (horizontal) or top (vertical) edges and colours.
  struct TSegment {
    int At;
    bool Red;
  };
  std::vector<TSegment> Segments() const;

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  TVULevel FOwn;
  TVULevel* FSource = &FOwn;
  TVUInputType FInputType = itInteger;
  int FDecayTime = 100, FSampleRate = 44100, FUpdateInterval = 250, FOrientation = 0;
  bool FCleared = false;
};
