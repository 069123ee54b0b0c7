/*
 * Sets up the oscillator modules: their ports, the sound kernel a voice gets, and the path by
 * which a changed input reaches that kernel. Constructors describe the ports, CreateKernel fills
 * one slot of Kernels, and KernelsCreated then gives new kernels their starting state. Later
 * InputChanged carries a value to a setter of one voice's kernel; the waveform modules route it
 * through the virtual Tell. The FM, pulse and noise modules also choose which processing routines
 * a kernel runs. Input numbers tie these steps together, so ports, Tell, the fall-back switches
 * and the FInputs indices must keep the same order.
 */
#include "modular/oscillators/kqoscillators.h"

#include <algorithm>


#include "dsp/oscillators/dsposcillator.h"
#include "dsp/oscillators/tableoscillators.h"
#include "dsp/oscillators/waveoscillators.h"
#include "modular/kqfamilyhelp.h"
#include "modular/kqmodulehelp.h"

namespace {

constexpr const char* kAmpText =
    "Amplitude To Apply To The Waveform (0=Silent) ie Output = Output * Amplitude";

void Identity(TKQBAse& M, const char* Name, Integer Help, const char* Description) {
  M.Name = M.Caption = Name;
  M.HelpId = Help;
  M.Description = Description;
}

}  // namespace

TKQOscillator::TKQOscillator() {
  CanMultiVoice = 1;
  MultiVoice = 1;
  ShowVoiceLed = 1;
  NodeStyle = 1;
}

// ---- Multi-wave ---------------------------------------------------------------

TKQMultiOscillator::TKQMultiOscillator() {
  Identity(*this, "MultiOsc", 1090, "Multiple wave types");
  SetPortCounts(5, 1);
  SetPort(*Inputs[0], {"", "P", "Pitch - (0..127) xC4 = middle C", 25, 0, 127, 48, 1});
  SetPort(*Inputs[1], {"", "A", kAmpText, 8, 0, 1, 1, 0.01f});
  SetPort(*Inputs[2], {"", "Wave", "Oscillator Waveform Type - Valid range is 0..127", 12, 0, 127, 0, 1});
  // The range stops just short of 0 and 1, and (0.99999 - 0.00001) / 2 gives 0.49999, a hair under
  // the 0.5 that ClearInputValue sends.
  SetPort(*Inputs[3], {"", "Shp", "Shape the waveform - (0.5 = no shape ", 37, 0.00001f, 0.99999f,
                       (0.99999f - 0.00001f) / 2, 0.001f});
  SetPort(*Inputs[4], {"", "ShpT", "Select a wave shape method here", 38, 0, 50, 0, 1});
  SetPortTexts(*Outputs[0], "", "Out", "Waveform");
}

void TKQMultiOscillator::CreateKernel(Integer V) { Kernels[V] = new TDSPOscillator(); }

namespace {

// Inputs that nothing feeds start at their fall-back values (a sine at
// pitch 48), as if their source had just been removed.
void ApplyFallbacks(TKQBAse& M) {
  // ClearInputValue is virtual, so this reaches the module's own override and writes to its
  // kernels. It must run once the kernels exist and VoiceCount is set, or the override's loop
  // finds nothing to write to.
  for (Integer i = 0; i < M.InputCount; ++i)
    if (M.Inputs[i]->Links.empty()) M.ClearInputValue(i);
}

}  // namespace

void TKQMultiOscillator::KernelsCreated() { ApplyFallbacks(*this); }

// Forwards one changed value to one voice. The base class handles the request first; a voice at or
// above VoiceCount, or one with an empty slot, then changes no kernel.
void TKQMultiOscillator::InputChanged(TKQValueRequest& Q) {
  TKQBAse::InputChanged(Q);
  if (Q.Voice >= VoiceCount || !Kernels[Q.Voice]) return;
  auto* K = static_cast<TDSPOscillator*>(Kernels[Q.Voice]);
  switch (Q.Index) {
    case 0: K->SetPitch(Q.Value); break;
    case 1: K->SetAmplitude(Q.Value); break;
    case 2: K->SetWaveType(Q.Value); break;
    case 3: K->SetShape(Q.Value); break;
    case 4: K->SetShapeMethod(Q.Value); break;
    default: break;
  }
}

