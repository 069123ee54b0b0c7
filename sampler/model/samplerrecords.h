// The records of the sample bank model: bank header, sample, wave header,
// zone and instrument. The voices read them straight from memory on the
// audio thread, so a record is only ever replaced or freed under the
// application lock (see TSampler).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/cardparams/shortstr.h"
#include "foundation/base/qntypes.h"

constexpr Integer kSamplerBankSlots = 128;
constexpr Integer kSamplerInstrumentSlots = 128;
// Zero values kept after every sample's data: the interpolating readers look
// up to three values past the frame they stand on.
constexpr Integer kSampleDataPadValues = 96;
constexpr Integer kSampleIdMax = 32766;
constexpr Single kSampleScale16 = 3.0518509e-5f;  // 1 / 32767

enum : Byte {
  kLoopNone = 0,
  kLoopForward = 1,
  kLoopBackward = 2,
  kLoopAlternating = 3,
};

// The 44-byte canonical RIFF WAVE header kept with a sample. Channels and
// rate describe the data in memory (always 16-bit); bits, block align and
// bytes per second remember the file the sample came from.
struct TSamplerWaveHeader {
  char Riff[4] = {'R', 'I', 'F', 'F'};
  Cardinal RiffSize = 0;
  char Wave[4] = {'W', 'A', 'V', 'E'};
  char Fmt[4] = {'f', 'm', 't', ' '};
  Cardinal FormatSize = 16;
  Word FormatTag = 1;
  Word Channels = 1;
  Cardinal SampleRate = 44100;
  Cardinal BytesPerSecond = 88200;
  Word BlockAlign = 2;
  Word BitsPerSample = 16;
  char Data[4] = {'d', 'a', 't', 'a'};
  Cardinal DataSize = 0;
};

struct TSamplerSample {
  Byte LoopMode = kLoopNone;
  // Loop points count frames (a stereo frame is two values) and are kept
  // within 0 <= LoopStart < LoopEnd <= frames by TSampler::SetLoopPoints.
  Integer LoopStart = 0;
  Integer LoopEnd = 0;
  Integer Count = 0;       // 16-bit values, all channels together
  Byte RootKey = 60;
  TShortStr<64> Name{};
  Word Id = 0;
  Single Scale = kSampleScale16;
  TSamplerWaveHeader WaveHeader;
  // Count values followed by kSampleDataPadValues zeros.
  std::vector<SmallInt> Data;

  Integer Channels() const { return WaveHeader.Channels == 2 ? 2 : 1; }
  Integer Frames() const { return Count / Channels(); }
};

// A number that tells one zone record from every other of the program's
// run: a copy is a new zone and gets a new number, and assigning keeps the
// target's. Voices use it to find the zones that remain after an edit of
// their instrument. It is never stored.
struct TSamplerZoneSerial {
  uint32_t Value;
  TSamplerZoneSerial() : Value(Next()) {}
  TSamplerZoneSerial(const TSamplerZoneSerial&) : Value(Next()) {}
  TSamplerZoneSerial& operator=(const TSamplerZoneSerial&) { return *this; }
  static uint32_t Next();
};

