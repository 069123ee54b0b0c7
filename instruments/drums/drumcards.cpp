/*
 * Two percussion cards and the functions that create and register them. The first sends noise
 * through a band-pass filter, a linear attack and decay, and a second filter; it has a single
 * voice that each note restarts. The second turns its parameters into FSettings, which a note
 * copies into one of four drums, so a parameter change reaches the drums started after it and not
 * those already sounding. In both cards the note events set a state and reset a counter, and
 * RenderBlock moves them on frame by frame until the state is idle and no mix is published.
 */
#include "instruments/drums/drumcards.h"

#include <algorithm>
#include <cmath>

#include "foundation/base/qnmath.h"
#include "instruments/synthcommon.h"
#include "rack/rack/cardregistry.h"

namespace {

constexpr Single kTwoPi = 6.28318530717959f;

}  // namespace

// ---- Hi-Hat ----------------------------------------------------------------------

namespace Instr1OscHiHat1 {

TToneCellInstrument::TToneCellInstrument()
    : TOwnVoicesCard("Hi-Hat",
                     "Hi-Hat - Bandpass filtered noise  ... Synthesis by (RANDOM->AMP->FILTER->ENV->FILTER->OUT)",
                     "Quennard", "Hi-Hat1.pch", 1325, 12) {
  // The object's address is the seed, so two cards that exist at once start from different seed
  // values.
  FRandom.SeedFrom(reinterpret_cast<uintptr_t>(this));
  for (TButterworthFilter2BP* F : {&FPreFilter, &FPostFilter}) {
    F->SetSampleRate(44100, 1);
    F->SetResonance(0);
  }
}

// Parameters 4 to 11 are handled by the same numbers in ParameterChanged, so a change of index has
// to be made in both places.
Integer TToneCellInstrument::DefineParameters() {
  TOwnVoicesCard::DefineParameters();
  Define(4, 40, 0, 512, 0, "Attack", "Attack Length in milliseconds", 0);
  Define(5, 40, 0, 512, 75, "Decay", "Decay Length of the envelope in millesconds", 0);
  Define(6, 46, 0, 4096, 100, "Amplify", "Amplification factor", 0);
  Define(7, 30, 0, 127, 64, "Pan", "Pan", 0);
  Define(8, 34, 1, 1000, 500, "Pre-Bandwidth", "Bandwidth of the pre-envelope filter", 1);
  Define(9, 49, 10, 16384, 8192, "Pre-Cutoff", "Cutoff Frequency of the pre-envelope filter", 1);
  Define(10, 34, 1, 1000, 500, "Post-Bandwidth", "Bandwidth of the post-envelope filter", 1);
  Define(11, 49, 10, 16384, 7042, "Post-Cutoff", "Cutoff frequency of the post-envelope filter", 1);
  return 1;
}

void TToneCellInstrument::ParameterChanged(Integer Index) {
  TOwnVoicesCard::ParameterChanged(Index);
  const Single X = static_cast<Single>(ParameterValue(Index));
  TCardLockGuard Guard(*this);
  switch (Index) {
    case 4:
    case 5:
      // Both lengths feed the sum, so a change of either recomputes everything. At 44 samples per
      // millisecond the defaults of 0 and 75 ms give 0, 3300 and 3300. An attack of 0 is not
      // divided by, because the attack test in RenderBlock then fails on the first frame.
      FAttackLength = ParameterValue(4) * FSamplesPerMs;
      FDecayLength = ParameterValue(5) * FSamplesPerMs;
      FAttackDecay = FAttackLength + FDecayLength;
      break;
    case 6: FAmplify = X * 0.01f; break;
    case 7: FPan = X / 127.0f; break;
    case 8: FPreFilter.SetBandwidth(X * 0.001f); break;
    case 9: FPreFilter.SetCutoff(X); break;
    case 10: FPostFilter.SetBandwidth(X * 0.001f); break;
    case 11: FPostFilter.SetCutoff(X); break;
    default: break;
  }
}

void TToneCellInstrument::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TOwnVoicesCard::SetSampleRate(SampleRate, BlockMs);
  FPreFilter.SetSampleRate(SampleRate, BlockMs);
  FPostFilter.SetSampleRate(SampleRate, BlockMs);
}

