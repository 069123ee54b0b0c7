// The second driver's devices without a server: buffer geometry and the
// conversion of engine floats into the output ring.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/directsound/dsoundaudio.h"
#include "engine/tests/enginetestsupport.h"

namespace enginetest {
namespace {

// A list with the output list's defaults and no system devices.
class TestOutList : public TKQAudioDevices {
 public:
  explicit TestOutList(TCustomKQDriver* d) : TKQAudioDevices(d, DSOutputListDefaults()) {
    SetBufferLength(4);
    SetBufferCount(8096);
    SetLatencyBuffers(4096);
  }
  std::string SectionName() const override { return "DIRECTSOUND_OUTPUT"; }
};

// Each member is built from the address of the one before it, so the declaration order matters;
// destruction runs the other way and takes the device down first.
struct Rig {
  TKQSoundEngine Engine;
  TKQDirectSoundDriver Driver{&Engine};
  TestOutList List{&Driver};
  TDSoundOutDevice Device{&List};
  // With engine rendering off, RenderSlices converts what the test has put into the render buffer.
  Rig() { Device.SetRenderFromEngine(false); }
};

TEST(DSoundOutput, DefaultsGiveTheRingLockAndFirstWriteOffset) {
  auto rig = std::make_unique<Rig>();  // the engine objects are large
  Rig& r = *rig;
  r.Device.PrepareBuffers();
  // The figures fit together: 4 * 8096 = 32384 samples, at two bytes each 64768 bytes, and the
  // offset is 4096 * 8 = 32768. A slice is 44 frames of two channels, 88 floats.
  EXPECT_EQ(r.Device.RingSamples(), 32384);
  EXPECT_EQ(r.Device.LockSize(), 8);
  EXPECT_EQ(r.Device.BufferBytes(), 64768);
  EXPECT_EQ(r.Device.Offset(), 32768);
  EXPECT_EQ(r.Device.FloatsPerSlice(), 88);
}

TEST(DSoundOutput, EightBitSamplesAreCenteredOn128) {
  auto rig = std::make_unique<Rig>();  // the engine objects are large
  Rig& r = *rig;
  // The format has to be set before PrepareBuffers, which sizes the buffers from it.
  r.List.SetFormat(2, 44100, 8);
  r.Device.PrepareBuffers();
  auto& x = r.Device.RenderBuffer();
  std::fill(x.begin(), x.end(), 0.0f);
  x[0] = 1.0f, x[1] = -1.0f, x[2] = 5.0f, x[3] = -5.0f, x[4] = 0.0f;
  r.Device.RenderSlices(1);
  const auto& ring = r.Device.Ring();
  // One unit is 32 steps around 128, giving 160 and 96. An input of 5 would reach 288 and -5 would
  // reach -32, so both clip to the ends of the byte.
  EXPECT_EQ(ring[0], 160);
  EXPECT_EQ(ring[1], 96);
  EXPECT_EQ(ring[2], 255);
  EXPECT_EQ(ring[3], 0);
  EXPECT_EQ(ring[4], 128);
  EXPECT_EQ(r.Device.Pending(), 88);
  EXPECT_EQ(r.Device.WritePos(), 88);
}

// Copies the two bytes out because the ring is a byte vector; i counts samples, not bytes.
SmallInt At(const std::vector<uint8_t>& ring, int i) {
  SmallInt v;
  std::memcpy(&v, ring.data() + 2 * i, 2);
  return v;
}

TEST(DSoundOutput, QuantizeGivesBothSamplesOfAFrameOneDither) {
  for (bool quantize : {true, false}) {
    auto rig = std::make_unique<Rig>();
    Rig& r = *rig;
    r.Engine.SetDither(true);
    r.Engine.SetDitherDepth(3000);  // 3 steps
    r.Engine.SetQuantize(quantize);
    r.Device.PrepareBuffers();
    auto& x = r.Device.RenderBuffer();
    std::fill(x.begin(), x.end(), 0.25f);  // 1024 steps on both channels
    r.Device.RenderSlices(4);
    const auto& ring = r.Device.Ring();
    int same = 0, frames = 4 * 44;
    for (int f = 0; f < frames; ++f) {
      const int l = At(ring, 2 * f), rr = At(ring, 2 * f + 1);
      EXPECT_LE(std::abs(l - 1024), 3);
      same += l == rr;
    }
    // With quantize on, left and right must agree in all 176 frames. With it off each sample gets
    // its own dither, so some frames may still match by chance and one differing frame is enough.
    if (quantize)
      EXPECT_EQ(same, frames);
    else
      EXPECT_LT(same, frames);
  }
}

TEST(DSoundOutput, SixteenBitSamplesRoundHalfToEvenAndClip) {
  auto rig = std::make_unique<Rig>();  // the engine objects are large
  Rig& r = *rig;
  r.Device.PrepareBuffers();
  auto& x = r.Device.RenderBuffer();
  std::fill(x.begin(), x.end(), 0.0f);
  // Scaled by 4096, the first two inputs are 0.5 and 1.5, which go to the even neighbours 0 and 2.
  // Nine gives 36864, beyond 16 bits, and clips.
  x[0] = 0.5f / 4096.0f, x[1] = 1.5f / 4096.0f, x[2] = 9.0f, x[3] = -9.0f, x[4] = 1.0f;
  r.Device.RenderSlices(1);
  const auto& ring = r.Device.Ring();
  EXPECT_EQ(At(ring, 0), 0);
  EXPECT_EQ(At(ring, 1), 2);
  EXPECT_EQ(At(ring, 2), 32767);
  EXPECT_EQ(At(ring, 3), -32768);
  EXPECT_EQ(At(ring, 4), 4096);
}

}  // namespace
}  // namespace enginetest
