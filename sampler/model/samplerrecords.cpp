/*
 * Fills zone records with their defaults, keeps loop points inside a sample, and hands out the
 * serial numbers that tell zones apart. MakeDefaultZone starts from a zeroed record, leaves it
 * without a sample and passes it to SetDefaultZone for the playing parameters. The serial comes
 * from the record's own constructor, which draws on a counter shared by the whole process.
 */
#include "sampler/model/samplerrecords.h"

#include <algorithm>
#include <cstring>

// Leaves Serial alone as well, so a zone reset in place still counts as the same zone to whoever
// tracks it by that number.
void SetDefaultZone(TSamplerZone& Z) {
  Z.Volume = 1.0f;
  Z.VolToLFO1 = Z.VolToLFO2 = Z.VolToLFO3 = 0;
  Z.Pan = 0.5f;
  Z.PanToLFO1 = Z.PanToLFO2 = Z.PanToLFO3 = 0;
  Z.PitchToLFO1 = Z.PitchToLFO2 = Z.PitchToLFO3 = 0;
  Z.KeyMin = 0;
  Z.KeyMax = 127;
  Z.Tune = 0;
  Z.FineTune = 0;
  Z.Env1On = 1;
  Z.Env1Attack = 1;
  Z.Env1Decay = 1;
  Z.Env1Hold = Z.Env1Attack2 = Z.Env1Decay2 = Z.Env1Hold2 = 0;
  Z.Env1Sustain = 1.0f;
  Z.Env1Release = 4;
  Z.Env1SustainOn = 1;
  Z.Env2On = 0;
  Z.Env2Attack = 1;
  Z.Env2Decay = 1;
  Z.Env2Hold = Z.Env2Attack2 = Z.Env2Decay2 = Z.Env2Hold2 = 0;
  Z.Env2Sustain = 1.0f;
  Z.Env2Release = 4;
  Z.Env2SustainOn = 1;
  Z.Filter1On = 0;
  Z.Filter1Type = 0;
  Z.Filter1Cutoff = 4096.0f;
  Z.Filter1Q = 0.1f;
  Z.Filter1B = 0.5f;
  Z.Filter1CToLFO1 = Z.Filter1CToLFO2 = Z.Filter1CToLFO3 = 0;
  Z.Filter1CToEnv1 = Z.Filter1CToEnv2 = 0;
  Z.Filter2On = 0;
  Z.Filter2Type = 0;
  Z.Filter2Cutoff = 4096.0f;
  Z.Filter2Q = 0.1f;
  Z.Filter2B = 0.5f;
  Z.Filter2CToLFO1 = Z.Filter2CToLFO2 = Z.Filter2CToLFO3 = 0;
  Z.Filter2CToEnv1 = Z.Filter2CToEnv2 = 0;
  Z.LFO1On = 0;
  Z.LFO1Wave = 6;
  Z.LFO1Freq = 0;
  Z.LFO1Amp = 1.0f;
  Z.LFO1Hold = 0;
  Z.LFO1Reset = 1;
  Z.Env1LFO1 = Z.Env2LFO1 = 0;
  Z.LFO2On = 0;
  Z.LFO2Wave = 6;
  Z.LFO2Freq = 0;
  Z.LFO2Amp = 1.0f;
  Z.LFO2Hold = 0;
  Z.LFO2Reset = 1;
  Z.Env1LFO2 = Z.Env2LFO2 = 0;
  Z.LFO3On = 0;
  Z.LFO3Wave = 6;
  Z.LFO3Freq = 0;
  Z.LFO3Amp = 1.0f;
  Z.LFO3Hold = 0;
  Z.LFO3Reset = 1;
  Z.Env1LFO3 = Z.Env2LFO3 = 0;
  Z.DistOn = 0;
  Z.DistPosClamp = 0.6f;
  Z.DistNegClamp = -0.2f;
  Z.DistPosThresh = 1.2f;
  Z.DistNegThresh = -0.4f;
  Z.DistAmt = 0;
  Z.DistAmtToLFO1 = Z.DistAmtToLFO2 = Z.DistAmtToLFO3 = 0;
  std::memset(Z.Reserved316, 0, sizeof Z.Reserved316);
  Z.Shape1On = 0;
  Z.Shape1Amt = 0.5f;
  Z.Shape1Type = 0;
  Z.Shape1AmtToLFO1 = Z.Shape1AmtToLFO2 = Z.Shape1AmtToLFO3 = 0;
  std::memset(Z.Reserved348, 0, sizeof Z.Reserved348);
  Z.Shape2On = 0;
  Z.Shape2Amt = 0.5f;
  Z.Shape2Type = 0;
  Z.Shape2AmtToLFO1 = Z.Shape2AmtToLFO2 = Z.Shape2AmtToLFO3 = 0;
  std::memset(Z.Reserved380, 0, sizeof Z.Reserved380);
  Z.PAttOn = 0;
  Z.PAttStart = -12.0f;
  Z.PAttEnd = 0;
  Z.PAttLength = 100;
  Z.PRelOn = 0;
  Z.PRelEnd = -12.0f;
  Z.PRelLength = 100;
  Z.PGlideOn = 0;
  Z.PGlideLength = 100;
  Z.FMOn = 0;
  Z.FMMod1Depth = Z.FMMod2Depth = Z.FMMod3Depth = 0.5f;
  Z.FMMod1EnvAmt = Z.FMMod2EnvAmt = Z.FMMod3EnvAmt = 0.5f;
  Z.FMWaveform = 6;
  Z.FMRoute = 0;
  Z.FMAttack = 50;
  Z.FMDecay = 100;
  Z.FMSustain = 0.5f;
  Z.FMSustainOn = 1;
  Z.FMRelease = 100;
  Z.Reserved548 = 1.0f;
  Z.VolEnv2 = 0;
  Z.Env1Log = 1;
  Z.Env2Log = 0;
  Z.Env1Wait = Z.Env2Wait = 0;
  Z.Env1Hold0 = Z.Env2Hold0 = 1;
  Z.OwnLoopType = 0;
  Z.LoopType = 0;
  Z.OwnLoopPoints = 0;
  Z.LoopStart = Z.LoopEnd = 0;
  Z.OwnRootKey = 0;
  Z.RootKey = 60;
  Z.Flt1ModMode = Z.Flt2ModMode = 0;
  Z.LFO1PitchMode = Z.LFO2PitchMode = Z.LFO3PitchMode = 0;
  Z.Env1ToPitchCrs = Z.Env1ToPitchFn = Z.Env2ToPitchCrs = Z.Env2ToPitchFn = 0;
  Z.ScaleTune = 100;
  Z.KeyToVol = Z.KeyToFlt1Cutoff = Z.KeyToFlt2Cutoff = 0;
  Z.KeyToEnv1Hold = Z.KeyToEnv1Decay = Z.KeyToEnv2Hold = Z.KeyToEnv2Decay = 0;
  Z.Env1dBLog = Z.Env2dBLog = 0;
  Z.OwnSampleScale = 0;
  Z.SampleScale = kSampleScale16;
  // With OwnVelRange 0, ZoneSounds skips the velocity test. Setting the flag alone would leave the
  // range 0..0, which passes only velocity 0, so set VelMin and VelMax with it.
  Z.OwnVelRange = Z.VelMin = Z.VelMax = 0;
  Z.VelCurve = kVelCurveLinear;
  std::memset(Z.Reserved644, 0, sizeof Z.Reserved644);
}

TSamplerZone MakeDefaultZone() {
  TSamplerZone Z{};
  Z.Name.Assign("");
  Z.SampleId = 0;
  Z.SampleRef = nullptr;
  SetDefaultZone(Z);
  return Z;
}

void ClampLoopPoints(Integer& Start, Integer& End, Integer Frames) {
  // This return also protects the clamp below: std::clamp is undefined when its upper bound is
  // under its lower one, as 1..0 would be.
  if (Frames <= 0) {
    Start = End = 0;
    return;
  }
  // End goes first because Start is limited by the corrected End. With 300 frames, 500..900
  // becomes 299..300, and 0..0 becomes 0..1, so at least one frame remains.
  End = std::clamp(End, 1, Frames);
  Start = std::clamp(Start, 0, End - 1);
}

uint32_t TSamplerZoneSerial::Next() {
  static std::atomic<uint32_t> Counter{0};
  // Relaxed order is enough, since only the uniqueness of the number matters. The first serial is
  // 1; 0 would appear only once the 32-bit counter wraps.
  return Counter.fetch_add(1, std::memory_order_relaxed) + 1;
}
