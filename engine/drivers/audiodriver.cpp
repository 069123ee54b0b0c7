/*
 * Keeps a table of factories by driver index and creates drivers from it. The null and silent
 * drivers bypass the table and are built directly, while other indices need a registered factory.
 * The table is shared between threads under gFactoryLock.
 */
#include "engine/drivers/audiodriver.h"

#include <array>
#include <mutex>

#include "foundation/base/qnmessages.h"

const char* const kNullDriverSetupText = "No valid audio driver selected .";

namespace {

std::mutex gFactoryLock;
// The braces set all entries to null, which means that no factory is registered.
std::array<TKQAudioDriverFactory, 256> gFactories{};

}  // namespace

TKQAudioDriver::TKQAudioDriver(TKQSoundEngine* Engine) : TKQSoundDriver(Engine) {
  MakePCMFormat(2, 44100, 16, fDefaultFormat);
}

void TKQAudioDriver::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TKQSoundDriver::SetSampleRate(SampleRate, BlockMs);
  fDefaultFormat.nSamplesPerSec = static_cast<Cardinal>(SampleRate);
  // Four bytes per frame matches the constructor's two channels of 16 bits: 44100 gives 176400
  // bytes per second.
  fDefaultFormat.nAvgBytesPerSec = static_cast<Cardinal>(SampleRate) * 4u;
}

bool TKQNullAudioDriver::ShowSetupDialog() {
  ShowErrorMessage(kNullDriverSetupText);
  return false;
}

void RegisterAudioDriverClass(Byte Index, TKQAudioDriverFactory Factory) {
  if (Index == kAudioDriverNull || Index == kAudioDriverSilent) return;
  std::lock_guard<std::mutex> g(gFactoryLock);
  gFactories[Index] = Factory;
}

bool IsValidAudioDriverIndex(Integer Index) {
  return Index == kAudioDriverWindowsMM || Index == kAudioDriverDirectSound ||
         Index == kAudioDriverNull || Index == kAudioDriverSilent;
}

bool AudioDriverClassRegistered(Byte Index) {
  if (Index == kAudioDriverNull || Index == kAudioDriverSilent) return true;
  std::lock_guard<std::mutex> g(gFactoryLock);
  return gFactories[Index] != nullptr;
}

TKQAudioDriver* CreateAudioDriverOfIndex(Byte Index, TKQSoundEngine* Engine) {
  if (Index == kAudioDriverNull) return new TKQNullAudioDriver(Engine);
  if (Index == kAudioDriverSilent) return new TKQSilentDriver(Engine);
  // The pointer is copied under the lock and called after its release, so a slow factory, or one
  // that registers drivers itself, cannot block on gFactoryLock.
  TKQAudioDriverFactory f;
  {
    std::lock_guard<std::mutex> g(gFactoryLock);
    f = gFactories[Index];
  }
  return f != nullptr ? f(Engine) : nullptr;
}
