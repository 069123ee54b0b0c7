#include "sequencer/song/songrecords.h"

#include <algorithm>
#include <cstring>

void MeterKeyToBytes(const TMeterKeyRecord& r, Byte* out) {
  PutLE32(out, Cardinal(r.Bar));
  out[4] = r.BeatsPerBar;
  out[5] = r.BeatUnit;
  out[6] = r.Key;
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
  if (!StreamReadBytes(stream, b, sizeof b)) return false;
  MeterKeyFromBytes(b, r);
  return true;
}

void MarkerToBytes(const TMarkerRecord& r, Byte* out) {
  std::memset(out, 0, kMarkerRecordSize);
  size_t n = std::min(r.Name.size(), kShortStringMax);
  out[0] = Byte(n);
  std::memcpy(out + 1, r.Name.data(), n);
  PutLE32(out + 256, Cardinal(r.Tick));
  std::memcpy(out + 260, r.Reserved.data(), r.Reserved.size());
}

void MarkerFromBytes(const Byte* in, TMarkerRecord& r) {
  r.Name.assign(reinterpret_cast<const char*>(in + 1), in[0]);
  r.Tick = Integer(GetLE32(in + 256));
  std::memcpy(r.Reserved.data(), in + 260, r.Reserved.size());
}
