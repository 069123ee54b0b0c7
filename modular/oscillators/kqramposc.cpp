/*
 * Plays a cycle made of straight ramps, either directly from the ramp inputs or from band-limited
 * tables computed from them. TKQRampOsc sizes the ramp ports, and SelectKernelRoutines chooses
 * between the two ways. In a table mode a changed ramp value leads through InputChanged to
 * RebuildTables, which has the kernel build a spare set of tables and swaps it with the one being
 * read; Notify does this for voices that have none yet. Per sample, Step advances the phase,
 * handles sync and reads either the ramps or the tables that RampNoteTable names for the note.
 */
#include "modular/oscillators/kqramposc.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "dsp/fft/fft.h"
#include "modular/kqmodulehelp.h"

namespace {

// Inputs are counted in a SmallInt: three per ramp and five controls.
constexpr Integer kMaxRamps = (32767 - 5) / 3;
constexpr Integer kFirstRampInput = 5;

// Harmonics kept per table: 524 at the lowest notes, halving per octave.
constexpr Single kHarmonicShares[9] = {2.56f, 1.28f, 0.64f, 0.32f, 0.16f,
                                       0.08f, 0.04f, 0.02f, 0.01f};

// The notes at which the next table (one octave fewer harmonics) begins,
// as note + 128.
constexpr Integer kTableThresholds[8] = {157, 169, 181, 193, 205, 217, 229, 241};

// Says which tables serve note i - 128 and with what weights. For i = 188, note 60: a = 3, h = 0
// and w = 3/12 + 0.5 = 0.75; three thresholds are reached, so k = 3. Alone is table 3, and the
// blend is 0.75 of table 2 plus 0.25 of table 3.
TDSPRampNoteEntry NoteEntry(Integer i) {
  TDSPRampNoteEntry E;
  // The remainder is negative just for i below 5, where k and h are 0 and the end case below
  // replaces w.
  const Integer a = (i - 5) % 12;  // the remainder keeps the sign of i - 5
  const Integer h = a > 5 ? 1 : 0;
  const Single w = static_cast<Single>(a - 6 * h) / 12.0f + 0.5f;
  Integer k = 0;
  for (Integer T : kTableThresholds) k += i >= T ? 1 : 0;
  E.Alone = static_cast<Byte>(k);
  // At the two ends a neighbour is lacking: the sums in the other branch would give table -1 or
  // table 9, so one table takes the full weight.
  if ((k == 0 && !h) || (k == 8 && h)) {
    E.Low = E.High = static_cast<Byte>(k);
    E.LowWeight = 1;
    E.HighWeight = 0;
  } else {
    E.Low = static_cast<Byte>(k - 1 + h);
    E.High = static_cast<Byte>(k + h);
    E.LowWeight = w;
    E.HighWeight = 1 - w;
  }
  return E;
}

constexpr Byte kSilentTable = TDSPRampTables::kCount - 1;

// ln of the semitone ratio: notes from frequencies without a virtual call
// per sample.
const Single kInvLnSemitone = 1.0f / std::log(DSPSemitoneRatio);

}  // namespace

// Built on the first call and then shared by the kernels, which keep the pointer.
const TDSPRampNoteEntry* RampNoteTable() {
  static const auto* Table = [] {
    static TDSPRampNoteEntry T[kRampNoteEntries];
    for (Integer i = 0; i < 256; ++i) T[i] = NoteEntry(i);
    // Notes above the keyboard play the silent table in both routines.
    T[256].Low = T[256].High = T[256].Alone = kSilentTable;
    return T;
  }();
  return Table;
}

// ---- Kernel -----------------------------------------------------------------------------

TDSPRampOsc::TDSPRampOsc() : FNoteTable(RampNoteTable()) {
  FInputs[0] = FortyEightBlock;
  FRamps.resize(1);
}