// Puts the value of an unfed input back into the kernels of all voices, where InputChanged touches
// one. Pitch 48 and amplitude 1 agree with the port descriptions, but the waveform goes to
// WaveType, which starts at 6, and not to the 0 given there.
void TKQMultiOscillator::ClearInputValue(Integer Index) {
  TKQBAse::ClearInputValue(Index);
  for (Integer v = 0; v < VoiceCount; ++v) {
    auto* K = static_cast<TDSPOscillator*>(Kernels[v]);
    if (!K) continue;
    switch (Index) {
      case 0: K->SetPitch(48); break;
      case 1: K->SetAmplitude(1); break;
      case 2: K->SetWaveType(WaveType); break;
      case 3: K->SetShape(0.5f); break;
      case 4: K->SetShapeMethod(0); break;
      default: break;
    }
  }
}

// Uses the same kernel class as the five-input module, but this one never sets shape or shape
// method, so both stay as the kernel starts out.
TKQMultiOscillator2::TKQMultiOscillator2() {
  Identity(*this, "MultiOsc", 1095, "Multiple wave types");
  SetPortCounts(3, 1);
  SetPort(*Inputs[0], {"Pitch", "P", "Pitch - (0..127) xC4 = middle C", 25, 0, 127, 48, 1});
  SetPort(*Inputs[1], {"Amp", "A", kAmpText, 8, 0, 1, 1, 0.01f});
  SetPort(*Inputs[2], {"Waveform", "Wave", "Oscillator Waveform Type - Valid range is 0..127", 12, 0,
                       127, 0, 1});
  SetPortTexts(*Outputs[0], "Oscillator Out", "Out", "Oscillator Output - A shaped waveform");
}

void TKQMultiOscillator2::CreateKernel(Integer V) { Kernels[V] = new TDSPOscillator(); }
void TKQMultiOscillator2::KernelsCreated() { ApplyFallbacks(*this); }

void TKQMultiOscillator2::InputChanged(TKQValueRequest& Q) {
  TKQBAse::InputChanged(Q);
  if (Q.Voice >= VoiceCount || !Kernels[Q.Voice]) return;
  auto* K = static_cast<TDSPOscillator*>(Kernels[Q.Voice]);
  switch (Q.Index) {
    case 0: K->SetPitch(Q.Value); K->SetPitchAll(Q.Value); break;
    case 1: K->SetAmplitude(Q.Value); K->SetAmplitudeAll(Q.Value); break;
    case 2: K->SetWaveType(Q.Value); break;
    default: break;
  }
}

void TKQMultiOscillator2::ClearInputValue(Integer Index) {
  TKQBAse::ClearInputValue(Index);
  for (Integer v = 0; v < VoiceCount; ++v) {
    auto* K = static_cast<TDSPOscillator*>(Kernels[v]);
    if (!K) continue;
    if (Index == 0) K->SetPitch(48);
    if (Index == 1) K->SetAmplitude(1);
    if (Index == 2) K->SetWaveType(WaveType);
  }
}

// ---- Waveform kernels ------------------------------------------------------------

TDSPBaseOscillator* TKQWaveOscillatorBase::Osc(Integer V) const {
  // The top index kMaxModuleVoices is a valid slot, hence the > here; loops over the whole Kernels
  // array include it too. A bad index gives null just as an empty slot does, so callers have one
  // test to make.
  if (V < 0 || V > kMaxModuleVoices) return nullptr;
  return static_cast<TDSPBaseOscillator*>(Kernels[V]);
}

// Voice0 points at a kernel that can be freed and rebuilt, so it is fetched again whenever kernels
// have been created. An override must call this version, or Voice0 keeps the old address.
void TKQWaveOscillatorBase::KernelsCreated() { Voice0 = Osc(0); }

// Base mapping: higher input numbers are dropped. The pulse modules use it unchanged, so a new
// pulse width makes no setter call here.
void TKQWaveOscillatorBase::Tell(TDSPBaseOscillator& K, Integer Input, Single Value) {
  if (Input == 0) K.SetPitch(Value);
  else if (Input == 1) K.SetAmplitude(Value);
}