void TToneCellInstrument::NoteOn(const TToneCellEvent& Event) {
  // Every note restarts the contour; the filters keep their state.
  TCardLockGuard Guard(*this);
  FFinished = 0;
  FState = kPlaying;
  FNote = Event.Number;
  FCounter = 0;
  // Velocity 127 gives 1 and 64 gives about 0.504. RenderBlock applies the gain to the noise,
  // ahead of both filters.
  FVelocityGain = static_cast<Single>(EventVelocity(Event)) / 127.0f;
  ++FNotesStarted;
}

// The note number is not looked at: there is one voice, so any note-off releases it. FLevel keeps
// the value of the last rendered frame, and the release falls from there.
void TToneCellInstrument::NoteOff(const TToneCellEvent&) {
  TCardLockGuard Guard(*this);
  if (FState == kIdle) return;
  // At 44 samples per millisecond this is 264 frames. The counter goes back to 0 because
  // RenderBlock measures the release from the note-off.
  FReleaseLength = 6 * FSamplesPerMs;
  FCounter = 0;
  FState = kReleasing;
}

void TToneCellInstrument::StopAllVoices() {
  TCardLockGuard Guard(*this);
  FState = kIdle;
  FCounter = 0;
}

// Runs one voice through the chain. When the contour ends inside a block, the loop goes on with E
// at 0, so the second filter rings out for the rest of that block; the next block returns early,
// unless a new note has begun.
void TToneCellInstrument::RenderBlock() {
  const Integer Frames = BeginMix();
  if (FState == kIdle) return;
  Single* Mix = FMix.data();
  for (Integer I = 0; I < Frames; ++I) {
    // The scaling turns a draw of 0 into -1 and a draw of 1 into 1, which centres the noise on 0.
    FPreFilter.FIn = (FRandom.Next() * 2.0f - 1.0f) * FAmplify * FVelocityGain;
    FPreFilter.Process();
    const Single Y = FPreFilter.FOut;
    Single E = 0;
    if (FState == kPlaying) {
      if (FCounter < FAttackLength) {
        // FLevel is kept as a percentage for a later release. With an attack of 440 frames, frame
        // 110 gives 25, and E is a quarter of Y.
        FLevel = static_cast<Single>(FCounter) * 100.0f / static_cast<Single>(FAttackLength);
        E = Y * FLevel * 0.01f;
      } else if (FCounter < FAttackDecay) {
        // T is the percentage of the decay that has passed. With 3300 frames of decay, 825 frames
        // in give T = 25, a factor of 0.75 and an FLevel of 75.
        const Single T = static_cast<Single>(FCounter - FAttackLength) * 100.0f / static_cast<Single>(FDecayLength);
        E = Y * (1.0f - T * 0.01f);
        FLevel = 100.0f - T;
      } else {
        // The contour has run out without a note-off. The idle state makes a note-off that comes
        // later return at once.
        FLevel = 0;
        FFinished = 1;
        FState = kIdle;
      }
    } else if (FState == kReleasing) {
      if (FCounter < FReleaseLength && !FFinished) {
        const Single T = static_cast<Single>(FCounter) * 100.0f / static_cast<Single>(FReleaseLength);
        // The factor 0.0001 undoes two percentages. Halfway through a release that began at level
        // 40, E is Y * 50 * 40 * 0.0001, or 0.2 of Y.
        E = Y * (100.0f - T) * FLevel * 0.0001f;
      } else {
        FLevel = 0;
        FState = kIdle;
        FFinished = 1;
      }
    }
    FPostFilter.FIn = E;
    FPostFilter.Process();
    const Single Z = FPostFilter.FOut;
    // The pan is linear: the default of 64 gives about 0.496 left and 0.504 right. The samples are
    // assigned and not added, since one voice is the whole mix.
    Mix[2 * I] = (1.0f - FPan) * Z;
    Mix[2 * I + 1] = FPan * Z;
    ++FCounter;
  }
  PublishMix();
}

}  // namespace Instr1OscHiHat1

// ---- RTDrum voices ---------------------------------------------------------------

