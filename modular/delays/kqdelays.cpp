/*
 * Wraps delay-line, comb, allpass and waveguide kernels, and a Schroeder reverb built from six
 * delays, as processors with ports and properties. The common delay base declares the properties,
 * routes each control input to a kernel setter by port number and binds the block and sample
 * routines that suit the modulated inputs. A derived delay mainly relabels the ports in its
 * constructor and chooses a kernel class in NewKernel. A delay kernel is given its time unit, then
 * its memory, then the values of its unlinked ports; later values arrive through InputChanged.
 * Properties and ports are both found by index, so their order must not change.
 */
#include "modular/delays/kqdelays.h"

#include <algorithm>

#include "dsp/delays/dspdelay.h"
#include "dsp/reverbs/reverbs.h"
#include "modular/kqfamilyhelp.h"

namespace {

constexpr const char* kMaxDelayHint =
    "Maximum delay for the processor in milliseconds. Delay times set longer than this will be "
    "clipped";

// A choice property (0 milliseconds, 1 seconds).
void AddTimeUnitProperty(TKQBAse& M) {
  TSignalProcessorProperty P = MakeIntegerProperty("Time Unit", 0, "Delay time unit for processor.");
  // The kind is changed after the property is made, so the value stays an integer that TimeUnit
  // and RepairDelayProperties can compare with 0 and 1.
  P.Kind = kPropertyFirstChoice;
  M.Properties.push_back(P);
}

// The memory of Ms milliseconds at the kernel's rate, made only when it
// differs from what the kernel holds (a recompile keeps the delayed signal).
template <class K>
void SizeDelay(K& D, Integer Ms) {
  // Both tests are needed: at 48 samples per millisecond 2048 ms take 98304 samples, at 96 they
  // take 196608, although FMaxLength is 2048 in both cases. The expression, with its floor of 2
  // samples, has to agree with the length SetMaxLength produces, or the memory would be made anew
  // on each call.
  if (D.FMaxLength == Ms && D.FBufferLength == std::max<Integer>(Ms * D.FSamplesPerMs, 2)) return;
  D.SetMaxLength(Ms);
}

// kTime and kDly carry the same numbers, a range of 1 to 1024 starting at 512, and differ only in
// their texts.
constexpr TKQPortText kTime{"", "T", "", 40, 1, 1024, 512, 1};
constexpr TKQPortText kFeedback{"Feedback", "F", "", 8, 0, 1, 0.75f, 0.01f};
constexpr TKQPortText kDamp{"", "Damp",
                            "Comb filter damping - really a one pole lowpass filter cutoff amount",
                            8, 0, 1, 0.75f, 0.01f};
constexpr TKQPortText kDly{"", "Dly", "Delay of signal in milliseconds", 40, 1, 1024, 512, 1};

constexpr const char* kGuideIn = "Audio Input data used to excite the waveguide .";
constexpr TKQPortText kGuideDly{"", "Dly", "Length of delay in samples", 8, 1, 2048, 128, 1};
constexpr TKQPortText kGuideFbk{"", "Fbk", "Feedback amount", 8, -1, 1, 0.75f, 0.01f};
constexpr TKQPortText kGuidePitch{"", "P", "Pitch of the waveguide delay", 29, -128, 127, 48, 1};
constexpr TKQPortText kGuideMod{"", "Mod", "Modulates the waveguide offset position .", 8, -128,
                                127, 0, 0.2f};
// Fills input 4 of the second waveguide so that its probability port lands on input 5, the number
// that Apply routes to SetDecayProbability.
constexpr TKQPortText kGuideNA{"", "N/A", "Do not use", 8, 0, 1, 0.75f, 0.01f};
constexpr const char* kProbability = "Probability that delay position gets filtered";

// These are macros because adjacent string literals are joined at compile time, which named
// character pointers could not be.
#define KQ_GUIDE_HEAD "A delay for waveguides with adjustable pitch . \r\n"
#define KQ_GUIDE_TONES "The length is useful for creating differnet tones ."

}  // namespace

