// The dialogs the edit commands ask their values in. The song model has no
// windows: the studio installs an implementation whose every call runs the
// dialog's launcher (copy in, show modally, copy back only on OK). Each
// returns true on OK; on Cancel the values are untouched.
#pragma once

#include <string>

#include "foundation/base/qntypes.h"

class TSequencer;
class TAudioClipboard;
struct TSongEditParams;
struct TEventLimits;
struct TQuantizeParams;
struct TRhythmQuantizeParams;
struct TRandomizerStruct;
struct THarmonyParams;
struct TAddCtrlParams;

// The answers of a Yes/No/Cancel question.
enum TQuestionAnswer : Integer { qaCancel = 0, qaYes = 1, qaNo = 2 };

class TEditDialogs {
 public:
  virtual ~TEditDialogs() = default;
  virtual bool EventLimiter(Integer tool, TEventLimits& limits) = 0;
  virtual bool Paste(Integer& repetitions, Byte& mix) = 0;
  // The five delete options of the record.
  virtual bool DeleteOptions(TSongEditParams& params) = 0;
  virtual bool ScaleVelocity(Integer& start, Integer& end, Byte& limited, Byte& random, Byte& percentages) = 0;
  virtual bool LengthFixed(Integer& length, Byte& limited) = 0;
  virtual bool LengthPercent(Integer& percent, Byte& limited, Byte& durations, Byte& startTimes) = 0;
  virtual bool TimeShift(Integer& ticks, Byte& limited) = 0;
  virtual bool Transpose(Integer& amount, Byte& limited, Byte& diatonic) = 0;
  virtual bool Quantize(Integer tpqn, TQuantizeParams& params) = 0;
  virtual bool RhythmQuantize(Integer tpqn, TRhythmQuantizeParams& params, TAudioClipboard* clipboard,
                              bool keepLimited) = 0;
  virtual bool Harmonize(THarmonyParams& params) = 0;
  virtual bool Randomize(TSequencer* sequencer, TRandomizerStruct& params) = 0;
  virtual bool AddController(TAddCtrlParams& params) = 0;
  virtual bool AskInteger(const std::string& caption, const std::string& prompt, Integer& value) = 0;
  virtual TQuestionAnswer AskYesNoCancel(const std::string& text) = 0;
};

// The program's dialogs (nullptr: every command counts as cancelled).
TEditDialogs* EditDialogs();
void SetEditDialogs(TEditDialogs* dialogs);
