/*
 * A polyphonic subtractive synthesizer card with the functions that create and register it. Each
 * voice has three main oscillators, two optional boost oscillators for each of them, and one level
 * envelope. RenderBlock sets pitches once per block, adds the voices into a stereo mix frame by
 * frame, and then passes the finished mix through a compressor and two filter sections. FSounding
 * counts the voices that are not idle and has to be kept in step by every method that starts or
 * ends one, because NoteOn uses it to make room and RenderBlock to skip silent blocks.
 */
#include "instruments/hsynth/hsynth2.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "dsp/cardparams/cardcontroller.h"
#include "dsp/fm/fmwave.h"
#include "foundation/base/qnmath.h"
#include "instruments/synthcommon.h"
#include "rack/channelsums.h"
#include "rack/rack/cardregistry.h"

namespace INSTRHSynth2 {

namespace {

// The rows of each oscillator group, by group 0..2.
constexpr Integer kAmount = 13, kPan = 16, kWave = 25, kTune = 28, kFine = 31, kBoost1 = 34, kBoost1Tune = 37,
                  kBoost1Fine = 40, kBoost2 = 43, kBoost2Tune = 46, kBoost2Fine = 49;
// Amount and frequency rows alternate, unlike the other group rows: the amounts are 19, 21 and 23,
// the frequencies 20, 22 and 24.
inline Integer ModAmtRow(Integer G) { return 19 + 2 * G; }
inline Integer ModFrqRow(Integer G) { return 20 + 2 * G; }

}  // namespace

TToneCellInstrument::TToneCellInstrument()
    : TOwnVoicesCard("HSynth2", "HSYNTH - Simple subtractive synthesis", "Quennard", "HSYNTH2.pch", 1236, 67) {
  FHVoiceCount = 4;  // until the parameters are applied
  StopAllVoices();
}

Integer TToneCellInstrument::DefineParameters() {
  TOwnVoicesCard::DefineParameters();
  auto Row = [this](Integer I, SmallInt Kind, Integer Min, Integer Max, Integer Default, Byte Rnd,
                    const std::string& Name, const std::string& Text = "") {
    // Define receives pointers into strings that, for the names built in the loop below, last only
    // until Row returns.
    Define(I, Kind, Min, Max, Default, Name.c_str(), Text.c_str(), Rnd);
  };
  Row(4, 8, 0, 1000, 100, 0, "Gain", "Master gain , useful for faint instruments that need lots of volume .");
  Row(5, 25, -36, 36, 0, 0, "Tune", "Master tune , saves lots of manual transposing .");
  Row(6, 26, -100, 100, 0, 0, "Fine", "Finetune in cents . ( A cent is 1 hundredth of a semi-tone )");
  Row(7, 8, 1, 12, 3, 0, "Voicecount", "Set this high only if you need chords");
  Row(8, 29, 1, 36, 2, 0, "Pitchbend range", "Pitchbend range in semi-tones . Half up, half down");
  Row(9, 8, 0, 2048, 56, 0, "Attack", "Attack length in milliseconds");
  Row(10, 8, 0, 2048, 100, 0, "Decay", "Decay length in milliseconds");
  Row(11, 8, 0, 127, 64, 0, "Sustain", "Sustain Level For ADSR - scales to between 0 and 1");
  Row(12, 8, 0, 2048, 56, 0, "Release", "Release length in milliseconds");
  const char* const ModAmtNames[] = {"OSC1 ModAmt", "Osc2 ModAmt", "Osc3 ModAmt"};
  const char* const WaveNames[] = {"OSC1 Waveform", "OCS2 Waveform", "OCS3 Waveform"};
  const Integer ModFrq[] = {-2, -25, -10};
  // In hundredths of a semitone, so a boost that is switched on is 0.12 semitones away from its
  // main oscillator and beats against it.
  const Integer B1Fine[] = {12, 12, -12}, B2Fine[] = {-12, 12, 12};
  for (Integer G = 0; G < 3; ++G) {
    const std::string O = "OSC" + std::to_string(G + 1);
    Row(kAmount + G, 27, 0, 200, 100, 0, O + " Amount", "Amount of amplitude to mix oscillator output by");
    Row(kPan + G, 30, 0, 127, 64, 1, O + " Pan", "Set pan position between left speaker and right speaker.");
    Row(ModAmtRow(G), 34, 0, 127, 0, 0, ModAmtNames[G], O + " Modulation Amount");
    Row(ModFrqRow(G), 28, -128, 60, ModFrq[G], 0, O + " Mod Frq", "Modulation Frequency");
    Row(kWave + G, 12, 0, 127, 6, 0, WaveNames[G], "Waveform type for oscillator");
    Row(kTune + G, 8, -36, 36, 0, 0, O + " Tune", "Tune oscillator by X Semi-Tones");
    Row(kFine + G, 8, -127, 127, 0, 0, O + " Finetune", "Finetune oscillator");
    Row(kBoost1 + G, 11, 0, 1, 0, 0, O + " Boost1", "Adds a detunable boost frequency");
    Row(kBoost1Tune + G, 8, -36, 36, 0, 0, O + " Boost1 Tune", "Tune boost frequency in semi-tones");
    Row(kBoost1Fine + G, 8, -127, 127, B1Fine[G], 0, O + " Boost1 Finetune", "Detune boost frequency");
    Row(kBoost2 + G, 11, 0, 1, 0, 0, O + " Boost2", "Adds another detunable boost frequency");
    Row(kBoost2Tune + G, 8, -36, 36, 0, 0, O + " Boost2 Tune", "Tune boost frequency in semi-tones");
    Row(kBoost2Fine + G, 8, -127, 127, B2Fine[G], 0, O + " Boost2 Finetune", "Detune boost frequency");
  }
  Row(52, 11, 0, 1, 0, 0, "VCF Filter1 On/Off", "Turns Filter On and Off");
  Row(53, 39, 0, 50, 0, 0, "Filtertype", "Filter function");
  Row(54, 45, 10, 16384, 4096, 0, "Cutoff", "Filter cutoff");
  Row(55, 34, 1, 1000, 1, 0, "Resonance", "VCF filter Resonance or Q");
  Row(56, 34, 1, 1000, 1, 0, "Bandwidth", "Filter Bandwidth");
  Row(57, 11, 0, 1, 0, 0, "Filter2 On/Off", "Turns Filter On and Off");
  Row(58, 39, 0, 50, 0, 0, "Filtertype", "Filter function");
  Row(59, 8, 1, 100, 90, 0, "Cutoff", "Filter cutoff");
  Row(60, 34, 1, 1000, 1, 0, "Resonance", "Filter Resonance or Q");
  Row(61, 34, 1, 1000, 1, 0, "Bandwidth", "Filter Bandwidth");
  Row(62, 8, 0, 127, 0, 0, "Compression", "Compression");
  Row(63, 8, 1, 12, 1, 0, "Compression repeat", "Compression");
  Row(64, 8, 1, 64, 1, 0, "Compression Multiply", "Compression");
  Row(65, 8, 0, 3, 1, 0, "Compression Function", "Compression");
  Row(66, 46, 1, 1000, 1, 0, "Compression Threshold", "Compression");
  return 1;
}

void TToneCellInstrument::ParameterChanged(Integer Index) {
  TOwnVoicesCard::ParameterChanged(Index);
  // Lets through only the rows from 4 up to the parameter count; the base class has already had
  // its turn with the index.
  if (Index < 4 || Index >= FParamCount) return;
  const Integer V = ParameterValue(Index);
  const Single X = static_cast<Single>(V);
  TCardLockGuard Guard(*this);
  // Oscillator K of every voice (groups' mains 0-2, boosts 3-8).
  auto GroupOscs = [this](Integer G, auto&& F) {
    // Group 1, for example, covers oscillators 1, 5 and 6. All voices are set, including those
    // above the current voice count, so raising the count later needs no catching up.
    for (THSynthVoice& Vo : FHVoices)
      for (Integer K : {G, 3 + 2 * G, 4 + 2 * G}) F(Vo.Osc[K]);
  };
  // Filter sections: 1 and 3 (left, right), 2 and 4.
  auto Section = [this](Integer S, auto&& F) {
    // Both sides get the same setting but keep their own filter, as left and right carry different
    // signals.
    F(FFilters[S]);
    F(FFilters[S + 2]);
  };
  if (Index >= kAmount && Index < kAmount + 3) {
    GroupOscs(Index - kAmount, [&](TDSPOscillator& O) { O.SetAmplitude(X * 0.01f); });
    return;
  }
  if (Index >= kPan && Index < kPan + 3) {
    // A linear pan: 64 gives about 0.504 right and 0.496 left. It is kept per group, so the boosts
    // follow their main oscillator.
    FRight[Index - kPan] = X / 127.0f;
    FLeft[Index - kPan] = 1.0f - X / 127.0f;
    return;
  }
  if (Index >= kWave && Index < kWave + 3) {
    GroupOscs(Index - kWave, [&](TDSPOscillator& O) { O.SetWaveType(X); });
    return;
  }
  switch (Index) {
    case 4: FGain = X * 0.01f; break;
    case 5:
    // Whole semitones plus cents, read together whichever of the two changed: 2 and -50 make 1.5.
    case 6: FMasterTune = static_cast<Single>(ParameterValue(5)) + static_cast<Single>(ParameterValue(6)) * 0.01f; break;
    // Notes, note-offs and rendering look only at the first FHVoiceCount voices.
    case 7: FHVoiceCount = std::clamp<Integer>(V, 1, kHSynthPlayable); break;
    case 8:
      FBendRange = X;
      PitchBendChanged();
      break;
    // The added 1 keeps the length above 0, because StepEnvelope divides by it: 0 ms becomes 1
    // sample, and 56 ms at 44 samples per millisecond becomes 2465.
    case 9: FAttack = V * FSamplesPerMs + 1; break;
    case 10: FDecay = V * FSamplesPerMs + 1; break;
    case 12: FRelease = V * FSamplesPerMs + 1; break;
    case 53:
    case 58: Section(Index == 53 ? 0 : 1, [&](TDSPMultiFilter& F) { F.SetFilterType(X); }); break;
    case 54:
    case 59:
      Section(Index == 54 ? 0 : 1, [&](TDSPMultiFilter& F) {
        // The section may have no filter object, so the pointer is tested before each setting.
        if (F.Filter()) F.Filter()->SetCutoff(X);
      });
      break;
    case 55:
    case 60:
      Section(Index == 55 ? 0 : 1, [&](TDSPMultiFilter& F) {
        if (F.Filter()) F.Filter()->SetResonance(X * 0.001f);
      });
      break;
    case 56:
    case 61:
      Section(Index == 56 ? 0 : 1, [&](TDSPMultiFilter& F) {
        if (F.Filter()) F.Filter()->SetBandwidth(X * 0.001f);
      });
      break;
    default: break;  // read by the render
  }
}

void TToneCellInstrument::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TOwnVoicesCard::SetSampleRate(SampleRate, BlockMs);
  TCardLockGuard Guard(*this);
  for (TDSPMultiFilter& F : FFilters) F.SetSampleRate(SampleRate, BlockMs);
  for (THSynthVoice& V : FHVoices)
    for (TDSPOscillator& O : V.Osc) O.SetSampleRate(SampleRate, BlockMs);
}

