// Hands blocks from a real-time thread (an audio pump, the rack's render)
// to a thread of its own that writes them: the real-time side copies into
// a ring and never waits, allocates or touches a file. A block that does
// not fit is dropped and counted.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TBlockWriter {
 public:
  // Called on the writer thread with each block in the order pushed.
  using TSink = std::function<void(int32_t Channel, const uint8_t* Data, uint32_t Bytes)>;

  // Capacity: ring bytes; MaxBlock: the largest block that is pushed.
  TBlockWriter(uint32_t Capacity, uint32_t MaxBlock, TSink Sink);
  ~TBlockWriter();
  TBlockWriter(const TBlockWriter&) = delete;
  TBlockWriter& operator=(const TBlockWriter&) = delete;

  // Real-time side. False when the block was dropped.
  bool Push(int32_t Channel, const void* Data, uint32_t Bytes);
  // Waits until every pushed block has reached the sink.
  void Flush();
  uint64_t Dropped() const { return fDropped.load(); }

 private:
  void Run();
  bool PopOne();
  void Read(uint64_t At, uint8_t* Dst, uint32_t N) const;

  std::vector<uint8_t> fRing;
  std::vector<uint8_t> fScratch;
  TSink fSink;
  std::atomic<uint64_t> fHead{0};  // read position (writer thread)
  std::atomic<uint64_t> fTail{0};  // write position (real-time thread)
  std::atomic<uint64_t> fDropped{0};
  std::atomic<bool> fQuit{false};
  std::atomic<bool> fIdle{true};
  std::mutex fWake;
  std::condition_variable fWakeCv;
  std::thread fThread;
};