// The length cancels out apart from rounding: for 2048 samples and table 0, 204.8 / 2048 = 0.1,
// times 2.56 is 0.256, times 2048 gives 524.288, cut to 524. Table 8 keeps 2. BuildTables caps the
// result at half the length.
Integer TDSPRampOsc::TableCut(Integer Length, Integer Table) {
  if (Length <= 0 || Table < 0 || Table > 8) return 0;
  const Single Factor = (204.8f / static_cast<Single>(Length)) * kHarmonicShares[Table];
  return static_cast<Integer>(static_cast<Single>(Length) * Factor);
}

// Replaces the vector's contents, so earlier bindings are lost and pointers obtained from Segment
// must not be used afterwards. A count below 1 gives one ramp.
void TDSPRampOsc::SetRampCount(Integer Count) {
  FRampCount = std::max<Integer>(Count, 1);
  FRamps.assign(static_cast<size_t>(FRampCount), TDSPSegmentInputs{});
}

void TDSPRampOsc::SetTableLength(Integer Length) {
  if (Length == FTableLength) return;
  FTableLength = Length;
  FTables = TDSPRampTables{};
  FSpare = TDSPRampTables{};
}

// The mode is a template argument, so Step makes no mode test per sample. Block and sample routine
// are switched as a pair.
void TDSPRampOsc::SelectMode(TMode Mode) {
  FMode = Mode;
  switch (Mode) {
    case TMode::Plain:
      FBlockProc = TDSPMethod::Bind(this, &TDSPRampOsc::BlockOf<TMode::Plain>);
      FSampleProc = TDSPMethod::Bind(this, &TDSPRampOsc::SampleOf<TMode::Plain>);
      break;
    case TMode::SingleTable:
      FBlockProc = TDSPMethod::Bind(this, &TDSPRampOsc::BlockOf<TMode::SingleTable>);
      FSampleProc = TDSPMethod::Bind(this, &TDSPRampOsc::SampleOf<TMode::SingleTable>);
      break;
    case TMode::Blended:
      FBlockProc = TDSPMethod::Bind(this, &TDSPRampOsc::BlockOf<TMode::Blended>);
      FSampleProc = TDSPMethod::Bind(this, &TDSPRampOsc::SampleOf<TMode::Blended>);
      break;
  }
}

// Finds the ramp that contains F by adding up the T values. With T of 0.25 and 0.75 and F = 0.4,
// the second ramp starts at 0.25 and is (0.4 - 0.25) / 0.75 = 0.2 of the way from A to B. A ramp
// with T = 0 is passed over. If the sum does not exceed F the result is false and Value keeps what
// it held.
inline bool TDSPRampOsc::RampValue(Single F, Integer n, Single& Value) const {
  // T is a fraction of the cycle and accumulates with its sign.
  Single Start = 0;
  for (const TDSPSegmentInputs& R : FRamps) {
    const Single T = R.T[n];
    const Single End = Start + T;
    if (End > F) {
      const Single A = R.A[n];
      Value = T > 0 ? A + (R.B[n] - A) * (F - Start) / T : A;
      return true;
    }
    Start = End;
  }
  return false;
}

