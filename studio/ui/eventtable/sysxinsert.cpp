/*
 * Adds one event that names a SysEx bank to a track. Questions and refusals come before BeginEdit,
 * so an insert stopped there leaves the track and its undo steps as they were.
 */
#include "studio/ui/eventtable/sysxinsert.h"

#include "foundation/base/qnmessages.h"
#include "sequencer/edits/undo.h"
#include "sequencer/song/sequencer.h"
#include "sequencer/song/songrecords.h"
#include "studio/ui/songdialogs/sysxdialogs.h"

bool InsertSysXEvent(TSequencer* S, Integer Tick, Integer TrackNumber) {
  if (!S) return false;
  const Integer Bank = SelectSysXBankDialog(S);
  // A negative number is not looked up and ends in the same message as an unknown bank.
  const TSysXBank* B = Bank >= 0 ? S->SysXBanks()->FindBank(Bank) : nullptr;
  if (!B) {
    ShowErrorMessage("That bank does not exist .");
    return false;
  }
  if (B->Data.empty() && !ShowConfirmation("There is no SysX data defined for that bank . Proceed ?")) return false;
  TSequencerTrack* Track = S->Tracks()->FindTrack(TrackNumber);
  if (!Track) {
    ShowErrorMessage("The track you selected does not exist !");
    return false;
  }
  if (!S->BeginEdit()) {
    S->EndEdit();
    return false;
  }
  // Created only after BeginEdit succeeded: no return lies between here and the insert, so the
  // record cannot leak.
  TEventRecord* E = NewEventRecord();
  E->Kind = ekSysEx;
  E->Time = Tick < 0 ? 0 : Tick;
  // The event holds the bank's number, not its bytes.
  E->Data1 = Bank;
  // The snapshot's list holds the inserted event: undo takes it out again.
  auto U = TakeUndoSnapshot("Insert SysX Event", utNoteInsert, S);
  U->SetTrack(SmallInt(TrackNumber));
  if (U->Tracks() && U->Tracks()->Count() > 0) {
    U->Tracks()->GetTrack(0)->RenumberSilently(SmallInt(TrackNumber));
    // The track takes E itself, so the snapshot needs a copy of its own.
    U->Tracks()->GetTrack(0)->Events()->Add(DuplicateEventRecord(E));
  }
  if (U->AfterTracks() && U->AfterTracks()->Count() > 0)
    U->AfterTracks()->GetTrack(0)->RenumberSilently(SmallInt(TrackNumber));
  Track->Events()->Insert(FindEventInsertIndex(Track->Events(), E->Time, S), E);
  S->PushUndo(std::move(U));
  S->EndEdit();
  S->TracksChanged();
  return true;
}
