/*
 * Plays an audio file through two windows of frames that pass back and forth between the voice and
 * a worker thread. Retrigger looks up the file and requests the first window, ServiceStream reads
 * and converts it on the worker, and Render resamples, fades and optionally pitch-shifts what has
 * arrived. A window's atomic State decides which side may touch its other fields, so the order of
 * writes around it matters. A generation number ties each request to its note, so that a new note
 * ignores windows filled for an older one.
 */
#include "instruments/audiocard/audiovoice.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "dsp/base/dspbase.h"
#include "rack/rack/synth.h"
#include "rack/voices/synthbase.h"

namespace {

// A 16-bit sample keeps its value at the 16-bit output, where 1.0 is 4096.
constexpr Single kScale16 = 1.0f / 4096.0f;
constexpr Single kScale8 = 0.03125f;
constexpr Single kScale24 = kScale16 / 256.0f;
constexpr Double kScale32 = 1.0 / (65536.0 * 4096.0);
// A float file's full scale (1.0) is the 16-bit output's full scale.
constexpr Single kScaleFloat = 32768.0f / 4096.0f;
constexpr Word kFormatFloat = 3;

// The largest frame the reader converts: two channels of four bytes.
constexpr size_t kMaxBytesPerFrame = 8;

Integer BytesPerSample(Integer Bits) {
  switch (Bits) {
    case 8: return 1;
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
  }
}

// How long an offline render waits for a window before it gives up and
// plays silence (a file on a stalled disk must not hang the export).
constexpr auto kOfflineWait = std::chrono::seconds(5);

}  // namespace

// ---- Reader ----------------------------------------------------------------------

bool TACWaveReader::Open(const char* FileName) {
  Close();
  FFile = ::open(FileName, O_RDONLY | O_CLOEXEC);
  return FFile >= 0;
}

void TACWaveReader::Close() {
  if (FFile >= 0) ::close(FFile);
  FFile = -1;
}

// The zero fill comes first, so that an early return, a failed read and the frames behind the end
// of the file all leave silence in the window.
void TACWaveReader::ReadBlock(Single* Window, std::vector<Byte>& Bytes, Integer Start, Integer Count,
                              const TAudioFileRef& Ref) {
  std::fill_n(Window, size_t(Count) * 2, 0.0f);
  const Integer Frames = Ref.Frames;
  if (!IsOpen() || Start < 0 || Start >= Frames) return;
  if (Start + Count >= Frames) Count = Frames - Start;
  const Integer Channels = Ref.Channels;
  const Integer Size = BytesPerSample(Ref.BitsPerSample);
  // Other layouts are not converted: the voice plays silence for them.
  if (Size == 0 || Channels < 1 || Channels > 2) return;
  const bool Float = Ref.BitsPerSample == 32 && Ref.FormatTag == kFormatFloat;
  const size_t Frame = size_t(Size) * size_t(Channels);
  const size_t Want = std::min(size_t(Count) * Frame, Bytes.size() / Frame * Frame);
  size_t Got = 0;
  const off_t At = off_t(Ref.DataOffset) + off_t(Start) * off_t(Frame);
  // pread may deliver less than asked for, so the loop goes on from where it stopped. It ends on
  // an error or at the end of the file, and the division below drops a frame read only in part.
  while (Got < Want) {
    const ssize_t N = ::pread(FFile, Bytes.data() + Got, Want - Got, At + off_t(Got));
    if (N <= 0) break;
    Got += size_t(N);
  }
  const Integer Read = Integer(Got / Frame);
  const Integer Values = Read * Channels;
  const Byte* B = Bytes.data();
  auto Value = [&](Integer I) -> Single {
    const Byte* P = B + size_t(I) * size_t(Size);
    switch (Size) {
      case 1: return (Single(P[0]) - 128.0f) * kScale8;
      case 2: return Single(int16_t(uint16_t(P[0] | (P[1] << 8)))) * kScale16;
      case 3: {
        // The three bytes go to the top of the word and the shift back copies the sign down: FF FF
        // FF becomes FFFFFF00 and then -1.
        const int32_t S = int32_t(uint32_t(P[0]) << 8 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 24) >> 8;
        return Single(S) * kScale24;
      }
      default: {
        const uint32_t U = uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
        if (Float) {
          Single F;
          std::memcpy(&F, &U, sizeof F);
          return std::isfinite(F) ? F * kScaleFloat : 0.0f;
        }
        return Single(Double(int32_t(U)) * kScale32);
      }
    }
  };
  if (Channels == 1) {
    for (Integer I = 0; I < Values; ++I) Window[2 * I] = Window[2 * I + 1] = Value(I);
  } else {
    for (Integer I = 0; I < Values; ++I) Window[I] = Value(I);
  }
}

