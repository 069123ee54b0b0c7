/*
 * Turns card parameters into controller events and puts them into song tracks. The path of a full
 * write runs from WriteParametersToTrack through the track dialog, the time question and the
 * confirmation to WriteParametersAt, which inserts the events and hands an undo step to the sink.
 * A single recorded move takes the shorter way through RecordParameterMove, with one event and no
 * undo step. Both get the value from MakeControllerEvent and insert under the lock through
 * InsertEvent.
 */
#include "rack/ui/writetotrack.h"
#include "foundation/base/hookregistry.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsysutils.h"
#include "foundation/ui/qnforms.h"
#include "rack/ui/rackdialogs.h"
#include "sequencer/song/sequencer.h"

namespace {

TWriteTrackDialogHook& DialogHook() {
  static TWriteTrackDialogHook H;
  return H;
}
TWriteControllersUndoSink& UndoSink() {
  static TWriteControllersUndoSink S;
  return S;
}

void InsertEvent(TSequencerTrack* Track, TEventRecord* E) {
  TTrackEventList* L = Track->Events();
  // Playback reads the event lists on the timer thread under this lock.
  TAppLockGuard G;
  // The index is looked up under the same lock as the insertion, since a change of the list in
  // between would make it wrong.
  L->Insert(FindEventInsertIndex(L, E->Time), E);
}

}  // namespace

void SetWriteTrackDialogHook(TWriteTrackDialogHook Hook) { DialogHook() = std::move(Hook); }
VORNA_REGISTER_HOOK("SetWriteTrackDialogHook", Answer, DialogHook());
void SetWriteControllersUndoSink(TWriteControllersUndoSink Sink) { UndoSink() = std::move(Sink); }

