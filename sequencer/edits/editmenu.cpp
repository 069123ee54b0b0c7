// The commands of the edit menu: each asks for its values, prepares the
// limiter of its tool (shown in the limiter dialog when the command says
// so) and runs its operation under one undo snapshot.
#include "foundation/base/qnmessages.h"
#include "sequencer/edits/editdialogs.h"
#include "sequencer/edits/edithelpers.h"
#include "sequencer/edits/undo.h"
#include "sequencer/edittools/builtinpresets.h"

namespace {

// Turns a confirmed dialog into one undoable change of the song. The value dialogs work on local
// copies, which go back to FEditParams or FEditTools only on confirmation, so a cancel there
// leaves the old settings. The filter in FEditTools.Limits is shared by the commands, so each one
// prepares it again before use. Control then passes to ApplyEditOperation for the numbered
// operations, or to InSnapshot for edits that walk the tracks themselves. A false result can mean
// a cancel, no dialogs installed or nothing changed.
TEditDialogs* Dialogs() { return EditDialogs(); }

}  // namespace

bool TSequencer::ScaleVelocitiesDialog() {
  TSongEditParams& p = FEditParams;
  Integer s = p.ScaleVelStart, e = p.ScaleVelEnd;
  Byte limited = p.ScaleVelLimited, random = p.ScaleVelRandom, percent = p.ScaleVelPercent;
  if (!Dialogs() || !Dialogs()->ScaleVelocity(s, e, limited, random, percent)) return false;
  // These must be stored before the operation starts: eoScaleVelocity gets 0 as its value and
  // reads the start, end, random and percent settings straight from FEditParams.
  p.ScaleVelStart = s, p.ScaleVelEnd = e, p.ScaleVelLimited = limited, p.ScaleVelRandom = random;
  p.ScaleVelPercent = percent;
  TEventLimits& L = FEditTools.Limits;
  InitEventFilter(etlScaleVelocity, L);
  // The values are already stored at this point, so cancelling the limiter stops the edit but
  // keeps what was typed for the next time the command is opened.
  if (limited && !RunEventLimiterDialog(etlScaleVelocity, L)) return false;
  return ApplyEditOperation("Scale Velocities", utScaleVelocity, false, L, 0, eoScaleVelocity);
}

bool TSequencer::FixedLengthDialog() {
  TSongEditParams& p = FEditParams;
  Integer length = p.FixedLength;
  Byte limited = p.FixedLengthLimited;
  if (!Dialogs() || !Dialogs()->LengthFixed(length, limited)) return false;
  p.FixedLength = length, p.FixedLengthLimited = limited;
  TEventLimits& L = FEditTools.Limits;
  InitEventFilter(etlLengthFixed, L);
  if (limited && !RunEventLimiterDialog(etlLengthFixed, L)) return false;
  return ApplyEditOperation("Set Fixed Note Lengths", utLengthFixed, false, L, length, eoFixedLength);
}

bool TSequencer::LengthPercentDialog() {
  TSongEditParams& p = FEditParams;
  Integer percent = p.LengthPercent;
  Byte limited = p.LengthLimited, durations = p.ScaleDurations, starts = p.ScaleStartTimes;
  if (!Dialogs() || !Dialogs()->LengthPercent(percent, limited, durations, starts)) return false;
  p.LengthPercent = percent, p.LengthLimited = limited, p.ScaleDurations = durations, p.ScaleStartTimes = starts;
  TEventLimits& L = FEditTools.Limits;
  InitEventFilter(etlLengthPercent, L);
  if (limited && !RunEventLimiterDialog(etlLengthPercent, L)) return false;
  // Only the percentage travels as the value argument. Whether it applies to durations, to start
  // times or to both is read from FEditParams by the operation.
  return ApplyEditOperation("Scale Length's By Percentages", utLengthPercentage, false, L, percent, eoLengthPercent);
}

