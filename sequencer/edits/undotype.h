// The kinds of undo snapshots; each selects which lists a snapshot holds
// and how undo and redo put them back.
#pragma once

#include "foundation/base/qntypes.h"

enum TUndoType : Integer {
  utNoteModify = 0,
  utNoteInsert,
  utNoteDelete,
  utEventDelete,
  utEraseNotes,
  utCtrlDraw,
  utTempoDraw,
  utPaste,
  utPasteToTrack,
  utCut,
  utDelete,
  utTrackDelete,
  utTrackCopy,
  utTrackInsert,
  utEvents,
  utTracks,
  utNoteFormat,
  utThinData,
  utScaleVelocity,
  utTranspose,
  utTimeShift,
  utLengthFixed,
  utLengthPercentage,
  utRandomize,
  utQuantize,
  utRhythmQuantize,
  utInterpolate,
  utHarmonize,
  utRandomSequence,
  utAddCtrls,
  utForceKey,
  utFormatDurations,
  utRecord,
  utWriteControllers,
  // The marker list as one step (the markers window's OK).
  utMarkers,
};