// Brings the stored values into range in place and tells whether anything changed. It serves the
// delays and the reverb alike, since both keep the maximum delay at index 0 and the time unit at
// index 1. A maximum of 0 becomes 1, one above kMaxDelayMs becomes kMaxDelayMs, and a unit of 5
// becomes 0. Missing properties are skipped.
bool RepairDelayProperties(TKQBAse& M) {
  bool Changed = false;
  if (!M.Properties.empty()) {
    Integer& Ms = M.Properties[0].IntValue;
    const Integer R = std::clamp<Integer>(Ms, 1, kMaxDelayMs);
    // Ms is a reference into the property, so the comparison must come before the assignment
    // below.
    Changed = R != Ms;
    Ms = R;
  }
  if (M.Properties.size() > 1) {
    Integer& U = M.Properties[1].IntValue;
    if (U != 0 && U != 1) {
      U = 0;
      Changed = true;
    }
  }
  return Changed;
}

// ---- TKQDelay ---------------------------------------------------------------

TKQDelay::TKQDelay() {
  // The accessors below read these four by position, 0 to 3, so a new property belongs at the end.
  // Derived constructors run after this one: they keep the properties and call Setup again to
  // replace the name, texts and port count.
  AddIntProperty(*this, "Max Delay", 2048, kMaxDelayHint);
  AddTimeUnitProperty(*this);
  AddBoolProperty(*this, "Interpolate", false, "Interpolate delay length");
  AddBoolProperty(*this, "Loop", false, "Loop delay to delay length , not max delay .");
  Setup("Delay", 1137, "Delay line", {kTime, kFeedback});
}

// Builds the whole outer face of a module and may run more than once on the same object, as it
// does for each derived delay. The order of Controls decides the input numbers, and those decide
// which setter Apply calls.
void TKQDelay::Setup(const char* AName, Integer Help, const char* ADescription,
                     std::initializer_list<TKQPortText> Controls, const char* InputDescription,
                     const char* OutputDescription) {
  Name = Caption = AName;
  HelpId = Help;
  Description = ADescription;
  // The extra input is the audio at index 0. Five controls, as in the second waveguide, give six
  // inputs numbered 0 to 5, while the integer delay's single control cuts the base's three inputs
  // to two.
  SetPortCounts(1 + static_cast<Integer>(Controls.size()), 1);
  SetPortTexts(*Inputs[0], "", "I", InputDescription);
  Integer i = 1;
  for (const TKQPortText& T : Controls) SetPort(*Inputs[i++], T);
  SetPortTexts(*Outputs[0], "", "O", OutputDescription);
}

// Clamped on reading as well, so a stored value that has not been repaired yet still gives a
// usable memory size.
Integer TKQDelay::MaxDelayMs() const { return std::clamp<Integer>(PropInt(*this, 0), 1, kMaxDelayMs); }
Integer TKQDelay::TimeUnit() const { return PropInt(*this, 1) == 1 ? 1 : 0; }
bool TKQDelay::Interpolate() const { return PropBool(*this, 2); }
bool TKQDelay::Loop() const { return PropBool(*this, 3); }

// Returns null for a voice out of range or a slot without a kernel, and callers test for that.
// Slot kMaxModuleVoices itself is valid, which is why the loops over voices run up to and
// including it. The cast is unchecked: whatever is put into Kernels here must derive from
// TDSPDelay.
TDSPDelay* TKQDelay::DelayKernel(Integer Voice) const {
  if (Voice < 0 || Voice > kMaxModuleVoices) return nullptr;
  return static_cast<TDSPDelay*>(Kernels[Voice]);
}

// Maps an input number to its kernel setter. Input 3 has two meanings: a damping amount passed to
// SetMix when DampingInput() holds, otherwise a pitch passed to SetTuneNote. Other numbers, such
// as the audio input 0, are ignored.
void TKQDelay::Apply(TDSPDelay& K, Integer Input, Single V) const {
  switch (Input) {
    case 1: K.SetDelayTime(V); break;
    case 2: K.SetFeedback(V); break;
    case 3:
      if (DampingInput()) K.SetMix(V);
      else K.SetTuneNote(V);
      break;
    case 4: K.SetReadOffset(V); break;
    case 5: K.SetDecayProbability(V); break;
    default: break;
  }
}

// The unit and the memory come before the port values, because the delay time applied in the loop
// is turned into a length using them. Linked inputs are left alone here and get their values
// through InputChanged.
void TKQDelay::PrepareKernel(TDSPDelay& K) {
  K.SetTimeUnit(TimeUnit());
  SizeDelay(K, MaxDelayMs());
  // Until something feeds them, the control inputs hold their ports' values.
  for (Integer i = 1; i < InputCount; ++i)
    if (Inputs[i]->Links.empty()) Apply(K, i, Inputs[i]->Value);
}

