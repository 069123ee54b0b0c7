/*
 * Turns rendered blocks into 16-bit samples and passes them in larger pieces to the disk streamer,
 * and loads and saves the window's settings. Feed gathers samples in fBuffer, updating the clip
 * count, and the meters if they are on, even when nothing is streamed. Start replaces that buffer
 * under a handshake of fReallocating and fBusy, so that Feed does not use it meanwhile.
 */
#include "engine/monitors/outputstreamer.h"

#include <random>
#include <thread>

#include "foundation/base/qnstreams.h"
#include "foundation/base/qnsystem.h"

std::string StreamSettingsPath() { return SystemDir + "Config/envStreamToDisk.env"; }

TStreamSettings LoadStreamSettings(const std::string& FileName, const std::string& DefaultFolder) {
  TStreamSettings s;
  TFileStream f(FileName, fmOpenRead);
  bool ok = f.IsOpen() && StreamCheckSignature(f, kSignatureStreamToDisk);
  if (ok) {
    Integer size = 0;
    Byte ow = 0, silent = 0, ram = 0, meters = 1;
    ShortString name;
    // The fields are read in the order SaveStreamSettings writes them; one that cannot be read
    // ends the chain, and the defaults replace the whole set.
    ok = StreamReadInteger(f, size) && StreamReadByte(f, ow) && StreamReadByte(f, silent) &&
         StreamReadByte(f, ram) && StreamReadShortString(f, name) && StreamReadByte(f, meters);
    if (ok) {
      s.BufferSize = std::clamp<Integer>(size, 64, 100000);
      s.Overwrite = ow != 0;
      s.Silent = silent != 0;
      s.Ram = ram != 0;
      s.FileName = name;
      s.MetersOn = meters != 0;
    }
  }
  if (!ok) {
    s = TStreamSettings{};
    std::random_device rd;
    std::mt19937 r(rd());
    s.FileName = DefaultFolder + "dEduzoRazizo" + std::to_string(r() % 20000) +
                 std::to_string(r() % 1000) + ".wav";
  }
  return s;
}

bool SaveStreamSettings(const std::string& FileName, const TStreamSettings& S) {
  TSafeFileStream f(FileName);
  if (!f.IsOpen()) return false;
  StreamWriteSignature(f, kSignatureStreamToDisk);
  StreamWriteInteger(f, S.BufferSize);
  StreamWriteByte(f, S.Overwrite);
  StreamWriteByte(f, S.Silent);
  StreamWriteByte(f, S.Ram);
  StreamWriteShortString(f, S.FileName);
  StreamWriteByte(f, S.MetersOn);
  return f.Commit();
}

// Feed may run before Start, so 25000 values are ready for it.
TOutputStreamer::TOutputStreamer() : fBuffer(50000 / 2, 0) {}

bool TOutputStreamer::Start(Integer BufferSize) {
  fPos = 0;
  fClipped.store(0);
  fBufferSize = std::clamp<Integer>(BufferSize, 64, 100000);
  const Integer bytes = fBufferSize * 2;
  // Feed raises fBusy and then looks at this flag again; Start raises the flag and then waits for
  // fBusy. Whichever comes first, one of them sees the other.
  fReallocating.store(true);
  while (fBusy.load()) std::this_thread::yield();
  // The spare 4048 bytes hold the block that crosses the buffer's end.
  fBuffer.assign(size_t(bytes + 4048) / 2, 0);
  fReallocating.store(false);
  fStreamer.SetActive(false);
  if (!fStreamer.Start()) return false;
  fStreaming.store(true);
  return true;
}

void TOutputStreamer::Stop() {
  fStreamer.Stop();
  fStreaming.store(false);
}

void TOutputStreamer::Feed(const Single* Data, Integer Count, bool ProjectPlaying) {
  if (fReallocating.load() || Data == nullptr || Count <= 0) return;
  fBusy.store(true);
  if (fReallocating.load()) {
    fBusy.store(false);
    return;
  }
  // Cueing acts on changes of the play state, so a stream started while the project stands still
  // runs on until a play has begun and ended.
  if (fCue.load()) {
    if (fWasPlaying && !ProjectPlaying && fStreaming.load()) fStreaming.store(false);
    if (!fWasPlaying && ProjectPlaying && !fStreaming.load()) {
      fPos = 0;
      fClipped.store(0);
      fStreaming.store(true);
    }
    fWasPlaying = ProjectPlaying;
  }
  fBlockLength.store(Count);
  // Buffered values go out before a block that would reach the limit: with a limit of 512 and
  // blocks of 200, the third finds 400 waiting and sends 800 bytes.
  if (fPos + Count >= fBufferSize) {
    if (fStreaming.load() && fStreamer.Active()) fStreamer.WriteBlock(fBuffer.data(), fPos * 2);
    fPos = 0;
  }
  const bool meters = fMetersOn.load();
  Integer clipped = fClipped.load();
  const Integer room = Integer(fBuffer.size()) - fPos;
  const Integer n = std::min(Count, room);
  for (Integer i = 0; i < n; ++i) {
    const SmallInt v = StreamSample(Data[i], clipped);
    if (meters) (i % 2 == 0 ? fLeft : fRight).Input(v);
    fBuffer[size_t(fPos++)] = v;
  }
  fClipped.store(clipped);
  fBusy.store(false);
}
