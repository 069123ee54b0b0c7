// SoundEngine.CFG: the engine's own keys and the audio device lists' keys
// of both drivers, as the engine reads them at start before it opens the
// devices with the buffers they name.
#include <cstdint>
#include <memory>

#include "engine/devices/mmaudio.h"
#include "engine/drivers/kqdriverbase.h"
#include "engine/soundengine.h"
#include "foundation/fuzz/fuzzsupport.h"

namespace {

// The list's keys without a system device behind it.
class TFuzzList : public TMMAudioDevices {
 public:
  TFuzzList(std::string Section, const TAudioListDefaults& D)
      : TMMAudioDevices(nullptr, D), FSection(std::move(Section)) {}
  std::string SectionName() const override { return FSection; }
  std::string FSection;
};

void CheckList(TKQAudioDevices& L) {
  L.LoadSettings();
  // Opening a device allocates count x (length + spare) samples, in 32-bit
  // indexes: what a file may ask for stays far below that.
  vornafuzz::Require(L.BufferLength() >= 2 && L.BufferLength() <= kMaxAudioBufferLength,
                     "buffer length in range");
  vornafuzz::Require(L.BufferCount() >= 2 && L.BufferCount() <= kMaxAudioBufferCount,
                     "buffer count in range");
  vornafuzz::Require((Int64(L.BufferLength()) + 1024) * Int64(L.BufferCount()) <= (Int64(1) << 31) / 4,
                     "buffers fit their indexes");
  vornafuzz::Require(L.BufferLength() % 2 == 0, "an even buffer length");
  L.LatencyMs();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  vornafuzz::WriteBytes(SoundEngineConfigPath(), Data, Size);
  {
    TKQSoundEngine Engine;
    Engine.LoadConfig();
  }
  TFuzzList Out("WINDOWSAUDIO_OUTPUT", MMOutputListDefaults());
  CheckList(Out);
  TFuzzList In("WINDOWSAUDIO_INPUT", MMInputListDefaults());
  CheckList(In);
  return 0;
}
