/*
 * Fills one-cycle tables of 256 or 512 samples and plays them back by linear interpolation, and
 * beside them runs an impulse-train generator and a player of precomputed noise. A leaf
 * constructor calls SetTableSize, which goes through BuildTable to the leaf's FillTable; after
 * that SetPitch or SetFrequency turns a pitch into a step in table samples. Process only reads at
 * the current phase, and StepPhase moves it afterwards. The impulse train keeps its own phase and
 * filter history, and the noise player moves a read position instead of a phase.
 */
#include "dsp/oscillators/tableoscillators.h"

#include <chrono>
#include <cmath>
#include <random>

#include "foundation/base/qnmath.h"

namespace {
constexpr Single Pi = 3.14159265358979f;
constexpr Single TwoPi = 6.28318530717959f;
// Table values were 16-bit integers scaled back by 1/16383.
constexpr Single FullScale = 32767.0f / 16383.0f;

// Table of N entries: the sum of the first Count cosine harmonics, times
// Scale / 16383.
void FillImpulseTable(std::vector<Single>& Table, Integer N, Integer Count, Single Scale) {
  // At I = 0 every cosine is 1, so the sum peaks at Count. Both callers choose Scale to make that
  // peak equal: 10 * 3276.7 / 16383 and 20 * 1638.35 / 16383 are each about 2.0.
  for (Integer I = 0; I < N; ++I) {
    Single S = 0;
    for (Integer J = 1; J <= Count; ++J) S += std::cos(TwoPi * I * J / N);
    Table[I] = S * Scale / 16383.0f;
  }
}
}  // namespace

TDSPTableOscillator::TDSPTableOscillator() {
  FPhaseMin = 0;
  FPitchOffset = 0.03f;
}

void TDSPTableOscillator::BuildTable(Integer Size) {
  FTable.assign(static_cast<size_t>(Size) + 1, 0.0f);
  // The size must be set before FillTable runs, because the fill routines take their length from
  // FTableSize.
  FTableSize = static_cast<SmallInt>(Size);
  FPhaseMax = FPhasePeriod = static_cast<Single>(Size);
  // A virtual call to a pure virtual method of this class: BuildTable may run from a leaf's
  // constructor, but not from the constructor of TDSPTableOscillator.
  FillTable();
  FTable[Size] = FTable[0];  // the interpolation reads one past the end
  FTableStep = FTableSize * FInvSampleRate;
}

void TDSPTableOscillator::SetTableSize(SmallInt) { BuildTable(256); }

void TDSPTableOscillator::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPBaseOscillator::SetSampleRate(SampleRate, BlockMs);
  FTableStep = FTableSize * FInvSampleRate;
}

void TDSPTableOscillator::SetPitch(Single Note) {
  FPitch = Note;
  ClipSingle(FPitch, 0.0f, 127.0f);
  FNote = FPitch;
  // FPitch keeps the clipped note without the offset; only the frequency is taken from the shifted
  // value, so reading FPitch back gives the note that was asked for.
  Single V = FPitch + FPitchOffset;
  ClipSingle(V, -127.0f, 127.0f);
  FFrequency = PitchToFrequency(V);
  // The step counts table samples, not cycles: 440 Hz at 44100 Hz with 256 entries gives 256 * 440
  // / 44100, about 2.55 entries per output sample.
  FPhaseStep = FTableSize * FFrequency * FInvSampleRate;
}

void TDSPTableOscillator::SetFrequency(Single Hz) {
  // The comparison uses the stored, already clipped frequency. A request of 0 is stored as 1e-7,
  // so a second request of 0 is worked out again with the same result.
  if (Hz == FFrequency) return;
  FFrequency = Hz;
  ClipSingle(FFrequency, 1e-7f, 600000.0f);
  FPhaseStep = FFrequency * FTableSize / static_cast<Single>(FSampleRate);
  FPitch = FrequencyToNote(FFrequency);
}

// X is in cycles: with 256 entries, 0.25 moves phase 0 to 64, and -0.25 gives -64, which the floor
// brings round to 192.
void TDSPTableOscillator::ShiftPhase(Single X) {
  const Single N = FTableSize;
  FPhase += N * X;
  FPhase -= std::floor(FPhase / N) * N;
  // A tiny negative phase plus N can round to exactly N, which is outside the range, so it becomes
  // 0.
  if (FPhase >= N || FPhase < 0) FPhase = 0;
}

void TDSPTableOscillator::Process() {
  const Integer N = FTableSize;
  Integer I = DSPFloor(FPhase);
  if (I < 0) I = 0;
  if (I > N - 1) I = N - 1;
  const Single D = FPhase - I;
  FOut = (1.0f - D) * FTable[I] + D * FTable[I + 1];
}

