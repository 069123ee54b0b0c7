// The sound engine's audio output sent to a test client's capture port.
#pragma once

#include <string>

#include "engine/devices/mmaudio.h"
#include "engine/devices/systemdrivers.h"

namespace jacktest {

// Selects only the JACK port of ClientName as the engine's output, with
// buffers long enough by default for a machine loaded beyond its cores;
// nullptr when the engine has no such driver or port.
inline TMMAudioOutDevices* SelectJackOutput(const std::string& ClientName, Integer BufferLength = 4096,
                                            Integer BufferCount = 8, Integer LatencyBuffers = 6) {
  auto* driver = dynamic_cast<TKQWindowsMMDriver*>(SoundEngine()->AudioDriver());
  if (driver == nullptr) return nullptr;
  TMMAudioOutDevices* out = driver->OutputList();
  if (!out->SelectOnly("JACK: " + ClientName)) return nullptr;
  out->SetBufferLength(BufferLength);
  out->SetBufferCount(BufferCount);
  out->SetLatencyBuffers(LatencyBuffers);
  return out;
}

}  // namespace jacktest