template <TDSPRampOsc::TMode M>
inline void TDSPRampOsc::Step(Integer n) {
  const Single Hz = FInputs[0][n];
  FIncrement = Hz * FInvSampleRate;
  Single F = 0;
  if constexpr (M == TMode::Plain) {
    FPhase += FIncrement;
    if (FPhase >= 1) FPhase -= 1;
    // An FM offset may push the sum below 0 or past 1, and floor brings back the fraction: phase
    // 0.1 with an offset of -0.25 gives 0.85.
    const Single X = FPhase + FInputs[1][n];
    F = X - std::floor(X);
  } else {
    // The table routines read the phase before advancing it.
    const Single X = FPhase + FInputs[1][n];
    F = X - std::floor(X);
    FPhase += FIncrement;
    if (FPhase >= 1) FPhase -= 1;
  }
  // A rising crossing of the threshold restarts the cycle at the start
  // phase.
  const Single Sync = FInputs[2][n], Threshold = FInputs[3][n];
  const bool WasBelow = M == TMode::Plain ? (FPreviousSync < Threshold && FPreviousSync < Sync)
                                          : FPreviousSync <= Threshold;
  if (Sync > Threshold && WasBelow) FPhase = FInputs[4][n];
  FPreviousSync = Sync;
  if constexpr (M == TMode::Plain) {
    RampValue(F, n, FOutValue);  // none found: the output holds
  } else {
    const Integer L = FTables.Length;
    if (L <= 0) {
      FOutValue = 0;
    } else {
      const Single E = static_cast<Single>(L) * F;
      const Integer V = static_cast<Integer>(E);
      // The last sample interpolates towards sample 0, which closes the cycle: with L = 2048, 2047
      // is followed by 0.
      const Integer V1 = V + 1 == L ? 0 : V + 1;
      const Single D = E - static_cast<Single>(V);
      // The logarithm is taken just when the frequency changes; a steady input reuses LastEntry.
      if (Hz != LastHz) {
        LastHz = Hz;
        const Single Abs = std::fabs(Hz);
        // log of 0 Hz is no note: the lowest table.
        const Single Note = Abs > 0 ? std::log(Abs * DSPInvNoteBaseHz) * kInvLnSemitone - 3.0f : -1.0e6f;
        LastEntry = std::clamp<Integer>(DSPRoundEven(Note) + 128, 0, kRampNoteEntries - 1);
      }
      const TDSPRampNoteEntry& N = FNoteTable[LastEntry];
      auto Read = [&](Byte Table) {
        const Single* T = FTables.Table[Table].data();
        return T[V] + (T[V1] - T[V]) * D;
      };
      if constexpr (M == TMode::SingleTable) FOutValue = Read(N.Alone);
      else FOutValue = N.LowWeight * Read(N.Low) + N.HighWeight * Read(N.High);
    }
  }
  FOutBuf[n] = FOutValue;
}

template <TDSPRampOsc::TMode M>
void TDSPRampOsc::BlockOf() {
  for (Integer n = 0; n <= FBlockLast; ++n) Step<M>(n);
  FOut = FOutValue;
}

template <TDSPRampOsc::TMode M>
void TDSPRampOsc::SampleOf() {
  Step<M>(CurrentSampleIndex);
  FOut = FOutValue;
}

void TDSPRampOsc::ProcessInputBlock() { BlockOf<TMode::Plain>(); }
void TDSPRampOsc::ProcessInputSample() { SampleOf<TMode::Plain>(); }

void TDSPRampOsc::BuildTables(TDSPRampTables& Out) {
  // Zero marks the set as not built, so the early return leaves no half-valid tables; the length
  // is set again at the very end.
  Out.Length = 0;
  const Integer L = FTableLength;
  if (static_cast<Single>(FSampleRate) * FOversample == 0 || !IsPowerOfTwo(static_cast<SmallInt>(L))) return;
  const size_t N = static_cast<size_t>(L);
  for (auto& T : Out.Table) {
    if (T.size() != 2 * N) T.assign(2 * N, 0.0f);
    else std::fill(T.begin(), T.end(), 0.0f);
  }
  for (auto* V : {&FCycle, &FRe, &FIm, &FKeepRe, &FKeepIm, &FOutRe, &FOutIm})
    if (V->size() != N) V->assign(N, 0.0f);
  for (Integer j = 0; j < 9; ++j) FHarmonicFactors[j] = (204.8f / static_cast<Single>(L)) * kHarmonicShares[j];
  // One cycle from the ramps' present values.
  Single Last = 0;
  // Last carries over from point to point: where the ramps do not cover the cycle, the previous
  // value is repeated, beginning with 0.
  for (size_t i = 0; i < N; ++i) {
    RampValue(static_cast<Single>(i) / static_cast<Single>(L), 0, Last);
    FCycle[i] = Last;
  }
  ForwardFFT(static_cast<Word>(L), FCycle.data(), nullptr, FRe.data(), FIm.data());
  for (Integer j = 0; j < 9; ++j) {
    // Bins 0..M and their mirror images: the real cycle band-limited to M
    // harmonics at its full level.
    const Integer M = std::min<Integer>(TableCut(L, j), L / 2);
    for (Integer k = 0; k < L; ++k) {
      // With L = 2048 and M = 2 this keeps bins 0, 1, 2, 2046 and 2047.
      const bool Keep = k <= M || k >= L - M;
      FKeepRe[static_cast<size_t>(k)] = Keep ? FRe[static_cast<size_t>(k)] : 0.0f;
      FKeepIm[static_cast<size_t>(k)] = Keep ? FIm[static_cast<size_t>(k)] : 0.0f;
    }
    InverseFFT(static_cast<Word>(L), FKeepRe.data(), FKeepIm.data(), FOutRe.data(), FOutIm.data());
    std::copy(FOutRe.begin(), FOutRe.end(), Out.Table[j].begin());
  }
  Out.Length = L;
}

