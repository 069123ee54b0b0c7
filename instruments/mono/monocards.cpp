/*
 * Renders five monophonic instruments on top of the shared base: each class adds its own table
 * entries and a RenderBlock that makes the source signal. Parameter changes only store scaled
 * values; the next block reads them. The renders share one order: stop if BeginBlock gives no
 * voice, run the envelope, fix pitch, filter and depths for the block, loop over the frames, then
 * call EndBlock. Phases, filter history and noise states carry over from block to block, so the
 * signal continues across the seams.
 */
#include "instruments/mono/monocards.h"

#include <algorithm>
#include <cmath>

#include "rack/rack/cardregistry.h"

namespace {

constexpr Single kTwoPi = 6.28318530717959f;
// Define ignores this index, and it matches no parameter number, since ParameterChanged turns away
// anything below 4.
constexpr Integer kNone = -1;

const char* const kFineCents = "Finetune in cents . ( A cent is 1 hundredth of a semi-tone )";

// Index of each shared entry, in the order of TMonoRole:
// Gain Tune Fine Glide Bend Attack Decay Sustain Release Cutoff Q EnvAmt
// Distortion ModAmt ModSpd ModRst.
const TMonoLayout kMonoSynth = {
    "MonoSynth", "MonoSynth1.pch", "Monophonic synthesizer", 1211, 21,
    {4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20},
    "Master Gain", "Number of semi-tones by which to adjust the pitch .", kFineCents,
    100, 2048, 56, 2048, 64, 2048, 56, 49, 50, 22050, 2048, 100};

// The shared entries fill 4 to 19, and the card's own take 20 to 28, just up to the count of 29.
// The values are positional and must follow the field order of TMonoLayout.
const TMonoLayout kMonoFM = {
    "MonoFM", "TCMonoFMSynth1.pch", "Monophonic FM synthesizer", 1324, 29,
    {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
    "Master gain , useful for faint instruments that need lots of volume .",
    "Master tune , saves lots of manual transposing .", kFineCents,
    100, 2048, 56, 4096, 64, 6144, 56, 49, 50, 22050, 2048, 100};

// The kick has no glide, bend, filter or modulator entries. Its own entries fill the gaps 11 to 13
// and 15 to 16 around Distortion at 14, and the cutoff and Q values at the end go unused because
// Define drops those roles.
const TMonoLayout kMonoKick = {
    "MonoKick", "TCMonoKick1.pch", "Kick Drum", 1210, 17,
    {4, 5, 6, kNone, kNone, 7, 8, 9, 10, kNone, kNone, kNone, 14, kNone, kNone, kNone},
    "Master gain", "Master tune", kFineCents,
    100, 2048, 56, 2048, 64, 2048, 56, 49, 50, 22050, 2048, 100};

const TMonoLayout kMonoNoise = {
    "MonoNoise", "TCMonoNoise1.pch", "Monophonic noise synthesizer", 1326, 21,
    {4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20},
    "Master gain", "Master tune", "Master fine",
    100, 3072, 56, 2048, 64, 6144, 56, 34, 10, 16384, 500, 100};

// Index 13 is left free for Flt, and 21 to 28 hold the detune, delay and noise entries.
const TMonoLayout kMonoNoise2 = {
    "MonoNoise2", "TCMonoNoise2.pch",
    "Monophonic noise synthesizer using either white or pitched noise . ", 1327, 29,
    {4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20},
    "Master gain", "Master tune", "Master fine",
    12, 3072, 5, 2048, 10, 6144, 45, 34, 10, 16384, 2048, 25};

// The noise cards' filter: low-pass below Nyquist less 8 ms worth of
// samples, or high-pass, by the Flt switch.
void NoiseFilter(TMonoFilter& F, Byte Flt, Single Hz, Single Damping, Integer Rate, Integer Nyquist,
                 Integer SamplesPerMs) {
  // The upper bound limits Nyquist - Hz, so it acts as a floor for the cutoff. With Nyquist 22050
  // and 44 samples per ms, the distance is at most 22050 - 352 = 21698, and the low-pass never
  // closes below 352 Hz. Any Flt other than 0 selects the high-pass.
  if (Flt == 0)
    F.LowPass(Hz, Damping, static_cast<Single>(Rate), 50.0f, static_cast<Single>(Nyquist - 8 * SamplesPerMs));
  else
    F.HighPass(Hz, Damping, static_cast<Single>(Rate), static_cast<Single>(Nyquist));
}

// Waveshaping of the noise cards and of MonoFM: beyond the threshold a
// sample jumps to twice its sign.
inline Single Clip2(Single X, Single Threshold) { return std::fabs(X) > Threshold ? 2.0f * MonoSign(X) : X; }

}  // namespace

// ---- MonoSynth -------------------------------------------------------------------

namespace MonoSynth1Osc {

TMonoSynth1::TMonoSynth1() : TMonoCardBase(kMonoSynth) { FLegato = 1; }

// Values 0 to 3 pick a drawn shape; the render and the text both treat 4 to 32 as noise.
void TMonoSynth1::DefineCardParameters() { Define(13, 8, 0, 32, 0, "Wave", "Waveform type"); }

void TMonoSynth1::CardParameterChanged(Integer Index, Integer Value) {
  // Clamped before the cast, since 256 would otherwise wrap to 0 and select the saw.
  if (Index == 13) FWave = static_cast<Byte>(std::clamp<Integer>(Value, 0, 255));
}

Integer TMonoSynth1::GetParameterText(Integer Kind, Integer Number, Integer Raw, TCardText& Text) {
  Integer Index = 0, Value = 0;
  // MapController fills Index and Value. When it fails, or the entry is not Wave, the base
  // supplies the text.
  if (!MapController(Index, Value, Kind, Number, Raw) || Index != 13)
    return TMonoCardBase::GetParameterText(Kind, Number, Raw, Text);
  static const char* const kNames[] = {"Saw", "Sine", "Square", "Triangle"};
  Text.Assign(Value >= 0 && Value <= 3 ? kNames[Value] : "Noise");
  return 1;
}

void TMonoSynth1::RenderBlock() {
  TDSPEnvVoice* V = BeginBlock();
  if (!V) return;
  // Stepped after the voice check, so the modulator stands still through silent blocks.
  const Single M = FModulator.Step();
  const Integer Frames = BlockFrames();
  RunEnvelope(*V, Frames);
  const Single P = BlockPitch(*V);
  // Coefficients are set once and hold for the block; BlockCutoff already sees the envelope's
  // level at the block's end.
  FFilter.LowPass(BlockCutoff(*V, M), FDamping, static_cast<Single>(FSampleRate), 50.0f,
                  static_cast<Single>(FNyquist));
  const Single Step = MonoPhaseStep(P, FSampleRate);
  const Single T = FThreshold;
  const Single Gain = V->FVelocity * FMasterGain;
  for (Integer I = 0; I < Frames; ++I) {
    const Single Frac = FPhase - std::floor(FPhase);
    Single X;
    switch (FWave) {
      case 0:
        X = 2.0f * Frac - 1.0f;
        // With T at 0.5, a saw value of 0.8 jumps to 2 and -0.8 to -2, while 0.3 passes unchanged.
        if (std::fabs(X) > T) X = 2.0f * MonoSign(X);
        break;
      case 1:
        X = std::sin(kTwoPi * FPhase);
        // The sine snaps to full scale, not to twice it as the saw does.
        if (std::fabs(X) > T) X = MonoSign(X);
        break;
      case 2:
        X = Frac > 0.5f ? 1.0f : -1.0f;
        // Only the high half is shaped. At Frac 0.75 and T 0.5 it is 1 + tan(0.76) * 0.5, about
        // 1.48; at T = 1 the square stays flat. The tangent's argument remains below 1.02, well
        // short of its pole at pi / 2.
        if (X == 1.0f) X = 1.0f + std::tan(Frac + 0.01f) * (1.0f - T);
        break;
      case 3:
        X = Frac < 0.5f ? 4.0f * Frac - 1.0f : 3.0f - 4.0f * Frac;
        // The two peaks shift differently: with T at 0.5, 0.8 becomes 0.5 and -0.8 becomes -1.5.
        if (std::fabs(X) > T) X = MonoSign(X) - T;
        break;
      default:
        X = FNoise.Next(FPhase, FRandom);
        // A held value beyond the threshold keeps its sign but takes a new random size on each
        // sample, so loud steps turn into finer noise.
        if (std::fabs(X) > T) X = MonoSign(X) * FRandom.Next();
        break;
    }
    // The phase moves after the sample is made, so a restarted note really begins at its restart
    // phase.
    FPhase += Step;
    PutFiltered(I, X, Gain);
  }
  EndBlock(*V, FSamplesPerMs);
}

}  // namespace MonoSynth1Osc

// ---- MonoFM ----------------------------------------------------------------------

namespace MonoFMSynth1Osc {

TMonoSynth1::TMonoSynth1() : TMonoCardBase(kMonoFM) {
  FLegato = 1;
  // The base's NoteRestarted copies this into FPhase.
  FRestartPhase = 0.001f;
}

void TMonoSynth1::DefineCardParameters() {
  static const char* const kAmt[] = {"Mod1Amt", "Mod2Amt", "Mod3Amt"};
  static const char* const kModAmt[] = {"Mod1ModAmt", "Mod2ModAmt", "Mod3ModAmt"};
  // Each K pairs a modulator's depth at 20 + K with the amount by which the second slow modulator
  // varies that depth at 23 + K.
  for (Integer K = 0; K < 3; ++K) {
    Define(20 + K, 53, -1000, 1000, 0, kAmt[K], "Modulation Amount");
    Define(23 + K, 53, -1000, 1000, 0, kModAmt[K], "Modulation Modulation Amount");
  }
  Define(26, 53, -1000, 1000, 0, "ModModAmt", "Cutoff ModModulation Amount");
  Define(27, 34, 0, 212, 123, "ModModSpd", "Cutoff ModModulation Speed");
  Define(28, 11, 0, 1, 0, "ModModRst", "Reset cutoff ModModulator on new note event");
}

void TMonoSynth1::CardParameterChanged(Integer Index, Integer Value) {
  const Single X = static_cast<Single>(Value);
  // Depths are in cycles of phase: an entry of 100 shifts the next sine by up to one full cycle at
  // envelope level 1.
  if (Index >= 20 && Index <= 22) FModAmt[Index - 20] = X * 0.01f;
  else if (Index >= 23 && Index <= 25) FModModAmt[Index - 23] = X * 0.01f;
  else if (Index == 26) FModulator2.Amount = X * 0.001f;
  else if (Index == 27) FModulator2.Increment = MonoModulatorStep(Value, FInvControlRate);
  else if (Index == 28) FModulator2.ResetOnNote = Value == 1;
}

// The base handles the cutoff modulator; the second one has its own switch and resets
// independently.
void TMonoSynth1::NoteStarted() {
  TMonoCardBase::NoteStarted();
  if (FModulator2.ResetOnNote) FModulator2.Phase = 0.001f;
}

void TMonoSynth1::RenderBlock() {
  TDSPEnvVoice* V = BeginBlock();
  if (!V) return;
  const Single M = FModulator.Step();
  const Single N = FModulator2.Step();
  const Integer Frames = BlockFrames();
  RunEnvelope(*V, Frames);
  // The block's first envelope level scales the depths, so the tone grows duller as the note
  // fades, in steps of one block.
  const Single E0 = FEnvBlock[0];
  Single D[3];
  // With FModAmt 1, E0 0.5, N 0.5 and FModModAmt 2, the depth is 0.5 + 0.5 = 1.
  for (Integer K = 0; K < 3; ++K) D[K] = FModAmt[K] * E0 + N * E0 * FModModAmt[K];
  const Single P = BlockPitch(*V);
  FFilter.LowPass(BlockCutoff(*V, M), FDamping, static_cast<Single>(FSampleRate), 50.0f,
                  static_cast<Single>(FNyquist));
  const Single Step = MonoPhaseStep(P, FSampleRate);
  const Single Gain = V->FVelocity * FMasterGain;
  for (Integer I = 0; I < Frames; ++I) {
    // Each sine shifts the phase of the next, and all four run at the same base phase. A depth
    // D[2] of 0 cuts off the whole chain and leaves a plain sine.
    const Single S1 = std::sin(kTwoPi * FPhase) * D[0];
    const Single S2 = std::sin(kTwoPi * (FPhase + S1)) * D[1];
    const Single S3 = std::sin(kTwoPi * (FPhase + S2)) * D[2];
    const Single X = Clip2(std::sin(kTwoPi * (FPhase + S3)), FThreshold);
    FPhase += Step;
    PutFiltered(I, X, Gain);
  }
  EndBlock(*V, FSamplesPerMs);
}

}  // namespace MonoFMSynth1Osc

// ---- MonoKick --------------------------------------------------------------------

namespace MonoKick1Osc {

TMonoSynth1::TMonoSynth1() : TMonoCardBase(kMonoKick) {}

void TMonoSynth1::DefineCardParameters() {
  Define(11, 25, -36, 36, 12, "FrqStart", "");
  Define(12, 25, -36, 36, -12, "FrqEnd", "");
  Define(13, 8, 1, 4096, 80, "FrqDecay", "");
  Define(15, 53, -1024, 1024, 10, "Mod1Amt", "Mod");
  Define(16, 53, -1024, 1024, 10, "Mod2Amt", "Mod");
}

void TMonoSynth1::CardParameterChanged(Integer Index, Integer Value) {
  const Single X = static_cast<Single>(Value);
  switch (Index) {
    case 11: FFrqStart = X; break;
    case 12: FFrqEnd = X; break;
    case 13:
      // The default of 80 ms at 44 samples per ms makes 3520 samples. A zero length gives step 0,
      // and the render then uses FFrqEnd from the first block.
      FSweepSamples = Value * FSamplesPerMs;
      FSweepStep = FSweepSamples > 0 ? 1.0f / static_cast<Single>(FSweepSamples) : 0.0f;
      break;
    case 15: FModAmt[0] = X * 0.01f; break;
    case 16: FModAmt[1] = X * 0.01f; break;
    default: break;
  }
}

void TMonoSynth1::RenderBlock() {
  TDSPEnvVoice* V = BeginBlock();
  if (!V) return;
  const Integer Frames = BlockFrames();
  RunEnvelope(*V, Frames);
  const Single E0 = FEnvBlock[0];
  // The sweep takes the glide's place: no glide, no modulator, no filter.
  const Single Offset = V->FAge < FSweepSamples
                            ? FFrqStart + static_cast<Single>(V->FAge) * FSweepStep * (FFrqEnd - FFrqStart)
                            : FFrqEnd;
  const Single Note = static_cast<Single>(V->FNote);
  V->FCurrentPitch = Note;
  // A sweep from 12 to -12 over 3520 samples stands at 12 - 0.25 * 24 = 6 at age 880, so note 48
  // sounds as 54. Once the sweep is over, it stays at 36.
  const Single Step = MonoPhaseStep(Offset + FTuneSum + Note + FPitchBend, FSampleRate);
  const Single D1 = FModAmt[0] * E0, D2 = FModAmt[1] * E0;
  const Single T = FThreshold;
  const Single Gain = V->FVelocity * FMasterGain;
  for (Integer I = 0; I < Frames; ++I) {
    const Single S1 = std::sin(kTwoPi * FPhase) * D1;
    const Single S2 = std::sin(kTwoPi * (FPhase + S1)) * D2;
    Single X = std::sin(kTwoPi * (FPhase + S2));
    if (X > T) X = T;  // the positive peaks only
    FPhase += Step;
    // Without the filter, PutFiltered cannot be used, so gain and envelope are applied here.
    PutFrame(I, X * Gain * FEnvBlock[static_cast<size_t>(I)]);
  }
  EndBlock(*V, FSamplesPerMs);
}

}  // namespace MonoKick1Osc

// ---- MonoNoise -------------------------------------------------------------------

namespace MonoPerc1Osc {

TMonoSynth1::TMonoSynth1() : TMonoCardBase(kMonoNoise) {}

void TMonoSynth1::DefineCardParameters() { Define(13, 39, 0, 1, 0, "Flt", ""); }

void TMonoSynth1::CardParameterChanged(Integer Index, Integer Value) {
  if (Index == 13) FFlt = static_cast<Byte>(std::clamp<Integer>(Value, 0, 255));
}

void TMonoSynth1::RenderBlock() {
  TDSPEnvVoice* V = BeginBlock();
  if (!V) return;
  const Single M = FModulator.Step();
  const Integer Frames = BlockFrames();
  RunEnvelope(*V, Frames);
  // Together with the 24 added below, the noise clock runs 60 semitones, or 32 times, above the
  // played note. The held value can change twice a cycle, which is why it needs so high a pitch to
  // sound like noise.
  const Single P = BlockPitch(*V) + 36.0f;
  NoiseFilter(FFilter, FFlt, BlockCutoff(*V, M), FDamping, FSampleRate, FNyquist, FSamplesPerMs);
  const Single Step = MonoPhaseStep(P + 24.0f, FSampleRate);
  const Single Gain = V->FVelocity * FMasterGain;
  for (Integer I = 0; I < Frames; ++I) {
    const Single X = Clip2(FNoise.Next(FPhase, FRandom), FThreshold);
    FPhase += Step;
    PutFiltered(I, X, Gain);
  }
  EndBlock(*V, FSamplesPerMs);
}

}  // namespace MonoPerc1Osc

// ---- MonoNoise2 ------------------------------------------------------------------

namespace MonoNoise2 {

namespace {
// 2500 tenths are 250 ms, the upper limit of the Delay entry. Raise both together, or longer
// delays are cut to the size of the line.
constexpr Integer kMaxDelayTenths = 2500;
}

TMonoSynth1::TMonoSynth1() : TMonoCardBase(kMonoNoise2) {}

void TMonoSynth1::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TMonoCardBase::SetSampleRate(SampleRate, BlockMs);
  // Room for the longest delay, so a new length never allocates on the
  // render thread.
  const Integer Longest = static_cast<Integer>(std::lrint(kMaxDelayTenths * 0.1 * FSamplesPerMs)) + 2;
  // At 44 samples per ms this is 11000 + 2 cells. The old delay length is then clamped to the new
  // line, and position 0 is valid for any length.
  FDelay.assign(static_cast<size_t>(std::max(Longest, 2)), 0.0f);
  FDelaySamples = std::clamp<Integer>(FDelaySamples, 1, static_cast<Integer>(FDelay.size()));
  FDelayPos = 0;
}

void TMonoSynth1::DefineCardParameters() {
  Define(13, 39, 0, 1, 1, "Flt", "");
  static const char* const kDetune[] = {"DeTune2", "DeTune3", "DeTune4"};
  static const Integer kDetuneDefault[] = {12, 19, 24};
  for (Integer K = 0; K < 3; ++K) Define(21 + K, 25, -36, 36, kDetuneDefault[K], kDetune[K], "");
  Define(24, 21, 0, 2500, 40, "Refeed", "");
  Define(25, 21, 1, 2500, 90, "Delay", "");
  Define(26, 53, -127, 127, 64, "Fbk", "");
  Define(27, 53, -1000, 1000, 1000, "NoiseOut", "");
  Define(28, 11, 0, 1, 0, "White", "");
}

void TMonoSynth1::CardParameterChanged(Integer Index, Integer Value) {
  const Single X = static_cast<Single>(Value);
  switch (Index) {
    case 13: FFlt = static_cast<Byte>(std::clamp<Integer>(Value, 0, 255)); break;
    case 21: case 22: case 23: FDetune[Index - 21] = X; break;
    // Refeed and Delay are in tenths of a millisecond.
    case 24: FFeedSamples = static_cast<Integer>(X * 0.1f * static_cast<Single>(FSamplesPerMs)); break;
    case 25:
      // Only noted here; the next render takes it over at the start of a block, so the length
      // never changes within one. The minimum of 1 leaves 0 free to mean that nothing is pending.
      // An entry of 90 is 9 ms, or 396 samples at 44 per ms.
      FPendingDelay = std::clamp<Integer>(static_cast<Integer>(std::lrint(X * 0.1f * FSamplesPerMs)), 1,
                                          std::max<Integer>(1, static_cast<Integer>(FDelay.size())));
      break;
    // 64 gives about 0.5 per pass. At 127 or -127 the echo keeps its full size, and negative
    // values flip its sign on each pass.
    case 26: FFeedback = X / 127.0f; break;
    case 27: FDry = X * 0.001f; break;
    case 28: FWhite = Value == 1; break;
    default: break;
  }
}

// Replaces the base version, because this card's sources run on four phases of their own instead
// of FPhase.
void TMonoSynth1::NoteRestarted() {
  for (Single& P : FPhases) P = 0;
}

void TMonoSynth1::RenderBlock() {
  // Done before BeginBlock, so a silent block takes the new length too. A length larger than the
  // line stays pending.
  if (FPendingDelay > 0 && FPendingDelay <= static_cast<Integer>(FDelay.size())) {
    FDelaySamples = FPendingDelay;
    FPendingDelay = 0;
    // Clears just the cells the new length uses, then goes back to the start, since the old
    // position could lie beyond the new end.
    std::fill_n(FDelay.begin(), FDelaySamples, 0.0f);
    FDelayPos = 0;
  }
  TDSPEnvVoice* V = BeginBlock();
  if (!V) return;
  const Single M = FModulator.Step();
  const Integer Frames = BlockFrames();
  RunEnvelope(*V, Frames);
  const Single P = BlockPitch(*V) + 36.0f;
  NoiseFilter(FFilter, FFlt, BlockCutoff(*V, M), FDamping, FSampleRate, FNyquist, FSamplesPerMs);
  Single Steps[4] = {MonoPhaseStep(P, FSampleRate), 0, 0, 0};
  // The first source plays the note itself; the defaults of 12, 19 and 24 put the others an
  // octave, a twelfth and two octaves above it.
  for (Integer K = 0; K < 3; ++K) Steps[K + 1] = MonoPhaseStep(P + FDetune[K], FSampleRate);
  const Single Gain = V->FVelocity * FMasterGain;
  Single* Line = FDelay.data();
  const Integer Length = FDelaySamples;
  for (Integer I = 0; I < Frames; ++I) {
    Single X;
    if (FWhite) {
      // White noise draws a new value for each sample, so the pitch has no effect on it.
      X = FRandom.Next() * 2.0f - 1.0f;
    } else {
      X = 0;
      for (Integer K = 0; K < 4; ++K) {
        X += FNoise[K].Next(FPhases[K], FRandom);
        FPhases[K] += Steps[K];
      }
      // Four sources within -1 to 1 add up to at most 4 in size, halved here to 2, the same size
      // Clip2 jumps to.
      X *= 0.5f;
    }
    X = Clip2(X, FThreshold);
    // Filtered by hand rather than through PutFiltered, because the delay needs the finished
    // value.
    const Single Out = FFilter.Run(X) * Gain * FEnvBlock[static_cast<size_t>(I)];
    // The delay is fed only during the first Refeed of the note.
    Single& Cell = Line[FDelayPos];
    const Single Fed = Out + Cell;
    if (V->FAge < FFeedSamples) Cell = Fed;
    // The feedback applies whether or not the cell was fed. With 0.5, Out 0.8 and a cell of 0.2,
    // feeding stores 0.5; after the Refeed time the cell just fades to 0.1.
    Cell *= FFeedback;
    // Advancing before the read yields the oldest cell, written Length - 1 samples earlier and
    // already scaled by the feedback.
    if (++FDelayPos >= Length) FDelayPos = 0;
    const Single Sample = Out * FDry + Line[FDelayPos];
    PutFrame(I, Sample);
    // Counted per sample so that the feed stops exactly at FFeedSamples, even in mid-block.
    // EndBlock therefore gets an age step of 0.
    ++V->FAge;
  }
  // EndBlock wraps only FPhase, so these four are wrapped here, again by whole cycles.
  for (Single& Ph : FPhases)
    if (Ph > 100.0f) Ph -= 100.0f;
  EndBlock(*V, 0);
}

}  // namespace MonoNoise2