// The value is the first sample of the block that the slot points at, not Q.Value, so the slot
// must already be bound when this runs. The index is checked against DSPInputCount as well because
// FInputs is indexed with it.
void TKQWaveOscillatorBase::InputChanged(TKQValueRequest& Q) {
  TKQBAse::InputChanged(Q);
  TDSPBaseOscillator* K = Q.Voice < VoiceCount ? Osc(Q.Voice) : nullptr;
  if (!K || Q.Index < 0 || Q.Index >= InputCount || Q.Index >= DSPInputCount) return;
  Tell(*K, Q.Index, K->FInputs[Q.Index][0]);
}

// Pitch and amplitude ports shared by the simple waveforms. Their numbers 0 and 1 are what the
// base Tell expects.
TKQXOscillator::TKQXOscillator() {
  SetPortCounts(2, 1);
  SetPort(*Inputs[0], {"", "P", "Pitch - (-128..127) xC4 = middle C", 25, 0, 127, 48, 1});
  SetPort(*Inputs[1], {"Amp", "A", kAmpText, 8, 0, 2, 1, 0.01f});
  SetPortTexts(*Outputs[0], "Oscillator Out", "Out", "Oscillator Output");
}

TKQSineOscillator::TKQSineOscillator() { Identity(*this, "Sine", 1094, "Sinewave Oscillator"); }
void TKQSineOscillator::CreateKernel(Integer V) { Kernels[V] = new TSineOsc1(); }

TKQSawOscillator::TKQSawOscillator() {
  Identity(*this, "Sawtooth", 1185,
           "Sawtooth waveform generator - waveform will alias at high frequencies , but suitable "
           "for bass and mid frequency sounds");
}
void TKQSawOscillator::CreateKernel(Integer V) { Kernels[V] = new TSawOsc1(); }

TKQTriangleOscillator::TKQTriangleOscillator() {
  Identity(*this, "Triangle", 1090,
           "Triangle waveform generator with inputs for control of pitch and amplitude");
}
void TKQTriangleOscillator::CreateKernel(Integer V) { Kernels[V] = new TTriangleOsc1(); }

TKQParabolaOscillator::TKQParabolaOscillator() {
  Identity(*this, "Parabola", 1184,
           "Parabolic waveform generator , similar to sine , but 2 to 3 times faster .");
}
void TKQParabolaOscillator::CreateKernel(Integer V) { Kernels[V] = new TParabolaOsc1(); }

TKQNoise2Oscillator::TKQNoise2Oscillator() {
  Identity(*this, "Noise2", 1093,
           "Noise generation with frequency/pitch control . Great for hats,percussion and "
           "industrial sounds .");
}
void TKQNoise2Oscillator::CreateKernel(Integer V) { Kernels[V] = new TNoiseOsc2(); }

namespace {
// Changes the stored values in place, so later reads see the repaired numbers: an attenuation of
// 0.7 becomes 0.5, and a cutoff of 0.0001 becomes 0.001. Both properties must exist before the
// call, since they are reached by index.
void RepairAAProperties(TKQBAse& M) {
  auto Clamp = [](Double& V, Double Lo, Double Hi) { V = V < Lo ? Lo : V > Hi ? Hi : V; };
  Clamp(M.Properties[0].FloatValue, 0.001, 0.5);
  Clamp(M.Properties[1].FloatValue, 0.001, 0.999);
}
}  // namespace

TKQAAOscillator::TKQAAOscillator() {
  AddFloatProperty(*this, "Nyquist Attenuation", 0.5,
                   "Attenuation at Nyquist frequency . Must be < 0.5 > 0");
  AddFloatProperty(*this, "Integrator Cutoff", 0.0001, "Controls the leakiness of the integrator");
  // The cutoff's default lies below what the properties keep: a new module
  // starts as it will be after its first load, not only after a reload.
  RepairAAProperties(*this);
}