void TKQDelay::CreateKernel(Integer Voice) { Kernels[Voice] = NewKernel(); }

void TKQDelay::KernelCreated(Integer Voice) {
  if (TDSPDelay* K = DelayKernel(Voice)) PrepareKernel(*K);
}

// PrepareKernel has already sized these kernels, so ApplyLength normally finds nothing to change
// and keeps their memory.
void TKQDelay::KernelsCreated() {
  ApplyLength();
  ApplyMode();
}

void TKQDelay::ApplyLength() {
  const Integer Ms = MaxDelayMs();
  for (Integer v = 0; v <= kMaxModuleVoices; ++v)
    if (TDSPDelay* K = DelayKernel(v)) SizeDelay(*K, Ms);
}

// Sets the unit on the existing kernels and then hands each one its own delay time again, since
// changing the unit alone would leave the old length in samples. When FDelayTime is negative there
// is no time to repeat, and FDelayLength is passed instead.
void TKQDelay::ApplyMode() {
  const Integer U = TimeUnit();
  for (Integer v = 0; v <= kMaxModuleVoices; ++v)
    if (TDSPDelay* K = DelayKernel(v)) {
      K->SetTimeUnit(U);
      // The length in samples follows the unit at once.
      K->SetDelayTime(K->FDelayTime < 0 ? K->FDelayLength : K->FDelayTime);
    }
}

void TKQDelay::SampleRateChangedHook() {
  // The memory follows the rate; the render is stopped while rates change.
  ApplyLength();
}

void TKQDelay::InputChanged(TKQValueRequest& Q) {
  // Index 0 is the audio input and has no setter; voices at or above VoiceCount are not in use.
  if (Q.Index < 1 || Q.Index >= InputCount || Q.Voice >= VoiceCount) return;
  TDSPDelay* K = DelayKernel(Q.Voice);
  if (!K) return;
  Apply(*K, Q.Index, CurrentInputValue(*this, *K, Q.Index, Q.Value));
}

void TKQDelay::PropertiesChanged() {
  TSignalProcessor::PropertiesChanged();
  // The repair comes before the new kernels are made, so that the stored properties and the
  // kernels agree.
  RepairDelayProperties(*this);
  // The kernel class, its memory and its unit follow the properties at
  // once: new kernels are made and prepared here, then swapped in.
  if (VoiceCount == 0) return;
  // The new kernel is set up before it is prepared, because the size check in PrepareKernel reads
  // the kernel's samples per millisecond. NewKernel reads the Interpolate and Loop flags again,
  // which is how a changed flag can lead to another kernel class.
  ReplaceKernels([this](Integer) -> TDSPControl* {
    TDSPDelay* K = NewKernel();
    SetupKernel(*K);
    PrepareKernel(*K);
    return K;
  });
}

// Chooses one pair of block and sample routines from the set of modulated inputs and binds it to
// each kernel. Both routines of a pair must cover the same inputs, or block and sample processing
// would give different results. With nothing modulated the plain input pair stays selected.
void TKQDelay::SelectKernelRoutines() {
  TSignalProcessor::SelectKernelRoutines();
  // Indexed by input number, so entry 0, the audio input, stays false.
  bool m[6] = {};
  for (Integer i = 1; i < 6; ++i) m[i] = InputModulated(*this, i);
  using D = TDSPDelay;
  void (D::*Block)() = &D::ProcessInputBlock;
  void (D::*Sample)() = &D::ProcessInputSample;
  // Modules with at most a time and a feedback control are handled here; those with a third
  // control or more use the branches below.
  if (InputCount <= 3) {
    // Without a feedback input the time-and-feedback pair runs the time:
    // the fractional loops' own time-only sample routine is a plain
    // fractional delay, which would not match their block routine.
    if (m[1] && (m[2] || InputCount == 2)) {
      Block = &D::ProcessTimeFeedbackInputBlock;
      Sample = &D::ProcessTimeFeedbackInputSample;
    } else if (m[1]) {
      Block = &D::ProcessTimeInputBlock;
      Sample = &D::ProcessTimeInputSample;
    } else if (m[2]) {
      Block = &D::ProcessFeedbackInputBlock;
      Sample = &D::ProcessFeedbackInputSample;
    }
  } else if ((m[1] || m[2] || m[3]) && !m[4] && !m[5]) {
    // One routine covers any mix of inputs 1 to 3, so a Comb2 with only its feedback modulated
    // also takes the three-input pair.
    if (DampingInput()) {
      Block = &D::ProcessTimeFeedbackMixInputBlock;
      Sample = &D::ProcessTimeFeedbackMixInputSample;
    } else {
      Block = &D::ProcessTimeFeedbackTuneInputBlock;
      Sample = &D::ProcessTimeFeedbackTuneInputSample;
    }
  } else if (m[1] || m[2] || m[3] || m[4] || m[5]) {
    // Reached once input 4 or 5 is modulated, even if it is the only one, for instance the
    // modulation input of an FM waveguide.
    Block = &D::ProcessAllInputsBlock;
    Sample = &D::ProcessAllInputsSample;
  }
  // Each kernel needs its own binding because a bound method carries the kernel it runs on.
  for (Integer v = 0; v <= kMaxModuleVoices; ++v)
    if (TDSPDelay* K = DelayKernel(v)) {
      K->FBlockProc = TDSPMethod::Bind(K, Block);
      K->FSampleProc = TDSPMethod::Bind(K, Sample);
    }
}