Single TDSPTableOscillator::WrapPhase(Single P) const {
  const Single N = FTableSize;
  // No loop: a step or offset of many table lengths cannot hang the kernel.
  if (P >= N || P < 0) {
    P -= std::floor(P / N) * N;
    // Written as a negated test so that it also catches NaN, which an infinite P turns into on the
    // line above.
    if (!(P >= 0 && P < N)) P = 0;
  }
  return P;
}

void TDSPTableOscillator::StepPhase(Single Step) { FPhase = WrapPhase(FPhase + Step + FStepOffset); }

// Sync phases count cycles in the base oscillators' running range; the
// fraction of a cycle is the same place in the table.
void TDSPTableOscillator::JumpToPhase(Single P) { FPhase = WrapPhase(P * CycleLength()); }

void TSineOsc2::FillTable() {
  const Integer N = FTableSize;
  for (Integer I = 0; I < N; ++I) FTable[I] = std::sin(TwoPi * I / N) * FullScale;
}

void TImpulse10Osc1::FillTable() {
  FillImpulseTable(FTable, FTableSize, 10, 3276.7f);
}

void TImpulse20Osc1::FillTable() {
  FillImpulseTable(FTable, FTableSize, 20, 1638.35f);
}

void THalfSinOsc1::FillTable() {
  const Integer N = FTableSize;
  // The second half of the cycle is silent: entry 64 of 256 holds the peak of about 2.0, and
  // entries from 128 on hold zero.
  for (Integer I = 0; I < N; ++I) FTable[I] = I < N / 2 ? std::sin(TwoPi * I / N) * FullScale : 0.0f;
}

void TWavBlnkOsc1::FillTable() {
  const Integer N = FTableSize;
  std::vector<Single> U(N);
  for (Integer I = 0; I < N; ++I) U[I] = std::sin(TwoPi * I / N) * 32767.0f;
  for (Integer I = 0; I < N; ++I) U[I] = I < N / 2 ? U[2 * I] : 0.0f;
  // The first quarter now holds the positive half of the squeezed sine. Copying it over the
  // negative half leaves two positive humps followed by half a cycle of silence.
  for (Integer I = 0; I < N / 4; ++I) U[I + N / 4] = U[I];
  for (Integer I = 0; I < N; ++I) FTable[I] = U[I] / 16383.0f;
}

void TSin3Oct1::FillTable() {
  const Integer N = FTableSize;
  for (Integer I = 0; I < N; ++I)
    FTable[I] = (std::sin(TwoPi * I / N) * FullScale + 1.35f * std::sin(2 * TwoPi * I / N) +
                 2.0f * std::sin(4 * TwoPi * I / (N + 0.01f))) *
                0.333f;
}

void TMixOsc1::FillTable() {
  const Integer N = FTableSize;
  for (Integer I = 0; I < N; ++I) {
    Single V = std::sin(TwoPi * I / N) * FullScale + 9.0f * std::sin(2 * TwoPi * I / N) +
               6.0f * std::sin(4 * TwoPi * I / (N + 0.01f));
    // Three square layers follow, at one, two and four cycles per table. They rest on integer
    // division, so N has to be a multiple of 8: with 256 entries, I = 64 is quarter 1 and I = 32
    // is the second eighth.
    V += I < N / 2 ? 1.0f : -1.0f;
    const Integer Quarter = I / (N / 4);
    V += (Quarter == 0 || Quarter == 2) ? 1.0f : -1.0f;
    V += ((I / (N / 8)) % 2 == 1) ? -2.0f : 2.0f;
    // Three rising ramps at the same one, two and four cycles. Dividing by N - 0.5 keeps the
    // slowest below 1 at the last entry: 255 / 255.5 is about 0.998.
    V += 2.0f * (2.0f * Frac(I / (N - 0.5f)) - 1.0f) + (2.0f * Frac(I / (N / 2.0f)) - 1.0f) +
         0.75f * (2.0f * Frac(I / (N / 4.0f)) - 1.0f);
    FTable[I] = V * 0.1f;
  }
}

void TMixOsc2::FillTable() {
  const Integer N = FTableSize;
  for (Integer I = 0; I < N; ++I) {
    // Ramps at one, two, four and eight cycles, the faster ones louder. All start at -1 together,
    // so entry 0 is -4.7 * 0.235, about -1.1.
    const Single V = (2.0f * Frac(static_cast<Single>(I) / N) - 1.0f) +
                     1.1f * (2.0f * Frac(I / (N / 2.0f)) - 1.0f) +
                     1.2f * (2.0f * Frac(I / (N / 4.0f)) - 1.0f) +
                     1.4f * (2.0f * Frac(I / (N / 8.0f)) - 1.0f);
    FTable[I] = V * 0.235f;
  }
}