namespace INSTRRTDRUMDrumClass {

// Changes only the factor that later SetFrequency calls use; an Increment already set is not
// rescaled, so the rate has to be set before the frequency. A rate of 0 or less gives the factor
// 0, and a frequency set after that leaves the phase standing still.
void TCoscillator::SetRate(Integer R) {
  Rate = R;
  RadiansPerHz = R > 0 ? kTwoPi / static_cast<Single>(R) : 0.0f;
}

void TCoscillator::SetPhase(Single X) { Phase = std::min(X, kTwoPi); }

// Returns the phase from before the step, so an oscillator reset to 0 begins with sin(0). The
// single subtraction is enough while Increment is less than a full turn; 187 Hz at a rate of 44100
// is about 0.0266 radians per sample.
Single TCoscillator::Next() {
  const Single P = Phase;
  Phase += Increment;
  if (Phase > kTwoPi) Phase -= kTwoPi;
  return P;
}

// Copies what it needs out of S, and the drum does not look at S again. That lets the card change
// its settings, or swap the gain for a moment, without touching a drum that plays.
void TDrum::Start(Integer Note, const TDrumSettings& S) {
  const Single F = NoteToFrequency(static_cast<Single>(Note - 60));
  // The start increment, the sweep step and the thump frequency are all scaled by F, so another
  // note transposes the whole drum and keeps the proportions of its slide.
  Tone.SetIncrement(S.StartIncrement * F);
  Thump.SetRate(S.ThumpRate);
  Thump.SetFrequency(S.ThumpFrequency * F);
  SweepBase = S.SweepStep * F;
  Counter = 0;
  ReleaseStart = S.Length;
  SweepLength = S.SweepLength;
  InvSweepLength = SweepLength != 0 ? 1.0f / SweepLength : 0.0f;
  ThumpLength = S.ThumpLength;
  SweepMode = S.SweepMode;
  // Worked out once so that NextSample need not divide. For a sweep of 2000 samples mode 1 gets
  // 0.00075 and mode 2 gets 3000.
  SweepParameter = SweepMode == 1 ? 1.5f * InvSweepLength : SweepMode == 2 ? 1.5f * SweepLength : 0.0f;
  // With no attack the drum begins in its decay, at StartAmplitude; otherwise it climbs from 0.
  // The settings store the falling slopes as positive amounts, and they are negated here.
  if (S.AttackEnd == 0) {
    Amplitude = S.StartAmplitude;
    NextBreak = S.DecayEnd;
    Slope = -S.DecaySlope;
  } else {
    Amplitude = 0;
    NextBreak = S.AttackEnd;
    Slope = S.AttackSlope;
  }
  // This takes the end of the decay: once the counter is past it, NextSample switches to the
  // release slope.
  DecayStart = S.DecayEnd;
  DecaySlope = -S.DecaySlope;
  ReleaseSlope = -S.ReleaseSlope;
  ThumpLevel = S.ThumpLevel;
  ThumpDecrement = S.ThumpDecrement;
  Gain = S.Gain;
  Tone.Phase = 0;
  Thump.Phase = 0;
  State = kPlaying;
}

void TDrum::StartFade() {
  // NextSample calls this on each sample past the length. Without the test FadeStep would be taken
  // again from a gain that has already dropped, and the fade would slow down instead of running
  // straight.
  if (State != kPlaying) return;
  State = kFading;
  FadeStep = Gain / 256.0f;
}

// Computes the sample from the current values first and then moves the thump, pitch, amplitude and
// state on, so a change made here is heard from the next call. Call it once per output frame, as
// Counter is the drum's only clock.
Single TDrum::NextSample() {
  const Single C = static_cast<Single>(Counter);
  Single Out;
  if (C < ThumpLength) {
    Out = (std::sin(Tone.Next()) * Amplitude + std::sin(Thump.Next()) * ThumpLevel) * Gain;
    ThumpLevel -= ThumpDecrement;
  } else {
    Out = std::sin(Tone.Next()) * Amplitude * Gain;
  }
  if (C < SweepLength) {
    // Each mode weights the sweep step differently: mode 0 by 1 throughout, mode 1 from about 2.25
    // down to 0.75, mode 2 from 1.5 down to about 0.5. Mode 3 has no case, so the start frequency
    // is held.
    switch (SweepMode) {
      case 0: Tone.AddIncrement(SweepBase); break;
      case 1: Tone.AddIncrement((2.25f - (C + 1.0f) * SweepParameter) * SweepBase); break;
      case 2: Tone.AddIncrement((SweepParameter - C) * InvSweepLength * SweepBase); break;
      default: break;
    }
  }
  // This comes before the state tests, so the first fade step falls on this very sample. From then
  // on Amplitude stands still and Gain does the falling.
  if (C >= ReleaseStart) StartFade();
  if (State == kPlaying) {
    // Breakpoints may fall between samples: the stage moves on at the first
    // sample at or past its point.
    if (C >= NextBreak) {
      // NextBreak moves from the end of the attack to the end of the decay and then to the length.
      // If the attack and decay end at the same point, this test goes straight to the release
      // slope.
      if (C >= DecayStart) {
        NextBreak = ReleaseStart;
        Slope = ReleaseSlope;
      } else {
        NextBreak = DecayStart;
        Slope = DecaySlope;
      }
    }
    Amplitude += Slope;
  } else if (State == kFading) {
    // A gain of 1/256 drops by 1/65536 per sample and gets under this limit after about 255
    // samples. With a limit above 0, the end does not depend on the subtractions meeting 0
    // exactly.
    if (Gain > 0.00003f)
      Gain -= FadeStep;
    else
      State = kIdle;
  }
  ++Counter;
  return Out;
}

}  // namespace INSTRRTDRUMDrumClass