void TToneCellInstrument::NoteOn(const TToneCellEvent& Event) {
  TCardLockGuard Guard(*this);
  const Integer Count = std::min(FHVoiceCount, kHSynthVoices);
  // With one voice left the oldest held voice makes room first.
  if (FSounding == Count - 1 && FOldest < Count && FHVoices[FOldest].State == 0) {
    // A voice count of 3 shows the effect: with two notes held, a third ends the older one and
    // leaves two sounding. The voice is cut without a release, so the count is lowered here and
    // not in StepEnvelope. An oldest voice that is already releasing is left to finish.
    FHVoices[FOldest].State = 2;
    FHVoices[FOldest].Counter = 0;
    --FSounding;
  }
  for (Integer K = 0; K < Count; ++K) {
    THSynthVoice& V = FHVoices[K];
    if (V.State != 2) continue;
    V.State = 0;
    V.Note = Event.Number;
    V.Counter = 0;
    // All nine oscillators begin at the same point, so the start of a note does not depend on what
    // the voice played before. The vibrato phases are not touched and run on.
    for (TDSPOscillator& O : V.Osc) O.FOscillator->FPhase = 0.001f;
    ++FSounding;
    ++FNotesStarted;
    return;
  }
  // No idle voice: the note is dropped.
}

void TToneCellInstrument::NoteOff(const TToneCellEvent& Event) {
  TCardLockGuard Guard(*this);
  // There is no early exit: every held voice with this note is released.
  for (Integer K = 0; K < std::min(FHVoiceCount, kHSynthVoices); ++K) {
    THSynthVoice& V = FHVoices[K];
    if (V.State != 0 || V.Note != Event.Number) continue;
    V.State = 1;
    // StepEnvelope measures the release from 0. The voice stays in FSounding until that release
    // has run out.
    V.Counter = 0;
  }
}

