/*
 * Implements the shared behaviour of effect cards: the sleep timeout, the reaction to card
 * messages and a resizable stereo delay memory. The timeout lives twice, as an editable property
 * and as the working value FTimeout, and the message handler copies the first to the second. A new
 * sample rate only records the wanted delay length; ResizeBuffers carries it out later and raises
 * FBuffersChanged for the card.
 */
#include "rack/effectbases/effectbases.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "foundation/base/qnmath.h"

// ---- TTonecellFX -----------------------------------------------------------

TTonecellFX::TTonecellFX() {
  FKind = kCardKindEffect;
  // After the common card's "Midi Channel".
  FProperties.push_back(
      MakeIntegerProperty(kTimeoutPropertyName, kEffectTimeout, kTimeoutPropertyHint));
  FTimeout = kEffectTimeout;
}

TSignalProcessorProperty* TTonecellFX::TimeoutProperty() {
  // The pointer leads into FProperties, so do not keep it across a change to that list.
  for (TSignalProcessorProperty& P : FProperties)
    if (P.Name.Equals(kTimeoutPropertyName)) return &P;
  return nullptr;
}

void TTonecellFX::SetDefaultTimeout(Integer Ms) {
  if (TSignalProcessorProperty* P = TimeoutProperty()) P->IntValue = Ms;
  FTimeout = Ms;
}

void TTonecellFX::TempoChanged() {}

void TTonecellFX::HandleTempoChange() { TempoChanged(); }

bool TTonecellFX::ProcessBlock() { return ProcessBlockTimed(); }

Integer TTonecellFX::HandleMessage(Integer Code, intptr_t P1, intptr_t P2,
                                   intptr_t P3, intptr_t P4) {
  switch (Code) {
    case kCardMsgTempoChanged:
      HandleTempoChange();
      return 1;
    case kCardMsgPropertiesEdited:
      // The user edited the properties: a negative time would keep the
      // card asleep for good.
      if (TSignalProcessorProperty* P = TimeoutProperty()) {
        // The property itself is corrected too, so it matches the time in use: -5 becomes 1, while
        // 0 is kept.
        if (P->IntValue < 0) P->IntValue = 1;
        FTimeout = P->IntValue;
      }
      return 1;
    case kCardMsgConfigApplied:
      if (TSignalProcessorProperty* P = TimeoutProperty()) FTimeout = P->IntValue;
      return 1;
    case kCardMsgSleep:
      FSilentTime = FTimeout;
      return 1;
    default:
      return TToneCellBase::HandleMessage(Code, P1, P2, P3, P4);
  }
}

Single TTonecellFX::SongMsPerTick() const {
  // The slot holds the float's bit pattern in an integer. A numeric conversion would turn a stored
  // 1.0 into 1065353216.
  return std::bit_cast<Single>(FSongInfo[kSongInfoMsPerTick]);
}

// ---- TToneCellDelay --------------------------------------------------------

TToneCellDelay::TToneCellDelay() {
  FDelayMs = kDelayDefaultMs;
  FResizePending = 1;
  FDelayPos = 0;
  FDelayLength = 0;
  FDelayLast = -1;
  FRequestedLength = kDelayDefaultMs;  // a sample count from the first SetSampleRate
  SetDefaultTimeout(kDelayTimeout);
}

void TToneCellDelay::FreeBuffers() {
  FDelayLeft.clear();
  FDelayLeft.shrink_to_fit();
  FDelayRight.clear();
  FDelayRight.shrink_to_fit();
}

void TToneCellDelay::ResizeBuffers() {
  if (!FResizePending) return;
  FResizePending = 0;
  const Integer Length = std::max<Integer>(0, FRequestedLength);
  // FreeBuffers leaves FDelayLength as it was, so the vector sizes are compared as well; otherwise
  // freed buffers would pass for ready ones.
  if (Length == FDelayLength &&
      FDelayLeft.size() == static_cast<size_t>(Length) &&
      FDelayRight.size() == static_cast<size_t>(Length))
    return;
  FDelayLength = Length;
  FDelayLast = Length - 1;
  FHalfLength = Length / 2;
  // A shorter memory may leave the write position past its end.
  if (FDelayPos >= Length) FDelayPos = 0;
  // Samples below the new length are kept, new ones are silence.
  FDelayLeft.resize(static_cast<size_t>(Length), 0.0f);
  FDelayRight.resize(static_cast<size_t>(Length), 0.0f);
  FBuffersChanged = 1;
}

void TToneCellDelay::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TTonecellFX::SetSampleRate(SampleRate, BlockMs);
  // With 48 samples per ms and 512 ms this asks for 24576 samples. Nothing is allocated here.
  FRequestedLength = FSamplesPerMs * FDelayMs;
  FResizePending = 1;
}

Integer TToneCellDelay::MsToSamples(Double Ms) const {
  // Whole samples per ms, as every block length of the rack.
  const Double S = Ms * FSamplesPerMs;
  // Written as a negation so that NaN gives 0 too.
  if (!(S > 0)) return 0;
  // Tested before rounding, since a value beyond the integer range could not be converted.
  if (S >= std::numeric_limits<Integer>::max()) return std::numeric_limits<Integer>::max();
  return RoundDoubleToInt(S);
}

Integer TToneCellDelay::TicksToSamples(Double Ticks) const {
  const Single MsPerTick = SongMsPerTick();
  if (!std::isfinite(MsPerTick) || MsPerTick <= 0) return 0;
  // At 2.5 ms per tick, 4 ticks are 10 ms, or 480 samples at 48 per ms.
  return MsToSamples(Ticks * MsPerTick);
}

// ---- TTonecellReverb -------------------------------------------------------

TTonecellReverb::TTonecellReverb() { SetDefaultTimeout(kReverbTimeout); }

// In a destructor the virtual call stops at this class, so an override in a derived card is not
// reached.
TTonecellReverb::~TTonecellReverb() { FreeBuffers(); }
