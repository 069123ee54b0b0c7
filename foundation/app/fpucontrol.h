// The floating-point control state. On x86 two units compute: the x87 (whose
// control word the old run-time library set) and SSE, which does all float
// and double arithmetic here. Setting a control word sets the exception masks
// of both; the x87 precision bits only matter for long double; rounding is
// left as it is.
#pragma once

#include "foundation/base/qntypes.h"

// All six exceptions masked, 64-bit precision, affine infinity.
constexpr Word kFPUMaskAllExceptions = 0x133F;

void SetFPUControlWord(Word ControlWord);
Word GetFPUControlWord();
// Back to the state the process started with.
void RestoreDefaultFPUControl();
