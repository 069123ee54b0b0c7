/*
 * Turns integer or float input blocks into interleaved stereo float values in one reusable store.
 * SetSampleRate sizes that store and the scratch arrays from the target format, then Convert fills
 * the store and describes the result in FOutBlock. Integer blocks are split into left and right
 * and linearly interpolated to the target rate. The list owns one converter per port, and its
 * converters share one target format by pointer.
 */
#include "engine/inputports/audioconverter.h"

#include <cstring>

#include "foundation/base/qnmath.h"
#include "foundation/base/qnmessages.h"

const char* const kUnsupportedConversionBitsText =
    "Unsupported bitrate requested for audio conversion!";

namespace {
constexpr Single kInv16 = 3.0518509e-05f;  // 1 / 32767: full scale becomes 1.0
constexpr Single kInv8 = 0.00390625f;      // 1 / 256
}  // namespace

TDSPAudioConverter::TDSPAudioConverter() { FOutBlock.Format = nullptr; }

TDSPAudioConverter::~TDSPAudioConverter() { FreeStores(); }

void TDSPAudioConverter::FreeStores() {
  FStore.clear();
  FStore.shrink_to_fit();
  for (auto& S : FScratch) {
    S.clear();
    S.shrink_to_fit();
  }
  // The block pointed into the store just released, so pointer and counts are reset with it.
  FOutBlock.Data = nullptr;
  FOutBlock.Count = 0;
  FOutBlock.Size = 0;
  FOutBytes = 0;
}

Integer TDSPAudioConverter::Capacity() const {
  return FTargetFormat && FTargetFormat->wBitsPerSample
             ? FOutBytes / (FTargetFormat->wBitsPerSample / 8)
             : 0;
}

void TDSPAudioConverter::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPControl::SetSampleRate(SampleRate, BlockMs);
  FFormatRef = FTargetFormat;
  FreeStores();
  if (!FTargetFormat) return;
  // Counts the values of both channels over FConversionMs, which therefore has to be set before
  // this call.
  const Integer Values = FSamplesPerMs * FTargetFormat->nChannels * FConversionMs;
  Integer Width;
  switch (FTargetFormat->wBitsPerSample) {
    case 8: Width = 1; break;
    case 16: Width = 2; break;
    case 32: Width = 4; break;
    default:
      ShowErrorMessage(kUnsupportedConversionBitsText);
      return;
  }
  FOutBytes = Values * Width;
  FStore.assign(static_cast<size_t>(FOutBytes), 0);
  FOutBlock.Data = FStore.data();
  FOutBlock.Format = FTargetFormat;
  // Each scratch array has the store's byte size but holds one channel, so at 32 bits it takes as
  // many input frames as the store has values.
  for (auto& S : FScratch) S.assign(static_cast<size_t>(FOutBytes), 0);
}

