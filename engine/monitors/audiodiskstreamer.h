// Writes what the stream-to-disk window hands it into a 16-bit PCM WAV
// file. The render thread only copies each buffer into a ring; a writer
// thread puts it on disk at once or, in RAM mode, collects it in memory
// chunks that go to disk when the stream stops.
#pragma once

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/recorders/blockwriter.h"
#include "foundation/audio/wavehelpers.h"

// The final write of a RAM stream reports here (GUI thread).
class TStreamProgress {
 public:
  virtual ~TStreamProgress() = default;
  virtual void Begin(Integer Chunks) = 0;
  virtual void Step(Integer Done, Cardinal BytesSoFar, Integer Left) = 0;
  virtual void End() = 0;
};

class TAudioDiskStreamer {
 public:
  // The largest buffer WriteBlock takes (the window's buffer, 100000
  // values of 2 bytes and its spare).
  static constexpr uint32_t kMaxBlock = 204048;
  static constexpr Integer kChunkBytes = 200000;
  static constexpr Integer kReducedChunkBytes = 100000;

  TAudioDiskStreamer();
  virtual ~TAudioDiskStreamer();

  // GUI thread.
  virtual bool Start();
  virtual void Stop();
  virtual void FreeChunks();

  // Render thread: queues the bytes; false when not active or dropped.
  bool WriteBlock(const void* Data, Integer Bytes);

  void SetFileName(const std::string& Name) { fFileName = Name; }
  const std::string& FileName() const { return fFileName; }
  void SetFormat(const TWaveFormat& F) { fFormat = F; }
  void SetRamMode(bool On) { fRamMode = On; }
  void SetOverwrite(bool On) { fOverwrite = On; }
  void SetActive(bool On) { fActive.store(On); }
  bool Active() const { return fActive.load(); }
  bool Busy() const { return fBusy.load(); }
  Cardinal BytesWritten() const { return fBytesWritten.load(); }
  Cardinal SamplesWritten() const { return fSamplesWritten.load(); }
  Integer ChunkCount() const { return Integer(fChunks.size()); }
  void SetProgress(TStreamProgress* P) { fProgress = P; }
  // Called on the writer thread after a short write (stop) or when no RAM
  // chunk could be had (error); the receiver moves to the GUI thread.
  void SetOnStop(std::function<void()> F) { fOnStop = std::move(F); }
  void SetOnError(std::function<void()> F) { fOnError = std::move(F); }
  // Tests: the chunk allocator (nullptr when memory ran out).
  void SetChunkAllocator(std::function<Byte*(Integer Bytes)> A) { fAllocate = std::move(A); }

 private:
  struct TChunk {
    std::unique_ptr<Byte[]> Data;
    Integer Capacity = 0;
    Integer Used = 0;
    bool Reduced = false;
  };
  bool NewChunk();
  void Sink(const uint8_t* Data, uint32_t Bytes);
  void Finish();

  std::atomic<bool> fActive{false};
  std::atomic<bool> fBusy{false};
  std::atomic<bool> fFailed{false};
  std::string fFileName;
  TWaveFormat fFormat{};
  std::unique_ptr<std::fstream> fFile;
  Cardinal fDataOffset = 44;
  Cardinal fPreviousData = 0;
  std::vector<TChunk> fChunks;
  std::atomic<Cardinal> fSamplesWritten{0};
  std::atomic<Cardinal> fBytesWritten{0};
  bool fRamMode = false;
  bool fOverwrite = true;
  TStreamProgress* fProgress = nullptr;
  std::function<void()> fOnStop, fOnError;
  std::function<Byte*(Integer)> fAllocate;
  std::unique_ptr<TBlockWriter> fWriter;
};

// The header's data size while a stream runs; Stop writes the real one.
constexpr Cardinal kStreamPlaceholderSize = 1234;