// ---- The members ------------------------------------------------------------

TKQCombFilter::TKQCombFilter() {
  Setup("Comb", 1138, "Outputs a delayed signal and then feeds the input into the delay",
        {kTime, kFeedback});
}
TDSPDelay* TKQCombFilter::NewKernel() const {
  // The flag is read only when a kernel is made, so switching it takes effect through the rebuild
  // in PropertiesChanged.
  if (Interpolate()) return new TDSPCombFilterFrac();
  return new TDSPCombFilter();
}

TKQAllPassFilter::TKQAllPassFilter() {
  Setup("Allpass", 1140,
        "Outputs the delayed signal plus the input signal fed into the delay signal",
        {kTime, kFeedback});
}
TDSPDelay* TKQAllPassFilter::NewKernel() const {
  if (Interpolate()) return new TDSPAllPassFilterFrac();
  return new TDSPAllPassFilter();
}

TKQCombFilterFrac::TKQCombFilterFrac() {
  Setup("CombFrac", 1139, "Fractional Comb Filter - Comb filter with fractional delay",
        {kTime, kFeedback});
}
// Always fractional: the Interpolate property is still listed but plays no part in this choice.
// The other modules whose kernel class is fixed work the same way.
TDSPDelay* TKQCombFilterFrac::NewKernel() const { return new TDSPCombFilterFrac(); }

constexpr const char* kAllpassFracText =
    "An allpass filter with a fractional delay . \r\nThe feedback input controls how much of the "
    "output \r\nis fed back into the delay line .";

TKQAllPassFilterFrac::TKQAllPassFilterFrac() {
  Setup("AllpassFrac", 1141, kAllpassFracText, {kTime, kFeedback});
}
TDSPDelay* TKQAllPassFilterFrac::NewKernel() const { return new TDSPAllPassFilterFrac(); }

TKQAllPassFilter2::TKQAllPassFilter2() {
  Setup("Allpass2", 1275,
        "Outputs the delayed signal plus the input signal fed into the delay signal",
        {kTime, kFeedback});
}
TDSPDelay* TKQAllPassFilter2::NewKernel() const {
  if (Interpolate()) return new TDSPAllPassFilter2Frac();
  return new TDSPAllPassFilter2();
}

TKQAllPassFilter2Frac::TKQAllPassFilter2Frac() {
  Setup("AllpassFrac2", 1276, kAllpassFracText, {kTime, kFeedback});
}
TDSPDelay* TKQAllPassFilter2Frac::NewKernel() const { return new TDSPAllPassFilter2Frac(); }

// The third control raises the input count to 4, which moves the module from the two-control
// routines to the three-input ones in SelectKernelRoutines.
TKQCombFilter2Base::TKQCombFilter2Base() {
  Setup("Comb2", 1274, "Outputs a delayed signal and then feeds the input into the delay",
        {kTime, kFeedback, kDamp});
}

TKQCombFilter2::TKQCombFilter2() = default;
TDSPDelay* TKQCombFilter2::NewKernel() const {
  if (Interpolate()) return new TDSPCombFilter2Frac();
  return new TDSPCombFilter2();
}