void TDSPAudioConverter::Convert(const TSoundEngineAudioBlock& Block) {
  FPort = Block.Port;
  const auto* In = static_cast<const TWaveFormat*>(Block.Format);
  if (!In || !Block.Data || !FTargetFormat || FStore.empty() || In->nSamplesPerSec == 0) return;
  const Word Ch = In->nChannels, Bits = In->wBitsPerSample;
  if ((Ch != 1 && Ch != 2) || (Bits != 8 && Bits != 16 && Bits != 32)) return;
  Single* Out = reinterpret_cast<Single*>(FStore.data());
  const Integer Cap = static_cast<Integer>(FStore.size() / sizeof(Single));
  // Count covers all channels: 960 stereo values are 480 frames.
  const Integer F = Ch == 1 ? Block.Count : Block.Count / 2;
  if (F <= 0) {
    FOutBlock.Count = 0;
    FOutBlock.Size = 0;
    return;
  }

  if (Bits == 32) {
    // Float input is taken at its own rate.
    const Integer V = std::min(2 * F, Cap - Cap % 2);
    const Single* X = static_cast<const Single*>(Block.Data);
    // Mono goes to both sides, while stereo already has the output's layout. V is even, so a cut
    // block still ends on a whole frame.
    if (Ch == 1)
      for (Integer k = 0; k < V / 2; ++k) Out[2 * k] = Out[2 * k + 1] = X[k];
    else
      std::memcpy(Out, X, sizeof(Single) * static_cast<size_t>(V));
    FOutBlock.Count = V;
    FOutBlock.Size = 4 * V;
    return;
  }

  const Single Ratio = static_cast<Single>(FTargetFormat->nSamplesPerSec) /
                       static_cast<Single>(In->nSamplesPerSec);
  // Ratio gives the output length, Step the distance between reads. From 22050 to 44100 Hz, 100
  // frames give 400 values at a Step of 0.5.
  const Single Step = static_cast<Single>(In->nSamplesPerSec) /
                      static_cast<Single>(FTargetFormat->nSamplesPerSec);
  Integer V = RoundToInt(2.0f * Ratio * static_cast<Single>(F));
  // A block larger than the store is cut rather than written past it.
  if (V > Cap) V = Cap;
  const Integer ScratchFrames = static_cast<Integer>(FScratch[0].size() / sizeof(Single));
  if (F > ScratchFrames) return;
  Single* L = reinterpret_cast<Single*>(FScratch[Bits == 8 ? 0 : 2].data());
  Single* R = reinterpret_cast<Single*>(FScratch[Bits == 8 ? 1 : 3].data());
  // De-interleave and scale into the scratch arrays.
  if (Bits == 16) {
    const SmallInt* X = static_cast<const SmallInt*>(Block.Data);
    for (Integer i = 0; i < F; ++i) {
      L[i] = X[i * Ch] * kInv16;
      R[i] = Ch == 2 ? X[i * 2 + 1] * kInv16 : L[i];
    }
  } else {
    const Byte* X = static_cast<const Byte*>(Block.Data);
    for (Integer i = 0; i < F; ++i) {
      // Eight-bit samples are unsigned around 128, so 128 becomes 0 and 192 becomes 0.25.
      L[i] = (static_cast<Integer>(X[i * Ch]) - 128) * kInv8;
      R[i] = Ch == 2 ? (static_cast<Integer>(X[i * 2 + 1]) - 128) * kInv8 : L[i];
    }
  }
  Single P = 0;
  Integer Written = 0;
  // P is a position in input frames. With a Step of 0.5 the second output frame lies midway
  // between L[0] and L[1].
  for (Integer k = 0; Written < V; ++k) {
    Integer I = 0;
    const Single Fr = SplitFrac(I, P);
    if (I < 0) I = 0;
    // Rounding in V and in the summed P can carry the position to the end of the input; the last
    // frame is then held.
    if (I >= F) I = F - 1;
    Single VL, VR;
    if (I + 1 < F) {
      VL = (1 - Fr) * L[I] + Fr * L[I + 1];
      VR = (1 - Fr) * R[I] + Fr * R[I + 1];
    } else {
      VL = L[I];
      VR = R[I];
    }
    Out[Written++] = VL;
    // V can be odd: 4 frames from 48000 to 44100 Hz give 7.35, rounded to 7. The test keeps the
    // right value within V.
    if (Written < V) Out[Written++] = VR;
    P += Step;
  }
  FOutBlock.Count = V;
  FOutBlock.Size = 4 * V;
}

TAudioInPortConverters::~TAudioInPortConverters() { Clear(); }

void TAudioInPortConverters::Clear() { FConverters.clear(); }

void TAudioInPortConverters::Build(Integer Count, Integer Rate, Word Channels, Word Bits) {
  Clear();
  MakePCMFormat(Channels, static_cast<Cardinal>(Rate), Bits, FTarget);
  for (Integer i = 0; i < Count; ++i) {
    auto C = std::make_unique<TDSPAudioConverter>();
    // Duration and target go in before SetSampleRate, which computes the store size from both and
    // allocates nothing without a target.
    C->FConversionMs = 100;
    C->SetTargetFormat(&FTarget);
    C->SetSampleRate(Rate, 1);
    FConverters.push_back(std::move(C));
  }
}
