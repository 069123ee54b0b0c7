// One ring of stereo float samples per audio-input port, between the input
// device's pump (the one writer) and the rack's render (the one reader).
// No lock: the writer only moves the write index and the totals, the reader
// only the read index, and a read never runs ahead of what was written.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "dsp/base/dspcontrol.h"
#include "engine/enginetypes.h"
#include "engine/inputports/audioconverter.h"

class TCustomPortBuffers;

constexpr Integer kPortRingLength = 50000;  // values, about 0.57 s at 44.1 kHz

class TCustomBuffer {
 public:
  explicit TCustomBuffer(TCustomPortBuffers* Owner);
  virtual ~TCustomBuffer();

  TCustomPortBuffers* fBuffers;

  void Clear();
  void WriteAudio(const TSoundEngineAudioBlock& Block);
  // Count values from the read index into the request; zeros of the
  // request's byte size while nothing was written yet.
  void ReadAudio(TSoundEngineAudioBlock& Request) const;
  void UpdateReadPos(Integer N);

  bool DataPresent() const { return FDataPresent.load(std::memory_order_acquire); }
  Cardinal TotalWritten() const { return FTotalWritten.load(std::memory_order_acquire); }
  Cardinal TotalRead() const { return FTotalRead; }
  Integer ReadIndex() const { return FReadIndex; }

 private:
  std::atomic<bool> FDataPresent{false};
  std::atomic<Cardinal> FTotalWritten{0};
  Cardinal FTotalRead = 0;
  Integer FWriteIndex = 0;
  Integer FReadIndex = 0;
  std::vector<Single> FRing;
};

class TPortBuffer : public TCustomBuffer {
 public:
  using TCustomBuffer::TCustomBuffer;
};

class TCustomPortBuffers : public TDSPControl {
 public:
  // Ports from the client's audio-in table; the rate from the format of its
  // audio-out table (the rate the rack renders at), 44100 without one.
  explicit TCustomPortBuffers(TSoundEngineClient* Client);
  ~TCustomPortBuffers() override;

  void WriteBlock(const TSoundEngineAudioBlock& Block);
  void ReadPort(TSoundEngineAudioBlock& Request) const;
  void AdvanceReadPos(Integer N);
  void BuildRings();

  Integer PortCount() const { return FPortCount; }
  Integer RingLength() const { return FRingLength; }
  Integer RingBytes() const { return FRingBytes; }
  const TWaveFormat& Format() const { return FFormat; }
  TCustomBuffer* Ring(Integer Port) { return FRings[Port].get(); }

 protected:
  // The port count and rate the buffers are built for.
  TCustomPortBuffers(Integer Ports, Integer Rate);

 private:
  void Construct(Integer Ports, Integer Rate);
  Integer FPortCount = 0;
  Integer FRingLength = kPortRingLength;
  Integer FRingBytes = 4 * kPortRingLength;
  TAudioInPortConverters FConverters;
  TSoundEngineClient* FClient = nullptr;
  std::vector<std::unique_ptr<TPortBuffer>> FRings;
  TWaveFormat FFormat{};
};

class TInPortBuffers : public TCustomPortBuffers {
 public:
  using TCustomPortBuffers::TCustomPortBuffers;
  // For tests and offline use: a given port count and rate.
  TInPortBuffers(Integer Ports, Integer Rate) : TCustomPortBuffers(Ports, Rate) {}
};