// ---- Factories -------------------------------------------------------------------

TToneCellHandle NewCardForMonoSynth() { return (new MonoSynth1Osc::TMonoSynth1)->GetHandle(); }
// The five classes share the name TMonoSynth1; the namespace decides which card is made.
TToneCellHandle NewCardForMonoFM() { return (new MonoFMSynth1Osc::TMonoSynth1)->GetHandle(); }
TToneCellHandle NewCardForMonoKick() { return (new MonoKick1Osc::TMonoSynth1)->GetHandle(); }
TToneCellHandle NewCardForMonoNoise() { return (new MonoPerc1Osc::TMonoSynth1)->GetHandle(); }
TToneCellHandle NewCardForMonoNoise2() { return (new MonoNoise2::TMonoSynth1)->GetHandle(); }

bool RegisterMonoCards() {
  bool Ok = RegisterToneCellFactory("NewCardForMonoSynth", &NewCardForMonoSynth);
  // Registers first and combines afterwards, so a failure leaves the remaining cards available.
  Ok = RegisterToneCellFactory("NewCardForMonoFM", &NewCardForMonoFM) && Ok;
  Ok = RegisterToneCellFactory("NewCardForMonoKick", &NewCardForMonoKick) && Ok;
  Ok = RegisterToneCellFactory("NewCardForMonoNoise", &NewCardForMonoNoise) && Ok;
  Ok = RegisterToneCellFactory("NewCardForMonoNoise2", &NewCardForMonoNoise2) && Ok;
  return Ok;
}
