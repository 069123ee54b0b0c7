/*
 * Carries converted audio from the input side to the render through one ring per port. WriteBlock
 * converts a block and appends the result to its port's ring. ReadPort copies from the read index
 * without consuming anything, and AdvanceReadPos then moves the rings on, so a port can be read
 * repeatedly between two advances.
 */
#include "engine/inputports/portbuffers.h"

#include <cstring>

TCustomBuffer::TCustomBuffer(TCustomPortBuffers* Owner) : fBuffers(Owner) {
  // The length comes from the owner, so its FRingLength must be set before a ring is made.
  FRing.assign(static_cast<size_t>(Owner->RingLength()), 0.0f);
}

TCustomBuffer::~TCustomBuffer() { Clear(); }

void TCustomBuffer::Clear() {
  FRing.clear();
  FRing.shrink_to_fit();
}

void TCustomBuffer::WriteAudio(const TSoundEngineAudioBlock& Block) {
  const Integer Len = static_cast<Integer>(FRing.size());
  if (Len == 0 || !Block.Data || Block.Count <= 0) return;
  const Single* X = static_cast<const Single*>(Block.Data);
  Integer W = FWriteIndex;
  for (Integer i = 0; i < Block.Count; ++i) {
    FRing[W] = X[i];
    if (++W >= Len) W = 0;
  }
  FWriteIndex = W;
  // Published after the samples, with release order: a reader that sees the new total through its
  // acquire load also sees the samples it counts.
  FTotalWritten.fetch_add(static_cast<Cardinal>(Block.Count), std::memory_order_release);
  FDataPresent.store(true, std::memory_order_release);
}

void TCustomBuffer::ReadAudio(TSoundEngineAudioBlock& Request) const {
  if (!Request.Data) return;
  if (!DataPresent()) {
    if (Request.Size > 0) std::memset(Request.Data, 0, static_cast<size_t>(Request.Size));
    return;
  }
  const Integer Len = static_cast<Integer>(FRing.size());
  Single* Out = static_cast<Single*>(Request.Data);
  Integer R = FReadIndex;
  for (Integer i = 0; i < Request.Count; ++i) {
    Out[i] = FRing[R];
    if (++R >= Len) R = 0;
  }
}

void TCustomBuffer::UpdateReadPos(Integer N) {
  if (!DataPresent() || N <= 0) return;
  // Unread values beyond the read position; modular arithmetic keeps the
  // comparison right when the totals wrap.
  const Cardinal Ahead = TotalWritten() - FTotalRead;
  // Moves only when more than N values are unread, so with exactly N left the next read repeats
  // them. Across a wrap, 100 written minus 4294967200 read still gives 196.
  if (Ahead <= static_cast<Cardinal>(N)) return;
  const Integer Len = static_cast<Integer>(FRing.size());
  FReadIndex += N;
  // One subtraction is enough only while N is no larger than the ring: from 49900, a step of 200
  // leads to 100.
  if (FReadIndex >= Len) FReadIndex -= Len;
  FTotalRead += static_cast<Cardinal>(N);
}

TCustomPortBuffers::TCustomPortBuffers(TSoundEngineClient* Client) : FClient(Client) {
  Integer Ports = 0, Rate = 44100;
  if (Client && Client->PortTables) {
    if (Client->PortTables->AudioIn) Ports = Client->PortTables->AudioIn->Count;
    const TSoundEnginePortTable* Out = Client->PortTables->AudioOut;
    if (Out && Out->Format) {
      const auto* F = static_cast<const TWaveFormat*>(Out->Format);
      if (F->nSamplesPerSec > 0) Rate = static_cast<Integer>(F->nSamplesPerSec);
    }
  }
  Construct(Ports, Rate);
}

TCustomPortBuffers::TCustomPortBuffers(Integer Ports, Integer Rate) { Construct(Ports, Rate); }

void TCustomPortBuffers::Construct(Integer Ports, Integer Rate) {
  MakePCMFormat(2, static_cast<Cardinal>(Rate), 32, FFormat);
  // Rate and port count come before BuildRings, which takes both from the members.
  SetSampleRate(Rate, 1);
  FPortCount = Ports < 0 ? 0 : Ports;
  BuildRings();
}

TCustomPortBuffers::~TCustomPortBuffers() {
  FRings.clear();
  FConverters.Clear();
}

void TCustomPortBuffers::BuildRings() {
  FRings.clear();
  FRingLength = kPortRingLength;
  FRingBytes = 4 * kPortRingLength;
  for (Integer i = 0; i < FPortCount; ++i) FRings.push_back(std::make_unique<TPortBuffer>(this));
  FConverters.Build(FPortCount, FSampleRate, 2, 32);
}

void TCustomPortBuffers::WriteBlock(const TSoundEngineAudioBlock& Block) {
  // Ring and converter lookups are unchecked, so this test guards both.
  if (Block.Port < 0 || Block.Port >= FPortCount) return;
  TDSPAudioConverter* C = FConverters.Converter(Block.Port);
  C->Convert(Block);
  FRings[Block.Port]->WriteAudio(C->FOutBlock);
}

void TCustomPortBuffers::ReadPort(TSoundEngineAudioBlock& Request) const {
  if (Request.Port < 0 || Request.Port >= FPortCount) return;
  FRings[Request.Port]->ReadAudio(Request);
}

void TCustomPortBuffers::AdvanceReadPos(Integer N) {
  // Each ring decides for itself: one with too little unread data stays while the others move.
  for (auto& R : FRings) R->UpdateReadPos(N);
}