// Property values enter the kernels here, so a changed property is not heard until new kernels are
// made; PropertiesChanged sees to that. The base call refreshes Voice0.
void TKQAAOscillator::KernelsCreated() {
  TKQWaveOscillatorBase::KernelsCreated();
  for (Integer v = 0; v < VoiceCount; ++v)
    if (auto* K = dynamic_cast<TDSPBlitOscillator*>(Kernels[v])) {
      K->SetPulseWidth(PropFloat(*this, 0));
      K->SetLeak(PropFloat(*this, 1));
    }
}

void TKQAAOscillator::PropertiesChanged() {
  TSignalProcessor::PropertiesChanged();
  // Repairs first, so that the kernels built below read values already in range.
  RepairAAProperties(*this);
  // New kernels take the values. The run lists name the old ones: the
  // kernels are replaced with the design silenced and the design rewired
  // before it plays again.
  const Integer Count = VoiceCount;
  if (Count > 0)
    ChangeStructure(*this, [&] {
      // FreeKernels runs while VoiceCount still has its old value. The count then drops to 0
      // before SetVoiceCount raises it to the saved Count: with 4 voices it goes 4, 0, 4.
      FreeKernels();
      VoiceCount = 0;
      SetVoiceCount(Count);
    });
}

TKQSawAAOscillator::TKQSawAAOscillator() {
  Identity(*this, "SawtoothAA", 1098,
           "Sawtooth wave generation by BLIT integration , the output is antialiased . Only use "
           "when you need clean sawtooth waves at high frequencies , because this Oscillator uses "
           "lots of CPU time.");
}
void TKQSawAAOscillator::CreateKernel(Integer V) { Kernels[V] = new TBlitSawOsc1(); }

// ---- FM ---------------------------------------------------------------------------

TCustomKQFMoscillator::TCustomKQFMoscillator() {
  Name = "TCustomKQFMoscillator";
  Caption = "FMOsc1";
  Description = "FM oscillator";
  // Five inputs in the order that Tell switches on. A derived class may append to them, as the
  // pulse version does, but must not reorder them.
  SetPortCounts(5, 1);
  SetPort(*Inputs[0], {"Pitch", "P", "Pitch - (-128..127) xC4 = middle C", 25, 0, 127, 48, 1});
  SetPort(*Inputs[1], {"Amp", "Amp", kAmpText, 8, 0, 2, 1, 0.01f});
  SetPort(*Inputs[2], {"Modulation", "Mod", "The offset will be modulated by the signal at this input",
                       8, -128, 127, 0.01f, 0.2f});
  SetPort(*Inputs[3], {"Sync", "Sync",
                       "When the sync signal becomes positive . The wave offset is reset to phase .",
                       8, -128, 127, 0, 0.2f});
  SetPort(*Inputs[4], {"Phase", "Phase", "The start value of the offset", 8, -1, 1, 0, 0.001f});
  SetPortTexts(*Outputs[0], "Oscillator Out", "Out", "Oscillator Output");
}

// Case 5 is reached just by modules with a sixth input, because InputChanged drops an index at or
// above InputCount.
void TCustomKQFMoscillator::Tell(TDSPBaseOscillator& K, Integer Input, Single V) {
  switch (Input) {
    case 0: K.SetPitch(V); break;
    case 1: K.SetAmplitude(V); break;
    case 2: K.SetPhaseModulation(V); break;
    case 3: K.SetSyncTrigger(V); break;
    case 4: K.SetSyncPhase(V); break;
    case 5: K.SetShape(V); break;
    default: break;
  }
}

// Binds a new kernel to routines that match the module's ports. InputCount decides, and the
// constructors have settled it before a kernel is made: 5 inputs give the modulation and sync
// pair, 6 the pair that takes a shape as well. Block and sample routine are bound together so that
// both ways of running treat the inputs alike.
void TCustomKQFMoscillator::Modulated(TDSPBaseOscillator& K) {
  if (InputCount >= 6) {
    K.FBlockProc = TDSPMethod::Bind(&K, &TDSPBaseOscillator::ProcessModSyncShapeInputBlock);
    K.FSampleProc = TDSPMethod::Bind(&K, &TDSPBaseOscillator::ProcessModSyncShapeInputSample);
    // An unconnected pulse width reads a block of halves until a source is bound to the slot.
    K.FInputs[5] = HalfBlock;
    K.EnableAllInputs();
  } else {
    K.FBlockProc = TDSPMethod::Bind(&K, &TDSPBaseOscillator::ProcessModSyncInputBlock);
    K.FSampleProc = TDSPMethod::Bind(&K, &TDSPBaseOscillator::ProcessModSyncInputSample);
    K.EnableModAndSync();
  }
}

