#include "effects/effectcards.h"

#include "effects/convolution/twoinputcards.h"
#include "effects/delays/crossdelays.h"
#include "effects/delays/delaycards.h"
#include "effects/modulation/choruses.h"
#include "effects/modulation/flangers.h"
#include "effects/modulation/levelmods.h"
#include "effects/modulation/phaser.h"
#include "effects/pitch/pitchshifters.h"
#include "effects/distortion/shapercards.h"
#include "effects/dynamics/dynamicscards.h"
#include "effects/filterdesign/filterdesigncard.h"
#include "effects/filters/eqcards.h"
#include "effects/filters/filtercards.h"
#include "effects/filters/rezfilters.h"
#include "effects/reverbs/blockreverbs.h"
#include "effects/reverbs/tapreverbs.h"
#include "effects/spectral/fftcards.h"
#include "effects/spectral/fftpitchscale.h"
#include "rack/effectbases/effectbases.h"
#include "rack/tonecellbase.h"

namespace {

constexpr const char* kQuennard = "Quennard";
constexpr const char* kStkAuthors = "Perry R. Cook and Gary P. Scavone (Synthesis ToolKit); card by Quennard";
constexpr Integer kFX = kEffectTimeout;
constexpr Integer kDly = kDelayTimeout;
constexpr Integer kRev = kReverbTimeout;

// Made on first use: other start-up code (benchmark registration) may read
// the catalogue before this file's statics are initialised.
const std::vector<TEffectCardInfo>& Catalogue() {
  static const std::vector<TEffectCardInfo> kCatalogue = {
    {"Surround", "Surround", "KQSURROUND1LIB.DLL", "FXSurround1", "NewCardForSurround", "TTCSurround1.pch", 1046, 10, kDly, false,
     "Surround sound effect . ", kQuennard, &NewCardForSurround},
    {"Reverb", "Reverb", "KQREVERB1LIB.DLL", "FXReverb", "NewCardForReverb", "TCReverb1.pch", 1246, 22, kRev, false,
     "Reverberation by extracting different points from a single delay line", kQuennard, &NewCardForReverb},
    {"FreeVerb", "FreeVerb", "KQFREEVERB1LIB.DLL", "FXFreeverb1", "NewCardForFreeVerb", "TCFreeverb.pch", 1270, 16, kRev, false,
     "Schroeder/Moorer reverb model . Use the filter to filter the sound before reverberation . ",
     "Freeverb algorithm by Jezar at Dreampoint; card by Quennard", &NewCardForFreeVerb},
    {"MultiFilter", "MultiFilter", "KQMULTIFILTER1LIB.DLL", "FXMultiFilter1", "NewCardForMultiFilter", "TCMultiFilter1.pch", 1243, 10, kFX, false,
     "Different types of filters . The bandwidth and Q controls do not work for all filter types .", kQuennard, &NewCardForMultiFilter},
    {"MultiShaper", "MultiShaper", "KQMULTISHAPER1LIB.DLL", "FXMultiShaper1", "NewCardForMultiShaper", "TCMultiShaper1.pch", 1250, 8, kFX, false,
     "Different types of wave shaping ...", kQuennard, &NewCardForMultiShaper},
    {"Delay2", "Delay2", "KQDELAY1LIB.DLL", "FXDelay1", "NewCardForDelay2", "TTCFilterDelay1.pch", 1215, 14, kDly, true,
     "A filtered circular delay line", kQuennard, &NewCardForDelay2},
    {"Delay", "Delay", "KQDELAY2LIB.DLL", "FXDelay2", "NewCardForDelay", "TTCDelay1.pch", 1238, 9, kDly, true,
     "Straightforward delay with adjustable wet/dry mix", kQuennard, &NewCardForDelay},
    {"4TapDelay", "4TapDelay", "KQDELAY4TAP1LIB.DLL", "FXDelay4Tap1", "NewCardForFourTapDelay", "TTC4TapDelay1.pch", 1239, 17, kDly, false,
     "Single delay line with four adjustable positions into the delay", kQuennard, &NewCardForFourTapDelay},
    {"RKFilter", "RKFilter", "KQRKFILTER1LIB.DLL", "FXRKFilter1", "NewCardForRKFilter", "RKFilter 1.pch", 1046, 12, kFX, false,
     "Runge Kutta Filter - generates nice resonance . The filter function follows a published "
     "Runge-Kutta simulation of an analog resonant filter by its original author .",
     kQuennard, &NewCardForRKFilter},
    {"Flanger", "Flanger", "KQFLANGER1LIB.DLL", "FXFlanger1", "NewCardForFlanger", "TCFlanger1.pch", 1241, 13, kDly, false,
     "Flanger effect using a short delay line and modulating the position \"look-back\" in the delay line .", kQuennard, &NewCardForFlanger},
    {"Flanger2", "Flanger2", "KQFLANGER2LIB.DLL", "FXFlanger2", "NewCardForFlanger2", "TCFlanger2.pch", 1242, 17, kDly, false,
     "Stereo Flanger with inversion and right channel shifting , plus regeneration .", kQuennard, &NewCardForFlanger2},
    {"Reverb2", "Reverb2", "KQREVERB2LIB.DLL", "FXReverb2", "NewCardForReverb2", "TCReverb2.pch", 1245, 20, kRev, true,
     "A multi - tap filtered delay line that reverberates . ", kQuennard, &NewCardForReverb2},
    {"Distortion", "Distortion", "KQDISTORSION1LIB.DLL", "FXDistortion1", "NewCardForDistortion", "TCDistortion1.pch", 1258, 11, kFX, false,
     "Creates Distortion by limiting the amplitude of the input to adjustable parameters", kQuennard, &NewCardForDistortion},
    {"Distortion2", "Distortion2", "KQDISTORSION2LIB.DLL", "FXDistortionFilterClip", "NewCardForDistortion2", "TCDistortion2.pch", 1251, 21, kFX, false,
     "Creates Distortion by limiting the amplitude of the input to adjustable parameters , and filtering before and after . "
     "Cool combination is lowpass before , and bandpass after .", kQuennard, &NewCardForDistortion2},
    {"AmpMod", "AmpMod", "KQAMPMOD1LIB.DLL", "FXAmpMod1", "NewCardForAmpMod", "TCAmpMod1.pch", 1213, 8, kFX, false,
     "Modulate Amplitude", kQuennard, &NewCardForAmpMod},
    {"Phaser", "Phaser", "KQPHASER1LIB.DLL", "FXPhaser1", "NewCardForPhaser", "TCPhaser1.pch", 1253, 23, kDly, false,
     "Creates a modulated phase signal from the input signal", kQuennard, &NewCardForPhaser},
    {"PanMod", "PanMod", "KQPANMOD1LIB.DLL", "FXPan1", "NewCardForPanMod", "TCPanMod1.pch", 1214, 8, kFX, false,
     "Modulate the pan position of a stereo audio stream between left and right by an adjustable amount at an adjustable frequency.",
     kQuennard, &NewCardForPanMod},
    {"FilterDesign", "FilterDesign", "KQFILTERDESIGNER1LIB.DLL", "FXFilterDesign1", "NewCardForFilterDesign", "TCFilterDesign1.pch", 1253, 6, kFX, false,
     "Design custom IIR filters using poles and zeros", kQuennard, &NewCardForFilterDesign},
    {"PRCRev", "PRCRev", "KQSTKPRCREV1LIB.DLL", "FXSTKPRCRev", "NewCardForPRCRev", "TCPRCRev1.pch", 1330, 6, kRev, false,
     "A simple reverberator class after the PRC reverberator of the STK toolkit .", kStkAuthors, &NewCardForPRCRev},
    {"EchoDelay", "EchoDelay", "KQECHODELAY1LIB.DLL", "FXEchoDelay1", "NewCardForEchoDelay", "TTCEchoDelay1.pch", 1269, 18, kDly, true,
     "Three delay lines where the output of each is fed into the others . Delay 2 and 3 is adjusted by scale 1 and 2 .", kQuennard,
     &NewCardForEchoDelay},
    {"3BandEQ", "3BandEQ", "KQ3BANDEQ1LIB.DLL", "FXEqualizer1", "NewCardForThreeBandEQ", "TC3BandEQ1.pch", 1216, 11, kFX, false,
     "Equalize Low,Mid and High frequencies in a signal.", kQuennard, &NewCardForThreeBandEQ},
    {"5BandEQ", "5BandEQ", "KQ5BANDEQ1LIB.DLL", "FX5BandGraphicEQ1", "NewCardForFiveBandEQ", "TC5BandEQ1.pch", 1247, 11, kFX, false,
     "5 Band Graphic Equaliser", kQuennard, &NewCardForFiveBandEQ},
    {"MultiPlexer", "MultiPlexer", "KQMULTIPLEXER1LIB.DLL", "FXMultiPlexer1", "NewCardForMultiPlexer", "TCMultiPlexer1.pch", 1217, 4, kFX, false,
     "Combine multiple signals ...", kQuennard, &NewCardForMultiPlexer},
    {"BWFilter", "BWFilter", "KQBWFILTER1LIB.DLL", "FXButterworthFilter1", "NewCardForBWFilter", "TCButterworthFilter1.pch", 1237, 11, kFX, false,
     "Butterworth filter with lowpass or highpass output and modulated cutoff level .", kQuennard, &NewCardForBWFilter},
    {"RezFilter", "RezFilter", "KQREZFILTER1LIB.DLL", "FXKelFilter1", "NewCardForRezFilter", "TCRezFilter1.pch", 1046, 10, kFX, false,
     "Create subtle tone changes or cool distortion . For distortion , it is best used with a single voice instrument with "
     "little amplitude envelope applied . ", kQuennard, &NewCardForRezFilter},
    {"RezFilter2", "RezFilter2", "KQREZFILTER2LIB.DLL", "FXKelFilter2", "NewCardForRezFilter2", "TCRezFilter2.pch", 1046, 14, kFX, false,
     "Custom filter with eight adjustable parameters - great for subtle tone changes and also cool bass boost FX .", kQuennard, &NewCardForRezFilter2},
    {"TTCScreamFilter1", "Scream1", "KQREZFILTER3LIB.DLL", "FXXScreamer1", "NewCardForScreamFilter", "TCScreamFilter1.pch", 1046, 10, kFX, false,
     "Adds a resonant scream to a signal . Useful for distortion effects .", kQuennard, &NewCardForScreamFilter},
    {"Compressor", "Compressor", "KQCOMPRESSOR1LIB.DLL", "FXCompressor1", "NewCardForCompressor", "TCCompressor1.pch", 1255, 13, kFX, false,
     "Compression FX ... Use the noise gate to remove unwanted clicks", kQuennard, &NewCardForCompressor},
    {"Chorus", "Chorus", "KQCHORUS1LIB.DLL", "FXChorus1", "NewCardForChorus", "TCChorus1.pch", 1311, 22, kDly, false,
     "Chorus - Chorus FX ...", kQuennard, &NewCardForChorus},
    {"Chorus3", "Chorus3", "KQCHORUS3LIB.DLL", "FXChorus3", "NewCardForChorus3", "TTCChorus3.pch", 1256, 13, kDly, false,
     "A chorus with 3 modulated taps into the signal", kQuennard, &NewCardForChorus3},
    {"Chorus2", "Chorus2", "KQCHORUS2LIB.DLL", "FXSTKChorus", "NewCardForChorus2", "TCChorus2.pch", 1248, 7, kFX, false,
     "Simple chorus unit", kQuennard, &NewCardForChorus2},
    {"PitchShift", "PitchShift", "KQPITCHSHIFT1LIB.DLL", "FXDlyPitchScale11", "NewCardForPitchShift", "TCPitchShift1.pch", 1312, 9, kFX, false,
     "Apply PitchShift to a signal . The shift uses the delay modulation method .", kQuennard, &NewCardForPitchShift},
    {"PitchShift2", "PitchShift2", "KQPITCHSHIFT2LIB.DLL", "FXSTKPitShift", "NewCardForPitchShift2", "TCPitchShift21.pch", 1249, 7, kFX, false,
     "Simple pitch shift unit", kQuennard, &NewCardForPitchShift2},
    {"Flanger3", "Flanger3", "KQFLANGER3LIB.DLL", "FXChlanger1", "NewCardForFlanger3", "TCFlanger3.pch", 1257, 13, kDly, false,
     "Flanger/Chorus effect . Try a really short delay length .", kQuennard, &NewCardForFlanger3},
    {"NRev", "NRev", "KQSTKNREV1LIB.DLL", "FXSTKNrev", "NewCardForNRev", "TTCNRev1.pch", 1212, 6, kFX, false,
     "The NRev reverberator class , derived from the NRev function of the CLM sound-synthesis package .", kStkAuthors,
     &NewCardForNRev},
    {"QNReverb", "QNReverb", "KQQNREVERB1VX14.DLL", "FXQNReverb1", "NewCardForQNReverb", "TCQNReverb1.pch", 1240, 15, kRev, false,
     "Multi Size Utility Reverb with pre-filter", kQuennard, &NewCardForQNReverb},
    {"Vocoder16", "Vocoder16", "KQ16BANDVOCODER1.DLL", "FX16BandVocoder1", "NewCardForVocoder16", "TTC16BandVocoder1.pch", 1046, 27, kFX, true,
     "16 Band Phase Vocoder", kQuennard, &NewCardForVocoder16},
    {"Vocoder", "Vocoder", "KQEQVOCODER1XLIB.DLL", "FXEQVocoder1", "NewCardForEQVocoder", "TTC16BandVocoder1.pch", 1046, 22, kFX, true,
     "16 Band Phase Vocoder", kQuennard, &NewCardForEQVocoder},
    {"Convolution", "Convolution", "KQCONVOLUTION1LIB.DLL", "FXConvolver1", "NewCardForConvolution", "TTCConvolution1.pch", 1252, 8, kFX, true,
     "An inpulse response of adjustable length is taken from the IR input and convolved with the input signal . "
     "Try vocal samples with instruments .", kQuennard, &NewCardForConvolution},
    {"Vocoder", "Vocoder", "KQVOCODER1LIB.DLL", "FXFFTVocoder1", "NewCardForFFTVocoder", "TCVocoder1.pch", 1266, 25, kFX, false,
     "The signals are vocoded in the frequency domain by a method set by mode . Use the filter to \"clean\" the output .", kQuennard,
     &NewCardForFFTVocoder},
    {"16BandEQ", "16BandEQ", "KQFFT16BANDEQ1LIB.DLL", "FXFFT16BandEQ1", "NewCardForFFT16BandEQ", "TCFFTFilter1.pch", 1267, 65, kFX, false,
     "Equalizer with 16 adjustable frequency bands including optional individual band modulation .", kQuennard, &NewCardForFFT16BandEQ},
    {"Shift", "Shift", "KQSHIFT1LIB.DLL", "FXShift1", "NewCardForShift", "TCShifter1.pch", 1046, 8, kDly, false,
     "Stereo shifter - delays either left channel or right channel slightly to create a \"phase shift\" in the signal . ", kQuennard,
     &NewCardForShift},
    {"XVerb", "XVerb", "KQXVERB1LIB.DLL", "FXReverb3", "NewCardForXVerb", "TCXVerb.pch", 1244, 18, kRev, true,
     "A multi - tap filtered delay line that reverberates . ", kQuennard, &NewCardForXVerb},
    {"ModVerb", "ModVerb", "KQMODVERB1LIB.DLL", "FXReverb4", "NewCardForModVerb", "TCModVerb.pch", 1259, 26, kRev, true,
     "A multi - tap filtered delay line that reverberates . ", kQuennard, &NewCardForModVerb},
    {"AmpMod", "AmpMod", "KQFFTPITCHSCALE1LIB.DLL", "FXPitchscale3", "NewCardForFFTPitchScale", "TCAmpMod1.pch", 1213, 5, kFX, false,
     "Modulate Amplitude", kQuennard, &NewCardForFFTPitchScale},
    {"FFTFilter", "FFTFilter", "KQFFTFILTER1LIB.DLL", "FXFFTFilter1", "NewCardForFFTFilter", "TCFFTFilter1.pch", 1267, 25, kFX, false,
     "The input is transformed to the frequency domain and filtered according to mode , then re-synthesised and passed to the output .",
     kQuennard, &NewCardForFFTFilter},
    {"Limiter", "Limiter", "TestingLib.Dll", "FXCompLim1", "NewCardForLimiter", "CompLim.pch", 1214, 13, kFX, false,
     "Compressor/Limiter", kQuennard, &NewCardForLimiter},
    {"MultiDelay", "MultiDelay", "KQMULTIDELAY1LIB.DLL", "FXMultiDelay1", "NewCardForMultiDelay", "TTCMultiDelay1.pch", 1268, 59, kDly, true,
     "Four delay lines where the outputs of each can be routed into the others .", kQuennard, &NewCardForMultiDelay},
  };
  return kCatalogue;
}

}  // namespace