// ---- Streaming worker ------------------------------------------------------------

TAudioFileStreamer::TAudioFileStreamer() : FBytes(size_t(kAudioReadCount) * kMaxBytesPerFrame) {
  FVoices.reserve(64);
  FThread = std::thread([this] { Run(); });
}

// FStop is set under FWakeLock, so the worker cannot test it, miss the change and sleep through
// the notification. The join keeps the members alive until Run has left them.
TAudioFileStreamer::~TAudioFileStreamer() {
  {
    std::lock_guard<std::mutex> L(FWakeLock);
    FStop = true;
  }
  FWakeUp.notify_all();
  FThread.join();
}

void TAudioFileStreamer::Add(TDSPAudioVoice* Voice) {
  std::lock_guard<std::mutex> L(FVoicesLock);
  FVoices.push_back(Voice);
}

// Run holds the same lock for a whole pass over the voices, so when this returns the worker no
// longer uses the pointer and the voice may be destroyed.
void TAudioFileStreamer::Remove(TDSPAudioVoice* Voice) {
  std::lock_guard<std::mutex> L(FVoicesLock);
  FVoices.erase(std::remove(FVoices.begin(), FVoices.end(), Voice), FVoices.end());
}

void TAudioFileStreamer::Wake() {
  FPending.store(true, std::memory_order_release);
  // Without the mutex, so the render never waits; a wake-up lost between
  // the worker's test and its sleep costs at most the sleep's timeout.
  FWakeUp.notify_one();
}

void TAudioFileStreamer::Run() {
  for (;;) {
    {
      std::unique_lock<std::mutex> L(FWakeLock);
      FWakeUp.wait_for(L, std::chrono::milliseconds(2), [this] { return FStop || FPending.load(); });
      if (FStop) break;
    }
    // Cleared before the pass and not after it: a request made while the voices are served sets it
    // again and brings on another pass.
    FPending.store(false);
    std::lock_guard<std::mutex> L(FVoicesLock);
    for (TDSPAudioVoice* V : FVoices) V->ServiceStream(FBytes);
  }
  std::lock_guard<std::mutex> L(FVoicesLock);
  for (TDSPAudioVoice* V : FVoices) V->FReader.Close();
}

void TDSPAudioVoice::ServiceStream(std::vector<Byte>& Bytes) {
  if (FCloseRequest.exchange(false)) {
    FReader.Close();
    FOpenGeneration = 0;
  }
  for (TAudioWindow& W : FWindows) {
    int Expected = kWindowRequested;
    // The exchange takes the window from the voice, which leaves a filling window alone. It fails
    // when the voice has withdrawn the request, and its acquire order makes Start, Generation and
    // Ref visible here.
    if (!W.State.compare_exchange_strong(Expected, kWindowFilling, std::memory_order_acquire)) continue;
    if (W.Generation != FOpenGeneration || !FReader.IsOpen()) {
      FReader.Open(W.Ref.FileName);
      FOpenGeneration = W.Generation;
    }
    W.Ok = FReader.IsOpen();
    FReader.ReadBlock(W.Data.data(), Bytes, W.Start, kAudioReadCount, W.Ref);
    // Ready is stored last, with release order, so a voice that sees it also sees Data and Ok. Ok
    // tells only that the file opened: a short read leaves zeros and Ok true.
    W.State.store(kWindowReady, std::memory_order_release);
  }
}

// ---- Voice -----------------------------------------------------------------------

TDSPAudioVoice::TDSPAudioVoice(TAudioFileStreamer* Streamer) : FStreamer(Streamer) {
  for (TAudioWindow& W : FWindows) W.Data.assign(size_t(kAudioReadCount) * 2, 0.0f);
  if (FStreamer) FStreamer->Add(this);
}

TDSPAudioVoice::~TDSPAudioVoice() {
  // After this no fill can be under way in this voice's windows.
  if (FStreamer) FStreamer->Remove(this);
}

void TDSPAudioVoice::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPXVoice::SetSampleRate(SampleRate, BlockMs);
  FShiftL.SetSampleRate(SampleRate, BlockMs);
  FShiftR.SetSampleRate(SampleRate, BlockMs);
}

// Render calls this too, so it only sets fields and wakes the worker; closing the file is left to
// ServiceStream.
void TDSPAudioVoice::Stop() {
  FState = kVoiceIdle;
  FHasEntry = false;
  FCur = -1;
  FCloseRequest.store(true);
  if (FStreamer) FStreamer->Wake();
}

