/*
 * Records a stream of PCM bytes into a WAV file, in the order Start, WriteBlock, Stop. Start opens
 * the file, writes a provisional header and creates the block writer; WriteBlock queues bytes
 * there, and the writer hands them to Sink, which puts them in the file or in RAM chunks. Stop
 * drains the queue before Finish saves the chunks and the real header, since Sink and Finish share
 * fFile and fChunks.
 */
#include "engine/monitors/audiodiskstreamer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>

#include "foundation/base/qnmessages.h"

namespace {
constexpr uint32_t kRingBytes = 1u << 22;

Integer BytesPerSampleOf(const TWaveFormat& F) { return BytesPerSample(Byte(F.wBitsPerSample)); }
}  // namespace

TAudioDiskStreamer::TAudioDiskStreamer() { MakePCMFormat(2, 44100, 16, fFormat); }

TAudioDiskStreamer::~TAudioDiskStreamer() {
  // After a short write fActive is already false while the file is still open, so fFile is tested
  // too; otherwise the header would keep its placeholder size.
  if (fActive.load() || fFile) Stop();
  FreeChunks();
}

// Tries a full chunk, then a reduced one, and adds nothing when both fail. The chunk frees its
// memory with delete[], so an allocator set from outside must return memory from new Byte[].
bool TAudioDiskStreamer::NewChunk() {
  TChunk c;
  Byte* p = nullptr;
  if (fAllocate) {
    p = fAllocate(kChunkBytes);
    c.Capacity = kChunkBytes;
    if (p == nullptr) {
      p = fAllocate(kReducedChunkBytes);
      c.Capacity = kReducedChunkBytes;
      c.Reduced = true;
    }
  } else {
    p = new (std::nothrow) Byte[kChunkBytes];
    c.Capacity = kChunkBytes;
    if (p == nullptr) {
      p = new (std::nothrow) Byte[kReducedChunkBytes];
      c.Capacity = kReducedChunkBytes;
      c.Reduced = true;
    }
  }
  if (p == nullptr) return false;
  c.Data.reset(p);
  fChunks.push_back(std::move(c));
  return true;
}

void TAudioDiskStreamer::FreeChunks() { fChunks.clear(); }

bool TAudioDiskStreamer::Start() {
  fWriter.reset();
  fFile.reset();
  fFailed.store(false);
  fPreviousData = 0;
  std::error_code ec;
  const bool exists = std::filesystem::exists(fFileName, ec);
  if (fOverwrite || !exists) {
    fFile = std::make_unique<std::fstream>(
        fFileName, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
  } else {
    // Appended to an existing file: its data stays, and the header counts
    // both, so the file remains one valid recording.
    fFile = std::make_unique<std::fstream>(fFileName, std::ios::in | std::ios::out | std::ios::binary);
    TWaveHeader h{};
    if (fFile->is_open() && fFile->read(reinterpret_cast<char*>(h.data()), 44) &&
        IsCanonicalWaveHeader(h)) {
      fFile->seekg(0, std::ios::end);
      // A file of 1044 bytes holds 1000 bytes of data after its 44-byte header; new data then
      // starts at offset 1044.
      fPreviousData = Cardinal(fFile->tellg()) - 44;
    }
    // Reading a file shorter than 44 bytes sets the fail flags, and these would block the writes
    // below.
    fFile->clear();
  }
  if (!fFile->is_open()) {
    ShowErrorMessage("The stream file " + fFileName + " could not be opened .");
    fFile.reset();
    return false;
  }
  fDataOffset = 44;
  FreeChunks();
  const bool haveChunk = NewChunk();
  fBytesWritten.store(0);
  fSamplesWritten.store(0);
  WriteWaveHeader(*fFile, fFormat, kStreamPlaceholderSize);
  fFile->seekp(std::streamoff(fDataOffset + fPreviousData));
  if (!haveChunk && fRamMode) {
    FreeChunks();
    return false;
  }
  fWriter = std::make_unique<TBlockWriter>(
      kRingBytes, kMaxBlock, [this](int32_t, const uint8_t* d, uint32_t n) { Sink(d, n); });
  // Set after fWriter exists, because WriteBlock tests this flag before it uses the writer.
  fActive.store(true);
  return true;
}

bool TAudioDiskStreamer::WriteBlock(const void* Data, Integer Bytes) {
  if (!fActive.load() || !fWriter || Bytes <= 0) return false;
  return fWriter->Push(0, Data, Cardinal(Bytes));
}

void TAudioDiskStreamer::Sink(const uint8_t* Data, uint32_t Bytes) {
  if (fFailed.load() || !fFile) return;
  fBusy.store(true);
  const Integer bps = std::max<Integer>(BytesPerSampleOf(fFormat), 1);
  if (!fRamMode) {
    const auto before = fFile->tellp();
    fFile->write(reinterpret_cast<const char*>(Data), Bytes);
    Cardinal written = Bytes;
    if (!*fFile) {
      // A failed stream refuses to seek, so the flags go first. The distance to the file's end is
      // what arrived: from 1044 to 1544 gives 500, even if 1024 bytes were asked for.
      fFile->clear();
      fFile->seekp(0, std::ios::end);
      written = Cardinal(std::max<std::streamoff>(fFile->tellp() - before, 0));
    }
    fBytesWritten.fetch_add(written);
    fSamplesWritten.store(fBytesWritten.load() / Cardinal(bps));
    if (written < Bytes) {
      fFailed.store(true);
      fActive.store(false);
      if (fOnStop) fOnStop();
    }
  } else {
    if (fChunks.empty() || fChunks.back().Used + Integer(Bytes) >= fChunks.back().Capacity) {
      if (!NewChunk()) {
        fFailed.store(true);
        // With a handler set, fActive stays true until the receiver acts; meanwhile fFailed makes
        // Sink drop what is still queued.
        if (fOnError)
          fOnError();
        else
          fActive.store(false);
        fBusy.store(false);
        return;
      }
    }
    TChunk& c = fChunks.back();
    std::memcpy(c.Data.get() + c.Used, Data, Bytes);
    c.Used += Integer(Bytes);
    fBytesWritten.fetch_add(Bytes);
    fSamplesWritten.store(fBytesWritten.load() / Cardinal(bps));
  }
  fBusy.store(false);
}

void TAudioDiskStreamer::Finish() {
  if (!fFile) return;
  const Cardinal total = fBytesWritten.load();
  if (fRamMode) {
    fFile->seekp(std::streamoff(fDataOffset + fPreviousData));
    const Integer count = Integer(fChunks.size());
    if (fProgress) fProgress->Begin(count);
    Cardinal done = 0;
    for (Integer i = 0; i < count; ++i) {
      TChunk& c = fChunks[size_t(i)];
      fFile->write(reinterpret_cast<const char*>(c.Data.get()), c.Used);
      done += Cardinal(c.Used);
      // Each chunk is released right after its write, so memory use falls as the save proceeds.
      c.Data.reset();
      if (fProgress) fProgress->Step(i + 1, done, count - i - 1);
    }
    fChunks.clear();
    if (fProgress) fProgress->End();
  }
  WriteWaveHeader(*fFile, fFormat, fPreviousData + total);
  fFile->close();
  fFile.reset();
}

void TAudioDiskStreamer::Stop() {
  fActive.store(false);
  // What the render thread queued before the flag fell still goes out.
  if (fWriter) fWriter->Flush();
  fWriter.reset();
  Finish();
}
