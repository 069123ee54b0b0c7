// The voice that plays one audio-file event of an audio track: it streams
// the repository entry's WAV file through a sliding window of frames,
// resamples it to the output rate at a pitch-dependent step, fades it in
// and out, and can shift its pitch without changing its length.
//
// Threads: the file is never touched by the render or by the note's
// thread. Each voice owns two windows; the voice asks for a window by
// marking it requested, and the card's streaming worker (TAudioFileStreamer)
// opens the file and fills it. While a window the render needs is not ready
// the voice is silent (during an offline render it waits for it instead).
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "dsp/base/dspcontrol.h"
#include "dsp/tuning/pitchbend.h"
#include "rack/rack/customsynthmaster.h"
#include "rack/voices/synthvoices.h"

constexpr Integer kAudioWindowLength = 16384;  // frames the render may use
constexpr Integer kAudioLookBack = kAudioWindowLength / 2;
// 1024 frames beyond the window for the interpolators' look-ahead.
constexpr Integer kAudioReadCount = kAudioWindowLength + 1024;

enum : int { kWindowEmpty = 0, kWindowRequested = 1, kWindowFilling = 2, kWindowReady = 3 };

// One window of file frames as interleaved stereo Singles at the rack's
// level. Start, Generation and Ref are written by the voice only while the
// window is neither requested nor filling, and read by the worker only
// while it fills it.
struct TAudioWindow {
  std::vector<Single> Data;
  std::atomic<int> State{kWindowEmpty};
  Integer Start = 0;
  Cardinal Generation = 0;
  TAudioFileRef Ref;
  bool Ok = false;  // the file opened for this fill
};

// Reads the data chunk of one WAV file and converts it to the rack's level
// (1.0 is 4096 at the 16-bit output, so a 16-bit sample keeps its value).
class TACWaveReader : public TDSPControl {
 public:
  ~TACWaveReader() override { Close(); }
  bool Open(const char* FileName);
  void Close();
  bool IsOpen() const { return FFile >= 0; }
  // Count stereo frames from file frame Start into Window; frames at or
  // past the file's end are zeros. Bytes is the raw read buffer.
  void ReadBlock(Single* Window, std::vector<Byte>& Bytes, Integer Start, Integer Count,
                 const TAudioFileRef& Ref);

 private:
  int FFile = -1;
};

class TDSPAudioVoice;

// The worker that opens and reads the files of one card's voices.
class TAudioFileStreamer {
 public:
  TAudioFileStreamer();
  ~TAudioFileStreamer();
  TAudioFileStreamer(const TAudioFileStreamer&) = delete;
  TAudioFileStreamer& operator=(const TAudioFileStreamer&) = delete;

  // Not on the render thread: they wait for a fill in progress.
  void Add(TDSPAudioVoice* Voice);
  void Remove(TDSPAudioVoice* Voice);
  // Lock-free apart from the wake-up call; safe on the render thread.
  void Wake();

 private:
  void Run();

  std::mutex FVoicesLock;  // held by the worker while it serves the voices
  std::vector<TDSPAudioVoice*> FVoices;
  std::vector<Byte> FBytes;
  std::mutex FWakeLock;
  std::condition_variable FWakeUp;
  std::atomic<bool> FPending{false};
  bool FStop = false;
  std::thread FThread;
};

class TDSPAudioVoice : public TDSPXVoice {
 public:
  explicit TDSPAudioVoice(TAudioFileStreamer* Streamer = nullptr);
  ~TDSPAudioVoice() override;

  Byte FInterpolation = 2;  // 0 None, 1 2 Point, 2 Linear, 3 Cubic
  Single FXAmp = 1.0f;
  Byte FPitchShift = 0;
  Byte FUseNotePitch = 0;
  Integer FFadeMs = 0;
  Integer FFadeSamples = 0;
  Single FSpeed = 1.0f;
  Double FPos = 0;   // read position in file frames
  Double FStep = 1;  // file frames per output frame
  Integer FFadeStart = 0;
  Single FTune = 0;  // semitones, the card's Tune plus Fine
  Single FBend = 0;  // semitones, the card's pitch bend before each block
  Integer FKey = 0;  // the audio-file key of the note
  TDSPPitchBend1 FShiftL, FShiftR;

  void Retrigger() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  // Fills Count Singles (Count / 2 interleaved stereo frames); the caller
  // zeroes the buffer first. Offline: wait for missing windows.
  void Render(Single* Buffer, Integer Count, bool Offline);
  // State idle; the worker closes the file.
  void Stop();

  void SetPitchShift(bool On) { FPitchShift = On ? 1 : 0; }
  void SetUseNotePitch(bool On) { FUseNotePitch = On ? 1 : 0; }
  void SetFadeMs(Integer Ms) { FFadeMs = Ms < 0 ? 0 : Ms; }
  void SetSpeed(Single Speed) { FSpeed = Speed; }
  // Moves the read position of the playing note to Frames.
  void SeekFrames(Integer Frames);

  // The note has an entry whose file is (or is being) opened.
  bool Streaming() const { return FHasEntry && !FFailed; }
  const TAudioFileRef& Entry() const { return FRef; }
  bool HasEntry() const { return FHasEntry; }

  // ---- The worker's side ----
  void ServiceStream(std::vector<Byte>& Bytes);
  TACWaveReader FReader;  // used by the worker only
  Cardinal FOpenGeneration = 0;
  std::atomic<bool> FCloseRequest{false};

 private:
  bool Covers(int W, Double P) const;
  // A window not being filled that may be rewritten; -1 when none.
  int ClaimWindow(int Avoid);
  bool RequestAt(int W, Integer Start);
  bool RequestCovering(Double P);
  bool WaitReady(int W);
  // Makes a window that covers P current; false while none is ready.
  bool FindWindow(Double P, bool Offline);
  void Prefetch();
  template <int Mode>
  bool ReadFrames(Single* Buffer, Integer Frames, bool Offline);

  TAudioFileStreamer* FStreamer;
  TAudioWindow FWindows[2];
  int FCur = -1;
  Cardinal FGeneration = 0;
  TAudioFileRef FRef;
  bool FHasEntry = false;
  bool FFailed = false;
  bool FWaitingStart = false;  // the first window of the note is not ready yet
};
