// The stored forms of the bank model's records: bank header (352 bytes),
// sample header (116), wave header (44) and zone (804), little-endian and
// field by field. Alignment gaps and reserved areas are written as zeros.
#pragma once

#include <cstddef>

#include "sampler/model/samplerrecords.h"

constexpr size_t kBankHeaderSize = 352;
constexpr size_t kSampleHeaderSize = 116;
constexpr size_t kSamplerWaveHeaderSize = 44;
constexpr size_t kZoneRecordSize = 804;
// Instrument names are stored as a length byte and 47 characters.
constexpr size_t kInstrumentNameSize = 48;

void BankHeaderToBytes(const TSamplerBankHeader& H, Byte* Out);
void BankHeaderFromBytes(const Byte* In, TSamplerBankHeader& H);
// The sample's own header (not its wave header or data).
void SampleHeaderToBytes(const TSamplerSample& S, Byte* Out);
void SampleHeaderFromBytes(const Byte* In, TSamplerSample& S);
void WaveHeaderToBytes(const TSamplerWaveHeader& H, Byte* Out);
void WaveHeaderFromBytes(const Byte* In, TSamplerWaveHeader& H);
// SampleRef is stored as 0: it only means something in memory.
void ZoneToBytes(const TSamplerZone& Z, Byte* Out);
// SampleRef becomes nil; the reader resolves it from SampleId.
void ZoneFromBytes(const Byte* In, TSamplerZone& Z);
