/*
 * Converts bank, sample, wave and zone records between their structs in memory and fixed-size
 * little-endian byte images. One Visit template per record pairs its stored fields with byte
 * offsets; run with TPut it fills the buffer from the struct, run with TGet it fills the struct
 * from the buffer. The ToBytes functions clear the whole record before the visit, so bytes that no
 * field covers are stored as zeros. No buffer length is passed or checked: the caller supplies at
 * least the record's size constant from the header.
 */
#include "sampler/files/bankrecords.h"

#include <cstring>
#include <type_traits>

#include "foundation/base/qnstreams.h"

namespace {

// Puts or gets one field at its offset; the same visit lists the layout
// once for both directions.
struct TPut {
  // Start of the record, not of the field; the offsets handed to the operators count from here.
  Byte* P;
  // The bits are copied with memcpy because reading a float through an integer pointer would break
  // the language's aliasing rules.
  void operator()(size_t At, Single V) const {
    uint32_t Bits;
    std::memcpy(&Bits, &V, 4);
    PutLE32(P + At, Bits);
  }
  void operator()(size_t At, Integer V) const { PutLE32(P + At, static_cast<uint32_t>(V)); }
  void operator()(size_t At, Cardinal V) const { PutLE32(P + At, V); }
  void operator()(size_t At, Word V) const { PutLE16(P + At, V); }
  // Negative values are stored in two's complement: -2 goes out as FE FF, and the cast back in
  // TGet makes it -2 again.
  void operator()(size_t At, SmallInt V) const { PutLE16(P + At, static_cast<uint16_t>(V)); }
  void operator()(size_t At, Byte V) const { P[At] = V; }
  void operator()(size_t At, ShortInt V) const { P[At] = static_cast<Byte>(V); }
  // Takes one length byte plus up to N characters. Only the used characters are written; the rest
  // of the field keeps the zeros of the earlier memset. In the bank header, Name at 12 and
  // Description at 77 are 65 bytes apart, which is room for the length and 64 characters.
  template <int N>
  void operator()(size_t At, const TShortStr<N>& S) const {
    const Byte Len = static_cast<Byte>(std::min<int>(S.Len, N));
    P[At] = Len;
    std::memcpy(P + At + 1, S.Chars, Len);
  }
  // Four-character tags are stored without a length or a closing zero.
  void operator()(size_t At, const char (&Id)[4]) const { std::memcpy(P + At, Id, 4); }
};

// The reading counterpart. A non-const reference binds only to a field of exactly that type, so
// the declared type of a member decides how many bytes are read. Changing a Word member to Integer
// would take four bytes where the stored record has two.
struct TGet {
  const Byte* P;
  void operator()(size_t At, Single& V) const {
    const uint32_t Bits = GetLE32(P + At);
    std::memcpy(&V, &Bits, 4);
  }
  void operator()(size_t At, Integer& V) const { V = static_cast<Integer>(GetLE32(P + At)); }
  void operator()(size_t At, Cardinal& V) const { V = GetLE32(P + At); }
  void operator()(size_t At, Word& V) const { V = GetLE16(P + At); }
  void operator()(size_t At, SmallInt& V) const { V = static_cast<SmallInt>(GetLE16(P + At)); }
  void operator()(size_t At, Byte& V) const { V = P[At]; }
  void operator()(size_t At, ShortInt& V) const { V = static_cast<ShortInt>(P[At]); }
  // A length byte beyond the field is cut to the field.
  template <int N>
  void operator()(size_t At, TShortStr<N>& S) const {
    const Byte Len = static_cast<Byte>(std::min<int>(P[At], N));
    S.Assign(std::string_view(reinterpret_cast<const char*>(P + At + 1), Len));
  }
  void operator()(size_t At, char (&Id)[4]) const { std::memcpy(Id, P + At, 4); }
};

// H is deduced as const when writing and as non-const when reading, which lets one template serve
// both directions. Nothing after InstrumentCount is visited, although the record runs to 352
// bytes.
template <class H, class F>
void VisitBankHeader(H& B, F&& f) {
  f(0, B.Magic1);
  f(4, B.Magic2);
  f(8, B.Version);
  f(12, B.Name);
  f(77, B.Description);
  f(142, B.Author);
  f(208, B.SampleCount);
  f(216, B.InstrumentCount);
}

template <class S, class F>
void VisitSampleHeader(S& X, F&& f) {
  f(0, X.LoopMode);
  f(4, X.LoopStart);
  f(8, X.LoopEnd);
  f(12, X.Count);
  f(16, X.RootKey);
  f(17, X.Name);
  f(82, X.Id);
  f(88, X.Scale);
}

// These are the positions of the plain RIFF header with a 16-byte format chunk, which puts the
// data tag at 36. Files with other chunks in between do not fit it; ReadWaveSample walks the
// chunks instead.
template <class H, class F>
void VisitWaveHeader(H& X, F&& f) {
  f(0, X.Riff);
  f(4, X.RiffSize);
  f(8, X.Wave);
  f(12, X.Fmt);
  f(16, X.FormatSize);
  f(20, X.FormatTag);
  f(22, X.Channels);
  f(24, X.SampleRate);
  f(28, X.BytesPerSecond);
  f(32, X.BlockAlign);
  f(34, X.BitsPerSample);
  f(36, X.Data);
  f(40, X.DataSize);
}

// The offsets are the stored format itself: moving one would misread zones already saved. The
// jumps from 312 to 324, 344 to 356 and 376 to 388 pass over reserved areas, and nothing after 643
// is visited.
template <class Z, class F>
void VisitZone(Z& z, F&& f) {
  f(0, z.Volume); f(4, z.VolToLFO1); f(8, z.VolToLFO2); f(12, z.VolToLFO3);
  f(16, z.Pan); f(20, z.PanToLFO1); f(24, z.PanToLFO2); f(28, z.PanToLFO3);
  f(32, z.PitchToLFO1); f(36, z.PitchToLFO2); f(40, z.PitchToLFO3);
  f(44, z.KeyMin); f(45, z.KeyMax); f(46, z.Tune); f(48, z.FineTune);
  f(52, z.Env1On); f(56, z.Env1Attack); f(60, z.Env1Decay); f(64, z.Env1Hold);
  f(68, z.Env1Attack2); f(72, z.Env1Decay2); f(76, z.Env1Hold2); f(80, z.Env1Sustain);
  f(84, z.Env1Release); f(88, z.Env1SustainOn);
  f(89, z.Env2On); f(92, z.Env2Attack); f(96, z.Env2Decay); f(100, z.Env2Hold);
  f(104, z.Env2Attack2); f(108, z.Env2Decay2); f(112, z.Env2Hold2); f(116, z.Env2Sustain);
  f(120, z.Env2Release); f(124, z.Env2SustainOn);
  f(125, z.Filter1On); f(126, z.Filter1Type); f(128, z.Filter1Cutoff); f(132, z.Filter1Q);
  f(136, z.Filter1B); f(140, z.Filter1CToLFO1); f(144, z.Filter1CToLFO2); f(148, z.Filter1CToLFO3);
  f(152, z.Filter1CToEnv1); f(156, z.Filter1CToEnv2);
  f(160, z.Filter2On); f(161, z.Filter2Type); f(164, z.Filter2Cutoff); f(168, z.Filter2Q);
  f(172, z.Filter2B); f(176, z.Filter2CToLFO1); f(180, z.Filter2CToLFO2); f(184, z.Filter2CToLFO3);
  f(188, z.Filter2CToEnv1); f(192, z.Filter2CToEnv2);
  f(196, z.LFO1On); f(197, z.LFO1Wave); f(200, z.LFO1Freq); f(204, z.LFO1Amp); f(208, z.LFO1Hold);
  f(212, z.LFO1Reset); f(216, z.Env1LFO1); f(220, z.Env2LFO1);
  f(224, z.LFO2On); f(225, z.LFO2Wave); f(228, z.LFO2Freq); f(232, z.LFO2Amp); f(236, z.LFO2Hold);
  f(240, z.LFO2Reset); f(244, z.Env1LFO2); f(248, z.Env2LFO2);
  f(252, z.LFO3On); f(253, z.LFO3Wave); f(256, z.LFO3Freq); f(260, z.LFO3Amp); f(264, z.LFO3Hold);
  f(268, z.LFO3Reset); f(272, z.Env1LFO3); f(276, z.Env2LFO3);
  f(280, z.DistOn); f(284, z.DistPosClamp); f(288, z.DistNegClamp); f(292, z.DistPosThresh);
  f(296, z.DistNegThresh); f(300, z.DistAmt); f(304, z.DistAmtToLFO1); f(308, z.DistAmtToLFO2);
  f(312, z.DistAmtToLFO3);
  f(324, z.Shape1On); f(328, z.Shape1Amt); f(332, z.Shape1Type); f(336, z.Shape1AmtToLFO1);
  f(340, z.Shape1AmtToLFO2); f(344, z.Shape1AmtToLFO3);
  f(356, z.Shape2On); f(360, z.Shape2Amt); f(364, z.Shape2Type); f(368, z.Shape2AmtToLFO1);
  f(372, z.Shape2AmtToLFO2); f(376, z.Shape2AmtToLFO3);
  f(388, z.PAttOn); f(392, z.PAttStart); f(396, z.PAttEnd); f(400, z.PAttLength);
  f(404, z.PRelOn); f(408, z.PRelEnd); f(412, z.PRelLength);
  f(416, z.PGlideOn); f(420, z.PGlideLength);
  f(424, z.FMOn); f(428, z.FMMod1Depth); f(432, z.FMMod2Depth); f(436, z.FMMod3Depth);
  f(440, z.FMMod1EnvAmt); f(444, z.FMMod2EnvAmt); f(448, z.FMMod3EnvAmt);
  f(452, z.FMWaveform); f(454, z.FMRoute); f(456, z.FMAttack); f(460, z.FMDecay);
  f(464, z.FMSustain); f(468, z.FMSustainOn); f(472, z.FMRelease);
  f(476, z.Name); f(542, z.SampleId);
  // Unlike the other reserved areas, this one is visited, so its value survives a load and a save.
  f(548, z.Reserved548); f(552, z.VolEnv2); f(556, z.Env1Log); f(557, z.Env2Log);
  f(560, z.Env1Wait); f(564, z.Env2Wait); f(568, z.Env1Hold0); f(572, z.Env2Hold0);
  f(576, z.OwnLoopType); f(577, z.LoopType); f(578, z.OwnLoopPoints);
  f(580, z.LoopStart); f(584, z.LoopEnd); f(588, z.OwnRootKey); f(589, z.RootKey);
  f(590, z.Flt1ModMode); f(591, z.Flt2ModMode);
  f(592, z.LFO1PitchMode); f(593, z.LFO2PitchMode); f(594, z.LFO3PitchMode);
  f(595, z.Env1ToPitchCrs); f(596, z.Env1ToPitchFn); f(597, z.Env2ToPitchCrs); f(598, z.Env2ToPitchFn);
  f(600, z.ScaleTune); f(604, z.KeyToVol); f(608, z.KeyToFlt1Cutoff); f(612, z.KeyToFlt2Cutoff);
  f(616, z.KeyToEnv1Hold); f(620, z.KeyToEnv1Decay); f(624, z.KeyToEnv2Hold); f(628, z.KeyToEnv2Decay);
  f(632, z.Env1dBLog); f(633, z.Env2dBLog); f(634, z.OwnSampleScale); f(636, z.SampleScale);
  f(640, z.OwnVelRange); f(641, z.VelMin); f(642, z.VelMax); f(643, z.VelCurve);
}

}  // namespace

