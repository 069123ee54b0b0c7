// The built-in event limiter every edit tool starts from, the per-tool
// changes to it, and the built-in chord sequence.
#pragma once

#include "foundation/base/qntypes.h"
#include "sequencer/edittools/eventlimits.h"

// The edit tools' codes as the limiter knows them.
enum TEditToolCode : Byte {
  etlRandomize = 0,
  etlSimplePitchRandomize = 1,
  etlSearch = 2,
  etlReplace = 3,
  etlTranspose = 4,
  etlCut = 5,
  etlCopy = 6,
  etlFX1 = 7,
  etlLengthPercent = 8,
  etlLengthFixed = 9,
  etlQuantize = 10,
  etlTimeShift = 11,
  etlTool12 = 12,
  etlScaleVelocity = 13,
  etlThinData = 14,
  etlRhythmQuantize = 15,
  etlInterpolateReplace = 16,
  etlHarmonize = 17,
  etlRandomSequence = 18,
  etlAddControllers = 19,
  etlForceToKey = 20,
};

// Every field from offset 66 to 156 to its built-in value, the note table
// cleared and off, the chord sequence built in and off, then the tool's
// changes: notes only for tools 4, 8, 9, 10, 15, 17, 18 and 19; for 14 no
// notes and no text, lyric, SysEx or cue events; for 20 notes only with
// just the key window. Tool code, name and the events switch stay.
void InitEventFilter(Integer Tool, TEventLimits& Limits);
// True when any of the twelve event-kind switches is on.
bool AnyEventFilterActive(const TEventLimits& Limits);
// Every kind switch and window switch off except those of notes.
void EnableOnlyNoteEvents(TEventLimits& Limits);
// All 152 flags of the note table to Value.
void FillByteRange(Byte Value, TNoteTable& Mask);
// 32 chords "Chord1" of share 25 with no pitch class, then C Major, C Major,
// F Major and G Major; count 4.
void InitChordSlots(TChordSequence& Chords);
