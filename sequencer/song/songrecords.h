// The fixed-size records of the song's non-event lists: meter/key changes,
// markers and SysEx banks, with their stored byte images.
#pragma once

#include <array>

#include "foundation/base/qnstreams.h"
#include "foundation/base/qntypes.h"

// 20 bytes: a change of meter and key at the start of a bar.
struct TMeterKeyRecord {
  Integer Bar = 1;        // 1-based bar number
  Byte BeatsPerBar = 4;   // numerator
  Byte BeatUnit = 4;      // denominator: 1, 2, 4, 8, 16 ...
  Byte Key = 0;           // 0..7 sharps, 249..255 flats
  std::array<Byte, 13> Reserved{};
};
constexpr size_t kMeterKeyRecordSize = 20;
void MeterKeyToBytes(const TMeterKeyRecord& r, Byte* out20);
void MeterKeyFromBytes(const Byte* in20, TMeterKeyRecord& r);
bool StreamWriteMeterKey(TStream& stream, const TMeterKeyRecord& r);
bool StreamReadMeterKey(TStream& stream, TMeterKeyRecord& r);

// 272 bytes: the name as a 256-byte short string, the tick, 12 spare bytes.
struct TMarkerRecord {
  ShortString Name;
  Integer Tick = 0;
  std::array<Byte, 12> Reserved{};
};
constexpr size_t kMarkerRecordSize = 272;
void MarkerToBytes(const TMarkerRecord& r, Byte* out272);
void MarkerFromBytes(const Byte* in272, TMarkerRecord& r);
// The stream form inside song files: the name as a short-string field,
// the tick, then the 12 further bytes as held.
bool StreamWriteMarker(TStream& stream, const TMarkerRecord& r);
bool StreamReadMarker(TStream& stream, TMarkerRecord& r);

// 276 bytes as held: name (256), number (i16), flag, port, the data bytes'
// reference (4) and 12 spare bytes. The stored forms keep the data bytes
// as a character array beside the record.
struct TSysXBank {
  ShortString Name;
  SmallInt Number = 0;
  Byte Flag = 0;  // auto-send switch
  Byte Port = 1;
  TCharString Data;
  std::array<Byte, 12> Reserved{};
};
constexpr size_t kSysXBankRecordSize = 276;
// The stream form: name (short-string field), number (i16), flag, port,
// the data bytes as a character-array field, 12 further bytes. A data count
// beyond what the stream holds is refused and the bank left unchanged.
bool StreamWriteSysXBank(TStream& stream, const TSysXBank& b);
bool StreamReadSysXBank(TStream& stream, TSysXBank& b);
