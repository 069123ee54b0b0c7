/*
 * Converts the song's edit parameters to and from a fixed byte image and resets them to their
 * defaults. Both directions spell out the same offsets by hand, so a change to one must be made in
 * the other or stored values shift.
 */
#include "sequencer/song/songsettings.h"

#include <cstring>

void SongEditParamsToBytes(const TSongEditParams& p, Byte* o) {
  // Zeroes the gaps that keep the 32-bit fields on multiples of 4, such as byte 11 and bytes 17 to
  // 19, so equal parameters give equal images.
  std::memset(o, 0, kSongEditParamsSize);
  PutLE32(o + 0, Cardinal(p.ScaleVelStart));
  PutLE32(o + 4, Cardinal(p.ScaleVelEnd));
  o[8] = p.ScaleVelLimited;
  o[9] = p.ScaleVelPercent;
  o[10] = p.ScaleVelRandom;
  PutLE32(o + 12, Cardinal(p.FixedLength));
  o[16] = p.FixedLengthLimited;
  PutLE32(o + 20, Cardinal(p.LengthPercent));
  o[24] = p.LengthLimited;
  o[25] = p.ScaleDurations;
  o[26] = p.ScaleStartTimes;
  // Negative values survive the unsigned cast: -1 is stored as four FF bytes and reads back as -1.
  PutLE32(o + 28, Cardinal(p.TimeShift));
  o[32] = p.TimeShiftLimited;
  PutLE32(o + 36, Cardinal(p.Transpose));
  o[40] = p.TransposeLimited;
  o[41] = p.TransposeDiatonic;
  PutLE32(o + 44, Cardinal(p.PasteRepetitions));
  o[48] = p.PasteMix;
  o[49] = p.DeleteEvents;
  o[50] = p.DeleteTempos;
  o[51] = p.DeleteMarkers;
  o[52] = p.DeleteMeterKeys;
  o[53] = p.DeleteEmptySpace;
  PutLE32(o + 56, Cardinal(p.ThinEvery));
  PutLE32(o + 60, Cardinal(p.NewNoteVelocity));
  PutLE32(o + 64, Cardinal(p.NewNoteLength));
}

// Values are taken as stored, with no range check, and the input must hold at least 68 bytes,
// since the last field starts at 64.
void SongEditParamsFromBytes(const Byte* i, TSongEditParams& p) {
  p.ScaleVelStart = Integer(GetLE32(i + 0));
  p.ScaleVelEnd = Integer(GetLE32(i + 4));
  p.ScaleVelLimited = i[8];
  p.ScaleVelPercent = i[9];
  p.ScaleVelRandom = i[10];
  p.FixedLength = Integer(GetLE32(i + 12));
  p.FixedLengthLimited = i[16];
  p.LengthPercent = Integer(GetLE32(i + 20));
  p.LengthLimited = i[24];
  p.ScaleDurations = i[25];
  p.ScaleStartTimes = i[26];
  p.TimeShift = Integer(GetLE32(i + 28));
  p.TimeShiftLimited = i[32];
  p.Transpose = Integer(GetLE32(i + 36));
  p.TransposeLimited = i[40];
  p.TransposeDiatonic = i[41];
  p.PasteRepetitions = Integer(GetLE32(i + 44));
  p.PasteMix = i[48];
  p.DeleteEvents = i[49];
  p.DeleteTempos = i[50];
  p.DeleteMarkers = i[51];
  p.DeleteMeterKeys = i[52];
  p.DeleteEmptySpace = i[53];
  p.ThinEvery = Integer(GetLE32(i + 56));
  p.NewNoteVelocity = Integer(GetLE32(i + 60));
  p.NewNoteLength = Integer(GetLE32(i + 64));
}

void InitEditParams(TSongEditParams& p) { p = TSongEditParams(); }
