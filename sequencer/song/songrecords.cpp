/*
 * Converts the song's meter/key, marker and SysEx bank records to and from bytes. Meter/key
 * records stream as their fixed image, while markers and banks stream field by field, so a
 * marker's stream form differs from its 272-byte image. Each reader must take fields in its
 * writer's order.
 */
#include "sequencer/song/songrecords.h"

#include <algorithm>
#include <cstring>

void MeterKeyToBytes(const TMeterKeyRecord& r, Byte* out) {
  PutLE32(out, Cardinal(r.Bar));
  out[4] = r.BeatsPerBar;
  out[5] = r.BeatUnit;
  out[6] = r.Key;
  // The reserved bytes fill offsets 7 to 19: 4 for the bar, 3 single bytes and these 13 make 20.
  std::memcpy(out + 7, r.Reserved.data(), r.Reserved.size());
}

void MeterKeyFromBytes(const Byte* in, TMeterKeyRecord& r) {
  r.Bar = Integer(GetLE32(in));
  r.BeatsPerBar = in[4];
  r.BeatUnit = in[5];
  r.Key = in[6];
  std::memcpy(r.Reserved.data(), in + 7, r.Reserved.size());
}

bool StreamWriteMeterKey(TStream& stream, const TMeterKeyRecord& r) {
  Byte b[kMeterKeyRecordSize];
  MeterKeyToBytes(r, b);
  return StreamWriteBytes(stream, b, sizeof b);
}

bool StreamReadMeterKey(TStream& stream, TMeterKeyRecord& r) {
  Byte b[kMeterKeyRecordSize];
  // The whole image is read before r is touched, so a short read leaves r as it was.
  if (!StreamReadBytes(stream, b, sizeof b)) return false;
  MeterKeyFromBytes(b, r);
  return true;
}

void MarkerToBytes(const TMarkerRecord& r, Byte* out) {
  // Clears the unused tail of the name field: a 5-character name sets bytes 0 to 5, and 6 to 255
  // stay zero.
  std::memset(out, 0, kMarkerRecordSize);
  size_t n = std::min(r.Name.size(), kShortStringMax);
  out[0] = Byte(n);
  std::memcpy(out + 1, r.Name.data(), n);
  PutLE32(out + 256, Cardinal(r.Tick));
  std::memcpy(out + 260, r.Reserved.data(), r.Reserved.size());
}

void MarkerFromBytes(const Byte* in, TMarkerRecord& r) {
  // The length is one byte, at most 255, so the text cannot run into the tick at 256.
  r.Name.assign(reinterpret_cast<const char*>(in + 1), in[0]);
  r.Tick = Integer(GetLE32(in + 256));
  std::memcpy(r.Reserved.data(), in + 260, r.Reserved.size());
}

bool StreamWriteMarker(TStream& stream, const TMarkerRecord& r) {
  return StreamWriteShortString(stream, r.Name) && StreamWriteInteger(stream, r.Tick) &&
         StreamWriteBytes(stream, r.Reserved.data(), r.Reserved.size());
}

bool StreamReadMarker(TStream& stream, TMarkerRecord& r) {
  // Fields are read into a local record, so a failure partway leaves the caller's marker
  // unchanged.
  TMarkerRecord m;
  if (!(StreamReadShortString(stream, m.Name) && StreamReadInteger(stream, m.Tick) &&
        StreamReadBytes(stream, m.Reserved.data(), m.Reserved.size())))
    return false;
  r = std::move(m);
  return true;
}

bool StreamWriteSysXBank(TStream& stream, const TSysXBank& b) {
  return StreamWriteShortString(stream, b.Name) && StreamWriteSmallInt(stream, b.Number) &&
         StreamWriteByte(stream, b.Flag) && StreamWriteByte(stream, b.Port) && StreamWriteCharArray(stream, b.Data) &&
         StreamWriteBytes(stream, b.Reserved.data(), b.Reserved.size());
}

bool StreamReadSysXBank(TStream& stream, TSysXBank& b) {
  TSysXBank n;
  if (!(StreamReadShortString(stream, n.Name) && StreamReadSmallInt(stream, n.Number) &&
        StreamReadByte(stream, n.Flag) && StreamReadByte(stream, n.Port)))
    return false;
  // The character-array reader checks its count against what remains.
  if (!StreamReadCharArray(stream, n.Data)) return false;
  if (!StreamReadBytes(stream, n.Reserved.data(), n.Reserved.size())) return false;
  b = std::move(n);
  return true;
}