TKQCombFilter2Frac::TKQCombFilter2Frac() {
  Setup("CombFrac2", 1277, "Fractional Comb Filter - Comb filter with fractional delay",
        {kTime, kFeedback, kDamp});
}
TDSPDelay* TKQCombFilter2Frac::NewKernel() const { return new TDSPCombFilter2Frac(); }

// With the delay time as its only control this module has two inputs, so a modulated time selects
// the time-and-feedback routines.
TKQIntegerDelay::TKQIntegerDelay() {
  Setup("Delay", 1137, "Delay line that can looped or not , and interpolated or not .", {kDly},
        "Input Signal to be delayed");
}
TDSPDelay* TKQIntegerDelay::NewKernel() const {
  // The case with both flags has to be tested first; after either single test it could never be
  // reached. Interpolate and Loop together give the fractional loop, each alone gives its own
  // kernel, and neither gives the integer delay.
  if (Interpolate() && Loop()) return new TDSPFractionalLoopDelay();
  if (Interpolate()) return new TDSPFractionalDelay();
  if (Loop()) return new TDSPLoopDelay();
  return new TDSPIntegerDelay();
}

TKQLoopDelay::TKQLoopDelay() {
  Setup("LoopDelay", 1137, "Looped delay . Suitable for feedback .", {kDly},
        "Input Signal to be delayed");
}
TDSPDelay* TKQLoopDelay::NewKernel() const { return new TDSPLoopDelay(); }

TKQFractionalLoopDelay::TKQFractionalLoopDelay() {
  Setup("LoopDelayFrac", 1137,
        "An interpolated looped delay - useful for delay times that change often - ie "
        "phasing,flanging and waveguides .",
        {kDly}, "Input Signal to be delayed");
}
TDSPDelay* TKQFractionalLoopDelay::NewKernel() const { return new TDSPFractionalLoopDelay(); }

TKQFractionalDelay::TKQFractionalDelay() {
  Setup("DelayFrac", 1143,
        "An interpolated delay - useful for delay times \r\nthat change often - ie "
        "phasing,flanging and waveguides",
        {kTime});
}
TDSPDelay* TKQFractionalDelay::NewKernel() const { return new TDSPFractionalDelay(); }

namespace {
// Gives the audio input of a waveguide a numeric range as well as texts. It must follow Setup,
// which creates the port and would otherwise overwrite these texts with its own.
void GuidePorts(TKQBAse& M) {
  TKQIOPort& In = *M.Inputs[0];
  SetPort(In, {"", "I", kGuideIn, 8, -128, 127, 0, 0.5f});
}
}  // namespace

TKQWaveGuideDelay::TKQWaveGuideDelay() {
  Setup("Waveguide", 1144, KQ_GUIDE_HEAD KQ_GUIDE_TONES, {kGuideDly, kGuideFbk, kGuidePitch});
  GuidePorts(*this);
}
TDSPDelay* TKQWaveGuideDelay::NewKernel() const { return new TDSPWaveguideDelay(); }

// Its five controls fill inputs 1 to 5, so every case in Apply can be reached.
TKQWaveGuideDelay2::TKQWaveGuideDelay2() {
  Setup("Waveguide2", 1146,
        KQ_GUIDE_HEAD KQ_GUIDE_TONES
        "\r\nThe probability factor determines the chances that \r\nthe delayline gets filtered.",
        {kGuideDly, kGuideFbk, kGuidePitch, kGuideNA,
         {"Probability", "R<P", kProbability, 8, 0, 1, 0.75f, 0.01f}},
        kGuideIn, "The guided signal");
  GuidePorts(*this);
}
TDSPDelay* TKQWaveGuideDelay2::NewKernel() const { return new TDSPWaveGuideDelay2(); }

TKQWaveGuideDelayFM1::TKQWaveGuideDelayFM1() {
  Setup("FMWaveguide", 1145,
        KQ_GUIDE_HEAD
        "The length is useful for creating different tones . \r\nUse the modulation input to "
        "modulate the offset position .",
        {kGuideDly, kGuideFbk, kGuidePitch, kGuideMod}, kGuideIn, "The guided signal");
  GuidePorts(*this);
}
TDSPDelay* TKQWaveGuideDelayFM1::NewKernel() const { return new TDSPWaveGuideDelayFM1(); }