void TToneCellInstrument::StopAllVoices() {
  TCardLockGuard Guard(*this);
  // A stopped voice's next note starts as on a new card: its waves and
  // vibratos from the start, its level from silence.
  for (THSynthVoice& V : FHVoices) {
    // Goes through all voices and not just the playable ones, since the count may have been
    // lowered while a higher voice was in use.
    V.State = 2;
    V.Counter = 0;
    V.Level = V.ReleaseLevel = 0;
    for (Single& P : V.VibratoPhase) P = 0;
    for (TDSPOscillator& O : V.Osc) O.ResetPhase();
  }
  // The card's filters lose their history with the voices.
  for (TDSPMultiFilter& F : FFilters)
    if (TDSPFilter* D = F.Filter()) D->Reset();
  // No voice sounds any more: a count left behind would keep the next
  // notes from taking the oldest voice's place.
  FSounding = 0;
}

// Moves one voice on by one frame and leaves its level, a percentage, in V.Level. It returns false
// on the frame where the release runs out, which is also where the voice leaves FSounding.
bool TToneCellInstrument::StepEnvelope(THSynthVoice& V) {
  const Single C = static_cast<Single>(V.Counter);
  const Single S = static_cast<Single>(ParameterValue(11));
  if (V.State == 0) {
    if (V.Counter < FAttack)
      V.Level = 100.0f * C / static_cast<Single>(FAttack);
    else if (V.Counter < FAttack + FDecay)
      V.Level = (127.0f - (127.0f - S) * (C - static_cast<Single>(FAttack)) / static_cast<Single>(FDecay)) * 100.0f / 127.0f;
    else
      V.Level = S * 100.0f / 127.0f;
    // Updated on every held frame, so a note-off during the attack or decay releases from the
    // level reached and does not jump. Sustain 64 gives about 50.4, and half a release later the
    // level is about 25.2.
    V.ReleaseLevel = V.Level;
  } else if (V.State == 1) {
    if (V.Counter < FRelease) {
      V.Level = (100.0f - 100.0f * C / static_cast<Single>(FRelease)) * V.ReleaseLevel * 0.01f;
    } else {
      V.State = 2;
      V.Counter = 0;
      // The test keeps the count from going below 0, which would make RenderBlock treat the card
      // as sounding.
      if (FSounding > 0) --FSounding;
      return false;
    }
  }
  ++V.Counter;
  return true;
}