void TDSPAudioVoice::Retrigger() {
  TDSPXVoice::Retrigger();
  // Every fill asked for an earlier note is stale from here on.
  ++FGeneration;
  // Zero is FOpenGeneration's value after a close, so a note must not carry it when the counter
  // wraps.
  if (FGeneration == 0) ++FGeneration;
  FCur = -1;
  FHasEntry = false;
  FFailed = false;
  FWaitingStart = false;
  TRackSequencer* Sequencer = nullptr;
  if (FOwner)
    if (auto* Rack = static_cast<TSynth*>(FOwner->FRack)) Sequencer = Rack->Sequencer();
  if (!Sequencer || !Sequencer->AudioFileEntry(FKey, FRef) || !FRef.Valid) return;
  FHasEntry = true;
  FStep = 1.0;
  FPos = 0;
  FFadeSamples = FSamplesPerMs * FFadeMs;
  // With 44100 frames and a fade of 440 samples the fade-out begins at frame 43660. A file no
  // longer than its fade plays to the end first.
  FFadeStart = FRef.Frames > FFadeSamples ? FRef.Frames - FFadeSamples : FRef.Frames;
  FWaitingStart = true;
  RequestCovering(0);
}

void TDSPAudioVoice::SeekFrames(Integer Frames) {
  if (!FHasEntry || Frames < 0 || FRef.Frames <= Frames) return;
  FPos = Frames;
}

bool TDSPAudioVoice::Covers(int W, Double P) const {
  const TAudioWindow& X = FWindows[W];
  return X.State.load(std::memory_order_acquire) == kWindowReady && X.Generation == FGeneration &&
         P >= X.Start && P < Double(X.Start) + kAudioWindowLength;
}

// Tries the window other than Avoid first, so the one being played is given up last; with -1 both
// are candidates. A filling window is never returned. A requested one must first be won back from
// the worker by the exchange, which fails if the worker has just begun to fill it.
int TDSPAudioVoice::ClaimWindow(int Avoid) {
  const int Order[2] = {Avoid == 0 ? 1 : 0, Avoid == 0 ? 0 : 1};
  for (int W : Order) {
    if (W == Avoid) continue;
    std::atomic<int>& S = FWindows[W].State;
    int Now = S.load(std::memory_order_acquire);
    if (Now == kWindowFilling) continue;
    if (Now == kWindowRequested && !S.compare_exchange_strong(Now, kWindowEmpty)) continue;
    return W;
  }
  // Both taken by the other: the current window gives way.
  if (Avoid >= 0) {
    std::atomic<int>& S = FWindows[Avoid].State;
    int Now = S.load(std::memory_order_acquire);
    if (Now == kWindowReady || Now == kWindowEmpty) return Avoid;
    if (Now == kWindowRequested && S.compare_exchange_strong(Now, kWindowEmpty)) return Avoid;
  }
  return -1;
}

// The fields are written before the release store of State, because from then on the worker may
// read them. The caller must first have made sure that the window is neither requested nor
// filling.
bool TDSPAudioVoice::RequestAt(int W, Integer Start) {
  TAudioWindow& X = FWindows[W];
  X.Start = Start;
  X.Generation = FGeneration;
  X.Ref = FRef;
  X.State.store(kWindowRequested, std::memory_order_release);
  if (FStreamer) FStreamer->Wake();
  return true;
}

bool TDSPAudioVoice::RequestCovering(Double P) {
  // A request already on its way that will cover P is waited for.
  for (const TAudioWindow& X : FWindows) {
    const int S = X.State.load(std::memory_order_acquire);
    if ((S == kWindowRequested || S == kWindowFilling) && X.Generation == FGeneration && P >= X.Start &&
        P < Double(X.Start) + kAudioWindowLength)
      return true;
  }
  const int W = ClaimWindow(FCur);
  if (W < 0) return false;
  if (W == FCur) FCur = -1;
  // History before the position for the interpolators and a backward read.
  const Integer Start = P < kAudioLookBack ? 0 : DSPRoundEven(P) - kAudioLookBack;
  // P = 20000 gives Start 11808, so the window serves 11808 to 28191 with P in the middle.
  return RequestAt(W, Start);
}

