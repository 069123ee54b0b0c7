/*
 * Resets an event limiter to its built-in values, then switches off the event kinds a given edit
 * tool leaves out. The reset takes the record's own member defaults, clears the note table and
 * refills the chord slots; the tool's changes come last, because the reset would undo them. The
 * helpers change the caller's record in place.
 */
#include "sequencer/edittools/builtinpresets.h"

void FillByteRange(Byte Value, TNoteTable& Mask) { Mask.Flags.fill(Value); }

void InitChordSlots(TChordSequence& Chords) {
  for (TChord& C : Chords.Chords) {
    C.Name = "Chord1";
    C.Share = 25;
    C.PitchClasses.fill(0);
  }
  auto Set = [&](size_t Index, const char* Name, std::initializer_list<int> Classes) {
    TChord& C = Chords.Chords[Index];
    C.Name = Name;
    for (int pc : Classes) C.PitchClasses[static_cast<size_t>(pc)] = 1;
  };
  // The share of 25 set by the loop stays, so the four chords in use cover 4 x 25 = 100 percent of
  // a range.
  Set(0, "C Major", {0, 4, 7});
  Set(1, "C Major", {0, 4, 7});
  Set(2, "F Major", {0, 5, 9});
  Set(3, "G Major", {2, 7, 11});
  Chords.Count = 4;
}

void InitEventFilter(Integer Tool, TEventLimits& L) {
  const TEventLimits Defaults;  // the built-in values are the record's own
  // The whole-record assignment below would overwrite these fields, so they are saved here and put
  // back after it. The Tool argument selects changes only and is not stored in L.Tool.
  const Byte KeepTool = L.Tool;
  const ShortString KeepName = L.Name;
  const Byte KeepEvents = L.EventsOn;
  const auto Keep74 = L.Reserved74;
  const Byte Keep113 = L.Reserved113, Keep119 = L.Reserved119, Keep131 = L.Reserved131;
  const Byte KeepDiatonic = L.RandomizeDiatonic;
  const auto Keep313 = L.Reserved313;
  const auto Keep2880 = L.Reserved2880;
  L = Defaults;
  L.Tool = KeepTool;
  L.Name = KeepName;
  L.EventsOn = KeepEvents;
  L.Reserved74 = Keep74;
  L.Reserved113 = Keep113;
  L.Reserved119 = Keep119;
  L.Reserved131 = Keep131;
  L.RandomizeDiatonic = KeepDiatonic;
  L.Reserved313 = Keep313;
  L.Reserved2880 = Keep2880;
  FillByteRange(0, L.NoteTable);
  InitChordSlots(L.Chords);
  switch (Tool) {
    case 4: case 8: case 9: case 10: case 15: case 17: case 18: case 19:
      EnableOnlyNoteEvents(L);
      break;
    case 14:
      // Aftertouch, controllers, patches, RPN, NRPN and wheel keep their built-in on state.
      L.NotesOn = L.NoteKeyOn = L.NoteVelocityOn = L.NoteDurationOn = 0;
      L.TextOn = L.LyricOn = L.SysExOn = L.MciOn = 0;
      break;
    case 20:
      EnableOnlyNoteEvents(L);
      L.NoteVelocityOn = L.NoteDurationOn = 0;
      break;
    default:
      break;
  }
}

// The tempo, meter/key and marker switches do not count here.
bool AnyEventFilterActive(const TEventLimits& L) {
  return L.NotesOn || L.KeyAftOn || L.ControllersOn || L.PatchesOn || L.ChanAftOn || L.RpnOn || L.NrpnOn ||
         L.WheelOn || L.TextOn || L.LyricOn || L.SysExOn || L.MciOn;
}

// This only clears switches: NotesOn and the note windows keep their state, as do the minimum and
// maximum bounds.
void EnableOnlyNoteEvents(TEventLimits& L) {
  L.KeyAftOn = L.KeyAftKeyOn = L.KeyAftPressureOn = 0;
  L.ControllersOn = L.CtrlNumberOn = L.CtrlValueOn = 0;
  L.PatchesOn = L.PatchBankOn = L.PatchNumberOn = 0;
  L.ChanAftOn = L.ChanAftPressureOn = 0;
  L.RpnOn = L.RpnNumberOn = L.RpnValueOn = 0;
  L.NrpnOn = L.NrpnNumberOn = L.NrpnValueOn = 0;
  L.WheelOn = L.WheelAmountOn = 0;
  L.TextOn = L.LyricOn = L.SysExOn = L.MciOn = 0;
}