// Shapes one sample in up to R rounds, each working on the result of the one before. An amount of
// 0 switches it off.
Single TToneCellInstrument::Compress(Single X) const {
  const Integer C = ParameterValue(62), R = ParameterValue(63);
  if (C <= 0 || R <= 0) return X;
  const Single M = static_cast<Single>(ParameterValue(64));
  const Integer Fn = ParameterValue(65);
  const Single T = static_cast<Single>(ParameterValue(66)) * 0.01f;
  // An amount of 127 gives the exponent 0, so the power becomes 1 and the size of X acts only
  // through the chosen function. Smaller amounts let it count more.
  const Single Exponent = 1.0f - static_cast<Single>(C) / 127.0f;
  for (Integer I = 0; I < R; ++I) {
    const Single F = Fn == 0 ? std::sin(X) : Fn == 1 ? std::sinh(X) : Fn == 2 ? std::tan(X) : std::atan(X);
    // The four functions are odd, so the sign of X survives although the power uses its size. With
    // X = 0.25, M = 1, amount 64 and the sine, Y is about 0.247 * 0.503 = 0.124.
    const Single Y = F * M * std::pow(std::fabs(X) / M, Exponent);
    // A result outside the threshold is thrown away and not clipped. X is then unchanged, so any
    // further rounds reject it in the same way. The 0.124 above passes with a threshold of 100, or
    // 1.0, but not with the default of 0.01.
    if (Y > -T && Y < T) X = Y;
  }
  return X;
}