bool TSequencer::TimeShiftDialog() {
  TSongEditParams& p = FEditParams;
  Integer ticks = p.TimeShift;
  Byte limited = p.TimeShiftLimited;
  if (!Dialogs() || !Dialogs()->TimeShift(ticks, limited)) return false;
  p.TimeShift = ticks, p.TimeShiftLimited = limited;
  TEventLimits& L = FEditTools.Limits;
  InitEventFilter(etlTimeShift, L);
  if (limited && !RunEventLimiterDialog(etlTimeShift, L)) return false;
  // The true flag makes the shift cover the tempo, marker and meter lists as well as the events,
  // and makes it record both the before and the after state for undo.
  const bool changed = ApplyEditOperation("Timeshift", utTimeShift, true, L, ticks, eoTimeShift);
  // The shift may have moved meter changes, so the bars are rebuilt; without a change they still
  // fit.
  if (changed) RebuildBarsUnderEdit();
  return changed;
}

bool TSequencer::TransposeDialog() {
  TSongEditParams& p = FEditParams;
  Integer amount = p.Transpose;
  Byte limited = p.TransposeLimited, diatonic = p.TransposeDiatonic;
  if (!Dialogs() || !Dialogs()->Transpose(amount, limited, diatonic)) return false;
  p.Transpose = amount, p.TransposeLimited = limited, p.TransposeDiatonic = diatonic;
  TEventLimits& L = FEditTools.Limits;
  InitEventFilter(etlTranspose, L);
  if (limited && !RunEventLimiterDialog(etlTranspose, L)) return false;
  // Here the flag chooses the kind of step: set, the amount is turned into a diatonic step in the
  // key at each note; clear, it is added as it stands.
  return ApplyEditOperation("Transpose", utTranspose, diatonic != 0, L, amount, eoTranspose);
}

// This limiter only selects which events are hit. The ranges the new values are drawn from come
// from a second limiter, opened inside ProcessEventsInRange.
bool TSequencer::RandomizeDialog() {
  TEventLimits& L = FEditTools.Limits;
  InitEventFilter(etlSearch, L);
  EnableOnlyNoteEvents(L);
  if (!RunEventLimiterDialog(etlSearch, L)) return false;
  return ApplyEditOperation("Randomize Events", utRandomize, false, L, 0, eoRandomize);
}

bool TSequencer::QuantizeDialog() {
  TQuantizeParams q = FEditTools.Quantize;
  if (!Dialogs() || !Dialogs()->Quantize(FTPQN, q)) return false;
  // The operation takes its grid, strength and swing from this stored copy, which is why no value
  // is passed below.
  FEditTools.Quantize = q;
  TEventLimits& L = FEditTools.Limits;
  InitEventFilter(etlQuantize, L);
  if (q.Limited && !RunEventLimiterDialog(etlQuantize, L)) return false;
  return ApplyEditOperation("Quantize", utQuantize, false, L, 0, eoQuantize);
}

bool TSequencer::RhythmQuantizeDialog() {
  TRhythmQuantizeParams r = FEditTools.RhythmQuantize;
  if (!Dialogs() || !Dialogs()->RhythmQuantize(FTPQN, r, Clipboard(), true)) return false;
  FEditTools.RhythmQuantize = r;
  TEventLimits& L = FEditTools.Limits;
  InitEventFilter(etlRhythmQuantize, L);
  if (r.Limited && !RunEventLimiterDialog(etlRhythmQuantize, L)) return false;
  return ApplyEditOperation("Quantize To Rhythm", utQuantize, false, L, 0, eoRhythmQuantize);
}

bool TSequencer::ForceToKeyDialog() {
  if (!Dialogs()) return false;
  // Three outcomes: yes opens the limiter, no runs at once with the filter as InitEventFilter left
  // it, and cancel ends the command before the filter is touched.
  const TQuestionAnswer a = Dialogs()->AskYesNoCancel("Use event limiter ?");
  if (a == qaCancel) return false;
  TEventLimits& L = FEditTools.Limits;
  InitEventFilter(etlForceToKey, L);
  if (a == qaYes && !RunEventLimiterDialog(etlForceToKey, L)) return false;
  return ApplyEditOperation("Force To Key", utForceKey, false, L, 0, eoForceToKey);
}