// ---- Module -----------------------------------------------------------------------------

namespace {

// A length that is no power of two from 2 to 32768 (read as 16 bits).
bool ValidTableLength(Integer L) { return IsPowerOfTwo(static_cast<SmallInt>(L & 0xFFFF)); }

}  // namespace

TKQRampOsc::TKQRampOsc() : TKQSegmentModule(kFirstRampInput) {
  Name = Caption = "Ramp";
  HelpId = 1313;
  Description =
      "Multiple-ramp oscillator with fm and sync . If ramp section inputs are non-critical , then "
      "the oscillator can be set to make bandlimited waveforms .";
  // Properties are read by position elsewhere: 0 ramps, 1 band limiting, 2 table length, 3
  // blending, 4 oversampling.
  AddIntProperty(*this, "Ramps", 1, "Number of oscillator ramps .");
  AddBoolProperty(*this, "Bandlimited", true,
                  "Creates a bandlimited oscillator . Only works if ramp section inputs are "
                  "non-critical");
  AddIntProperty(*this, "BLWT Length", 2048,
                 "Length of band-limited wavetables . Longer is more time consuming to compute , "
                 "though it does not affect real-time cpu usage. Must be a power of 2 .");
  AddBoolProperty(*this, "Blend BLWT", true, "Allows blending between bandlimited wavetables");
  AddFloatProperty(*this, "BLWT Oversample", 2.0, "Oversample factor to calculate BLWT");
  SetPortCounts(kFirstRampInput, 1);
  SetPort(*Inputs[0], {"", "F", "Frequency (hz)", 8, 0.001f, 8192, 0, 0.01f});
  SetPort(*Inputs[1], {"", "FM", "Linear frequency modulation input signal", 8, -12, 12, 0, 0.01f});
  SetPort(*Inputs[2], {"", "Sync", "Sync signal", 8, -10, 10, 0, 0.01f});
  SetPort(*Inputs[3], {"", "SyncT", "Sync Threshold", 8, -1, 1, 0, 0.01f});
  SetPort(*Inputs[4], {"", "Phase",
                       "Start phase of oscillator . Anything (only fraction is used) . Negative "
                       "makes no difference",
                       8, -1, 1, 0, 0.01f});
  SetPortTexts(*Outputs[0], "", "O");
  // Comes last, since it needs property 0 and adds the ramp inputs behind the five controls.
  RebuildPorts();
}

Integer TKQRampOsc::Ramps() const { return std::clamp<Integer>(PropInt(*this, 0), 1, kMaxRamps); }

TDSPRampOsc* TKQRampOsc::RampKernel(Integer V) const { return KernelOf<TDSPRampOsc>(*this, V); }

void TKQRampOsc::RebuildPorts() {
  ResizeSectionInputs(*this, kFirstRampInput, RepairedCount(*this, 0, kMaxRamps), "",
                      [this] { return NewInputPort(); }, [](Integer Ramp, Integer e) {
                        return (e == 0 ? "A" : e == 1 ? "B" : "T") + std::to_string(Ramp);
                      });
}

void TKQRampOsc::CreateKernel(Integer V) { Kernels[V] = new TDSPRampOsc(); }

