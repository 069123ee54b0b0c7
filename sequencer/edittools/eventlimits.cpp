/*
 * Converts the event limiter and its parts to and from a fixed byte layout, tests notes against a
 * chord sequence, and loads, saves and searches the list of named limiter presets. Each writer has
 * a reader that takes the same fields in the same order and width, so the two must change
 * together. The readers for chord sequences and whole limiters fill a local record and copy it out
 * only after all checks pass. The preset file hands these same record functions to the shared load
 * and save routines.
 */
#include "sequencer/edittools/eventlimits.h"

#include "foundation/base/qnmusic.h"
#include "foundation/base/qnstreams.h"
#include "sequencer/edittools/builtinpresets.h"

// A default-built limiter gets its chords this way too, as do the local records that the readers
// fill.
TChordSequence::TChordSequence() { InitChordSlots(*this); }

void WriteNoteTable(TRecordWriter& W, const TNoteTable& T) { W.Bytes(T.Flags.data(), T.Flags.size()); }

void ReadNoteTable(TRecordReader& R, TNoteTable& T) { R.Bytes(T.Flags.data(), T.Flags.size()); }

void WriteChordSequence(TRecordWriter& W, const TChordSequence& C) {
  // Kept to 1..32 so that whatever is saved loads again.
  W.I32(C.ValidCount());
  // All 32 slots are written whatever the count, which keeps the record at its fixed size of 4 +
  // 32 x 80 = 2564 bytes and preserves chords that are not in use.
  for (const TChord& K : C.Chords) {
    W.Name(K.Name);
    W.U8(K.Reserved);
    W.I16(K.Share);
    W.Bytes(K.PitchClasses.data(), K.PitchClasses.size());
  }
}

bool ReadChordSequence(TRecordReader& R, TChordSequence& C, std::string& Detail) {
  TChordSequence Got;
  Got.Count = R.I32();
  for (TChord& K : Got.Chords) {
    K.Name = R.Name();
    K.Reserved = R.U8();
    K.Share = R.I16();
    R.Bytes(K.PitchClasses.data(), K.PitchClasses.size());
  }
  // Tested before the count, since a count from input that ended early means nothing. In that case
  // Detail stays as it was; only a bad count fills it.
  if (!R.Ok()) return false;
  if (Got.Count < 1 || Got.Count > TChordSequence::kMaxChords) {
    Detail = "a chord sequence has " + std::to_string(Got.Count) + " chords (1 to 32 are allowed)";
    return false;
  }
  C = Got;
  return true;
}

// The fields go out in the order of their record offsets. The reserved bytes are written as well,
// so that later fields keep their places and the bytes survive a load and save. Note keys use the
// signed form because they go down to -24.
void WriteEventLimits(TRecordWriter& W, const TEventLimits& L) {
  W.U8(L.Tool);
  W.Name(L.Name);
  W.U8(L.NotesOn);
  W.U8(L.NoteKeyOn);
  W.I8(L.NoteKeyMin);
  W.I8(L.NoteKeyMax);
  W.U8(L.NoteVelocityOn);
  W.U8(L.NoteVelocityMin);
  W.U8(L.NoteVelocityMax);
  W.U8(L.NoteDurationOn);
  W.Bytes(L.Reserved74.data(), L.Reserved74.size());
  W.I32(L.NoteDurationMin);
  W.I32(L.NoteDurationMax);
  W.U8(L.KeyAftOn);
  W.U8(L.KeyAftKeyOn);
  W.I8(L.KeyAftKeyMin);
  W.I8(L.KeyAftKeyMax);
  W.U8(L.KeyAftPressureOn);
  W.U8(L.KeyAftPressureMin);
  W.U8(L.KeyAftPressureMax);
  W.U8(L.ControllersOn);
  W.U8(L.CtrlNumberOn);
  W.U8(L.CtrlNumberMin);
  W.U8(L.CtrlNumberMax);
  W.U8(L.CtrlValueOn);
  W.U8(L.CtrlValueMin);
  W.U8(L.CtrlValueMax);
  W.U8(L.PatchesOn);
  W.U8(L.PatchBankOn);
  W.I16(L.PatchBankMin);
  W.I16(L.PatchBankMax);
  W.U8(L.PatchNumberOn);
  W.U8(L.PatchNumberMin);
  W.U8(L.PatchNumberMax);
  W.U8(L.ChanAftOn);
  W.U8(L.ChanAftPressureOn);
  W.U8(L.ChanAftPressureMin);
  W.U8(L.ChanAftPressureMax);
  W.U8(L.RpnOn);
  W.U8(L.RpnNumberOn);
  W.U8(L.Reserved113);
  W.I16(L.RpnNumberMin);
  W.I16(L.RpnNumberMax);
  W.U8(L.RpnValueOn);
  W.U8(L.Reserved119);
  W.I16(L.RpnValueMin);
  W.I16(L.RpnValueMax);
  W.U8(L.NrpnOn);
  W.U8(L.NrpnNumberOn);
  W.I16(L.NrpnNumberMin);
  W.I16(L.NrpnNumberMax);
  W.U8(L.NrpnValueOn);
  W.U8(L.Reserved131);
  W.I16(L.NrpnValueMin);
  W.I16(L.NrpnValueMax);
  W.U8(L.WheelOn);
  W.U8(L.WheelAmountOn);
  W.I16(L.WheelAmountMin);
  W.I16(L.WheelAmountMax);
  W.U8(L.TextOn);
  W.U8(L.LyricOn);
  W.U8(L.SysExOn);
  W.U8(L.MciOn);
  W.U8(L.TemposOn);
  W.U8(L.MeterKeysOn);
  W.U8(L.MarkersOn);
  W.U8(L.EventsOn);
  W.U8(L.ChannelMin);
  W.U8(L.ChannelMax);
  W.U8(L.BeatMin);
  W.U8(L.BeatMax);
  W.I16(L.TickMin);
  W.I16(L.TickMax);
  W.U8(L.RandomizeDiatonic);
  W.U8(L.NoteTableOn);
  WriteNoteTable(W, L.NoteTable);
  W.U8(L.ChordsOn);
  W.Bytes(L.Reserved313.data(), L.Reserved313.size());
  WriteChordSequence(W, L.Chords);
  W.Bytes(L.Reserved2880.data(), L.Reserved2880.size());
}

