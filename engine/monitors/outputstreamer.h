// The render-side half of the stream-to-disk window: converts every
// rendered block to 16-bit samples (1.0 = 4096), counts what clips, feeds
// two level meters and hands full buffers to the disk streamer. The window
// (GUI thread) starts and stops it and shows its counters.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "engine/monitors/audiodiskstreamer.h"
#include "engine/monitors/vulevel.h"

// Settings of "Config/envStreamToDisk.env".
struct TStreamSettings {
  Integer BufferSize = 512;
  bool Overwrite = true;
  bool Silent = false;
  bool Ram = false;
  std::string FileName;
  bool MetersOn = true;
};
std::string StreamSettingsPath();
// A missing file or one without its signature gives the defaults, with the
// file name from DefaultFolder.
TStreamSettings LoadStreamSettings(const std::string& FileName, const std::string& DefaultFolder);
bool SaveStreamSettings(const std::string& FileName, const TStreamSettings& S);

// One value to its 16-bit sample; Clipped counts the values beyond range.
inline SmallInt StreamSample(Single V, Integer& Clipped) {
  const Single x = V * 4096.0f;
  if (x > 32767.0f) {
    ++Clipped;
    return 32767;
  }
  if (x < -32768.0f) {
    ++Clipped;
    return -32768;
  }
  if (x != x) return 0;
  return SmallInt(std::nearbyint(x));
}

class TOutputStreamer {
 public:
  TOutputStreamer();

  // GUI thread. Start replaces the buffer (BufferSize values), waiting for
  // a block in conversion to finish, and starts the streamer.
  bool Start(Integer BufferSize);
  void Stop();
  TAudioDiskStreamer& Streamer() { return fStreamer; }
  const TAudioDiskStreamer& Streamer() const { return fStreamer; }

  // Render thread: one block of interleaved values.
  void Feed(const Single* Data, Integer Count, bool ProjectPlaying);

  void SetCueToProject(bool On) { fCue.store(On); }
  void SetMetersOn(bool On) { fMetersOn.store(On); }
  bool MetersOn() const { return fMetersOn.load(); }
  bool Streaming() const { return fStreaming.load(); }
  Integer Clipped() const { return fClipped.load(); }
  Integer LastBlockLength() const { return fBlockLength.load(); }
  TVULevel& Left() { return fLeft; }
  TVULevel& Right() { return fRight; }
  bool Busy() const { return fBusy.load(); }

 private:
  TAudioDiskStreamer fStreamer;
  std::vector<SmallInt> fBuffer;
  Integer fBufferSize = 512;
  Integer fPos = 0;
  std::atomic<Integer> fClipped{0};
  std::atomic<Integer> fBlockLength{0};
  std::atomic<bool> fStreaming{false};
  std::atomic<bool> fCue{false};
  std::atomic<bool> fMetersOn{true};
  bool fWasPlaying = false;
  std::atomic<bool> fBusy{false};
  std::atomic<bool> fReallocating{false};
  TVULevel fLeft, fRight;
};
