// What the rack feeds after every render pass: the slice it handed out
// (interleaved stereo values) and the clock in milliseconds. Runs on the
// rendering thread; a monitor must not wait, allocate or touch a file.
// Data may be changed in place (a silent stream clears what goes out).
#pragma once

#include "foundation/base/qntypes.h"

class TOutputMonitor {
 public:
  virtual ~TOutputMonitor() = default;
  virtual void MonitorBuffer(Single* Data, Integer Count, Integer TimeMs) = 0;
};