TKQWaveGuideDelayFM2::TKQWaveGuideDelayFM2() {
  // A copy is altered because kGuidePitch is shared with the other waveguides.
  TKQPortText Pitch = kGuidePitch;
  Pitch.Name = "P";
  Pitch.ShortName = "Pitch";
  Setup("FMWaveguide2", 1147,
        KQ_GUIDE_HEAD KQ_GUIDE_TONES
        "\r\nUse the modulation input to modulate the offset position .",
        {kGuideDly, kGuideFbk, Pitch, kGuideMod,
         {"Probability", "R>P", kProbability, 8, 0, 1, 0.75f, 0.01f}},
        kGuideIn, "The guided signal");
  GuidePorts(*this);
}
TDSPDelay* TKQWaveGuideDelayFM2::NewKernel() const { return new TDSPWaveGuideDelayFM2(); }

// ---- Schroeder reverb ----------------------------------------------------------

namespace {
// The entries follow the order of the reverb's inner delays, four combs and then two allpasses, so
// index k here and Delay(k) in the kernel are the same unit.
constexpr const char* kDelayNames[6] = {"comb1", "comb2", "comb3", "comb4", "Allpass1",
                                        "allpass2"};
constexpr const char* kFeedbackNames[6] = {"Comb1", "Comb2", "Comb3", "Comb4", "Allpass1",
                                           "Allpass2"};
constexpr Single kDelayDefaults[6] = {12, 111, 88, 55, 89, 56};
constexpr Single kFeedbackDefaults[6] = {0.25f, 0.15f, 0.2f, 0.3f, 0.12f, 0.26f};
// Port texts live as long as the program: the ports copy them.
std::string ReverbText(const char* Head, const char* Name, const char* Tail) {
  return std::string(Head) + Name + Tail;
}
}  // namespace

TKQSchroederReverb::TKQSchroederReverb() {
  Name = Caption = "SchroederReverb";
  HelpId = 1142;
  Description = "Four comb filters in parallel onto two allpass filters in series";
  AddIntProperty(*this, "Max Delay", 2048,
                 "Maximum delay for the reverb delay processors in milliseconds . Delay times set "
                 "longer than this will be clipped");
  AddTimeUnitProperty(*this);
  SetPortCounts(13, 1);
  SetPortTexts(*Inputs[0], "", "In", "Audio Input Signal to be reverberated");
  // Each inner delay owns two neighbouring inputs, its time at 2k+1 and its feedback at 2k+2. For
  // k = 4, the first allpass, these are inputs 9 and 10. ApplyReverbInput and SelectKernelRoutines
  // rely on this layout.
  for (Integer k = 0; k < 6; ++k) {
    TKQIOPort& T = *Inputs[2 * k + 1];
    TKQIOPort& F = *Inputs[2 * k + 2];
    const std::string N = std::to_string(k + 1);
    // SetPort runs first with empty texts because it writes the text fields too; the numbered
    // texts are built at run time and assigned afterwards.
    SetPort(T, {"", "", "", 40, 1, 1024, kDelayDefaults[k], 1});
    T.ShortName = "Delay" + N;
    T.Description = ReverbText("Delay of signal for ", kDelayNames[k], " in milliseconds");
    // The upper limit stays just below 1, so that a loop's echoes die away instead of circulating
    // for ever.
    SetPort(F, {"", "", "", 8, 0, 0.9999f, kFeedbackDefaults[k], 0.01f});
    F.ShortName = "Feedback" + N;
    F.Description = ReverbText("Feedback amount for ", kFeedbackNames[k], "");
  }
  SetPortTexts(*Outputs[0], "", "O", "Schroeder Reverb Output - A reverberated signal");
}

TDSPSchroederReverb* TKQSchroederReverb::ReverbKernel(Integer Voice) const {
  if (Voice < 0 || Voice > kMaxModuleVoices) return nullptr;
  return static_cast<TDSPSchroederReverb*>(Kernels[Voice]);
}

void TKQSchroederReverb::CreateKernel(Integer Voice) { Kernels[Voice] = new TDSPSchroederReverb(); }

namespace {
void ApplyReverbInput(TDSPSchroederReverb& K, Integer Input, Single V) {
  if (Input < 1 || Input > 12) return;
  // Undoes the port layout by integer division. Inputs 9 and 10 both give 4, the first allpass;
  // the odd one sets its time and the even one its feedback.
  TDSPDelay& D = K.Delay((Input - 1) / 2);
  if (Input % 2 == 1) D.SetDelayTime(V);
  else D.SetFeedback(V);
}
}  // namespace