// ---- RTDrum card -----------------------------------------------------------------

namespace InstrDrumRTDrum1 {

using namespace INSTRRTDRUMDrumClass;

TToneCellInstrument::TToneCellInstrument()
    : TOwnVoicesCard("RTDrum", "Drums by frequency sliding and thump mixing.", "Quennard and Brindle",
                     "TCRTDRUMSynth1.pch", 1226, 21) {}

// Parameter 12 chooses the contour: 0 reads parameters 7 and 8, 1 reads 14 to 16. Parameters 6, 9
// and 18 have minimums above 0 because the lengths made from them are used as divisors.
Integer TToneCellInstrument::DefineParameters() {
  TOwnVoicesCard::DefineParameters();
  Define(4, 45, 40, 4096, 200, "Start Frq", "Start Frequency in hertz", 1);
  Define(5, 45, 10, 1024, 44, "End Frq", "End Frequency in hertz", 1);
  Define(6, 40, 10, 300, 65, "Frq Decay", "Frequency down speed in milliseconds", 1);
  Define(7, 34, 0, 32767, 10000, "Start Amp (1)", "Starting Amplitude . Only compatible with 1 .", 1);
  Define(8, 34, 0, 32767, 2000, "End Amp (1)", "Ending Amplitude . Only works when compatible is set to 1 .", 1);
  Define(9, 40, 10, 500, 110, "Length", "Duration of the note (ms)", 1);
  Define(10, 27, 0, 32767, 16383, "Volume", "Volume", 1);
  Define(11, 8, 0, 3, 1, "Dec Mode", "Decrement Mode", 1);
  Define(12, 8, 0, 1, 0, "Compatible(1/2)", "Compatible with version", 1);
  Define(13, 8, 0, 1, 0, "NNA Command", "NNA Command when new note", 1);
  Define(14, 8, 0, 99, 2, "Attack up to (2)", "Attack from 0/100 to x/100 . Only for comaptible = 2 .", 1);
  Define(15, 8, 1, 100, 63, "Decay up to (2)", "Decay from Attack to x/100 . Only for compatible = 2 .", 1);
  Define(16, 8, 0, 100, 55, "Sustain Volume (2)", "Sustain Volume at Decay-End Pos", 1);
  Define(17, 34, -100, 100, 0, "Drum&&Thump Mix", "Mix of Drum and Thump Signals", 1);
  Define(18, 40, 1, 60, 10, "Thump Length", "Thump Length", 1);
  Define(19, 45, 10, 6000, 187, "Thump Freq", "Thump Frequency", 1);
  Define(20, 8, 0, 1, 0, "Reserved", "Do not use", 1);
  return 1;
}

void TToneCellInstrument::ComputeSweep() {
  const Single R = static_cast<Single>(FSampleRate);
  if (R <= 0) return;
  FSettings.StartIncrement = static_cast<Single>(P(4)) * kTwoPi / R;
  FSettings.SweepLength = static_cast<Single>(P(6)) * R / 1000.0f;
  // Spreads the distance between the two frequencies over the sweep. At 44100 the defaults give
  // 2866.5 samples for 65 ms, and 44 - 200 = -156 Hz becomes about -0.054 Hz per sample, stored in
  // radians.
  FSettings.SweepStep = static_cast<Single>(P(5) - P(4)) * kTwoPi / (R * FSettings.SweepLength);
}

void TToneCellInstrument::ComputeAmplitude(TGuard Guard) {
  TDrumSettings& S = FSettings;
  const Single Pct = S.DrumPercent;
  const Single Length = S.Length;
  // The first model is one straight line over the whole length. With the defaults at 44100, 10000
  // falls to 2000 in 4851 samples, about 1.65 per sample. ReleaseSlope is left alone, since the
  // decay ends where the fade begins.
  if (P(12) == 0) {
    const Single StartAmp = static_cast<Single>(P(7)), EndAmp = static_cast<Single>(P(8));
    S.StartAmplitude = StartAmp * Pct / 100.0f;
    S.AttackEnd = 0;
    S.DecayEnd = Length;
    S.DecaySlope = (StartAmp - EndAmp) * Pct / (Length * 100.0f);
    return;
  }
  const Integer AttackUpTo = P(14), DecayUpTo = P(15);
  const Single Sustain = static_cast<Single>(P(16));
  S.StartAmplitude = AttackUpTo == 0 ? Pct * 327.67f : 0.0f;
  // The second model places its breakpoints as percentages of the length. For 4851 samples the
  // defaults 2, 63 and 55 put them at about 97 and 3056: the amplitude climbs to 32767, falls by
  // about 4.98 per sample to 18022, then by about 10.04 per sample to 0.
  S.AttackEnd = AttackUpTo > 0 ? static_cast<Single>(AttackUpTo) * Length / 100.0f : 0.0f;
  // A decay set to end before the attack does is given one sample, so the breakpoints stay in
  // order.
  S.DecayEnd = DecayUpTo < AttackUpTo ? S.AttackEnd + 1.0f : static_cast<Single>(DecayUpTo) * Length / 100.0f;
  S.AttackSlope = S.AttackEnd > 0 ? Pct * 327.67f / S.AttackEnd : 0.0f;
  Single DecaySpan = S.DecayEnd - S.AttackEnd;
  Single ReleaseSpan = Length - S.DecayEnd;
  // These amounts count when a span is 0: they turn it into a tiny divisor and the slope into a
  // huge one. A decay up to 100 empties the release this way, but the fade then starts on the same
  // sample and the slope is not applied.
  switch (Guard) {
    case TGuard::DecayUpTo: ReleaseSpan += 1e-7f; break;
    case TGuard::Sustain: ReleaseSpan += 1e-6f; break;
    case TGuard::Mix:
      DecaySpan += 1e-5f;
      ReleaseSpan += 1e-6f;
      break;
    case TGuard::None: break;
  }
  // An empty decay takes the slope 1; an empty release has nothing to fall
  // over and stays level.
  S.DecaySlope = DecaySpan != 0 ? (327.67f - Sustain * 3.2767f) * Pct / DecaySpan : 1.0f;
  S.ReleaseSlope = ReleaseSpan != 0 ? Sustain * 3.2767f * Pct / ReleaseSpan : 0.0f;
}

void TToneCellInstrument::ParameterChanged(Integer Index) {
  TOwnVoicesCard::ParameterChanged(Index);
  TCardLockGuard Guard(*this);
  TDrumSettings& S = FSettings;
  const Single R = static_cast<Single>(FSampleRate);
  const bool Model2 = P(12) == 1;
  switch (Index) {
    case 4: case 5: case 6: ComputeSweep(); break;
    case 7: case 8: if (!Model2) ComputeAmplitude(TGuard::None); break;
    // The breakpoints and slopes are derived from the length in samples, so the contour has to be
    // computed again.
    case 9:
      S.Length = static_cast<Single>(P(9)) * R / 1000.0f;
      ComputeAmplitude(TGuard::None);
      break;
    case 10: S.Gain = static_cast<Single>(P(10)) / 32767.0f; break;
    case 11: S.SweepMode = static_cast<SmallInt>(P(11)); break;
    case 12: ComputeAmplitude(TGuard::None); break;
    case 14: if (Model2) ComputeAmplitude(TGuard::None); break;
    case 15: if (Model2) ComputeAmplitude(TGuard::DecayUpTo); break;
    case 16: if (Model2) ComputeAmplitude(TGuard::Sustain); break;
    case 17: {
      const Integer Mix = P(17);
      // One side stays full while the other is turned down. A mix of 25 gives the drum 75 percent
      // and the thump 32767; -40 gives the drum 100 percent and the thump about 19660; 0 leaves
      // both full.
      S.DrumPercent = Mix > 0 ? static_cast<Single>(100 - Mix) : 100.0f;
      S.ThumpLevel = Mix > 0 ? 32767.0f : static_cast<Single>(Mix + 100) * 327.67f;
      ComputeAmplitude(TGuard::Mix);
      S.ThumpDecrement = S.ThumpLevel / S.ThumpLength;
      break;
    }
    case 18:
      // 10 ms at 44100 is 441 samples, so a full thump loses about 74.3 per sample and arrives
      // near 0 at the end of its length.
      S.ThumpLength = static_cast<Single>(P(18)) * R / 1000.0f;
      S.ThumpDecrement = S.ThumpLevel / S.ThumpLength;
      break;
    case 19: S.ThumpFrequency = static_cast<Single>(P(19)); break;
    default: break;  // NNA Command and Reserved change nothing
  }
}

void TToneCellInstrument::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TOwnVoicesCard::SetSampleRate(SampleRate, BlockMs);
  FSettings.ThumpRate = SampleRate;
}

