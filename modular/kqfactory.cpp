/*
 * Turns the type id of a module into a new object of the matching class. BuildTable lists the rows
 * without creators and then fills the creators in by id; Table runs it once, on first use, and
 * keeps the result. From then on the rows stay put and only a row's Create can change, through
 * RegisterModuleCreator. ModuleTypeStatus and CreateModuleOfType read that field under TableLock,
 * while FindModuleType and KQModuleTypes hand out rows without locking. A class that has no
 * creator here must be registered before a module of its type is asked for.
 */
#include "modular/kqfactory.h"

#include <algorithm>
#include <mutex>

#include "modular/converters/kqconverters.h"
#include "modular/converters/kqrelays.h"
#include "modular/custom/kqcustom.h"
#include "modular/delays/kqdelays.h"
#include "modular/panel/kqpanelmodules.h"
#include "modular/panel/kqswitches.h"
#include "modular/mixing/kqmixing.h"
#include "modular/kqcritical.h"
#include "modular/envelopes/kqenvelopes.h"
#include "modular/envelopes/kqenvgen.h"
#include "modular/filters/kqfilters.h"
#include "modular/math/kqmaths.h"
#include "modular/midi/kqmidi.h"
#include "modular/oscillators/kqoscillators.h"
#include "modular/oscillators/kqramposc.h"
#include "modular/shaping/kqshaping.h"