// The limits chosen here are the source window; the target window is asked for in
// ProcessEventsInRange, after the edit has begun. Cancelling that second dialog returns false, so
// the snapshot is dropped instead of pushed.
bool TSequencer::InterpolateDialog() {
  TEventLimits& L = FEditTools.Limits;
  InitEventFilter(etlSearch, L);
  if (!RunEventLimiterDialog(etlSearch, L)) return false;
  bool changed = false;
  if (BeginEdit()) {
    auto u = TakeUndoSnapshot("Interpolate", utInterpolate, this);
    FSnapshot = u.get();
    changed = ProcessEventsInRange(FLoopStart, FLoopEnd, false, L, 0, eoInterpolate);
    FSnapshot = nullptr;
    if (changed) PushUndo(std::move(u));
  }
  EndEdit();
  return changed;
}

namespace {

// The bracket of the edits with loops of their own: the snapshot stays
// when the edit says it changed something.
template <typename Edit>
bool InSnapshot(TSequencer* s, TUndoClipboard*& current, const char* description, TUndoType type, Edit edit) {
  bool changed = false;
  if (s->BeginEdit()) {
    auto u = TakeUndoSnapshot(description, type, s);
    current = u.get();
    changed = edit();
    current = nullptr;
    if (changed) s->PushUndo(std::move(u));
    // Sent after the edit whether or not it changed something, but not when BeginEdit refused.
    s->TracksChanged();
  }
  s->EndEdit();
  return changed;
}

}  // namespace

bool TSequencer::ThinDataDialog() {
  Integer every = FEditParams.ThinEvery;
  if (!Dialogs() || !Dialogs()->AskInteger("Thin Data", "Thin Every xth Event", every)) return false;
  FEditParams.ThinEvery = every;
  TEventLimits& L = FEditTools.Limits;
  InitEventFilter(etlThinData, L);
  // Thinning has no switch for the limiter, so its dialog is shown on each run and must be
  // confirmed.
  if (!RunEventLimiterDialog(etlThinData, L)) return false;
  // The lambda borrows locals by reference, which works because InSnapshot calls it before
  // returning. Keep it that way if the call is ever deferred.
  return InSnapshot(this, FSnapshot, "Thin Controller Data", utThinData, [&] { return ThinData(every, L); });
}

bool TSequencer::HarmonizeDialog() {
  THarmonyParams h = FEditTools.Harmony;
  if (!Dialogs() || !Dialogs()->Harmonize(h)) return false;
  FEditTools.Harmony = h;
  TEventLimits& L = FEditTools.Limits;
  InitEventFilter(etlHarmonize, L);
  if (h.Limited && !RunEventLimiterDialog(etlHarmonize, L)) return false;
  return InSnapshot(this, FSnapshot, "Harmonize", utHarmonize, [&] { return Harmonize(h, L); });
}

bool TSequencer::RandomSequenceDialog() {
  TRandomizerStruct r = FEditTools.Randomizer;
  if (!Dialogs() || !Dialogs()->Randomize(this, r)) return false;
  FEditTools.Randomizer = r;
  TEventLimits& L = FEditTools.Limits;
  InitEventFilter(etlRandomSequence, L);
  if (r.Limited && !RunEventLimiterDialog(etlRandomSequence, L)) return false;
  return InSnapshot(this, FSnapshot, "Random Sequence", utRandomSequence, [&] { return GenerateRandomSequence(L, r); });
}

bool TSequencer::AddControllersDialog() {
  TAddCtrlParams a = FEditTools.AddCtrl;
  if (!Dialogs() || !Dialogs()->AddController(a)) return false;
  FEditTools.AddCtrl = a;
  TEventLimits& L = FEditTools.Limits;
  InitEventFilter(etlAddControllers, L);
  if (a.Limited && !RunEventLimiterDialog(etlAddControllers, L)) return false;
  return InSnapshot(this, FSnapshot, "Add Controllers for notes", utAddCtrls, [&] { return AddControllers(a, L); });
}