void TKQRampOsc::KernelsCreated() {
  TKQSegmentModule::KernelsCreated();
  const Integer Length = PropInt(*this, 2);
  for (Integer v = 0; v <= kMaxModuleVoices; ++v)
    if (TDSPRampOsc* K = RampKernel(v)) {
      K->SetRampCount(Ramps());
      // A length is read as 16 bits, so 67584 counts as 2048; one that fails the test gives 1024.
      K->SetTableLength(ValidTableLength(Length) ? Length & 0xFFFF : 1024);
      K->FOversample = PropFloat(*this, 4);
    }
}

TDSPSegmentInputs* TKQRampOsc::Segment(Integer V, Integer S) {
  TDSPRampOsc* K = RampKernel(V);
  return K && S >= 0 && S < static_cast<Integer>(K->FRamps.size()) ? &K->FRamps[static_cast<size_t>(S)]
                                                                   : nullptr;
}

const Single* TKQRampOsc::FreeControl(Integer Input) const {
  return Input == 0 ? FortyEightBlock : ZeroBlock;  // 48 Hz
}

void TKQRampOsc::RepairProperties() {
  if (Properties.size() <= 4) return;
  if (!ValidTableLength(Properties[2].IntValue)) Properties[2].IntValue = 2048;
  // Kept above 0, which BuildTables would refuse.
  Properties[4].FloatValue = std::clamp(Properties[4].FloatValue, 0.1, 1000.0);
}

void TKQRampOsc::SelectKernelRoutines() {
  TKQSegmentModule::SelectKernelRoutines();
  bool RampModulated = false;
  for (Integer i = kFirstRampInput; i < InputCount; ++i) RampModulated = RampModulated || InputModulated(*this, i);
  const bool Tables = Enabled && !RampModulated && PropBool(*this, 1);
  const auto Mode = !Tables ? TDSPRampOsc::TMode::Plain
                    : PropBool(*this, 3) ? TDSPRampOsc::TMode::Blended
                                         : TDSPRampOsc::TMode::SingleTable;
  for (Integer v = 0; v <= kMaxModuleVoices; ++v) {
    TDSPRampOsc* K = RampKernel(v);
    if (!K) continue;
    // A ramp fed per sample cannot be tabled: the plain routine follows it.
    K->FBandLimited = Tables ? 1 : 0;
    // FBandLimited and the mode are set together: InputChanged and Notify test the flag to decide
    // whether a build is due.
    K->SelectMode(Mode);
  }
}

void TKQRampOsc::RebuildTables(Integer Voice) {
  TDSPRampOsc* K = Voice >= 0 && Voice < VoiceCount ? RampKernel(Voice) : nullptr;
  if (!K) return;
  // Built beside the tables the render reads, then swapped in; the old
  // ones are the next build's storage.
  K->BuildTables(K->FSpare);
  // The transforms are done by now; just the exchange sits between the update calls.
  if (Master) Master->BeginUpdate();
  std::swap(K->FTables, K->FSpare);
  if (Master) Master->EndUpdate();
}

// Step reads the control inputs live, so they need no rebuild; a changed ramp input costs a full
// build for that voice.
void TKQRampOsc::InputChanged(TKQValueRequest& Q) {
  TKQBAse::InputChanged(Q);
  if (!Enabled || Q.Index < kFirstRampInput || Q.Voice >= VoiceCount) return;
  if (TDSPRampOsc* K = RampKernel(Q.Voice); K && K->FBandLimited) RebuildTables(Q.Voice);
}

// A table length of 0 means no build has succeeded yet. Voices that already have tables are left
// alone, which avoids a second build after InputChanged.
Integer TKQRampOsc::Notify(TKQBAse* Sender, Integer Code, Single Value, std::string* Text,
                           Integer Param, Integer Index) {
  // The last step of a compile: a band-limited voice whose ramps never
  // announced a value gets its first tables here.
  if (Code == kqnRefreshNode)
    for (Integer v = 0; v < VoiceCount; ++v)
      if (TDSPRampOsc* K = RampKernel(v); K && K->FBandLimited && K->CurrentTableLength() == 0)
        RebuildTables(v);
  return TKQSegmentModule::Notify(Sender, Code, Value, Text, Param, Index);
}