struct TSamplerZone {
  Single Volume, VolToLFO1, VolToLFO2, VolToLFO3;
  Single Pan, PanToLFO1, PanToLFO2, PanToLFO3;
  Single PitchToLFO1, PitchToLFO2, PitchToLFO3;
  Byte KeyMin, KeyMax;
  ShortInt Tune;
  Single FineTune;
  Byte Env1On;
  Integer Env1Attack, Env1Decay, Env1Hold, Env1Attack2, Env1Decay2, Env1Hold2;
  Single Env1Sustain;
  Integer Env1Release;
  Byte Env1SustainOn;
  Byte Env2On;
  Integer Env2Attack, Env2Decay, Env2Hold, Env2Attack2, Env2Decay2, Env2Hold2;
  Single Env2Sustain;
  Integer Env2Release;
  Byte Env2SustainOn;
  Byte Filter1On;
  ShortInt Filter1Type;
  Single Filter1Cutoff, Filter1Q, Filter1B;
  Single Filter1CToLFO1, Filter1CToLFO2, Filter1CToLFO3, Filter1CToEnv1, Filter1CToEnv2;
  Byte Filter2On;
  ShortInt Filter2Type;
  Single Filter2Cutoff, Filter2Q, Filter2B;
  Single Filter2CToLFO1, Filter2CToLFO2, Filter2CToLFO3, Filter2CToEnv1, Filter2CToEnv2;
  Byte LFO1On;
  ShortInt LFO1Wave;
  Single LFO1Freq, LFO1Amp, LFO1Hold;
  Byte LFO1Reset;
  Single Env1LFO1, Env2LFO1;
  Byte LFO2On;
  ShortInt LFO2Wave;
  Single LFO2Freq, LFO2Amp, LFO2Hold;
  Byte LFO2Reset;
  Single Env1LFO2, Env2LFO2;
  Byte LFO3On;
  ShortInt LFO3Wave;
  Single LFO3Freq, LFO3Amp, LFO3Hold;
  Byte LFO3Reset;
  Single Env1LFO3, Env2LFO3;
  Byte DistOn;
  Single DistPosClamp, DistNegClamp, DistPosThresh, DistNegThresh, DistAmt;
  Single DistAmtToLFO1, DistAmtToLFO2, DistAmtToLFO3;
  Byte Reserved316[8];
  Byte Shape1On;
  Single Shape1Amt;
  Word Shape1Type;
  Single Shape1AmtToLFO1, Shape1AmtToLFO2, Shape1AmtToLFO3;
  Byte Reserved348[8];
  Byte Shape2On;
  Single Shape2Amt;
  Word Shape2Type;
  Single Shape2AmtToLFO1, Shape2AmtToLFO2, Shape2AmtToLFO3;
  Byte Reserved380[8];
  Byte PAttOn;
  Single PAttStart, PAttEnd, PAttLength;
  Byte PRelOn;
  Single PRelEnd, PRelLength;
  Byte PGlideOn;
  Single PGlideLength;
  Byte FMOn;
  Single FMMod1Depth, FMMod2Depth, FMMod3Depth;
  Single FMMod1EnvAmt, FMMod2EnvAmt, FMMod3EnvAmt;
  Word FMWaveform;
  Byte FMRoute;
  Integer FMAttack, FMDecay;
  Single FMSustain;
  Byte FMSustainOn;
  Integer FMRelease;
  TShortStr<64> Name;
  Word SampleId;
  TSamplerSample* SampleRef;  // resolved from SampleId; not owned
  Single Reserved548;
  Single VolEnv2;
  Byte Env1Log, Env2Log;
  Integer Env1Wait, Env2Wait, Env1Hold0, Env2Hold0;
  Byte OwnLoopType, LoopType, OwnLoopPoints;
  Integer LoopStart, LoopEnd;  // frames, like the sample's
  Byte OwnRootKey, RootKey;
  Byte Flt1ModMode, Flt2ModMode;
  Byte LFO1PitchMode, LFO2PitchMode, LFO3PitchMode;
  ShortInt Env1ToPitchCrs, Env1ToPitchFn, Env2ToPitchCrs, Env2ToPitchFn;
  SmallInt ScaleTune;
  Single KeyToVol, KeyToFlt1Cutoff, KeyToFlt2Cutoff;
  Single KeyToEnv1Hold, KeyToEnv1Decay, KeyToEnv2Hold, KeyToEnv2Decay;
  Byte Env1dBLog, Env2dBLog;
  Byte OwnSampleScale;
  Single SampleScale;
  // The velocities the zone sounds at (a SoundFont's layers), when
  // OwnVelRange is set; without it, every velocity.
  Byte OwnVelRange, VelMin, VelMax;
  // How the note's velocity sets the zone's gain: 0 in proportion, 1 as a
  // SoundFont's default velocity curve (the gain goes with its square).
  Byte VelCurve;
  Byte Reserved644[160];
  TSamplerZoneSerial Serial;
};

enum : Byte { kVelCurveLinear = 0, kVelCurveSoundFont = 1 };

// Whether the zone plays a note of Key (0..127) at Velocity (0..127).
inline bool ZoneSounds(const TSamplerZone& Z, Integer Key, Integer Velocity) {
  return Key >= Z.KeyMin && Key <= Z.KeyMax && (!Z.OwnVelRange || (Velocity >= Z.VelMin && Velocity <= Z.VelMax));
}

// A zone with every field at its default (name empty, no sample).
TSamplerZone MakeDefaultZone();
// Sets the documented defaults; Name, SampleId and SampleRef stay.
void SetDefaultZone(TSamplerZone& Zone);

using TSamplerZoneList = std::vector<std::unique_ptr<TSamplerZone>>;

// Name: a length byte and up to 47 characters, as the bank file stores it.
constexpr Integer kInstrumentNameMax = 47;

struct TSamplerInstrument {
  Byte Used = 0;
  TShortStr<kInstrumentNameMax> Name{};
  Byte HasParams = 0;
  TSamplerZone Params = MakeDefaultZone();
  TSamplerZoneList Zones;
  // Extension blocks a bank file held (another version's additions), kept
  // for the next save: the instrument's, and each zone's with its zone as
  // it was read (a zone since changed, or another made where a removed one
  // was, does not take it).
  struct TZoneExtension {
    const TSamplerZone* Zone;
    std::vector<Byte> Record;  // the zone's stored record when read
    std::vector<Byte> Bytes;
  };
  std::vector<Byte> Extension;
  std::vector<TZoneExtension> ZoneExtensions;

  void SetName(std::string_view S) { Name.Assign(S); }  // cut to 47
};

struct TSamplerBankHeader {
  char Magic1[4] = {'B', 'A', 'N', 'K'};
  char Magic2[4] = {'K', 'N', 'A', 'B'};
  char Version[4] = {'1', '.', '5', '1'};
  TShortStr<64> Name{};
  TShortStr<64> Description{};
  TShortStr<64> Author{};
  Word SampleCount = 0;
  Word InstrumentCount = 0;
};

using TSamplerSampleList = std::vector<std::unique_ptr<TSamplerSample>>;

struct TSamplerBank {
  Byte Modified = 0;
  Byte Untitled = 0;
  TSamplerInstrument Instruments[kSamplerInstrumentSlots];
  TSamplerSampleList Samples;
  TSamplerBankHeader Header;
  ShortString Path;
  Byte Marked = 0;
  // The header's and the end's extension blocks as a bank file held them.
  std::vector<Byte> HeaderExtension, EndExtension;
};

// Brings a loop into 0 <= Start < End <= Frames. With no frames both
// become 0 (the renderers then play nothing of that sample).
void ClampLoopPoints(Integer& Start, Integer& End, Integer Frames);
