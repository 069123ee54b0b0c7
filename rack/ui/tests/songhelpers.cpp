/*
 * Builds and reads songs through plain functions, handing results back as value copies that stay
 * valid when the song changes or is freed. Undo steps take another path: a sink collects them in a
 * list shared by the whole file, and a later call takes them out. The sink must be installed
 * before the writes whose steps are wanted.
 */
#include "rack/ui/tests/songhelpers.h"

#include "rack/ui/writetotrack.h"
#include "sequencer/song/sequencer.h"

namespace songtest {

namespace {
std::vector<TUndoView> gSteps;

std::vector<TEventView> View(const TCustomEventList* L) {
  std::vector<TEventView> R;
  for (Integer i = 0; i < L->Count(); ++i) {
    const TEventRecord* E = L->Event(i);
    R.push_back({E->Kind, E->Time, E->Data1, E->Data2, E->Channel});
  }
  return R;
}
}  // namespace

TSequencer* NewSong() { return new TSequencer; }
void FreeSong(TSequencer* Song) { delete Song; }

void AddSynthTrack(TSequencer* Song, Integer Number, Integer Port, const std::string& Name, Integer Channel) {
  TSequencerTrack* T = Song->Tracks()->AddTrack(Number);
  T->SetTrackType(ttSynth);
  T->SetPort(static_cast<SmallInt>(Port));
  T->SetName(Name);
  T->SetChannel(static_cast<SmallInt>(Channel));
}

// The track must already exist. The event gets the track's channel as it is now, and its place in
// the list is looked up by time, so calls need not come in time order.
void AddEvent(TSequencer* Song, Integer Track, Integer Kind, Integer Time, Integer Data1, Integer Data2) {
  TSequencerTrack* T = Song->Tracks()->FindTrack(Track);
  TEventRecord* E = NewEventRecord();
  E->Kind = static_cast<Byte>(Kind);
  E->Time = Time;
  E->Data1 = Data1;
  E->Data2 = Data2;
  E->Channel = T->Channel();
  T->Events()->Insert(FindEventInsertIndex(T->Events(), Time), E);
}

std::vector<TEventView> TrackEvents(TSequencer* Song, Integer Track) {
  TSequencerTrack* T = Song->Tracks()->FindTrack(Track);
  return T ? View(T->Events()) : std::vector<TEventView>{};
}

void SetTransport(TSequencer* Song, bool Playing, bool Recording, Integer Tick) {
  Song->SetPlaying(Playing);
  Song->SetRecording(Recording);
  Song->SetPlayPositionTick(Tick);
}

bool Modified(TSequencer* Song) { return Song->Modified(); }
void SetModified(TSequencer* Song, bool Value) { Song->SetModified(Value); }

void CatchUndoSteps() {
  gSteps.clear();
  // The step is only borrowed here, so its contents are copied. Only its first track is read; a
  // step without tracks is kept with no events.
  SetWriteControllersUndoSink([](TSequencer*, TWriteControllersUndo& Step) {
    TUndoView V{Step.TrackNumber, Step.Caption, {}};
    if (Step.Tracks && Step.Tracks->Count() > 0) V.Events = View(Step.Tracks->GetTrack(0)->Events());
    gSteps.push_back(V);
  });
}

// Swapping empties the shared list, so a second call with no write between returns nothing.
std::vector<TUndoView> TakeUndoSteps() {
  std::vector<TUndoView> R;
  R.swap(gSteps);
  return R;
}

}  // namespace songtest