TKQSineFMOscillator1::TKQSineFMOscillator1() {
  Identity(*this, "SineFM", 1096, "Sinewave generator with sync option and offset modulation option");
}
void TKQSineFMOscillator1::CreateKernel(Integer V) {
  auto* K = new TSineOsc1();
  Modulated(*K);
  Kernels[V] = K;
}

TKQTriangleFMOscillator1::TKQTriangleFMOscillator1() {
  Identity(*this, "TriangleFM", 1097,
           "Triangle wave generator with sync option and offset modulation option");
}
void TKQTriangleFMOscillator1::CreateKernel(Integer V) {
  // The FM triangle runs on TTriangleOsc2, while the plain and pulse-width triangles use
  // TTriangleOsc1, so a change to one kernel class does not reach all triangle modules.
  auto* K = new TTriangleOsc2();
  Modulated(*K);
  Kernels[V] = K;
}

TKQSawFMOscillator1::TKQSawFMOscillator1() {
  Identity(*this, "SawtoothFM", 1090,
           "Sawtooth waveform generator with sync option and offset modulation option");
}
void TKQSawFMOscillator1::CreateKernel(Integer V) {
  auto* K = new TSawOsc1();
  Modulated(*K);
  Kernels[V] = K;
}

TKQFMPWOscillator1::TKQFMPWOscillator1() {
  Name = "FMPWOscillator1";
  Caption = "FMPWOsc1";
  Description = "FMPW oscillator";
  // A sixth input; the other five keep their links and texts.
  Inputs.push_back(NewInputPort());
  // InputCount is kept by hand next to the Inputs list. At 6 it makes Modulated choose the shape
  // routines and lets InputChanged pass index 5 on to Tell.
  ++InputCount;
  SetPort(*Inputs[5], {"Pulsewidth", "PW", "Input for pulsewidth . Between 0 and 1", 8, 0, 1, 0.5f,
                       0.01f});
}

TKQPulseFMOscillator1::TKQPulseFMOscillator1() {
  Identity(*this, "PulseFM", 1090,
           "Square pulse waveform generator with sync option and offset modulation option , as "
           "well as pulsewidth modulation");
}
void TKQPulseFMOscillator1::CreateKernel(Integer V) {
  auto* K = new TSquareOsc1();
  Modulated(*K);
  Kernels[V] = K;
}

// ---- Pulse --------------------------------------------------------------------------

TKQPulseOscillator::TKQPulseOscillator() {
  SetPortCounts(3, 1);
  SetPort(*Inputs[0], {"Pitch", "P", "Pitch - (-128..127) 60 = middle C = C5 = 261 hz", 25, 0, 127,
                       48, 1});
  SetPort(*Inputs[1], {"Amp", "A", kAmpText, 8, 0, 2, 1, 0.01f});
  SetPort(*Inputs[2], {"Pulsewidth", "PW", "Pulsewidth of the signal . Between 0 and 1", 8, 0, 1,
                       0.5f, 0.001f});
  SetPortTexts(*Outputs[0], "Oscillator Out", "Out", "Oscillator Output");
}

// The counterpart of Modulated for modules with pitch, amplitude and width. Tell ignores input 2,
// so the width reaches the kernel through FInputs[2] and the shape routines bound here.
void TKQPulseOscillator::Shaped(TDSPBaseOscillator& K) {
  K.FBlockProc = TDSPMethod::Bind(&K, &TDSPBaseOscillator::ProcessShapeInputBlock);
  K.FSampleProc = TDSPMethod::Bind(&K, &TDSPBaseOscillator::ProcessShapeInputSample);
  // An unfed pulse width is one half.
  K.FInputs[2] = HalfBlock;
  K.EnableShape();
}