TAForm_WriteTrack::TAForm_WriteTrack(QWidget* Parent) : QDialog(Parent) {
  setObjectName("TAForm_WriteTrack");
  setWindowTitle(QStringLiteral("Write To Track"));
  setWindowFlags(windowFlags() | Qt::Tool);
  lbTracks = new QListWidget(this);
  lbTracks->setObjectName("lbTracks");
  btnOk = new QPushButton(QStringLiteral("&Ok"), this);
  btnOk->setObjectName("btnOk");
  btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  btnCancel->setObjectName("btnCancel");
  // AskWriteTrack takes 1 as Ok. Cancel gives 2 and Escape gives 0, and both count there as no
  // choice.
  connect(btnOk, &QPushButton::clicked, this, [this] { done(1); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
  auto* L = new QVBoxLayout(this);
  L->addWidget(lbTracks);
  auto* B = new QHBoxLayout;
  B->addStretch(1);
  B->addWidget(btnOk);
  B->addWidget(btnCancel);
  L->addLayout(B);
  resize(260, 240);
}

std::string WriteTrackLine(Integer Number, const std::string& Name) {
  const std::string N = std::to_string(Number);
  return Trim(Name).empty() ? N + "-Track is not named ..." : N + "-" + Name;
}

TSequencerTrack* AskWriteTrack(TSequencer* Song, Integer CardID, QWidget* Parent) {
  if (!Song) return nullptr;
  TSequencerTracks* Tracks = Song->Tracks();
  TAForm_WriteTrack D(Parent);
  for (Integer i = 0; i < Tracks->Count(); ++i) {
    TSequencerTrack* T = Tracks->GetTrack(i);
    if (T->TrackType() == ttSynth && T->Port() == CardID)
      D.lbTracks->addItem(AnsiToQString(WriteTrackLine(T->TrackNUmber(), T->Name())));
  }
  if (D.lbTracks->count() == 0) return nullptr;
  D.lbTracks->setCurrentRow(0);
  if (DialogHook()) DialogHook()(&D);
  if (D.exec() != 1) return nullptr;
  if (D.lbTracks->currentRow() < 0 || D.lbTracks->selectedItems().isEmpty()) {
    ShowErrorMessage("No Track selected ...");
    return nullptr;
  }
  const std::string Line = QStringToAnsi(D.lbTracks->currentItem()->text());
  // Rows leave out tracks of other ports and types, so a row index is no track index. The number
  // at the start of the line leads back: "3-Bass" gives track 3.
  return Tracks->FindTrack(GetStartNumFromStr(Line, '-'));
}

Integer ScaledControllerValue(const TToneCellController& P) {
  Integer R = 0;
  if (P.ControllerKind == 20 || P.ControllerKind == 21) R = 16383;
  else if (P.ControllerKind == 176) R = 127;
  if (R == 0 || P.Max == P.Min) return 0;
  // Places the value in its range as a percentage and scales that to the controller. For kind 176,
  // 50 in 0..200 is 25 percent, and 25 * 127 / 100 = 31.75 becomes 32. A value of 300 would give
  // 190.5 and is clamped to 127.
  const Single Percent = static_cast<Single>(P.Value - P.Min) * 100.0f / static_cast<Single>(P.Max - P.Min);
  return std::clamp<Integer>(RoundToInt(Percent * static_cast<Single>(R) / 100.0f), 0, R);
}

TEventRecord* MakeControllerEvent(const TToneCellController& P, Integer Tick) {
  TEventRecord* E = NewEventRecord();
  E->Kind = P.ControllerKind;
  E->Time = Tick;
  E->Data1 = P.ControllerNumber;
  E->Data2 = ScaledControllerValue(P);
  E->Duration = 0;
  // A default that WriteParametersAt and RecordParameterMove replace with the track's channel
  // before they insert the event.
  E->Channel = 1;
  return E;
}

void WriteParametersAt(TSequencer* Song, TSequencerTrack* Track, const TToneCellControllers& Params,
                       Integer Start, Integer Tick) {
  if (!Song || !Track) return;
  Song->SetModified(true);
  TWriteControllersUndo Step;
  Step.Tracks = std::make_unique<TSequencerTracks>(Song);
  TSequencerTrack* Copy = Step.Tracks->AddTrackCopy(Track, false);
  Step.TrackNumber = Track->TrackNUmber();
  for (Integer i = std::max<Integer>(0, Start); i < static_cast<Integer>(Params.size()); ++i) {
    TEventRecord* E = MakeControllerEvent(Params[static_cast<size_t>(i)], Tick);
    E->Channel = Track->Channel();
    InsertEvent(Track, E);
    // A duplicate, so the live track and the undo step do not share a record. Appending keeps the
    // copy in order, because these events all carry the same tick.
    Copy->Events()->Add(DuplicateEventRecord(E));
  }
  // The step is a local that dies on return, so a sink that wants to keep the events has to move
  // Tracks out of it.
  if (UndoSink()) UndoSink()(Song, Step);
  Song->SelectionChanged();
}

bool WriteParametersToTrack(TSequencer* Song, Integer CardID, const TToneCellControllers& Params,
                            QWidget* Parent) {
  TSequencerTrack* Track = AskWriteTrack(Song, CardID, Parent);
  if (!Track) {
    ShowInfoMessage("No track to write to !");
    return false;
  }
  TSongTimeQuestion Q;
  Q.StartTick = Song->PlayPositionTick();
  Song->TickToBarBeat(Q.StartTick, Q.Bar, Q.Beat, Q.Tick);
  Q.TicksPerBeat = Song->TPQN();
  Integer Tick = 0;
  // Nothing has been written to the song up to here, so cancelling the time question needs no
  // clean-up.
  if (!AskSongTime("Enter time ...", Q, Tick)) return false;
  const bool All = ShowConfirmation("Write Volume,Pan,Mute And Solo ?");
  // No starts at index 4, so Params must hold Volume, Pan, Mute and Solo as its first four
  // entries. With 10 parameters, Yes writes 10 events and No writes 6.
  WriteParametersAt(Song, Track, Params, All ? 0 : 4, Tick);
  return true;
}

bool SongPlaying(TSequencer* Song) { return Song && Song->Playing(); }
bool SongPlayingAndRecording(TSequencer* Song) { return Song && Song->Playing() && Song->Recording(); }
bool SongHasTracks(TSequencer* Song) { return Song && Song->Tracks()->Count() > 0; }
Integer TrackNumberOf(TSequencerTrack* Track) { return Track ? Track->TrackNUmber() : -1; }
TSequencerTrack* FindSongTrack(TSequencer* Song, Integer Number) {
  return Song ? Song->Tracks()->FindTrack(Number) : nullptr;
}

// Does not test whether the song is recording, so the caller has to decide that first. The event
// gets the play position at the moment of this call.
void RecordParameterMove(TSequencer* Song, TSequencerTrack* Track, const TToneCellController& P) {
  if (!Song || !Track) return;
  TEventRecord* E = MakeControllerEvent(P, Song->PlayPositionTick());
  E->Channel = Track->Channel();
  InsertEvent(Track, E);
  Song->SetModified(true);
}

void SongSetModified(TSequencer* Song) {
  if (Song) Song->SetModified(true);
}
void SongSelectionChanged(TSequencer* Song) {
  if (Song) Song->SelectionChanged();
}
void SongRefreshTracks(TSequencer* Song) {
  if (Song) Song->Tracks()->RefreshAll();
}