void TToneCellInstrument::RenderBlock() {
  const Integer Frames = BeginMix();
  Integer Largest = 0;
  if (FSounding != 0) {
    const Integer Count = std::min(FHVoiceCount, kHSynthVoices);
    for (Integer K = 0; K < Count; ++K) {
      THSynthVoice& V = FHVoices[K];
      if (V.State == 2) continue;
      FOutputPresent = 1;
      Single Left[3], Right[3];
      Byte Boost1[3], Boost2[3];
      for (Integer G = 0; G < 3; ++G) {
        // The master gain is folded into both sides here, which saves a multiplication in the
        // frame loop.
        Left[G] = FLeft[G] * FGain;
        Right[G] = FRight[G] * FGain;
        // The vibrato advances once per block and not once per frame, so a voice's pitch is
        // constant within a block.
        const Single Step = NoteToFrequency(static_cast<Single>(ParameterValue(ModFrqRow(G)))) * 10.0f * FInvControlRate;
        const Single Value = FMWaveValue(6, V.VibratoPhase[G]);
        // Depth in semitones for a wave value of 1: an amount of 0 leaves about 0.0007, 20 gives
        // about 1, and each further 20 roughly doubles the 1 + Depth behind it.
        const Single Depth = std::pow(2.0f, 0.001f + 0.05f * static_cast<Single>(ParameterValue(ModAmtRow(G)))) - 1.0f;
        V.VibratoPhase[G] += Step;
        // Everything in this sum is in semitones, which is why the fine tuning is multiplied by
        // 0.01. The boosts start from the finished sum and so follow bend, tuning and vibrato.
        const Single Pitch = static_cast<Single>(V.Note) + FPitchBend + FMasterTune +
                             static_cast<Single>(ParameterValue(kFine + G)) * 0.01f +
                             static_cast<Single>(ParameterValue(kTune + G)) + Value * Depth;
        V.Osc[G].SetPitch(Pitch);
        Boost1[G] = ParameterValue(kBoost1 + G) == 1;
        Boost2[G] = ParameterValue(kBoost2 + G) == 1;
        if (Boost1[G])
          V.Osc[3 + 2 * G].SetPitch(Pitch + static_cast<Single>(ParameterValue(kBoost1Fine + G)) * 0.01f +
                                    static_cast<Single>(ParameterValue(kBoost1Tune + G)));
        if (Boost2[G])
          V.Osc[4 + 2 * G].SetPitch(Pitch + static_cast<Single>(ParameterValue(kBoost2Fine + G)) * 0.01f +
                                    static_cast<Single>(ParameterValue(kBoost2Tune + G)));
      }
      for (Integer F = 0; F < Frames; ++F) {
        // The envelope moves once per frame, ahead of the oscillators, so the three groups share
        // one level.
        const bool Sounds = StepEnvelope(V);
        for (Integer G = 0; G < 3; ++G) {
          TDSPOscillator& Main = V.Osc[G];
          Main.Process();
          Single Sum = Main.FOut;
          if (Boost1[G]) {
            V.Osc[3 + 2 * G].Process();
            Sum += V.Osc[3 + 2 * G].FOut;
          }
          if (Boost2[G]) {
            V.Osc[4 + 2 * G].Process();
            Sum += V.Osc[4 + 2 * G].FOut;
          }
          if (!Sounds) continue;
          // The factor 0.01 turns the level from a percentage into a gain.
          const Single Out = Sum * 0.01f * V.Level;
          FMix[2 * F] += Out * Left[G];
          FMix[2 * F + 1] += Out * Right[G];
        }
        // Finds the voice with the highest counter for the next NoteOn. A note-off restarts the
        // counter, so age here means time in the present stage and not since the key went down.
        if (V.Counter >= Largest) {
          FOldest = static_cast<SmallInt>(K);
          Largest = V.Counter;
        }
      }
    }
  }
  if (!FOutputPresent) return;  // the output block is left as it was
  const bool Filter1 = ParameterValue(52) == 1, Filter2 = ParameterValue(57) == 1;
  auto Run = [](TDSPMultiFilter& F, Single X) {
    F.FIn = X;
    F.Process();
    return F.FOut;
  };
  // The mix is interleaved, so even positions are left and odd ones right. This stage handles the
  // sum of the voices, and notes played together therefore influence each other in the compressor.
  for (Integer I = 0; I < 2 * Frames; ++I) {
    Single X = Compress(FMix[I]);
    const Integer Side = I & 1;  // 0 left, 1 right
    // Filter 1 feeds filter 2, and a section that is off passes the sample on. The filters stand
    // still in blocks without a sounding voice, because the method has returned before this loop.
    if (Filter1) X = Run(FFilters[Side ? 2 : 0], X);
    if (Filter2) X = Run(FFilters[Side ? 3 : 1], X);
    FMix[I] = X;
  }
  PublishMix();
}

}  // namespace INSTRHSynth2

TToneCellHandle NewCardForHSynth2() { return (new INSTRHSynth2::TToneCellInstrument)->GetHandle(); }

bool RegisterHSynth2Card() { return RegisterToneCellFactory("NewCardForHSynth2", &NewCardForHSynth2); }
