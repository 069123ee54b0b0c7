// What the oscilloscope shows of the rack's output: the render thread
// appends every rendered block to a capture buffer and, once a frame is
// due, hands a finished frame (the waveform, or both channels' spectra) to
// the GUI through a pair of frame buffers. Nothing here allocates after
// construction or waits for the GUI; the GUI draws the latest frame.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "foundation/base/qntypes.h"

enum TScopeMode : Integer { smAmplitude = 0, smSpectrum = 1, smBands = 2 };

struct TScopeFrame {
  Integer Mode = smAmplitude;
  Integer Values = 0;           // interleaved values held (amplitude)
  std::vector<Single> Samples;  // interleaved stereo (amplitude)
  Integer FFTSize = 512;
  std::vector<Single> Real[2];  // real parts of the output bins (spectrum, bands)
  Integer SampleRate = 44100;
};

class TScopeCapture {
 public:
  static constexpr Integer kCaptureValues = 100000;
  static constexpr Integer kMaxFFT = 8192;

  TScopeCapture();

  // Render thread: one block of interleaved stereo values and the clock.
  void Feed(const Single* Data, Integer Count, Integer TimeMs);

  // GUI thread settings; each resets the capture before the next block.
  void SetMode(Integer Mode);
  void SetFPS(Integer FPS);
  void SetFFTSize(Integer N);
  void SetSampleRate(Integer Rate) { fSampleRate = Rate; }
  void SetRunning(bool On) { fRunning.store(On); }
  Integer Mode() const { return fMode.load(); }
  Integer FrameInterval() const { return fFrameInterval.load(); }
  Integer FFTSize() const { return fFFTSize.load(); }
  bool FrameDue() const { return fFrameDue.load(); }
  Integer LastDueTime() const { return fLastDue; }

  // GUI thread: the newest finished frame when one came since the last
  // call (else nullptr). Valid until the next call.
  const TScopeFrame* TakeFrame();

 private:
  void Reset();
  void Publish(TScopeFrame& F);

  std::vector<Single> fCapture;
  Integer fPos = 0;
  std::atomic<Integer> fMode{smAmplitude};
  std::atomic<Integer> fFrameInterval{200};
  std::atomic<Integer> fFFTSize{512};
  std::atomic<bool> fFrameDue{false};
  std::atomic<bool> fResetPending{false};
  std::atomic<bool> fRunning{true};
  Integer fLastDue = 0;
  Integer fSampleRate = 44100;
  std::vector<Single> fSplit[2], fOutImag;
  // Three frames: the render thread fills its back frame and swaps it
  // with the middle one; the GUI swaps its front frame with the middle one
  // when that is fresh. Neither ever waits for the other.
  TScopeFrame fFrames[3];
  Integer fBack = 0;
  Integer fFront = 1;
  static constexpr Integer kFresh = 4;
  std::atomic<Integer> fMiddle{2};
};

// Settings of "Config/envScopeSettings.env" (section SCOPE) and the rules
// on their values.
struct TScopeSettings {
  Integer Scale = 20;
  Integer FFTSize = 512;
  Integer FPS = 5;
  Integer Type = 0;
  Integer FrqScale = 100;
  Integer EqBands = 32;
  bool DoFading = false;
  Integer Left = -1, Top = -1, Width = -1, Height = -1;  // -1: from the screen
};
// Sizes other than 128, 256, 1024, 2048, 4096 and 8192 read as 512.
Integer ValidFFTSize(Integer N);
bool LoadScopeSettings(const std::string& FileName, TScopeSettings& S);
bool SaveScopeSettings(const std::string& FileName, const TScopeSettings& S);
std::string ScopeSettingsPath();
