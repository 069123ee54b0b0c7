/*
 * One thread pushes records into a byte ring and the writer thread takes them out for the sink.
 * Head and tail are running byte positions that are reduced modulo the ring size when memory is
 * touched, so their difference is the number of bytes in use. A record is an 8-byte header
 * followed by its data, and it becomes visible when the tail moves past it.
 */
#include "engine/recorders/blockwriter.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {
constexpr uint32_t kRecordHeader = 8;  // channel and byte count
}

TBlockWriter::TBlockWriter(uint32_t Capacity, uint32_t MaxBlock, TSink Sink)
    : fRing(std::max<uint32_t>(Capacity, MaxBlock + kRecordHeader)),
      fScratch(MaxBlock + kRecordHeader),
      fSink(std::move(Sink)) {
  // Started last, when the ring, scratch buffer and sink that Run uses are ready.
  fThread = std::thread([this] { Run(); });
}

TBlockWriter::~TBlockWriter() {
  // Pushing must have ended by now, as new blocks would prolong the wait.
  Flush();
  fQuit.store(true);
  fWakeCv.notify_all();
  fThread.join();
}

bool TBlockWriter::Push(int32_t Channel, const void* Data, uint32_t Bytes) {
  const uint64_t size = fRing.size();
  const uint64_t tail = fTail.load(std::memory_order_relaxed);
  const uint64_t head = fHead.load(std::memory_order_acquire);
  // With a ring of 100 bytes, tail 250 and head 200, 50 bytes are in use: a block of 42 fits with
  // its header, one of 43 is dropped.
  if (Bytes + kRecordHeader > fScratch.size() || tail - head + Bytes + kRecordHeader > size) {
    fDropped.fetch_add(Bytes, std::memory_order_relaxed);
    return false;
  }
  uint8_t header[kRecordHeader];
  std::memcpy(header, &Channel, 4);
  std::memcpy(header + 4, &Bytes, 4);
  auto put = [&](uint64_t at, const uint8_t* src, uint32_t n) {
    while (n > 0) {
      const uint64_t pos = at % size;
      // Splits a copy at the ring's end: 60 bytes at position 50 of 100 go as 50 and then 10.
      const uint32_t k = uint32_t(std::min<uint64_t>(n, size - pos));
      std::memcpy(fRing.data() + pos, src, k);
      src += k, at += k, n -= k;
    }
  };
  put(tail, header, kRecordHeader);
  put(tail + kRecordHeader, static_cast<const uint8_t*>(Data), Bytes);
  // The release store comes after both copies, so a reader that sees the new tail also sees the
  // whole record.
  fTail.store(tail + kRecordHeader + Bytes, std::memory_order_release);
  return true;
}

void TBlockWriter::Read(uint64_t At, uint8_t* Dst, uint32_t N) const {
  const uint64_t size = fRing.size();
  while (N > 0) {
    const uint64_t pos = At % size;
    const uint32_t k = uint32_t(std::min<uint64_t>(N, size - pos));
    std::memcpy(Dst, fRing.data() + pos, k);
    Dst += k, At += k, N -= k;
  }
}

bool TBlockWriter::PopOne() {
  const uint64_t head = fHead.load(std::memory_order_relaxed);
  if (head == fTail.load(std::memory_order_acquire)) return false;
  int32_t channel = 0;
  uint32_t bytes = 0;
  uint8_t header[kRecordHeader];
  Read(head, header, kRecordHeader);
  std::memcpy(&channel, header, 4);
  std::memcpy(&bytes, header + 4, 4);
  Read(head + kRecordHeader, fScratch.data(), bytes);
  if (fSink) fSink(channel, fScratch.data(), bytes);
  // Moved after the sink returns, because Flush takes an equal head and tail to mean delivered.
  fHead.store(head + kRecordHeader + bytes, std::memory_order_release);
  return true;
}

void TBlockWriter::Run() {
  for (;;) {
    fIdle.store(false);
    while (PopOne()) {
    }
    fIdle.store(true);
    if (fQuit.load()) return;
    // The real-time side never signals; the writer looks every few ms.
    std::unique_lock<std::mutex> l(fWake);
    fWakeCv.wait_for(l, std::chrono::milliseconds(5));
  }
}

void TBlockWriter::Flush() {
  while (fHead.load(std::memory_order_acquire) != fTail.load(std::memory_order_acquire) ||
         !fIdle.load()) {
    fWakeCv.notify_all();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
