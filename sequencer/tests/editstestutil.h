// Shared pieces of the edit, clipboard and undo tests: a song with tracks,
// a comparable text of a whole song, and dialogs that answer with given
// values.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "sequencer/edits/editdialogs.h"
#include "sequencer/edits/undo.h"
#include "sequencer/tests/songtestutil.h"

inline TEventRecord* Ev(Integer time, Byte kind = ekNoteOn, Integer d1 = 60, Integer d2 = 100, Integer dur = 10,
                        SmallInt channel = 1) {
  TEventRecord* e = MakeEvent(time, kind, d1, d2, dur);
  e->Channel = channel;
  return e;
}

// The events of one list as "time:kind:d1:d2:dur:ch" in a canonical order
// (events of one tick have no order of their own).
inline std::vector<std::string> EventTexts(const TCustomEventList* l, bool withNoteOffs = false) {
  std::vector<std::tuple<Integer, Integer, Integer, Integer, Integer, Integer>> v;
  for (Integer i = 0; i < l->Count(); ++i) {
    const TEventRecord* e = l->Event(i);
    if (!withNoteOffs && e->Kind == ekNoteOff) continue;
    v.emplace_back(e->Time, e->Kind, e->Data1, e->Data2, e->Duration, e->Channel);
  }
  std::sort(v.begin(), v.end());
  std::vector<std::string> out;
  for (auto& [t, k, a, b, d, c] : v)
    out.push_back(std::to_string(t) + ":" + std::to_string(k) + ":" + std::to_string(a) + ":" + std::to_string(b) +
                  ":" + std::to_string(d) + ":" + std::to_string(c));
  return out;
}

inline std::vector<std::string> TrackTexts(TSequencer& s, Integer number) {
  TSequencerTrack* t = s.Tracks()->FindTrack(number);
  return t ? EventTexts(t->Events()) : std::vector<std::string>{};
}

// The whole song: every track with its events (note-offs included: they
// must be where the notes say), tempo events, markers and meter/keys; and
// a check that every list is in time order.
inline std::string SongText(TSequencer& s) {
  std::ostringstream o;
  for (Integer i = 0; i < s.Tracks()->Count(); ++i) {
    TSequencerTrack* t = s.Tracks()->GetTrack(i);
    o << "track " << t->TrackNUmber() << " '" << t->Name() << "'\n";
    for (auto& e : EventTexts(t->Events(), true)) o << "  " << e << "\n";
    for (Integer j = 1; j < t->Events()->Count(); ++j)
      if (t->Events()->Event(j - 1)->Time > t->Events()->Event(j)->Time) o << "  OUT OF ORDER at " << j << "\n";
  }
  for (Integer i = 0; i < s.TempoList()->Count(); ++i)
    o << "tempo " << s.TempoList()->Event(i)->Time << "=" << s.TempoList()->Event(i)->Data1 << "\n";
  for (Integer i = 0; i < s.Markers()->Count(); ++i)
    o << "marker " << s.Markers()->GetMarker(i)->Tick << " " << s.Markers()->GetMarker(i)->Name << "\n";
  for (Integer i = 0; i < s.MeterKeys()->Count(); ++i) {
    const TMeterKeyRecord* r = s.MeterKeys()->GetRecord(i);
    o << "meter bar " << r->Bar << " " << Integer(r->BeatsPerBar) << "/" << Integer(r->BeatUnit) << " key "
      << Integer(r->Key) << "\n";
  }
  return o.str();
}

// Selects tracks first..last and the locator range [left, right).
inline void Select(TSequencer& s, Integer first, Integer last, Integer left, Integer right) {
  s.SetSelTop(first);
  s.SetSelBottom(last);
  s.UpdateTrackSelection();
  s.SetLoopStart(left);
  s.SetLoopEnd(right);
}

// Dialogs that answer OK with the values set here (or Cancel), and note
// which ones were shown.
struct ScriptedDialogs : TEditDialogs {
  std::vector<std::string> shown;
  bool ok = true;
  Integer pasteRepetitions = 1;
  Byte pasteMix = 0;
  Byte delEvents = 1, delTempos = 0, delMarkers = 0, delMeterKeys = 0, delEmptySpace = 0;

  ScriptedDialogs() { SetEditDialogs(this); }
  ~ScriptedDialogs() override { SetEditDialogs(nullptr); }

  bool EventLimiter(Integer, TEventLimits&) override { return Note("EventLimiter"); }
  bool Paste(Integer& n, Byte& mix) override {
    if (!Note("Paste")) return false;
    n = pasteRepetitions, mix = pasteMix;
    return true;
  }
  bool DeleteOptions(TSongEditParams& p) override {
    if (!Note("Delete")) return false;
    p.DeleteEvents = delEvents, p.DeleteTempos = delTempos, p.DeleteMarkers = delMarkers;
    p.DeleteMeterKeys = delMeterKeys, p.DeleteEmptySpace = delEmptySpace;
    return true;
  }
  bool ScaleVelocity(Integer&, Integer&, Byte&, Byte&, Byte&) override { return Note("ScaleVelocity"); }
  bool LengthFixed(Integer&, Byte&) override { return Note("LengthFixed"); }
  bool LengthPercent(Integer&, Byte&, Byte&, Byte&) override { return Note("LengthPercent"); }
  bool TimeShift(Integer&, Byte&) override { return Note("TimeShift"); }
  bool Transpose(Integer&, Byte&, Byte&) override { return Note("Transpose"); }
  bool Quantize(Integer, TQuantizeParams&) override { return Note("Quantize"); }
  bool RhythmQuantize(Integer, TRhythmQuantizeParams&, TAudioClipboard*, bool) override {
    return Note("RhythmQuantize");
  }
  bool Harmonize(THarmonyParams&) override { return Note("Harmonize"); }
  bool Randomize(TSequencer*, TRandomizerStruct&) override { return Note("Randomize"); }
  bool AddController(TAddCtrlParams&) override { return Note("AddController"); }
  bool AskInteger(const std::string&, const std::string&, Integer&) override { return Note("AskInteger"); }
  TQuestionAnswer AskYesNoCancel(const std::string&) override { return Note("YesNoCancel") ? qaYes : qaCancel; }

 protected:
  bool Note(const char* name) {
    shown.push_back(name);
    return ok;
  }
};