// Looks for a drum whose own state is idle and does not ask Sounding, which StopAllVoices clears
// while the drum still plays. With all four busy the loop ends and the note is dropped.
void TToneCellInstrument::NoteOn(const TToneCellEvent& Event) {
  TCardLockGuard Guard(*this);
  for (TDrumVoice& V : FDrums) {
    if (V.Drum.State != TDrum::kIdle) continue;
    V.VelocityGain = static_cast<Single>(EventVelocity(Event)) / 127.0f;
    V.Note = Event.Number;
    V.Sounding = 1;
    FSettings.ThumpRate = FSampleRate;
    // Start reads its gain from FSettings, so the note's gain is put there for the call and the
    // volume is restored afterwards. In the second model full velocity at volume 16383 gives about
    // 0.5 / 256; the first model uses parameter 7 in place of the volume.
    const Single Kept = FSettings.Gain;
    FSettings.Gain = P(12) == 0 ? static_cast<Single>(P(7)) * V.VelocityGain / (32767.0f * 256.0f)
                                : V.VelocityGain * Kept / 256.0f;
    V.Drum.Start(V.Note, FSettings);
    FSettings.Gain = Kept;
    ++FNotesStarted;
    return;
  }
}

void TToneCellInstrument::NoteOff(const TToneCellEvent& Event) {
  TCardLockGuard Guard(*this);
  // At most one drum is told to fade, the first match in array order. It stays busy until the fade
  // is over.
  for (TDrumVoice& V : FDrums)
    if (V.Note == Event.Number && V.Sounding) {
      V.Drum.StartFade();
      V.Sounding = 0;
      return;
    }
}