namespace {

// Gives each class a creator of one plain function type, so that a single field of the row can
// hold it. T must derive from TKQBAse and be constructible without arguments, or the Set line that
// names it does not compile.
template <class T>
TKQBAse* Make() {
  // The factory keeps no pointer to the new module, so it belongs to whoever asked for it.
  return new T();
}

// The rows leave Create out, so it starts null from the member's default. The ids have gaps, such
// as 5 to 9, 71 and 83, and an id in a gap is unknown to the lookups below. An id must appear only
// once, because FindModuleType and RegisterModuleCreator stop at the first match. A new row goes
// in at the place of its id, as the header promises id order; the lookups themselves scan and do
// not depend on it.
std::vector<TKQModuleType> BuildTable() {
  // Caption can be null, as at 134, or an empty string, as at 120, and the two are different. Code
  // that reads it has to test for null before using it as text.
  std::vector<TKQModuleType> T = {
    {1, "TOutPutChannelSum", "Stereo Output Channel", "Out"},
    {2, "TInputChannelSum", "Stereo Input Channel", "In"},
    {3, "TKQCustomOutput", "Custom Processor Output", "O"},
    {4, "TKQCustomInput", "In", "I"},
    {10, "TKQCombFilter", "Comb", "Comb"},
    {11, "TKQAllPassFilter", "Allpass", "Allpass"},
    {12, "TKQSchroederReverb", "SchroederReverb", "SchroederReverb"},
    {13, "TKQMultiFilter", "MultiFilter", "MultiFilter"},
    {25, "TCustomSignalProcessor", "CustomProcessor", "Custom"},
    {26, "TKQFader", "Fader Control", "Fader"},
    {27, "TKQMultiply2", "Mul2", "Mul2"},
    {28, "TKQConstant", "Constant", "1"},
    {29, "TKQSwitch", "Switch Control", "Switch"},
    {30, "TKQMultiAdd", "MultiAdd", "+"},
    {31, "TKQDivide", "FDiv", "FDiv"},
    {32, "TKQSubtract", "Sub2", "Sub2"},
    {33, "TKQSine", "Sin", "Sin"},
    {34, "TKQCosine", "Cosin", "Cos(X)"},
    {35, "TKQArctan", "ArcTan", "ArcTan"},
    {36, "TKQTan", "Tan", "Tan(X)"},
    {37, "TKQCotan", "Cotan", "Cotan"},
    {38, "TKQPower", "Power", "X^Y"},
    {39, "TKQSquareRoot", "SquareRoot", "Sqrt(X)"},
    {40, "TKQSquare", "Square", "Sqr(X)"},
    {41, "TKQFloor", "Floor", "Floor(X)"},
    {42, "TKQCeil", "Ceil", "Ceil(X)"},
    {43, "TKQRound", "Round", "round(X)"},
    {44, "TKQArcSine", "ArcSin", "Arcsine(X)"},
    {45, "TKQArcCos", "ArcCos", "Arccos(X)"},
    {46, "TKQAbs", "Abs", "Abs(X)"},
    {47, "TKQLog2", "Log2", "Log2"},
    {48, "TKQLog10", "Log10", "Log10(X)"},
    {49, "TKQSign", "Sign", "Sign(X)"},
    {50, "TKQLabel", "Label", "Label"},
    {51, "TKQOutline", "Outline Control", "Outline"},
    {52, "TKQShape", "Shape Control", "Shape"},
    {53, "TKQMultiOscillator", "MultiOsc", "MultiOsc"},
    {54, "TKQGate", "NoteGate", "NoteGate"},
    {55, "TKQNoteVelocity", "NoteVelocity", "NoteVelocity"},
    {56, "TKQPitchBend", "Pitchbend", "Pitchbend"},
    {57, "TKQMidiController", "MidiController", "MidiController"},
    {58, "TKQNotePitch", "NotePitch", "NotePitch"},
    {59, "TKQMidiRPN", "MidiRPN", "MidiRPN"},
    {60, "TKQMidiNRPN", "MidiNRPN", "MidiNRPN"},
    {61, "TKQVoiceCombiner", "VoiceCombiner", "VC"},
    {62, "TKQAEnvelope", "Attack Envelope", "A"},
    {63, "TKQADEnvelope", "AD Envelope", "AD"},
    {64, "TKQADREnvelope", "ADR Envelope", "ADR"},
    {65, "TKQADSREnvelope", "ADSR Envelope", "ADSR"},
    {66, "TKQTickLength", "TickLength", "TickLength"},
    {67, "TKQBeatsPerMeasure", "BeatsPerMeasure", "BeatsPerMeasure"},
    {68, "TKQBeatValue", "BeatValue", "BeatValue"},
    {69, "TKQSampleRate", "Samplerate", "Samplerate"},
    {70, "TKQTempo", "Tempo", "Tempo"},
    {72, "TKQCombFilterFrac", "CombFrac", "CombFrac"},
    {73, "TKQAllPassFilterFrac", "AllpassFrac", "AllpassFrac"},
    {74, "TKQDSREnvelope", "DSR Envelope", "DSR"},
    {75, "TKQDREnvelope", "DR Envelope", "DR"},
    {76, "TKQDEnvelope", "Decay Envelope", "D"},
    {77, "TKQSmoother", "EventSmoother", "Smoother"},
    {78, "TKQSlide", "Slider", "Slider"},
    {79, "TKQPitchToFrequency", "PitchToFreq", "PitchToFreq"},
    {80, "TKQFrequencyToPitch", "FreqToPitch", "FreqToPitch"},
    {81, "TKQClipper", "Clipper", "Clip"},
    {82, "TKQQuantize", "Quantizer", "Quantize"},
    {84, "TKQRelay1", "Relay1", "Relay1"},
    {85, "TKQRelay2", "Relay2", "Relay2"},
    {86, "TKQMultiShaper1", "MultiShaper", "MultiShaper"},
    {87, "TKQDiatonicTune1", "Diatonic Tune", "Tune"},
    {88, "TKQDistortion1", "Distortion", "Distort"},
    {89, "TKQMultiSwitch", "Multi-Switch", "MSwitch"},
    {90, "TKQMultiRelay", "Relay", "Relay"},
    {91, "TKQSetDelayOne", "Set DelayOne", "Dly1Smp"},
    {92, "TKQSineOscillator", "Sine", "Sine"},
    {93, "TKQWhiteNoiseOscillator", "WhiteNoise", "WhiteNoise"},
    {94, "TKQSyncRelay", "Sync Relay", "SyncRelay"},
    {95, "TKQIntegerDelay", "Delay", "Delay"},
    {96, "TKQFractionalDelay", "DelayFrac", "DelayFrac"},
    {97, "TKQInvert", "Invert", "Invert"},
    {98, "TKQMultiOscillator2", "MultiOsc", "MultiOsc"},
    {99, "TKQCrossfade", "Cross Fader", "XFade"},
    {100, "TKQMixer", "Audio Mixer", "Mixer"},
    {101, "TKQWaveGuideDelay", "Waveguide", "Waveguide"},
    {102, "TKQWaveGuideDelay2", "Waveguide2", "Waveguide2"},
    {103, "TKQWaveGuideDelayFM1", "FMWaveguide", "FMWaveguide"},
    {104, "TKQWaveGuideDelayFM2", "FMWaveguide2", "FMWaveguide2"},
    {105, "TKQVoiceReduction", "Voice Reduction", "VR"},
    {106, "TKQSineFMOscillator1", "SineFM", "SineFM"},
    {107, "TKQTriangleFMOscillator1", "TriangleFM", "TriangleFM"},
    {108, "TKQNoise2Oscillator", "Noise2", "Noise2"},
    {109, "TKQLPFilter1", "24DBLPFilter", "24DBLP1"},
    {110, "TKQHPFilter1", "24DBHPFilter", "24DBHP1"},
    {111, "TKQBPFilter1", "24DB_BPFilter", "24DB_BP1"},
    {112, "TKQMin", "Min", "Min"},
    {113, "TKQMax", "Max", "Max"},
    {114, "TKQWrap", "Wrap", "Wrap"},
    {115, "TKQPhase", "Phase", "Phase"},
    {116, "TKQParabolicSine", "ParabolicSine", "ParabolicSine"},
    {117, "TKQ4ThOrderSine", "Sin4th", "Sin4th"},
    {118, "TKQ6ThOrderSine", "Sin6th", "Sin6th"},
    {119, "TKQ8ThOrderSine", "Sin8th", "Sin8th"},
    {120, "TKQFMop", "FMOperator", ""},
    {121, "TKQFMop6ThOrder", "FMOp6thOrder", "FMOp6thOrder"},
    {122, "TKQSawAAOscillator", "SawtoothAA", "SawtoothAA"},
    {123, "TKQSquarePulseOsc1", "Pulse", "Pulse"},
    {124, "TKQTrianglePulseOsc1", "TrianglePW", "TrianglePW"},
    {125, "TKQParabolaOscillator", "Parabola", "Parabola"},
    {126, "TKQSawOscillator", "Sawtooth", "Sawtooth"},
    {127, "TKQAdd2", "Add2", "Add2"},
    {128, "TKQMultiMultiply", "MultiMultiply", "*"},
    {129, "TKQExp", "Exp", "Exp(X)"},
    {130, "TKQLn", "Ln", "Ln(X)"},
    {131, "TKQLogN", "LogN", "LogN"},
    {132, "TKQFrac", "Frac", "Frac(X)"},
    {133, "TKQCycleToRad", "CycleToRad", "CycleToRad"},
    {134, "TKQDegToRad", "", nullptr},
    {135, "TKQGradToRad", "GradToRad", "GradToRad"},
    {136, "TKQRadToCycle", "RadToCycle", "RadToCycle"},
    {137, "TKQRadToDeg", "RadToDeg", "RadToDeg"},
    {138, "TKQRadToGrad", "RadToGrad", "RadToGrad"},
    {139, "TKQUnDenormalize", "Undenormalize", "Undenormal(X)"},
    {140, "TKQUnDenormalize2", "", "Undenormal2(X)"},
    {141, "TKQPicture", "Picture", "Picture"},
    {142, "TKQButterworthFilter1LP", "ButterWorthFilter1LP", "ButterworthLP1"},
    {143, "TKQButterworthFilter1HP", "ButterworthFilter1HP", "ButterworthHP1"},
    {144, "TKQButterworthFilter2LP", "ButterWorthFilter2LP", "BWLP2"},
    {145, "TKQButterworthFilter2HP", "ButterWorthFilter2HP", "BWHP2"},
    {146, "TKQButterworthFilter2BP", "ButterWorthFilter2BP", "BWBP2"},
    {147, "TKQButterworthFilter2BR", "ButterWorthFilter2BR", "BWBR2"},
    {148, "TKQSampleAndHold", "SampleAndHold", "SampleAndHold"},
    {149, "TKQVUMeter", "VUMeter", "VU"},
    {150, "TKQ3BandEQ", "3BandEQ", "3BandEQ"},
    {151, "TKQOnePoleFilter1LP", "OnePoleFilterLP", "1PoleLP"},
    {152, "TKQOnePoleFilter1HP", "OnePoleFilterHP", "1PoleHP"},
    {153, "TKQOnePoleFilter1LP4", "OnePoleFilterLP4", "1PoleLP(4Stage)"},
    {154, "TKQOnePoleFilter1BP", "OnePoleFilterBP", "1PoleBP"},
    {155, "TKQOnePoleFilter1BR", "OnePoleFilterBR", "1PoleBR"},
    {156, "TKQReedTable", "Reed", "Reed"},
    {157, "TKQJetTable", "Jet", "Jet"},
    {158, "TKQAllPassFilter2", "Allpass2", "Allpass2"},
    {159, "TKQCombFilter2", "Comb2", "Comb2"},
    {160, "TKQAllPassFilter2Frac", "AllpassFrac2", "AllpassFrac2"},
    {161, "TKQCombFilter2Frac", "CombFrac2", "CombFrac2"},
    {162, "TKQFMSineop", "FMSinOperator", "FMSinOperator"},
    {163, "TKQTriangleOscillator", "Triangle", "Triangle"},
    {164, "TKQSawFMOscillator1", "SawtoothFM", "SawtoothFM"},
    {165, "TKQPulseFMOscillator1", "PulseFM", "PulseFM"},
    {166, "TKQDBDREnvelope", "DBDR Envelope", "DBDR"},
    {167, "TKQSampleSignal", "SampleSignal", "SmpSig"},
    {168, "TKQBufferSignal", "BufferSignal", "BufSig"},
    {169, "TKQSubtract2", "Sub2", "Sub2"},
    {170, "TKQOneSampleDelay", "One Sample Delay", "Z^-1"},
    {171, "TKQLoopDelay", "LoopDelay", "LoopDelay"},
    {172, "TKQFractionalLoopDelay", "LoopDelayFrac", "LoopDelayFrac"},
    {173, "TKQEnvGen", "Envelope", "Envelope"},
    {174, "TKQRampOsc", "Ramp", "Ramp"},
  };
  // Finds the row by scanning the whole table, which is cheap enough for something done once per
  // run. An id without a row is passed over silently: Set(71, ...) would change nothing, and 71
  // would still be unknown. So a new type needs its row above as well as its Set line below.
  auto Set = [&](Integer Id, TKQModuleCreator C) {
    for (auto& E : T)
      if (E.TypeId == Id) E.Create = C;
  };
  // Every Make<T> has the same type, so the compiler cannot notice an id paired with the wrong
  // class. When adding or moving a line, compare it with the ClassName in the row of that id.
  Set(105, &Make<TKQVoiceReduction>);
  // Custom processors and their port modules.
  Set(3, &Make<TKQCustomOutput>);
  // The text "In" is the name of this type and also the caption of type 2, so neither text can
  // stand in for the id.
  Set(4, &Make<TKQCustomInput>);
  Set(25, &Make<TCustomSignalProcessor>);
  // The calls are grouped by family, not by id. Each one touches only its own row, so their order
  // has no effect.
  Set(170, &Make<TKQOneSampleDelay>);
  // Panel modules: controls, decorations and the meter.
  Set(26, &Make<TKQFader>);
  Set(29, &Make<TKQSwitch>);
  Set(50, &Make<TKQLabel>);
  Set(51, &Make<TKQOutline>);
  Set(52, &Make<TKQShape>);
  Set(89, &Make<TKQMultiSwitch>);
  Set(141, &Make<TKQPicture>);
  Set(149, &Make<TKQVUMeter>);
  // Math.
  Set(27, &Make<TKQMultiply2>);
  Set(28, &Make<TKQConstant>);
  Set(30, &Make<TKQMultiAdd>);
  Set(31, &Make<TKQDivide>);
  Set(32, &Make<TKQSubtract>);
  Set(33, &Make<TKQSine>);
  Set(34, &Make<TKQCosine>);
  Set(35, &Make<TKQArctan>);
  Set(36, &Make<TKQTan>);
  Set(37, &Make<TKQCotan>);
  Set(38, &Make<TKQPower>);
  Set(39, &Make<TKQSquareRoot>);
  Set(40, &Make<TKQSquare>);
  Set(41, &Make<TKQFloor>);
  Set(42, &Make<TKQCeil>);
  Set(43, &Make<TKQRound>);
  Set(44, &Make<TKQArcSine>);
  Set(45, &Make<TKQArcCos>);
  Set(46, &Make<TKQAbs>);
  Set(47, &Make<TKQLog2>);
  Set(48, &Make<TKQLog10>);
  Set(49, &Make<TKQSign>);
  Set(97, &Make<TKQInvert>);
  Set(112, &Make<TKQMin>);
  Set(113, &Make<TKQMax>);
  Set(114, &Make<TKQWrap>);
  Set(115, &Make<TKQPhase>);
  Set(116, &Make<TKQParabolicSine>);
  Set(117, &Make<TKQ4ThOrderSine>);
  Set(118, &Make<TKQ6ThOrderSine>);
  Set(119, &Make<TKQ8ThOrderSine>);
  // This row's caption is empty but not null, unlike the one at 134.
  Set(120, &Make<TKQFMop>);
  Set(121, &Make<TKQFMop6ThOrder>);
  Set(127, &Make<TKQAdd2>);
  Set(128, &Make<TKQMultiMultiply>);
  Set(129, &Make<TKQExp>);
  Set(130, &Make<TKQLn>);
  Set(131, &Make<TKQLogN>);
  Set(132, &Make<TKQFrac>);
  Set(133, &Make<TKQCycleToRad>);
  // Row 134 has an empty name and a null caption, so only the id and the class name tell what it
  // is.
  Set(134, &Make<TKQDegToRad>);
  Set(135, &Make<TKQGradToRad>);
  Set(136, &Make<TKQRadToCycle>);
  Set(137, &Make<TKQRadToDeg>);
  Set(138, &Make<TKQRadToGrad>);
  Set(139, &Make<TKQUnDenormalize>);
  // The name is empty here too, but the caption is set. Rows 134 and 140 are the only ones without
  // a name.
  Set(140, &Make<TKQUnDenormalize2>);
  Set(148, &Make<TKQSampleAndHold>);
  Set(162, &Make<TKQFMSineop>);
  // Shares the name and caption Sub2 with type 32 but creates another class, so the two ids cannot
  // be swapped.
  Set(169, &Make<TKQSubtract2>);
  // MIDI and voices.
  Set(54, &Make<TKQGate>);
  Set(55, &Make<TKQNoteVelocity>);
  Set(56, &Make<TKQPitchBend>);
  Set(57, &Make<TKQMidiController>);
  Set(58, &Make<TKQNotePitch>);
  Set(59, &Make<TKQMidiRPN>);
  Set(60, &Make<TKQMidiNRPN>);
  Set(61, &Make<TKQVoiceCombiner>);
  Set(66, &Make<TKQTickLength>);
  Set(67, &Make<TKQBeatsPerMeasure>);
  Set(68, &Make<TKQBeatValue>);
  Set(69, &Make<TKQSampleRate>);
  Set(70, &Make<TKQTempo>);
  // Oscillators.
  Set(53, &Make<TKQMultiOscillator>);
  Set(92, &Make<TKQSineOscillator>);
  Set(93, &Make<TKQWhiteNoiseOscillator>);
  // Types 53 and 98 both show as MultiOsc. They are separate classes, and only the id tells which
  // of them is meant.
  Set(98, &Make<TKQMultiOscillator2>);
  Set(106, &Make<TKQSineFMOscillator1>);
  Set(107, &Make<TKQTriangleFMOscillator1>);
  Set(108, &Make<TKQNoise2Oscillator>);
  Set(122, &Make<TKQSawAAOscillator>);
  Set(123, &Make<TKQSquarePulseOsc1>);
  Set(124, &Make<TKQTrianglePulseOsc1>);
  Set(125, &Make<TKQParabolaOscillator>);
  Set(126, &Make<TKQSawOscillator>);
  Set(163, &Make<TKQTriangleOscillator>);
  Set(164, &Make<TKQSawFMOscillator1>);
  Set(165, &Make<TKQPulseFMOscillator1>);
  // Envelopes.
  Set(62, &Make<TKQAEnvelope>);
  Set(63, &Make<TKQADEnvelope>);
  Set(64, &Make<TKQADREnvelope>);
  Set(65, &Make<TKQADSREnvelope>);
  Set(74, &Make<TKQDSREnvelope>);
  Set(75, &Make<TKQDREnvelope>);
  Set(76, &Make<TKQDEnvelope>);
  Set(166, &Make<TKQDBDREnvelope>);
  // Delays and reverb.
  Set(10, &Make<TKQCombFilter>);
  Set(11, &Make<TKQAllPassFilter>);
  Set(12, &Make<TKQSchroederReverb>);
  Set(72, &Make<TKQCombFilterFrac>);
  Set(73, &Make<TKQAllPassFilterFrac>);
  Set(95, &Make<TKQIntegerDelay>);
  Set(96, &Make<TKQFractionalDelay>);
  Set(101, &Make<TKQWaveGuideDelay>);
  Set(102, &Make<TKQWaveGuideDelay2>);
  Set(103, &Make<TKQWaveGuideDelayFM1>);
  Set(104, &Make<TKQWaveGuideDelayFM2>);
  Set(158, &Make<TKQAllPassFilter2>);
  Set(159, &Make<TKQCombFilter2>);
  Set(160, &Make<TKQAllPassFilter2Frac>);
  Set(161, &Make<TKQCombFilter2Frac>);
  Set(171, &Make<TKQLoopDelay>);
  Set(172, &Make<TKQFractionalLoopDelay>);
  // Smoothing and mixing.
  Set(77, &Make<TKQSmoother>);
  Set(78, &Make<TKQSlide>);
  Set(91, &Make<TKQSetDelayOne>);
  Set(99, &Make<TKQCrossfade>);
  Set(100, &Make<TKQMixer>);
  // Filters, EQ and signals.
  Set(13, &Make<TKQMultiFilter>);
  Set(109, &Make<TKQLPFilter1>);
  Set(110, &Make<TKQHPFilter1>);
  Set(111, &Make<TKQBPFilter1>);
  Set(142, &Make<TKQButterworthFilter1LP>);
  Set(143, &Make<TKQButterworthFilter1HP>);
  Set(144, &Make<TKQButterworthFilter2LP>);
  Set(145, &Make<TKQButterworthFilter2HP>);
  Set(146, &Make<TKQButterworthFilter2BP>);
  Set(147, &Make<TKQButterworthFilter2BR>);
  Set(150, &Make<TKQ3BandEQ>);
  Set(151, &Make<TKQOnePoleFilter1LP>);
  Set(152, &Make<TKQOnePoleFilter1HP>);
  Set(153, &Make<TKQOnePoleFilter1LP4>);
  Set(154, &Make<TKQOnePoleFilter1BP>);
  Set(155, &Make<TKQOnePoleFilter1BR>);
  Set(167, &Make<TKQSampleSignal>);
  Set(168, &Make<TKQBufferSignal>);
  // Converters, relays and distortion.
  Set(79, &Make<TKQPitchToFrequency>);
  Set(80, &Make<TKQFrequencyToPitch>);
  Set(81, &Make<TKQClipper>);
  Set(82, &Make<TKQQuantize>);
  Set(84, &Make<TKQRelay1>);
  Set(85, &Make<TKQRelay2>);
  Set(88, &Make<TKQDistortion1>);
  // Tables, shapers, tuner, section relays, envelope generator and ramp
  // oscillator.
  Set(86, &Make<TKQMultiShaper1>);
  Set(87, &Make<TKQDiatonicTune1>);
  Set(90, &Make<TKQMultiRelay>);
  Set(94, &Make<TKQSyncRelay>);
  Set(156, &Make<TKQReedTable>);
  Set(157, &Make<TKQJetTable>);
  Set(173, &Make<TKQEnvGen>);
  Set(174, &Make<TKQRampOsc>);
  // By now each row has a creator except 1 and 2, the stereo channel sums. Those two report
  // NotAvailable until RegisterModuleCreator supplies theirs.
  return T;
}

// The table is never resized after it is built, so pointers and references to its rows stay good
// for the rest of the run. Adding or removing rows later would break the pointers FindModuleType
// has handed out.
std::vector<TKQModuleType>& Table() {
  // A local static is built on the first call, and the language makes threads that arrive
  // meanwhile wait for it. It also lets start-up code in another source file register a creator
  // without depending on the order in which globals are set up.
  static std::vector<TKQModuleType> T = BuildTable();
  return T;
}

// Guards the Create fields. It is not recursive, so a function that holds it must not call another
// that takes it.
std::mutex& TableLock() {
  static std::mutex M;
  return M;
}

}  // namespace

