/*
 * Carries input blocks from the audio thread to disk through one single-producer, single-consumer
 * ring per port. OpenFiles builds the ports and starts the writer, WriteBlock fills the rings,
 * Drain empties them, and CloseFiles joins the writer before it drains the rest itself. The port
 * list has no lock, so it may change only while neither writer nor feed runs.
 */
#include "sequencer/recording/audiorecorder.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/enginetypes.h"

namespace {

TSongAudioCapture::TFileDialog& Dialog() {
  static TSongAudioCapture::TFileDialog d;
  return d;
}

// Four seconds of the format, at least a megabyte: the writer empties the
// rings every few milliseconds, so this only has to ride out a slow disk.
size_t RingBytesFor(const TWaveFormat& f) {
  // Without a byte rate, 176400 bytes a second are assumed; four seconds are 705600 bytes, so the
  // minimum of 1048576 decides.
  size_t perSecond = f.nAvgBytesPerSec > 0 ? f.nAvgBytesPerSec : 44100 * 4;
  return std::max<size_t>(size_t(1) << 20, 4 * perSecond);
}

}  // namespace

void TSongAudioCapture::SetFileDialog(TFileDialog dialog) { Dialog() = std::move(dialog); }

TSongAudioCapture::TSongAudioCapture() = default;

TSongAudioCapture::~TSongAudioCapture() { CloseFiles(); }

bool TSongAudioCapture::OpenFilesWithDialog(TSoundEngineClient* client, const std::string& folder) {
  if (!client || !client->PortTables || !client->PortTables->AudioIn) return false;
  const TSoundEnginePortTable* in = client->PortTables->AudioIn;
  if (in->Count <= 0 || !Dialog()) return false;
  TWaveFormat format;
  if (in->Format)
    format = WaveFormatFromBytes(static_cast<const Byte*>(in->Format));
  else
    MakePCMFormat(2, 44100, 16, format);
  std::vector<std::string> names;
  // All names are gathered before any file is opened, so a cancel at a later port truncates
  // nothing.
  for (Integer port = 0; port < in->Count; ++port) {
    std::string name;
    if (!Dialog()(port, folder, name) || name.empty()) return false;
    names.push_back(name);
  }
  return OpenFiles(names, format);
}

bool TSongAudioCapture::OpenFiles(const std::vector<std::string>& fileNames, const TWaveFormat& format) {
  CloseFiles();
  FFormat = format;
  FLost = 0;
  for (const std::string& name : fileNames) {
    auto p = std::make_unique<TPort>();
    p->Ring.assign(RingBytesFor(format), 0);
    p->File.open(name, std::ios::binary | std::ios::trunc);
    // The header's sizes are filled in when the file is finished.
    if (!p->File || !WriteWaveHeader(p->File, FFormat, 0)) {
      // FOpen is still false, so CloseFiles would do nothing here; destroying the ports closes the
      // files opened so far.
      FPorts.clear();
      FNames.clear();
      return false;
    }
    FPorts.push_back(std::move(p));
    FNames.push_back(name);
  }
  FStop = false;
  FOpen = true;
  FWriter = std::thread([this] { WriterLoop(); });
  return true;
}

void TSongAudioCapture::WriteBlock(const TSoundEngineAudioBlock& block) {
  if (!FOpen || !block.Data || block.Size <= 0) return;
  if (block.Port < 0 || block.Port >= Integer(FPorts.size())) return;
  TPort& p = *FPorts[size_t(block.Port)];
  const size_t cap = p.Ring.size();
  const size_t head = p.Head.load(std::memory_order_relaxed);
  const size_t tail = p.Tail.load(std::memory_order_acquire);
  const size_t n = size_t(block.Size);
  // Head and Tail count bytes since opening and are reduced modulo the size only for indexing, so
  // their difference is the fill level. A block that does not fit is dropped whole.
  if (cap - (head - tail) < n) {
    FLost += Int64(n);
    return;
  }
  const Byte* src = static_cast<const Byte*>(block.Data);
  const size_t at = head % cap;
  // With a 1048576-byte ring and head at 1048000, a 1000-byte block puts 576 bytes at the end and
  // 424 at the start.
  const size_t first = std::min(n, cap - at);
  std::memcpy(p.Ring.data() + at, src, first);
  std::memcpy(p.Ring.data(), src + first, n - first);
  p.Head.store(head + n, std::memory_order_release);
}

void TSongAudioCapture::Drain(TPort& p) {
  const size_t cap = p.Ring.size();
  const size_t head = p.Head.load(std::memory_order_acquire);
  size_t tail = p.Tail.load(std::memory_order_relaxed);
  while (tail != head) {
    const size_t at = tail % cap;
    const size_t n = std::min(head - tail, cap - at);
    if (!p.Failed) {
      p.File.write(reinterpret_cast<const char*>(p.Ring.data() + at), std::streamsize(n));
      if (!p.File) p.Failed = true;
      p.DataBytes += Cardinal(n);
    }
    // Advances for a failed file too; otherwise this loop would never reach head.
    tail += n;
  }
  p.Tail.store(tail, std::memory_order_release);
}

void TSongAudioCapture::WriterLoop() {
  std::unique_lock<std::mutex> lock(FWakeLock);
  while (!FStop.load()) {
    // WriteBlock does not signal, so the timeout sets the pace of draining; the notify only
    // shortens the wait at closing.
    FWake.wait_for(lock, std::chrono::milliseconds(20));
    for (auto& p : FPorts) Drain(*p);
  }
}

bool TSongAudioCapture::CloseFiles() {
  if (!FOpen) return true;
  // The caller has stopped the feed (no WriteBlock runs any more); the
  // writer goes, then the rest of each ring is written by this thread.
  FStop = true;
  FWake.notify_all();
  if (FWriter.joinable()) FWriter.join();
  FOpen = false;
  bool ok = true;
  for (auto& p : FPorts) {
    Drain(*p);
    if (!p->Failed && WriteWaveHeader(p->File, FFormat, p->DataBytes)) {
      p->File.flush();
      if (!p->File) ok = false;
    } else {
      ok = false;
    }
    p->File.close();
  }
  // FNames stays filled, because FinishAudioCapture reads FileNames() after closing.
  FPorts.clear();
  return ok;
}
