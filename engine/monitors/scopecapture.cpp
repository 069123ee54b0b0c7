/*
 * Collects interleaved stereo values and turns them into frames for a scope: raw values in one
 * mode, a spectrum for each channel in the others. Feed fills fCapture, builds a frame in the back
 * slot and publishes it; TakeFrame picks up the newest one, and an atomic exchange of slot numbers
 * keeps writer and reader on different frames. The setters leave their reset to the next Feed. The
 * rest loads and saves the settings.
 */
#include "engine/monitors/scopecapture.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "dsp/fft/fft.h"
#include "foundation/app/inifile.h"
#include "foundation/base/qnsystem.h"

namespace {
Integer Log2(Integer n) {
  Integer b = 0;
  while ((1 << b) < n) ++b;
  return b;
}
constexpr Single kTwoPi = 6.28318530717958647692f;
}  // namespace

// The buffers get their full size here, so Feed can copy into them without allocating.
TScopeCapture::TScopeCapture() : fCapture(size_t(kCaptureValues), 0.0f) {
  for (auto& s : fSplit) s.assign(size_t(kMaxFFT), 0.0f);
  fOutImag.assign(size_t(kMaxFFT), 0.0f);
  for (auto& f : fFrames) {
    f.Samples.assign(size_t(kCaptureValues), 0.0f);
    for (auto& r : f.Real) r.assign(size_t(kMaxFFT), 0.0f);
  }
}

void TScopeCapture::Reset() {
  fPos = 0;
  fLastDue = 0;
  fFrameDue.store(false);
}

void TScopeCapture::SetMode(Integer Mode) {
  fMode.store(std::clamp<Integer>(Mode, 0, 2));
  fResetPending.store(true);
}

void TScopeCapture::SetFPS(Integer FPS) {
  // Whole milliseconds: 15 frames a second give 66, 5 give 200.
  fFrameInterval.store(1000 / std::clamp<Integer>(FPS, 1, 15));
  fResetPending.store(true);
}

void TScopeCapture::SetFFTSize(Integer N) {
  fFFTSize.store(ValidFFTSize(N));
  fResetPending.store(true);
}

// Swaps the finished back slot, marked fresh, with the middle one. A frame not yet taken returns
// as the new back slot and is overwritten later, so the reader gets the newest and the writer does
// not wait.
void TScopeCapture::Publish(TScopeFrame&) {
  fBack = fMiddle.exchange(fBack | kFresh, std::memory_order_acq_rel) & ~kFresh;
}

void TScopeCapture::Feed(const Single* Data, Integer Count, Integer TimeMs) {
  if (fResetPending.exchange(false)) Reset();
  if (Data == nullptr || Count <= 0) return;
  // The frame clock: the first block only records the time.
  const Integer interval = fFrameInterval.load();
  if (fLastDue == 0) {
    fLastDue = TimeMs;
  } else if (TimeMs - fLastDue > interval) {
    fLastDue = TimeMs;
    fFrameDue.store(true);
  }
  const Integer n = std::min(Count, kCaptureValues - fPos);
  std::copy(Data, Data + n, fCapture.begin() + fPos);
  fPos += n;
  const Integer mode = fMode.load();
  if (mode == smAmplitude) {
    // Besides the clock, enough values must have gathered: at 5 frames a second the interval is
    // 200, so blocks of 512 values need 5 * 512 = 2560.
    if (fFrameDue.load() && fPos >= (1000 / std::max(interval, 1)) * Count) {
      if (fRunning.load()) {
        TScopeFrame& F = fFrames[fBack];
        F.Mode = mode;
        F.Values = fPos;
        F.SampleRate = fSampleRate;
        std::copy(fCapture.begin(), fCapture.begin() + fPos, F.Samples.begin());
        Publish(F);
      }
      fPos = 0;
      fFrameDue.store(false);
    }
  } else {
    const Integer N = fFFTSize.load();
    // With N = 512 and blocks of 512 values, 1024 is not yet enough; at 1536 the first 1024 are
    // split and the rest is dropped.
    if (fPos > 2 * N) {
      for (Integer i = 0; i < N; ++i) {
        fSplit[0][size_t(i)] = fCapture[size_t(2 * i)];
        fSplit[1][size_t(i)] = fCapture[size_t(2 * i + 1)];
      }
      fPos = 0;
      if (fFrameDue.load()) {
        if (fRunning.load()) {
          // fOutImag is scratch space for both channels; the frame keeps the real output alone.
          TScopeFrame& F = fFrames[fBack];
          F.Mode = mode;
          F.FFTSize = N;
          F.SampleRate = fSampleRate;
          // Each channel's samples are both the real and the imaginary input.
          for (int c = 0; c < 2; ++c)
            FourierTransformBits(Word(N), Log2(N), fSplit[c].data(), fSplit[c].data(),
                                 F.Real[c].data(), fOutImag.data(), kTwoPi);
          Publish(F);
        }
        fFrameDue.store(false);
      }
    }
  }
}