bool TDSPAudioVoice::WaitReady(int W) {
  const auto Until = std::chrono::steady_clock::now() + kOfflineWait;
  while (FWindows[W].State.load(std::memory_order_acquire) != kWindowReady) {
    if (std::chrono::steady_clock::now() > Until) return false;
    if (FStreamer) FStreamer->Wake();
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return true;
}

// Returns true at once if a ready window of an opened file covers P. Otherwise it requests one
// and, offline only, waits for it and looks again; that second call passes false, so it cannot
// wait or recurse further.
bool TDSPAudioVoice::FindWindow(Double P, bool Offline) {
  for (int W = 0; W < 2; ++W)
    if (Covers(W, P)) {
      if (!FWindows[W].Ok) {
        // The file did not open: this note stays silent.
        FFailed = true;
        return false;
      }
      const bool Moved = FCur != W;
      FCur = W;
      if (Moved) Prefetch();
      return true;
    }
  if (!RequestCovering(P)) return false;
  if (!Offline) return false;
  for (int W = 0; W < 2; ++W) {
    const TAudioWindow& X = FWindows[W];
    if (X.Generation == FGeneration && P >= X.Start && P < Double(X.Start) + kAudioWindowLength &&
        X.State.load() != kWindowEmpty && WaitReady(W))
      return FindWindow(P, false);
  }
  return false;
}

// Fetches the other window ahead of need. Successive windows overlap by half: while 0 to 16383
// plays, 8192 to 24575 is loaded, which leaves history behind the position when playback moves
// over. A backward step is not prefetched; its windows are requested on demand.
void TDSPAudioVoice::Prefetch() {
  if (FCur < 0 || FStep < 0) return;
  const Integer Next = FWindows[FCur].Start + kAudioWindowLength - kAudioLookBack;
  if (Next >= FRef.Frames) return;
  const int Other = 1 - FCur;
  const TAudioWindow& X = FWindows[Other];
  const int S = X.State.load(std::memory_order_acquire);
  if (S == kWindowFilling) return;
  if (S != kWindowEmpty && X.Generation == FGeneration && X.Start == Next) return;
  if (S == kWindowRequested) {
    int Now = S;
    if (!FWindows[Other].State.compare_exchange_strong(Now, kWindowEmpty)) return;
  }
  RequestAt(Other, Next);
}

// Steps through the file with one interpolation per Mode, so the choice is not made for each
// frame. The result tells a held note that it has reached its fade-out or the end; a released note
// reads on, into the zeros behind the file.
template <int Mode>
bool TDSPAudioVoice::ReadFrames(Single* Buffer, Integer Frames, bool Offline) {
  bool EndReached = false;
  const bool Held = FState == kVoiceHeld;
  const Double FileFrames = FRef.Frames;
  const Single Gain = FXAmp;
  Double Pos = FPos;
  const Double Step = FStep;
  for (Integer I = 0; I < Frames; ++I) {
    // The window is tested at every step, so no step, however large, reads
    // past the frames a window holds.
    if (FCur < 0 || Pos < FWindows[FCur].Start || Pos >= Double(FWindows[FCur].Start) + kAudioWindowLength) {
      if (!FindWindow(Pos, Offline)) {
        if (FFailed) break;
        // Not read in time: silence, but the position keeps the song's time.
        Pos += Step;
        if (Pos < 0) Pos = 0;
        else if (Held && Pos >= FileFrames) EndReached = true;
        continue;
      }
    }
    if (Held && Pos >= FFadeStart) EndReached = true;
    const TAudioWindow& W = FWindows[FCur];
    const Single* D = W.Data.data();
    const Double Off = Pos - W.Start;
    Single L, R;
    if constexpr (Mode == 0) {
      // Rounding can give 16384, one frame behind the window; the 1024 extra frames read make this
      // index valid.
      const Integer K = DSPRoundEven(Off);
      L = D[2 * K];
      R = D[2 * K + 1];
    } else if constexpr (Mode == 1 || Mode == 2) {
      const Integer K = Integer(Off);
      const Single F = Single(Off - K);
      const Single* Y = D + 2 * K;
      L = Y[0] + (Y[2] - Y[0]) * F;
      R = Y[1] + (Y[3] - Y[1]) * F;
    } else {
      const Integer K = Integer(Off);
      const Single F = Single(Off - K);
      const Single* Y = D + 2 * K;
      // The first frame of the file stands in for the one before it.
      const Single* Ym = K > 0 ? Y - 2 : Y;
      auto Cubic = [F](Single Ym1, Single Y0, Single Y1, Single Y2) {
        // The curve passes through the frames themselves, F = 0 giving Y0 and F = 1 giving Y1, so
        // neighbouring segments join without a step.
        const Single C3 = ((Y0 - Y1) * 3.0f - Ym1 + Y2) * 0.5f;
        const Single C2 = 2.0f * Y1 + Ym1 - (5.0f * Y0 + Y2) * 0.5f;
        const Single C1 = (Y1 - Ym1) * 0.5f;
        return ((C3 * F + C2) * F + C1) * F + Y0;
      };
      L = Cubic(Ym[0], Y[0], Y[2], Y[4]);
      R = Cubic(Ym[1], Y[1], Y[3], Y[5]);
    }
    Buffer[2 * I] = L * Gain;
    Buffer[2 * I + 1] = R * Gain;
    Pos += Step;
    if (Pos < 0) Pos = 0;
    else if (Held && Pos >= FileFrames) EndReached = true;
  }
  FPos = Pos;
  return EndReached;
}

void TDSPAudioVoice::Render(Single* Buffer, Integer Count, bool Offline) {
  if (FState == kVoiceIdle || !Streaming()) return;
  const Integer Frames = Count / 2;

  Single P = (FUseNotePitch ? Single(FNote) : 48.0f) + FTune + FRef.Tune + FBend;
  // With the shifters on, the interval from 48 goes to them and the read pitch is fixed at 48, so
  // the file keeps its length whatever the note, tune or bend.
  if (FPitchShift) {
    FShiftL.SetTranspose(P - 48.0f);
    FShiftR.SetTranspose(P - 48.0f);
    P = 48.0f;
  }
  const Double Ratio = FSampleRate > 0 ? Double(FRef.SampleRate) / FSampleRate : 0.0;
  // A semitone is a factor of 2^(1/12). A 22050 Hz file at 44100 Hz output has Ratio 0.5; played
  // 12 above its RootNote it steps by 0.5 * 2 = 1.0 at speed 1. The step must be set before
  // FindWindow, whose Prefetch tests its sign.
  FStep = Ratio * std::exp((Double(P) - FRef.RootNote) * (1.0 / 12.0) * std::log(2.0)) * FSpeed;

  if (FWaitingStart) {
    // The note starts with its first window: until it is read the voice is
    // silent and neither its position nor its fade moves.
    if (!FindWindow(FPos, Offline)) {
      if (FFailed) Stop();
      return;
    }
    FWaitingStart = false;
  }

  bool End = false;
  switch (FInterpolation) {
    case 0: End = ReadFrames<0>(Buffer, Frames, Offline); break;
    case 1: End = ReadFrames<1>(Buffer, Frames, Offline); break;
    case 3: End = ReadFrames<3>(Buffer, Frames, Offline); break;
    default: End = ReadFrames<2>(Buffer, Frames, Offline); break;
  }
  if (FFailed) {
    std::fill_n(Buffer, size_t(Frames) * 2, 0.0f);
    Stop();
    return;
  }
  if (End) Release();

  const Single Fade = Single(FFadeSamples);
  // An FFadeSamples of 0 fails this test, which also keeps the division by Fade away from zero. At
  // 440 samples the gain is 0 at age 0, 0.5 at 220 and exactly 1 at 440.
  if (FState == kVoiceHeld && FAge < FFadeSamples) {
    for (Integer I = 0; I < Frames && FAge <= FFadeSamples; ++I) {
      const Single G = Single(FAge) / Fade;
      Buffer[2 * I] *= G;
      Buffer[2 * I + 1] *= G;
      ++FAge;
    }
  } else if (FState == kVoiceReleased && FReleaseCount < FFadeSamples) {
    Integer I = 0;
    for (; I < Frames && FReleaseCount <= FFadeSamples; ++I) {
      const Single G = (Fade - Single(FReleaseCount)) / Fade;
      Buffer[2 * I] *= G;
      Buffer[2 * I + 1] *= G;
      ++FReleaseCount;
    }
    // Once faded out, the rest of the block stays silent rather than
    // jumping back to full level until the voice stops.
    std::fill(Buffer + 2 * I, Buffer + 2 * Frames, 0.0f);
  } else if (FState == kVoiceReleased) {
    // The fade-out is complete, or its length is 0: the block is silenced and Stop has the file
    // closed.
    std::fill_n(Buffer, size_t(Frames) * 2, 0.0f);
    Stop();
    return;
  }

  if (FPitchShift && FState != kVoiceIdle) {
    for (Integer I = 0; I < Frames; ++I) {
      FShiftL.FIn = Buffer[2 * I];
      FShiftL.Process();
      Buffer[2 * I] = FShiftL.FOut;
      FShiftR.FIn = Buffer[2 * I + 1];
      FShiftR.Process();
      Buffer[2 * I + 1] = FShiftR.FOut;
    }
  }
  // Repeated after each block, because an earlier attempt may have met a window the worker was
  // filling.
  if (FState != kVoiceIdle) Prefetch();
}
