// What the delay and reverb cards share: their parameter rows, the value
// scales, the stereo block they work on, tempo-following lengths and delay
// memory that grows off the render path.
#pragma once

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "dsp/filters/multifilter.h"
#include "rack/effectbases/effectbases.h"
#include "rack/tonecellbase.h"

// Feedbacks, pans and mixes: the value over 127 (as a Single, not 1/128).
constexpr Single kFXValueScale = 0.007874016f;

// Descriptions that many rows share.
inline constexpr const char* kFXDryText = "Amount of input signal to mix into the output";
inline constexpr const char* kFXWetText = "Amount of processed signal to mix into the output";
inline constexpr const char* kFXUnitText =
    "Determines the length unit to use . Either length in milliseconds or Length * milliseconds per tick";
inline constexpr const char* kFXLengthText =
    "Length of delay buffer . Meaning is variable depending on length unit selection .";
inline constexpr const char* kFXCutoffText =
    "Filter cutoff frequency in hertz , or scaled to 1/4 samplerate , depending on filter type .";

// I brought into [0, Length) (0 for an empty line).
inline Integer FXWrap(Integer I, Integer Length) {
  if (I >= 0 && I < Length) return I;  // most taps: no division
  if (Length <= 0) return 0;
  I %= Length;
  return I < 0 ? I + Length : I;
}

// One parameter row of a card's own table (index 4 on).
struct TFXParamRow {
  Integer Index;
  SmallInt Kind;
  const char* Name;
  Byte Flag;  // 1: the card window's "Random" may vary it
  Integer Default;
  Integer Min;
  Integer Max;
  const char* Description;
};

// The "Dry Out" (row 4) and "Wet Out" (row 5) rows most cards open with:
// 0..200, not varied by "Random".
constexpr TFXParamRow FXDryRow(SmallInt Kind, Integer Default) {
  return {4, Kind, "Dry Out", 0, Default, 0, 200, kFXDryText};
}
constexpr TFXParamRow FXWetRow(SmallInt Kind, Integer Default) {
  return {5, Kind, "Wet Out", 0, Default, 0, 200, kFXWetText};
}

// Rows 4 to 8 as DelayRowChanged reads them: "Dry Out", "Wet Out",
// "Length Unit", "Length" (1 to 4096) and "Feedback" (-127 to 127), with
// their start values.
void DefineDelayRows(TToneCellBase& Card, Integer Dry, Integer Wet, Integer Length, Integer Feedback);
// Fills the card's own rows after the common ones (rows beyond the table
// that the card sized are skipped).
void DefineFXRows(TToneCellBase& Card, std::initializer_list<TFXParamRow> Rows);
// Count rows from First on named Name1, Name2 ... alike in all else.
void DefineNumberedRows(TToneCellBase& Card, Integer First, Integer Count, SmallInt Kind, const char* Name, Byte Flag,
                        Integer Default, Integer Min, Integer Max, const char* Description);
// The current value of a row brought into its own range, so a value stored
// outside it never indexes past what the card holds (0 for no such row).
Integer FXValue(const TToneCellBase& Card, Integer Index);

// The card's input sum and output block, and how many stereo frames both
// hold (0 when the card has no ports).
struct TStereoIO {
  const Single* In = nullptr;
  Single* Out = nullptr;
  Integer Frames = 0;
};
TStereoIO StereoIO(TToneCellBase& Card);

// Samples of a length in ms (unit 0) or in song ticks (unit 1) at the
// card's rate and the tempo it last received; false for any other unit.
// The answer is at least 1, so a line always has a cell to read.
bool FXLengthSamples(const TTonecellFX& Card, Integer Unit, Double Length, Integer& Samples);

// A multi-filter row of a card, for both channels' filters: Which 0 the
// type, 1 the cutoff (Hz), 2 the resonance and 3 the bandwidth (both in
// thousandths). False for any other Which.
bool SetFilterRow(Integer Which, Integer Value, TDSPMultiFilter& Left, TDSPMultiFilter& Right);
inline Single RunFilter(TDSPMultiFilter& F, Single X) {
  F.FIn = X;
  F.Process();
  return F.FOut;
}

// A delay card whose two lines (the base's BufferL and BufferR) never grow
// on the render path: a new length asks for it with RequestLength, which
// allocates the new memory at once, and the next block only moves the
// samples over and swaps it in. The memory it replaces is freed by the
// next request or with the card.
template <class Base>
class TPreparedDelay : public Base {
 public:
  void RequestLength(Integer Samples) {
    this->FRequestedLength = std::max<Integer>(1, Samples);
    this->FResizePending = 1;
    PrepareBuffers();
  }

  // The length of the card's "Length Unit" and "Length" rows, asked for
  // as RequestLength does; a unit of no meaning keeps the old length.
  void RequestRowLength(Integer UnitRow, Integer LengthRow) {
    Integer N = 0;
    if (FXLengthSamples(*this, FXValue(*this, UnitRow), FXValue(*this, LengthRow), N)) RequestLength(N);
    else this->FResizePending = 1;
  }

