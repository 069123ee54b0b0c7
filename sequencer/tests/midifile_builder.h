// MIDI files written byte by byte for the reader and import tests.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/base/qntypes.h"

namespace smf {

using Bytes = std::vector<Byte>;

inline Bytes VarLen(Cardinal v) {
  Bytes out{Byte(v & 0x7F)};
  while (v >>= 7) out.insert(out.begin(), Byte(0x80 | (v & 0x7F)));
  return out;
}

inline void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

inline Bytes BE32(Cardinal v) { return {Byte(v >> 24), Byte(v >> 16), Byte(v >> 8), Byte(v)}; }
inline Bytes BE16(Word v) { return {Byte(v >> 8), Byte(v)}; }

// The body of one track: events with their time steps.
struct Track {
  Bytes body;
  // A time step, then the raw bytes of the event.
  Track& Ev(Cardinal delta, std::initializer_list<Byte> bytes) {
    Append(body, VarLen(delta));
    body.insert(body.end(), bytes);
    return *this;
  }
  Track& Meta(Cardinal delta, Byte type, const Bytes& data) {
    Append(body, VarLen(delta));
    body.push_back(0xFF);
    body.push_back(type);
    Append(body, VarLen(Cardinal(data.size())));
    Append(body, data);
    return *this;
  }
  Track& Text(Cardinal delta, Byte type, const std::string& text) { return Meta(delta, type, Bytes(text.begin(), text.end())); }
  Track& Tempo(Cardinal delta, Cardinal us) { return Meta(delta, 0x51, {Byte(us >> 16), Byte(us >> 8), Byte(us)}); }
  Track& TimeSig(Cardinal delta, Byte nn, Byte dd) { return Meta(delta, 0x58, {nn, dd, 24, 8}); }
  Track& KeySig(Cardinal delta, int sf) { return Meta(delta, 0x59, {Byte(sf), 0}); }
  Track& End(Cardinal delta = 0) { return Meta(delta, 0x2F, {}); }
  Bytes Chunk() const {
    Bytes out{'M', 'T', 'r', 'k'};
    Append(out, BE32(Cardinal(body.size())));
    Append(out, body);
    return out;
  }
};

inline Bytes Header(Word format, Word tracks, Word division) {
  Bytes out{'M', 'T', 'h', 'd', 0, 0, 0, 6};
  Append(out, BE16(format));
  Append(out, BE16(tracks));
  Append(out, BE16(division));
  return out;
}

inline Bytes File(Word format, Word division, const std::vector<Track>& tracks) {
  Bytes out = Header(format, Word(tracks.size()), division);
  for (const Track& t : tracks) Append(out, t.Chunk());
  return out;
}

// The MIDI bytes wrapped in a RIFF "RMID" file with its "data" chunk
// (after a chunk the reader must skip).
inline Bytes Rmid(const Bytes& midi) {
  Bytes info{'I', 'N', 'F', 'O', 3, 0, 0, 0, 'a', 'b', 'c', 0};  // odd length: one pad byte
  Bytes data{'d', 'a', 't', 'a'};
  auto le32 = [](Cardinal v) { return Bytes{Byte(v), Byte(v >> 8), Byte(v >> 16), Byte(v >> 24)}; };
  Append(data, le32(Cardinal(midi.size())));
  Append(data, midi);
  Bytes out{'R', 'I', 'F', 'F'};
  Append(out, le32(Cardinal(4 + info.size() + data.size())));
  Append(out, Bytes{'R', 'M', 'I', 'D'});
  Append(out, info);
  Append(out, data);
  return out;
}

}  // namespace smf