const std::vector<TEffectCardInfo>& EffectCardCatalogue() { return Catalogue(); }

const TEffectCardInfo* FindEffectCardByFactory(const std::string& FactoryName) {
  for (const TEffectCardInfo& I : Catalogue())
    if (FactoryName == I.FactoryName) return &I;
  return nullptr;
}

void ApplyEffectIdentity(TToneCell& Card, const TEffectCardInfo& Info) {
  Card.FName = Info.Name;
  Card.FLabel = Info.Caption;
  Card.FDescription = Info.Description;
  Card.FAuthor = Info.Author;
  Card.FPresetFile = Info.PresetFile;
  Card.FHelpContext = Info.HelpContext;
  Card.FParamCount = Info.ParameterCount;
  Card.FVersion = std::string(Info.Name) == "RKFilter" ? 2.0f : 1.0f;
  Card.FWantsSongInfo = Info.WantsTimeInfo ? 1 : 0;
}

bool ApplyEffectIdentity(TToneCell& Card, const char* FactoryName) {
  const TEffectCardInfo* I = FindEffectCardByFactory(FactoryName);
  if (!I) return false;
  ApplyEffectIdentity(Card, *I);
  return true;
}

bool RegisterEffectCards() {
  bool Ok = true;
  for (const TEffectCardInfo& I : Catalogue())
    if (I.Factory) Ok = RegisterToneCellFactory(I.FactoryName, I.Factory) && Ok;
  return Ok;
}