const TScopeFrame* TScopeCapture::TakeFrame() {
  // Without this test, a call with nothing new would trade the front frame for an older one. The
  // returned frame stays untouched until the next call that finds a fresh one.
  if ((fMiddle.load(std::memory_order_acquire) & kFresh) == 0) return nullptr;
  fFront = fMiddle.exchange(fFront, std::memory_order_acq_rel) & ~kFresh;
  return &fFrames[fFront];
}

Integer ValidFFTSize(Integer N) {
  switch (N) {
    case 128: case 256: case 1024: case 2048: case 4096: case 8192: return N;
    default: return 512;
  }
}

std::string ScopeSettingsPath() { return SystemDir + "Config/envScopeSettings.env"; }

bool LoadScopeSettings(const std::string& FileName, TScopeSettings& S) {
  auto ini = std::make_unique<TIniFile>(FileName);
  S.Scale = ini->ReadInteger("SCOPE", "SCALE", 20);
  S.FFTSize = ValidFFTSize(ini->ReadInteger("SCOPE", "FFTSIZE", 512));
  S.FPS = std::clamp<Integer>(ini->ReadInteger("SCOPE", "FPS", 5), 1, 15);
  S.Type = std::clamp<Integer>(ini->ReadInteger("SCOPE", "TYPE", 0), 0, 2);
  S.FrqScale = std::clamp<Integer>(ini->ReadInteger("SCOPE", "FRQSCALE", 100), 1, 100);
  S.EqBands = ini->ReadInteger("SCOPE", "EQBANDS", 32);
  // Out of range gives the default, not the nearest limit: 100 bands become 32, while an FPS of
  // 100 becomes 15.
  if (S.EqBands < 1 || S.EqBands > 64) S.EqBands = 32;
  S.DoFading = ini->ReadBool("SCOPE", "DOFADING", false);
  S.Left = ini->ReadInteger("SCOPE", "LEFT", -1);
  S.Top = ini->ReadInteger("SCOPE", "TOP", -1);
  S.Width = ini->ReadInteger("SCOPE", "WIDTH", -1);
  S.Height = ini->ReadInteger("SCOPE", "HEIGHT", -1);
  return true;
}

// Values are written as they stand; LoadScopeSettings does the range checks.
bool SaveScopeSettings(const std::string& FileName, const TScopeSettings& S) {
  auto ini = std::make_unique<TIniFile>(FileName);
  ini->BeginUpdate();
  ini->WriteInteger("SCOPE", "SCALE", S.Scale);
  ini->WriteInteger("SCOPE", "FFTSIZE", S.FFTSize);
  ini->WriteInteger("SCOPE", "FPS", S.FPS);
  ini->WriteInteger("SCOPE", "TYPE", S.Type);
  ini->WriteInteger("SCOPE", "FRQSCALE", S.FrqScale);
  ini->WriteInteger("SCOPE", "EQBANDS", S.EqBands);
  ini->WriteBool("SCOPE", "DOFADING", S.DoFading);
  ini->WriteInteger("SCOPE", "LEFT", S.Left);
  ini->WriteInteger("SCOPE", "TOP", S.Top);
  ini->WriteInteger("SCOPE", "WIDTH", S.Width);
  ini->WriteInteger("SCOPE", "HEIGHT", S.Height);
  return ini->EndUpdate();
}