void BankHeaderToBytes(const TSamplerBankHeader& H, Byte* Out) {
  std::memset(Out, 0, kBankHeaderSize);
  VisitBankHeader(H, TPut{Out});
}

// Magic values, version and counts arrive exactly as stored; judging them is left to the caller.
void BankHeaderFromBytes(const Byte* In, TSamplerBankHeader& H) { VisitBankHeader(H, TGet{In}); }

void SampleHeaderToBytes(const TSamplerSample& S, Byte* Out) {
  std::memset(Out, 0, kSampleHeaderSize);
  VisitSampleHeader(S, TPut{Out});
}

// Changes only the visited fields of S. Count and the loop points are not compared with any data
// here.
void SampleHeaderFromBytes(const Byte* In, TSamplerSample& S) { VisitSampleHeader(S, TGet{In}); }

void WaveHeaderToBytes(const TSamplerWaveHeader& H, Byte* Out) {
  std::memset(Out, 0, kSamplerWaveHeaderSize);
  VisitWaveHeader(H, TPut{Out});
}

void WaveHeaderFromBytes(const Byte* In, TSamplerWaveHeader& H) { VisitWaveHeader(H, TGet{In}); }

void ZoneToBytes(const TSamplerZone& Z, Byte* Out) {
  std::memset(Out, 0, kZoneRecordSize);
  VisitZone(Z, TPut{Out});
}

void ZoneFromBytes(const Byte* In, TSamplerZone& Z) {
  VisitZone(Z, TGet{In});
  // The visit does not touch these members, so a zone that is read into again would otherwise keep
  // their earlier contents.
  std::memset(Z.Reserved316, 0, sizeof Z.Reserved316);
  std::memset(Z.Reserved348, 0, sizeof Z.Reserved348);
  std::memset(Z.Reserved380, 0, sizeof Z.Reserved380);
  std::memset(Z.Reserved644, 0, sizeof Z.Reserved644);
  Z.SampleRef = nullptr;
}