bool ReadEventLimits(TRecordReader& R, TEventLimits& Out, std::string& Detail) {
  // Reading into a local keeps the caller's record whole when a later field fails.
  TEventLimits L;
  L.Tool = R.U8();
  L.Name = R.Name();
  L.NotesOn = R.U8();
  L.NoteKeyOn = R.U8();
  L.NoteKeyMin = R.I8();
  L.NoteKeyMax = R.I8();
  L.NoteVelocityOn = R.U8();
  L.NoteVelocityMin = R.U8();
  L.NoteVelocityMax = R.U8();
  L.NoteDurationOn = R.U8();
  R.Bytes(L.Reserved74.data(), L.Reserved74.size());
  L.NoteDurationMin = R.I32();
  L.NoteDurationMax = R.I32();
  L.KeyAftOn = R.U8();
  L.KeyAftKeyOn = R.U8();
  L.KeyAftKeyMin = R.I8();
  L.KeyAftKeyMax = R.I8();
  L.KeyAftPressureOn = R.U8();
  L.KeyAftPressureMin = R.U8();
  L.KeyAftPressureMax = R.U8();
  L.ControllersOn = R.U8();
  L.CtrlNumberOn = R.U8();
  L.CtrlNumberMin = R.U8();
  L.CtrlNumberMax = R.U8();
  L.CtrlValueOn = R.U8();
  L.CtrlValueMin = R.U8();
  L.CtrlValueMax = R.U8();
  L.PatchesOn = R.U8();
  L.PatchBankOn = R.U8();
  L.PatchBankMin = R.I16();
  L.PatchBankMax = R.I16();
  L.PatchNumberOn = R.U8();
  L.PatchNumberMin = R.U8();
  L.PatchNumberMax = R.U8();
  L.ChanAftOn = R.U8();
  L.ChanAftPressureOn = R.U8();
  L.ChanAftPressureMin = R.U8();
  L.ChanAftPressureMax = R.U8();
  L.RpnOn = R.U8();
  L.RpnNumberOn = R.U8();
  L.Reserved113 = R.U8();
  L.RpnNumberMin = R.I16();
  L.RpnNumberMax = R.I16();
  L.RpnValueOn = R.U8();
  L.Reserved119 = R.U8();
  L.RpnValueMin = R.I16();
  L.RpnValueMax = R.I16();
  L.NrpnOn = R.U8();
  L.NrpnNumberOn = R.U8();
  L.NrpnNumberMin = R.I16();
  L.NrpnNumberMax = R.I16();
  L.NrpnValueOn = R.U8();
  L.Reserved131 = R.U8();
  L.NrpnValueMin = R.I16();
  L.NrpnValueMax = R.I16();
  L.WheelOn = R.U8();
  L.WheelAmountOn = R.U8();
  L.WheelAmountMin = R.I16();
  L.WheelAmountMax = R.I16();
  L.TextOn = R.U8();
  L.LyricOn = R.U8();
  L.SysExOn = R.U8();
  L.MciOn = R.U8();
  L.TemposOn = R.U8();
  L.MeterKeysOn = R.U8();
  L.MarkersOn = R.U8();
  L.EventsOn = R.U8();
  L.ChannelMin = R.U8();
  L.ChannelMax = R.U8();
  L.BeatMin = R.U8();
  L.BeatMax = R.U8();
  L.TickMin = R.I16();
  L.TickMax = R.I16();
  L.RandomizeDiatonic = R.U8();
  L.NoteTableOn = R.U8();
  ReadNoteTable(R, L.NoteTable);
  L.ChordsOn = R.U8();
  R.Bytes(L.Reserved313.data(), L.Reserved313.size());
  if (!ReadChordSequence(R, L.Chords, Detail)) return false;
  R.Bytes(L.Reserved2880.data(), L.Reserved2880.size());
  // The chord reader has already caught input that ended before this point, so this catches a
  // record cut short within its last 36 bytes, offsets 2880 to 2915.
  if (!R.Ok()) return false;
  Out = L;
  return true;
}

