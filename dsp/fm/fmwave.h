// The 32 waveforms of the FM instrument cards as a function of the phase.
#pragma once

#include "foundation/base/qntypes.h"

// The value of waveform Type at Phase (in cycles for most types). The type
// is read as a signed byte; any type outside 0..31 gives type 30 (a sine).
// The noise types draw from a generator of the calling thread.
Single FMWaveValue(Byte Type, Single Phase);