// The table is this wave's shape, read at the note's pitch like every other
// table: it is drawn from one fixed seed, so that every Noise3 oscillator
// sounds alike and a render is the same on every run. Seeded per object, the
// shape changed whenever a voice was made again (a new rate or wave type)
// and with wherever the allocator put the object.
TNoiseOsc3::TNoiseOsc3() { SetTableSize(512); }

void TNoiseOsc3::SetTableSize(SmallInt) { BuildTable(512); }

void TNoiseOsc3::FillTable() {
  TDSPRandom Random;
  for (Integer I = 0; I < FTableSize; ++I) FTable[I] = 2.0f * Random.Next() - 1.0f;
}

// ---- Band-limited impulse train -------------------------------------------------

TDSPBlitOscillator::TDSPBlitOscillator() {
  // Input 1 is the amplitude both input routines multiply by, so it has a block from the start.
  FInputs[1] = ThreeBlock;
  InitGenerator();
}

// Restarts the generator: phase and filter history are dropped, and the zero FW makes the next
// Process work out the period anew. SetLeak and SetPulseWidth pass through here, so each of them
// interrupts the running wave.
void TDSPBlitOscillator::InitGenerator() {
  FP = 0;
  FW = 0;
  FPeriod = 0;
  FX1 = FY1 = 0;
  const Single T = Tan(Pi * FCutoff);
  // With the default cutoff of 0.0001 the pole is about -0.9994, so Process keeps that share of
  // its last output per sample: an integrator that slowly forgets.
  FPole = -(1.0f - T) / (1.0f + T);
  FGain = 0.5f;
}

void TDSPBlitOscillator::SetLeak(Single X) {
  FCutoff = X;
  ClipSingle(FCutoff, 0.0001f, 0.9999f);
  InitGenerator();
}

void TDSPBlitOscillator::SetPulseWidth(Single X) {
  FDamping = X;
  // A damping of 1 would make FQ 1 and the denominator in Process zero at phase 0.
  ClipSingle(FDamping, 0.0001f, 0.9999f);
  InitGenerator();
}

void TDSPBlitOscillator::SetAmplitude(Single A) { FAmplitude = 3.0f * A; }

void TDSPBlitOscillator::Process() {
  // A new pitch is taken up only where a cycle begins, so period, harmonic count and decay stay
  // consistent within a cycle. Subtracting 1 keeps the fraction, so the wave does not drift
  // against its pitch.
  if (FP >= 1.0f || FW == 0.0f) {
    if (FP >= 1.0f) FP -= 1.0f;
    FW = FPhaseStep;
    if (!(FW > 0)) {  // no pitch yet: stay silent rather than divide by zero
      FW = 0;
      FOut = 0;
      return;
    }
    FPeriod = 1.0f / FW;
    // A step of 0.01 gives a period of 100 and FM = 51, that is harmonics 0 to 50, the highest
    // exactly at half the sample rate. With a damping of 0.5, FQ is about 0.986 and FR about
    // 0.493.
    FM = Trunc(FPeriod * 0.5f) + 1;
    FQ = Power(FDamping, 1.0f / (FPeriod * 0.5f));
    FR = Power(FQ, static_cast<Single>(FM));
  }
  const Single Theta = TwoPi * FP;
  // N / Den is the closed form of the sum of FQ^k * cos(k * Theta) for k from 0 to FM - 1, divided
  // by the period. The cost is the same however many harmonics there are.
  const Single N = 1.0f - FR * std::cos(FM * Theta) -
                   FQ * (std::cos(Theta) - FR * std::cos((FM - 1) * Theta));
  const Single Den = (1.0f - 2.0f * FQ * std::cos(Theta) + FQ * FQ) * FPeriod;
  FP += FW;
  // The k = 0 term contributes 1 / FPeriod, which is FW. Taking it off leaves no constant part for
  // the integrator to pile up.
  const Single Y = N / Den - FW;
  const Single Out = (Y + FX1) * FGain - FPole * FY1;
  FX1 = Y;
  FY1 = Out;
  FOut = Out;
}