std::vector<Byte> EventLimitsToBytes(const TEventLimits& L) {
  std::vector<Byte> Out;
  TRecordWriter W(Out);
  WriteEventLimits(W, L);
  return Out;
}

// Bytes after the first full record are not looked at, and the reason for a failure is dropped
// with the local Detail.
bool EventLimitsFromBytes(const std::vector<Byte>& Bytes, TEventLimits& L) {
  TRecordReader R(Bytes.data(), Bytes.size());
  std::string Detail;
  return ReadEventLimits(R, L, Detail);
}

bool NoteFitsChordSequence(Integer RangeStart, Integer RangeEnd, Integer Time, const TChordSequence& Chords,
                           Integer Note) {
  // An empty range has no percentages, and its length would be a zero divisor below.
  if (RangeEnd == RangeStart) return false;
  // X is the position of Time in percent of the range. With the built-in chords, a range of 0 to
  // 1920 and Time 600, X is 31.25, which lies in the second chord's part, 25 to 50, so pitch
  // classes 0, 4 and 7 fit. Converting to double before subtracting avoids integer overflow.
  const double X = 100.0 / (static_cast<double>(RangeEnd) - RangeStart) * (static_cast<double>(Time) - RangeStart);
  double Sum = 0;
  const Integer Count = Chords.ValidCount();
  for (Integer k = 0; k < Count; ++k) {
    const TChord& C = Chords.Chords[static_cast<size_t>(k)];
    const double Next = Sum + C.Share;
    // Each part includes its start but not its end, so a time on a border belongs to the later
    // chord, and a chord with share 0 is never chosen.
    if (Sum <= X && X < Next) {
      for (Integer pc = 0; pc < 12; ++pc)
        if (C.PitchClasses[static_cast<size_t>(pc)] && IsPitchClass(Note, pc)) return true;
      // The chord that holds the time decides alone, so one without pitch classes rejects every
      // note in its part.
      return false;
    }
    Sum = Next;
  }
  // Reached when X is negative or the shares of the chords in use add up to no more than X.
  return false;
}

// ---- The limiter presets file -----------------------------------------------

std::string TEventRangerFile::DefaultFileName() { return SystemConfigFile("envLimit.env"); }

bool TEventRangerFile::Load(const std::string& FileName, std::string* Error) {
  return LoadPresetFile(FileName, kSignatureEventLimits, TWrongSignature::wsDelete, TEventLimits::kSize, true, *this,
                        [](TRecordReader& R, TEventLimits& L, std::string& Detail) {
                          // A record this reader rejects, for a chord count of 0 for example, puts
                          // its reason in Detail.
                          return ReadEventLimits(R, L, Detail);
                        },
                        Error);
}

bool TEventRangerFile::Save(const std::string& FileName, std::string* Error) const {
  // The signature and record layout must stay the same as those in Load, or saved presets could
  // not be read back.
  return SavePresetFile(FileName, kSignatureEventLimits, *this, WriteEventLimits, Error);
}

// Both tool and name must match, so different tools can use the same preset name. The search runs
// from the front and gives -1 when nothing matches.
Integer TEventRangerFile::IndexOf(const ShortString& Name, Byte Tool) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->Tool == Tool && FItems[i]->Name == Name) return static_cast<Integer>(i);
  return -1;
}

// Removes one record per call: if a tool has two presets of the same name, the later one remains.
// Returns false when there is no match.
bool TEventRangerFile::DeletePreset(const ShortString& Name, Byte Tool) {
  Integer I = IndexOf(Name, Tool);
  if (I < 0) return false;
  Delete(I);
  return true;
}