// Gives the live table, not a copy, so a creator registered later shows up through the same
// reference.
const std::vector<TKQModuleType>& KQModuleTypes() { return Table(); }

// Takes no lock, because ModuleTypeStatus and CreateModuleOfType call it while they hold
// TableLock; locking here as well would block them on themselves. The id, class name, name and
// caption of the returned row never change, but Create can.
const TKQModuleType* FindModuleType(Integer TypeId) {
  const auto& T = Table();
  auto It = std::find_if(T.begin(), T.end(), [&](const TKQModuleType& E) { return E.TypeId == TypeId; });
  return It == T.end() ? nullptr : &*It;
}

// With only the creators set above, 71 gives Unknown, 1 gives NotAvailable and 26 gives Available.
TKQTypeStatus ModuleTypeStatus(Integer TypeId) {
  std::lock_guard<std::mutex> G(TableLock());
  const TKQModuleType* E = FindModuleType(TypeId);
  if (!E) return TKQTypeStatus::Unknown;
  return E->Create ? TKQTypeStatus::Available : TKQTypeStatus::NotAvailable;
}

// Changes a row in place and never adds one, so the catalogue decides which ids exist. A second
// call for the same id replaces the earlier creator, and passing null makes the type NotAvailable
// again. Modules already created are not affected.
bool RegisterModuleCreator(Integer TypeId, TKQModuleCreator Create) {
  std::lock_guard<std::mutex> G(TableLock());
  for (auto& E : Table())
    if (E.TypeId == TypeId) {
      E.Create = Create;
      return true;
    }
  // No row has this id, and nothing was changed.
  return false;
}

