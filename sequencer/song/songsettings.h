// The remembered values of the edit dialogs and the song texts.
#pragma once

#include <array>

#include "foundation/base/qnstreams.h"
#include "foundation/base/qntypes.h"

// 68 bytes; the comments give each field's byte offset.
struct TSongEditParams {
  // The offsets leave unused bytes wherever a four-byte field follows single bytes: 11, 17 to 19,
  // 27, 33 to 35, 42 and 43, 54 and 55. A new one-byte field could go there without moving its
  // neighbours; anywhere else it shifts each later offset.
  Integer ScaleVelStart = 0;       // 0
  Integer ScaleVelEnd = 100;       // 4
  Byte ScaleVelLimited = 0;        // 8
  Byte ScaleVelPercent = 0;        // 9
  Byte ScaleVelRandom = 0;         // 10
  Integer FixedLength = 15;        // 12
  Byte FixedLengthLimited = 0;     // 16
  Integer LengthPercent = 100;     // 20
  Byte LengthLimited = 0;          // 24
  Byte ScaleDurations = 1;         // 25
  Byte ScaleStartTimes = 0;        // 26
  Integer TimeShift = 0;           // 28
  Byte TimeShiftLimited = 0;       // 32
  Integer Transpose = 0;           // 36
  Byte TransposeLimited = 0;       // 40
  Byte TransposeDiatonic = 0;      // 41
  Integer PasteRepetitions = 1;    // 44
  Byte PasteMix = 0;               // 48
  Byte DeleteEvents = 1;           // 49
  Byte DeleteTempos = 0;           // 50
  Byte DeleteMarkers = 0;          // 51
  Byte DeleteMeterKeys = 0;        // 52
  Byte DeleteEmptySpace = 0;       // 53
  Integer ThinEvery = 8;           // 56
  Integer NewNoteVelocity = 100;   // 60
  // The last field begins at 64 and takes four bytes, which gives the 68 of kSongEditParamsSize.
  Integer NewNoteLength = 30;      // 64
};
constexpr size_t kSongEditParamsSize = 68;
// A bare pointer carries no length, so the caller must supply a buffer of at least
// kSongEditParamsSize bytes.
void SongEditParamsToBytes(const TSongEditParams& p, Byte* out68);
void SongEditParamsFromBytes(const Byte* in68, TSongEditParams& p);
void InitEditParams(TSongEditParams& p);

// Sixteen short strings; the second is the song version.
using TSongInfo = std::array<ShortString, 16>;
constexpr Integer kAuthorTextCount = 12;