  void SetSampleRate(Integer SampleRate, Byte BlockMs) override {
    Base::SetSampleRate(SampleRate, BlockMs);
    PrepareBuffers();
  }

  // Rows 4 to 8 as most delay cards lay them out: "Dry Out", "Wet Out",
  // "Length Unit", "Length" and "Feedback". False for any other row.
  bool DelayRowChanged(Integer Index, Integer Value) {
    switch (Index) {
      case 4: this->FDryLevel = Value * 0.01f; return true;
      case 5: this->FWetLevel = Value * 0.01f; return true;
      case 6:
      case 7: this->TempoChanged(); return true;
      case 8: this->FFeedbackGain = Value * kFXValueScale; return true;
      default: return false;
    }
  }

  // The sample loop on the lines: Frame(f, Pos, XL, XR) for every frame f
  // of the block, with its input and the write position Pos, which then
  // moves on, wrapping at the line's length.
  template <class F>
  void RunLines(const TStereoIO& IO, F&& Frame) {
    const Integer Len = this->FDelayLength;
    if (Len <= 0) return;
    Integer Pos = this->FDelayPos;
    for (Integer f = 0; f < IO.Frames; ++f) {
      Frame(f, Pos, IO.In[2 * f], IO.In[2 * f + 1]);
      if (++Pos >= Len) Pos = 0;
    }
    this->FDelayPos = Pos;
  }

  void FreeBuffers() override {
    Base::FreeBuffers();
    std::vector<Single>().swap(FNextLeft);
    std::vector<Single>().swap(FNextRight);
  }

  // Takes the pending length without allocating: within the lines' memory
  // it resizes in place, beyond it swaps in the prepared memory.
  void ResizeBuffers() override {
    if (!this->FResizePending) return;
    this->FResizePending = 0;
    size_t N = static_cast<size_t>(std::max<Integer>(0, this->FRequestedLength));
    std::vector<Single>& L = this->FDelayLeft;
    std::vector<Single>& R = this->FDelayRight;
    if (N == static_cast<size_t>(this->FDelayLength) && L.size() == N && R.size() == N) return;
    if (N > L.capacity() || N > R.capacity()) {
      if (FNextLeft.size() >= N && FNextRight.size() >= N) {
        MoveInto(L, FNextLeft, N);
        MoveInto(R, FNextRight, N);
      } else {
        // Nothing prepared: the line is as long as its memory allows.
        N = std::min(L.capacity(), R.capacity());
      }
    }
    L.resize(N, 0.0f);  // within capacity: no allocation
    R.resize(N, 0.0f);
    this->FDelayLength = static_cast<Integer>(N);
    this->FDelayLast = this->FDelayLength - 1;
    this->FHalfLength = this->FDelayLength / 2;
    if (this->FDelayPos >= this->FDelayLength) this->FDelayPos = 0;
    this->FBuffersChanged = 1;
  }

 protected:
  std::vector<Single> FNextLeft, FNextRight;

  void PrepareBuffers() {
    const size_t N = static_cast<size_t>(std::max<Integer>(0, this->FRequestedLength));
    if (N <= this->FDelayLeft.capacity() && N <= this->FDelayRight.capacity()) {
      std::vector<Single>().swap(FNextLeft);
      std::vector<Single>().swap(FNextRight);
      return;
    }
    std::vector<Single>(N, 0.0f).swap(FNextLeft);
    std::vector<Single>(N, 0.0f).swap(FNextRight);
  }

 private:
  // The samples below N go over into the prepared memory, which becomes the
  // line; the old memory is left in Next until the next request frees it.
  static void MoveInto(std::vector<Single>& Line, std::vector<Single>& Next, size_t N) {
    const size_t Keep = std::min(Line.size(), N);
    std::copy_n(Line.begin(), Keep, Next.begin());
    std::fill(Next.begin() + static_cast<std::ptrdiff_t>(Keep), Next.end(), 0.0f);
    Next.resize(N);
    Line.swap(Next);
  }
};

// A stereo line of its own (the cross-fed delays): a new length asks for
// fresh silent memory at once; the next block swaps it in and the line
// starts silent.
class TFXLine {
 public:
  std::vector<Single> Left, Right;
  Integer Length = 0;
  Integer Position = 0;
  Integer Requested = 0;
  bool Pending = false;

  // Off the render path.
  void Request(Integer Samples);
  // At the start of a block; never allocates.
  void Apply();
  void Free();

 private:
  std::vector<Single> FNextLeft, FNextRight;
};

// The resonant low-pass or high-pass of the reverb loops and the FreeVerb
// pre-filter: one set of coefficients, a history per channel.
struct TFXResonantFilter {
  Single A0 = 1, A1 = 0, A2 = 0, B1 = 0, B2 = 0;
  Single X1[2] = {0, 0}, X2[2] = {0, 0}, Y1[2] = {0, 0}, Y2[2] = {0, 0};