TKQSquarePulseOsc1::TKQSquarePulseOsc1() {
  Identity(*this, "Pulse", 1099, "Square waveform generator with adjustable pulsewidth .");
}
void TKQSquarePulseOsc1::CreateKernel(Integer V) {
  auto* K = new TSquareOsc1();
  Shaped(*K);
  Kernels[V] = K;
}

TKQTrianglePulseOsc1::TKQTrianglePulseOsc1() {
  Identity(*this, "TrianglePW", 1100, "Triangle waveform generator with adjustable pulsewidth .");
}
void TKQTrianglePulseOsc1::CreateKernel(Integer V) {
  auto* K = new TTriangleOsc1();
  Shaped(*K);
  Kernels[V] = K;
}

// ---- Noise --------------------------------------------------------------------------

TKQNoiseOscillator::TKQNoiseOscillator() {
  Name = Caption = "Noise";
  SetPortCounts(1, 1);
  SetPort(*Inputs[0], {"Sync", "S", "Sync signal", 8, -256, 256, 0, 0.1f});
  SetPortTexts(*Outputs[0], "Noise Out", "Out", "Noise");
}

// The base call runs first, so the routines bound here are the ones that remain. A resolved source
// on the sync input selects the trigger pair, otherwise the plain input pair is used.
void TKQNoiseOscillator::SelectKernelRoutines() {
  TSignalProcessor::SelectKernelRoutines();
  const bool Synced = InputCount > 0 && Inputs[0]->SourceResolved;
  for (Integer v = 0; v <= kMaxModuleVoices; ++v) {
    auto* K = static_cast<TNoiseOscillator*>(Kernels[v]);
    if (!K) continue;
    if (Synced) {
      K->FBlockProc = TDSPMethod::Bind(K, &TNoiseOscillator::ProcessTriggerBlock);
      K->FSampleProc = TDSPMethod::Bind(K, &TNoiseOscillator::ProcessTriggerSample);
    } else {
      K->FBlockProc = TDSPMethod::Bind(K, &TNoiseOscillator::ProcessInputBlock);
      K->FSampleProc = TDSPMethod::Bind(K, &TNoiseOscillator::ProcessInputSample);
    }
  }
}

TKQWhiteNoiseOscillator::TKQWhiteNoiseOscillator() {
  Identity(*this, "WhiteNoise", 1092, "White noise , random amplitudes between -1 , and 1");
  // KernelsCreated reads these three by position: 0 averaging, 1 seed, 2 pure random. A new
  // property belongs at the end.
  AddIntProperty(*this, "Noise Average", 1, "Number of times to average each noise sample");
  AddIntProperty(*this, "Random Seed", 1, "Seed for random number generator , alters sound of noise");
  AddBoolProperty(*this, "Pure random", true, "Noise is different every time . Seed parameter is ignored .");
}

void TKQWhiteNoiseOscillator::CreateKernel(Integer V) { Kernels[V] = new TNoiseOscillator(); }

// Each voice's table is drawn anew at every compile: the averaging is
// bounded so that a stored count cannot stall the load (past a few dozen
// draws the noise is all but silent anyway).
constexpr Integer kMaxNoiseAverage = 64;

void TKQWhiteNoiseOscillator::KernelsCreated() {
  for (Integer v = 0; v < VoiceCount; ++v)
    if (auto* K = static_cast<TNoiseOscillator*>(Kernels[v])) {
      // A stored count of 0 or less becomes 1, and 1000 becomes 64.
      K->SetSmoothness(std::clamp<Integer>(PropInt(*this, 0), 1, kMaxNoiseAverage));
      // A negative seed wraps to a large unsigned number: -1 becomes 4294967295.
      K->SetSeed(static_cast<uint32_t>(PropInt(*this, 1)));
      K->SetUseSystemRandom(PropBool(*this, 2));
      // Filled last, because averaging, seed and random source have to be set before the draws
      // that use them.
      K->FillNoiseTable();
    }
}