// Only the values of unlinked ports are set here. The times are taken before memory and unit are
// settled, and KernelsCreated makes up for that by applying them again.
void TKQSchroederReverb::KernelCreated(Integer Voice) {
  TDSPSchroederReverb* K = ReverbKernel(Voice);
  if (!K) return;
  for (Integer i = 1; i < InputCount; ++i)
    if (Inputs[i]->Links.empty()) ApplyReverbInput(*K, i, Inputs[i]->Value);
}

void TKQSchroederReverb::KernelsCreated() {
  // The memory is sized first, so that the times repeated by ApplyMode are worked out against the
  // final length and unit.
  ApplyTime();
  ApplyMode();
}

void TKQSchroederReverb::ApplyTime() {
  const Integer Ms = std::clamp<Integer>(PropInt(*this, 0), 1, kMaxDelayMs);
  for (Integer v = 0; v <= kMaxModuleVoices; ++v)
    if (TDSPSchroederReverb* K = ReverbKernel(v)) {
      // The loop stops at the first inner delay that does not fit, and then all six are resized
      // together. If everything fits, nothing is touched and the reverb tail survives.
      bool Same = K->FMaxLength == Ms;
      for (Integer d = 0; d < 6 && Same; ++d) {
        const TDSPDelay& D = K->Delay(d);
        Same = D.FMaxLength == Ms && D.FBufferLength == std::max<Integer>(Ms * D.FSamplesPerMs, 2);
      }
      if (!Same) K->SetMaxLengthAll(Ms);
    }
}

void TKQSchroederReverb::ApplyMode() {
  const Integer U = PropInt(*this, 1) == 1 ? 1 : 0;
  for (Integer v = 0; v <= kMaxModuleVoices; ++v)
    if (TDSPSchroederReverb* K = ReverbKernel(v)) {
      K->SetTimeUnitAll(U);
      for (Integer d = 0; d < 6; ++d) {
        TDSPDelay& D = K->Delay(d);
        // Repeats the time under the new unit, with the same fallback for a negative time as in
        // TKQDelay::ApplyMode.
        D.SetDelayTime(D.FDelayTime < 0 ? D.FDelayLength : D.FDelayTime);
      }
    }
}

void TKQSchroederReverb::SampleRateChangedHook() { ApplyTime(); }

void TKQSchroederReverb::PropertiesChanged() {
  // Only the repair: the reverb takes its length and unit when its kernels
  // are next made (voice count, rate, load).
  TSignalProcessor::PropertiesChanged();
  RepairDelayProperties(*this);
}

void TKQSchroederReverb::InputChanged(TKQValueRequest& Q) {
  if (Q.Index < 1 || Q.Index >= InputCount || Q.Voice >= VoiceCount) return;
  TDSPSchroederReverb* K = ReverbKernel(Q.Voice);
  if (!K) return;
  ApplyReverbInput(*K, Q.Index, CurrentInputValue(*this, *K, Q.Index, Q.Value));
}

void TKQSchroederReverb::SelectKernelRoutines() {
  TSignalProcessor::SelectKernelRoutines();
  bool Times = false, Feedbacks = false;
  for (Integer k = 0; k < 6; ++k) {
    Times = Times || InputModulated(*this, 2 * k + 1);
    Feedbacks = Feedbacks || InputModulated(*this, 2 * k + 2);
  }
  using R = TDSPSchroederReverb;
  for (Integer v = 0; v <= kMaxModuleVoices; ++v) {
    R* K = ReverbKernel(v);
    if (!K) continue;
    // Modulated times take precedence: one modulated time selects this pair even when feedbacks
    // are modulated too.
    if (Times) {
      K->FBlockProc = TDSPMethod::Bind(K, &R::ProcessInputBlock2);
      K->FSampleProc = TDSPMethod::Bind(K, &R::ProcessInputSample2);
    } else if (Feedbacks) {
      K->FBlockProc = TDSPMethod::Bind(K, &R::ProcessInputBlock3);
      K->FSampleProc = TDSPMethod::Bind(K, &R::ProcessInputSample3);
    } else {
      // Bound explicitly so that a kernel returns to the plain routines once its last modulation
      // is gone.
      K->FBlockProc = TDSPMethod::Bind(K, &R::ProcessInputBlock);
      K->FSampleProc = TDSPMethod::Bind(K, &R::ProcessInputSample);
    }
  }
}