void TDSPBlitOscillator::ProcessInputBlock() {
  // Only the first value of the pitch input is used for the whole block, while ProcessInputSample
  // looks at it on each sample.
  PitchTest(FInputs[0][0]);
  const Single* Amp = FInputs[1];
  for (Integer I = 0; I <= FBlockLast; ++I) {
    Process();
    FOutBuf[I] = FOut * Amp[I] * 3.0f;
    StepPhase(FPhaseStep);
  }
}

void TDSPBlitOscillator::ProcessInputSample() {
  const Integer I = CurrentSampleIndex;
  PitchTest(FInputs[0][I]);
  Process();
  FOutBuf[I] = FOut * FInputs[1][I];
  StepPhase(FPhaseStep);
}

void TBlitSawOsc1::ProcessBuffer() {
  for (Integer I = 0; I <= FBlockLast; ++I) {
    Process();
    FOutBuf[I] = FOut * FAmpBuf[I];
    // The step buffer moves the base phase only; the generator goes on with the step it took from
    // FPhaseStep at the start of its cycle.
    StepPhase(FStepBuf[I]);
  }
}

// ---- Noise table ------------------------------------------------------------------

TNoiseOscillator::TNoiseOscillator() {
  FInputs[0] = ZeroBlock;  // trigger
  FillNoiseTable();
}

// The setters for smoothness, seed and generator choice only store their values; they take effect
// when this runs again. The work grows with the smoothness: 16000 * N draws.
void TNoiseOscillator::FillNoiseTable() {
  FNoiseTable.resize(NoiseTableSize);
  std::minstd_rand System(static_cast<uint32_t>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^
      reinterpret_cast<uintptr_t>(this)));
  // A draw in [0, 1) straight from the generator: the library's uniform
  // distribution takes a logarithm per draw, which a table of many
  // averaged draws per voice cannot afford at every compile.
  constexpr Double Span = Double(std::minstd_rand::max() - std::minstd_rand::min()) + 1.0;
  auto Uniform = [](std::minstd_rand& G) { return Double(G() - std::minstd_rand::min()) / Span; };
  // Each entry is the mean of N draws, so a larger smoothness pulls the values towards zero and
  // makes the noise quieter.
  const Integer N = FSmoothness <= 0 ? 1 : FSmoothness;
  uint32_t State = FSeed;
  for (Integer K = 0; K < NoiseTableSize; ++K) {
    Double Sum = 0;
    for (Integer J = 0; J < N; ++J) {
      if (FUseSystemRandom) {
        Sum += Uniform(System);
      } else {
        // Unsigned arithmetic wraps at 2^32, so a given seed gives the same table each time. Seed
        // 0 yields 890123 first, which becomes an entry of about -0.9996.
        State = State * 1234567u + 890123u;
        Sum += State / 4294967295.0;
      }
    }
    FNoiseTable[K] = static_cast<Single>((Sum * (1.0 / N)) * 2.0 - 1.0);
  }
  if (FReadPos >= NoiseTableSize) FReadPos = 0;
}

void TNoiseOscillator::Process() {
  FOut = FNoiseTable[FReadPos];
  if (++FReadPos >= NoiseTableSize) FReadPos = 0;
}

void TNoiseOscillator::ProcessInputBlock() {
  for (Integer I = 0; I <= FBlockLast; ++I) {
    FOutBuf[I] = FNoiseTable[FReadPos];
    if (++FReadPos >= NoiseTableSize) FReadPos = 0;
  }
}

void TNoiseOscillator::ProcessInputSample() {
  FOutBuf[CurrentSampleIndex] = FNoiseTable[FReadPos];
  if (++FReadPos >= NoiseTableSize) FReadPos = 0;
}

void TNoiseOscillator::ProcessTriggerBlock() {
  for (Integer I = 0; I <= FBlockLast; ++I) {
    FOutBuf[I] = FNoiseTable[FReadPos];
    if (++FReadPos >= NoiseTableSize) FReadPos = 0;
    const Single T = FInputs[0][I];
    // Restarts on a rising edge only: a trigger held above zero acts once, also across blocks,
    // because FPrevTrigger is kept. The output was read before this test, so entry 0 is heard on
    // the sample after the edge.
    if (T > 0 && !(FPrevTrigger > 0)) FReadPos = 0;
    FPrevTrigger = T;
  }
}

void TNoiseOscillator::ProcessTriggerSample() {
  const Integer I = CurrentSampleIndex;
  FOutBuf[I] = FNoiseTable[FReadPos];
  if (++FReadPos >= NoiseTableSize) FReadPos = 0;
  const Single T = FInputs[0][I];
  if (T > 0 && !(FPrevTrigger > 0)) FReadPos = 0;
  FPrevTrigger = T;
}
