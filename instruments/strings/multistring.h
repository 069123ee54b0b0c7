// "Multistring": a polyphonic plucked string where every note plays four
// strings at once. Each string is a recirculating delay line that three
// shared exciter oscillators set ringing for a short time after the note
// starts; three card-wide LFOs, stepped once a block, move the strings'
// pitch, pan, excitation, attack and decay.
#pragma once

#include <array>
#include <vector>

#include "instruments/ownvoices.h"

namespace InstrKPSSynthMulti1 {

constexpr Integer kNoteSlots = 9;
constexpr Integer kStrings = 4;
constexpr Integer kExciters = 3;
constexpr Integer kLfos = 3;

// The card's converted settings, which a note reads when it starts and
// while it plays.
struct TMultiSettings {
  Single NoteOffFactor = 0;
  Single Amount[kStrings] = {};
  Single Pan[kStrings] = {};
  Byte ExciterWave[kExciters] = {};
  Single ExciterTone[kExciters] = {};
  SmallInt ExciterLength[kExciters] = {};
  Integer Attack[kStrings] = {};
  Single ReleaseFactor[kStrings] = {};
  Single ReleaseScale[kStrings] = {};
  SmallInt Tune[kStrings] = {};
  Single Fine[kStrings] = {};
  Single Excite[kStrings][kExciters] = {};
  Byte Fractional[kStrings] = {};
  Single LfoStep[kLfos] = {};
  Byte LfoWave[kLfos] = {};
  Single ToneDepth[kExciters][kLfos] = {};
  Single LengthDepth[kExciters][kLfos] = {};
  Single PitchDepth[kStrings][kLfos] = {};
  Single PanDepth[kStrings][kLfos] = {};
  Single ExciteDepth[kStrings][kExciters][kLfos] = {};
  Single ReleaseDepth[kStrings][kLfos] = {};
  Single AttackDepth[kStrings][kLfos] = {};
};

// One sounding note: four strings of the same note. The lines are sized
// once for the longest string the sample rate can ask for, so a note never
// allocates when it starts.
struct TKSNote {
  std::vector<Single> Line[kStrings];
  Single ReadPos[kStrings] = {};
  Single Exact[kStrings] = {};
  Integer Length[kStrings] = {};
  Single Step[kStrings] = {};
  Double Phase[kStrings][kExciters] = {};
  Integer AttackLength[kStrings] = {};
  SmallInt Note = 0;
  Byte Release = 0;  // 0 held, 1 note-off received, 2 released
  Byte Started = 0;
  Integer AttackCount[kStrings] = {};
  Integer ExciteCount[kStrings] = {};
  Integer QuietCount[kStrings] = {};
  Single Gain[kStrings] = {};
  Byte Finished[kStrings] = {};
  Single ExciteGain[kStrings][kExciters] = {};
  Single Pan[kStrings] = {};
  Byte Fractional[kStrings] = {};
  SmallInt ExciterLength[kExciters] = {};
  Double ExciterStep[kExciters] = {};

  // Sets the note up at its first block from the card's settings and LFOs.
  void Setup(const TMultiSettings& S, const Single (&Lfo)[kLfos], Integer SampleRate);
  // One block into Mix (interleaved stereo); true when all four strings
  // have finished.
  bool Block(const TMultiSettings& S, const Single (&Lfo)[kLfos], Integer SampleRate, Single* Mix, Integer Frames);
};

class TToneCellInstrument : public TOwnVoicesCard {
 public:
  TToneCellInstrument();

  TMultiSettings FSet;
  Single FLfoPhase[kLfos] = {};
  Single FLfoOut[kLfos] = {};
  std::array<TKSNote, kNoteSlots> FNotes;
  std::array<Byte, kNoteSlots> FUsed = {};

  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void NoteOn(const TToneCellEvent& Event) override;
  void NoteOff(const TToneCellEvent& Event) override;
  void StopAllVoices() override;
  void RenderBlock() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;

 private:
};

}  // namespace InstrKPSSynthMulti1

TToneCellHandle NewCardForMultistring();
bool RegisterMultistringCard();