  // Mode 0 low-pass, any other high-pass; Cutoff in Hz, Damping r (0 is the
  // resonance limit). The low-pass works on the cutoff mirrored at Nyquist,
  // kept in [50, Nyquist - 20 x samples per ms]; the high-pass on the cutoff
  // kept in [25, Nyquist].
  void Design(Integer Mode, Single Cutoff, Single Damping, Integer SampleRate, Integer SamplesPerMs);
  Single Process(Integer Channel, Single X) {
    const Single Y = A0 * X + A1 * X1[Channel] + A2 * X2[Channel] - B1 * Y1[Channel] - B2 * Y2[Channel];
    X2[Channel] = X1[Channel];
    X1[Channel] = X;
    Y2[Channel] = Y1[Channel];
    Y1[Channel] = Y;
    return Y;
  }
};

// A sine sweep's step per block from its speed row: the note-to-frequency
// conversion of value - 128, at the control rate.
inline Single FXSweepStep(const TDSPBaseControl& C, Integer Value) {
  return 6.875f * std::pow(2.0f, (Value - 125) / 12.0f) * C.FInvControlRate;
}

inline void FXAdvanceSweep(Single& Phase, Single Step) {
  Phase += Step;
  // The sweeps wrap at 100 radians, not at 2 pi.
  if (Phase > 100.0f) Phase -= 100.0f;
}

// Whether a linked input carried signal in this cycle: the input gathering
// leaves the answer in FOutputPresent for the block routine to read.
inline bool FXInputPresent(const TToneCellBase& Card) { return Card.FOutputPresent != 0; }

// The "Dry Out" and "Wet Out" rows at 4 and 5, as levels of the value x
// their scales. False for any other row.
inline bool MixRowChanged(TTonecellFX& Card, Integer Index, Integer Value, Single DryScale = 0.01f,
                          Single WetScale = 0.01f) {
  if (Index == 4) Card.FDryLevel = Value * DryScale;
  else if (Index == 5) Card.FWetLevel = Value * WetScale;
  else return false;
  return true;
}

// The four multi-filter rows from First on ("Filter Type", "Cutoff", "Q",
// "Bandwidth"), as SetFilterRow applies them.
void DefineFilterRows(TToneCellBase& Card, Integer First, Byte Flag, SmallInt CutoffKind, const char* TypeText);

// A card with a multi-filter per channel, both following the card's rate.
template <class Base>
class TFXFilterPair : public Base {
 public:
  TDSPMultiFilter FFilterL, FFilterR;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override {
    Base::SetSampleRate(SampleRate, BlockMs);
    FFilterL.SetSampleRate(SampleRate, BlockMs);
    FFilterR.SetSampleRate(SampleRate, BlockMs);
  }

 protected:
  // Writes one frame of a feedback loop into the lines at Pos, through the
  // filters when Filter is set.
  void FeedLines(bool Filter, Single* BL, Single* BR, Integer Pos, Single CL, Single CR) {
    if (Filter) {
      CL = RunFilter(FFilterL, CL);
      CR = RunFilter(FFilterR, CR);
    }
    BL[Pos] = CL;
    BR[Pos] = CR;
  }
};

// The samples of row Row in the unit of row UnitRow (ms or song ticks, as
// FXLengthSamples counts them); Old for a unit of no meaning.
inline Integer FXRowSamples(const TTonecellFX& Card, Integer UnitRow, Integer Row, Integer Old) {
  Integer N = 0;
  return FXLengthSamples(Card, FXValue(Card, UnitRow), FXValue(Card, Row), N) ? N : Old;
}

// The sample loop of the cards that treat both channels alike: for every
// frame, left then right, y := Process(Channel, x) and out := y x Wet +
// x x Dry. Process may change x; a card that clamps its input mixes the
// clamped value as its dry signal. The input block is left as it is.
template <class F>
inline void FXMixSamples(const TStereoIO& IO, Single Wet, Single Dry, F&& Process) {
  const Integer N = 2 * IO.Frames;
  for (Integer i = 0; i < N; ++i) {
    Single X = IO.In[i];
    const auto Y = Process(static_cast<Integer>(i & 1), X);
    IO.Out[i] = static_cast<Single>(Y * Wet + X * Dry);
  }
}

// The last N outputs of each channel of a recursive filter, H[c][0] the
// newest; zero after creation.
template <int N>
struct TFXHistory {
  Single H[2][N] = {};
  void Push(Integer Channel, Single Y) {
    Single* P = H[Channel];
    for (int k = N - 1; k > 0; --k) P[k] = P[k - 1];
    P[0] = Y;
  }
  void Clear() {
    for (auto& C : H)
      for (Single& S : C) S = 0;
  }
};

// The cards with a second stereo input: two input ports and one output
// port, each input named as the rack shows it (short name, description).
void SetupTwoInputs(TToneCellBase& Card, const char* Name0, const char* Text0, const char* Name1,
                    const char* Text1);
// The interleaved sum of input port 1 for the block StereoIO gives, or nil
// when the card has no second input.
const Single* SecondInput(TToneCellBase& Card, Integer Frames);

// The body of a card factory: a fresh card of class Card and its handle.
template <class Card>
TToneCellHandle NewFXCard() {
  return (new Card())->GetHandle();
}