// Error may be null when the caller does not want the reason. It is written only on failure, so
// text left in it from an earlier call survives a success.
TKQBAse* CreateModuleOfType(Integer TypeId, std::string* Error) {
  TKQModuleCreator Create = nullptr;
  const TKQModuleType* E = nullptr;
  {
    // The lock covers only the lookup and the copy of Create. The creator runs after it is
    // released, so a constructor that itself asks the factory for modules does not block on the
    // same mutex.
    std::lock_guard<std::mutex> G(TableLock());
    E = FindModuleType(TypeId);
    if (E) Create = E->Create;
  }
  // E can be used after the lock is gone, because the row stays in place and only its fixed fields
  // are read from here on.
  if (!E) {
    if (Error) *Error = "Unknown module type " + std::to_string(TypeId);
    return nullptr;
  }
  if (!Create) {
    // For type 1 with no creator registered, the text is: Module type 1 (TOutPutChannelSum,
    // "Stereo Output Channel") is not available in this build. Caption is left out, as it may be
    // null and a null pointer must not be appended to a string.
    if (Error)
      *Error = "Module type " + std::to_string(TypeId) + " (" + E->ClassName + ", \"" + E->Name +
               "\") is not available in this build";
    return nullptr;
  }
  // The result is used at once, so a registered creator must return a module and never null.
  TKQBAse* M = Create();
  // Set after the constructor has finished, so code in a constructor cannot count on finding the
  // catalogue id in TypeId.
  M->TypeId = TypeId;
  return M;
}