void TToneCellInstrument::StopAllVoices() {
  // The records go idle; a drum that sounds plays on to its end.
  TCardLockGuard Guard(*this);
  for (TDrumVoice& V : FDrums) V.Sounding = 0;
}

void TToneCellInstrument::RenderBlock() {
  const Integer Frames = BeginMix();
  bool Played = false;
  Single* Mix = FMix.data();
  // A note's gain divides its 16-bit amplitudes (up to 32767) by 256 only,
  // which played the defaults about 40 times over full scale; this takes
  // the rest of the way to full scale (the tone at its largest amplitude
  // reaches it; the thump at its full level adds as much again) and leaves
  // the drum's own fade as it is.
  constexpr Single kToFullScale = 256.0f / 32768.0f;
  for (TDrumVoice& V : FDrums) {
    if (V.Drum.State == TDrum::kIdle) continue;
    Played = true;
    for (Integer I = 0; I < Frames; ++I) {
      const Single S = V.Drum.NextSample() * kToFullScale;
      // The drums are mono and go equally to both sides. They are added up, which needs the mix to
      // start at 0.
      Mix[2 * I] += S;
      Mix[2 * I + 1] += S;
    }
    V.Sounding = V.Drum.State != TDrum::kIdle ? 1 : 0;
  }
  if (Played) PublishMix();
}

}  // namespace InstrDrumRTDrum1

TToneCellHandle NewCardForHiHat() { return (new Instr1OscHiHat1::TToneCellInstrument)->GetHandle(); }
TToneCellHandle NewCardForRTDrum() { return (new InstrDrumRTDrum1::TToneCellInstrument)->GetHandle(); }

bool RegisterDrumCards() {
  bool Ok = RegisterToneCellFactory("NewCardForHiHat", &NewCardForHiHat);
  // The call stands before && so that the second card is registered even if the first one failed.
  Ok = RegisterToneCellFactory("NewCardForRTDrum", &NewCardForRTDrum) && Ok;
  return Ok;
}
