/*
 * Follows audio input from the device's format to the rack's readers. A converter brings a block
 * to the rack's rate and to stereo floats, TInPortBuffers keeps a ring per port, and TSynth maps
 * the port numbers of the cards onto those rings. Reading does not consume: the position moves
 * with AdvanceReadPos. The last test switches the input while two other threads write and read.
 */
#include <gtest/gtest.h>

#include <thread>

#include <chrono>

#include <atomic>

#include <cmath>
#include <vector>

#include "engine/inputports/portbuffers.h"
#include "rack/rack/synth.h"
#include "rack/tests/twoportclient.h"

namespace {

// Count is in samples over all channels, not in frames. The byte size stays 0, so the converter
// tests depend on Count and the format.
TSoundEngineAudioBlock Block(void* Data, Integer Count, TWaveFormat* F, Integer Port) {
  return {Data, Count, 0, F, Port};
}

TEST(AudioConverter, HalfRateMonoDoublesFramesAndRepeatsTheLastSample) {
  TWaveFormat In;
  MakePCMFormat(1, 22050, 16, In);
  std::vector<SmallInt> X(1024);
  // The largest value is 1023 x 16 = 16368, which fits 16 bits.
  for (int i = 0; i < 1024; ++i) X[i] = static_cast<SmallInt>(i * 16);
  TAudioInPortConverters C;
  C.Build(1, 44100, 2, 32);
  TDSPAudioConverter* Conv = C.Converter(0);
  Conv->Convert(Block(X.data(), 1024, &In, 0));
  ASSERT_EQ(Conv->FOutBlock.Count, 4096);  // 2048 stereo frames
  EXPECT_EQ(Conv->FOutBlock.Size, 4 * 4096);
  const Single* Y = static_cast<const Single*>(Conv->FOutBlock.Data);
  const Single Scale = 1.0f / 32767;
  // Frame k interpolates at k / 2; mono goes to both channels.
  for (int k : {0, 1, 2, 3, 101, 2046}) {
    // Frame 101 lies between samples 50 and 51: 50.5 x 16 = 808, or 0.02466 after scaling.
    const double Expect = (k / 2.0) * 16 * Scale;
    EXPECT_NEAR(Y[2 * k], Expect, 1e-6) << k;
    EXPECT_EQ(Y[2 * k], Y[2 * k + 1]);
  }
  // Frame 2047 would need a point at 1023.5, past the end of the block, so sample 1023 is
  // repeated.
  EXPECT_NEAR(Y[2 * 2047], 1023 * 16 * Scale, 1e-6);  // the block's last sample
}

TEST(AudioConverter, EqualRatesScaleSamplesAndFullScaleIsOne) {
  TAudioInPortConverters C;
  C.Build(1, 44100, 2, 32);
  TDSPAudioConverter* Conv = C.Converter(0);
  TWaveFormat S16, M8, F32;
  MakePCMFormat(2, 44100, 16, S16);
  MakePCMFormat(1, 44100, 8, M8);
  MakePCMFormat(1, 44100, 32, F32);
  SmallInt Stereo[4] = {32767, -32767, 16384, 0};
  Conv->Convert(Block(Stereo, 4, &S16, 0));
  ASSERT_EQ(Conv->FOutBlock.Count, 4);
  // Y is fetched once and read again after later conversions, so the test relies on the output
  // staying at the same address.
  const Single* Y = static_cast<const Single*>(Conv->FOutBlock.Data);
  EXPECT_FLOAT_EQ(Y[0], 1.0f);
  EXPECT_FLOAT_EQ(Y[1], -1.0f);
  EXPECT_NEAR(Y[2], 16384 / 32767.0, 1e-6);
  // 8-bit samples are unsigned, with silence at 128.
  Byte Mono8[2] = {128, 255};
  Conv->Convert(Block(Mono8, 2, &M8, 0));
  ASSERT_EQ(Conv->FOutBlock.Count, 4);
  EXPECT_EQ(Y[0], 0.0f);
  EXPECT_FLOAT_EQ(Y[2], 127 * 0.00390625f);
  EXPECT_EQ(Y[2], Y[3]);
  Single Floats[3] = {0.25f, -0.5f, 2.0f};
  Conv->Convert(Block(Floats, 3, &F32, 0));
  ASSERT_EQ(Conv->FOutBlock.Count, 6);
  // Float input above 1 passes through without clipping.
  EXPECT_EQ(Y[4], 2.0f);
  EXPECT_EQ(Y[5], 2.0f);
  // An unsupported input leaves the last result alone.
  TWaveFormat Odd;
  MakePCMFormat(3, 44100, 16, Odd);
  Conv->Convert(Block(Stereo, 3, &Odd, 0));
  EXPECT_EQ(Conv->FOutBlock.Count, 6);
}

TEST(PortBuffers, RingReadsRepeatUntilAdvancedAndNeverPassTheWriter) {
  TInPortBuffers B(2, 44100);
  EXPECT_EQ(B.PortCount(), 2);
  EXPECT_EQ(B.RingBytes(), 200000);
  // Filled with 5 so that a read that writes zeros can be told from one that leaves the buffer
  // alone.
  std::vector<Single> Out(8, 5.0f);
  TSoundEngineAudioBlock R{Out.data(), 8, 32, nullptr, 1};
  B.ReadPort(R);
  for (Single V : Out) EXPECT_EQ(V, 0.0f);  // no data yet: zeros of the byte size

  TWaveFormat F;
  MakePCMFormat(2, 44100, 32, F);
  std::vector<Single> In(16);
  for (int i = 0; i < 16; ++i) In[i] = static_cast<Single>(i + 1);
  TSoundEngineAudioBlock W{In.data(), 16, 64, &F, 1};
  B.WriteBlock(W);
  B.ReadPort(R);
  EXPECT_EQ(Out[0], 1.0f);
  B.ReadPort(R);
  EXPECT_EQ(Out[0], 1.0f);  // the same values until the rack advances
  B.AdvanceReadPos(8);      // 16 written > 0 + 8
  B.ReadPort(R);
  EXPECT_EQ(Out[0], 9.0f);
  // The written total of 16 is not above 8 + 8, so a reader that has caught up gets the last block
  // again and never unwritten data.
  B.AdvanceReadPos(8);      // exactly 8 unread beyond: stays
  B.ReadPort(R);
  EXPECT_EQ(Out[0], 9.0f);
  // A port beyond the table: dropped on write, untouched on read.
  W.Port = 2;
  B.WriteBlock(W);
  Out.assign(8, 5.0f);
  R.Port = 7;
  B.ReadPort(R);
  EXPECT_EQ(Out[0], 5.0f);
}


TEST(PortBuffers, RackReadersMapPortNumbersOntoThePorts) {
  TwoPortClient C;
  TSynth Rack(&C.Client);
  std::vector<Single> Out(4, 3.0f);
  TSoundEngineAudioBlock R{Out.data(), 4, 16, nullptr, 5};
  // The call must work before any buffers exist and still fill the caller's block.
  TSynth::ReadAudioInPort(&Rack, R);
  for (Single V : Out) EXPECT_EQ(V, 0.0f);  // input off
  Rack.SetAudioInput(true);
  ASSERT_NE(Rack.PortBuffers(), nullptr);
  ASSERT_EQ(Rack.PortBuffers()->PortCount(), 2);
  TWaveFormat F;
  MakePCMFormat(2, 44100, 32, F);
  Single P0[4] = {1, 2, 3, 4}, P1[4] = {10, 20, 30, 40};
  Rack.WriteAudioInput({P0, 4, 16, &F, 0});
  Rack.WriteAudioInput({P1, 4, 16, &F, 1});
  TSynth::ReadAudioInPort(&Rack, R);  // port 5 of two: (5 - 1) mod 2 = 0
  EXPECT_EQ(Out, (std::vector<Single>{1, 2, 3, 4}));
  R.Port = 2;
  TSynth::ReadAudioInPort(&Rack, R);
  EXPECT_EQ(Out, (std::vector<Single>{10, 20, 30, 40}));
  R.Port = 0;  // every port added
  TSynth::ReadAudioInPort(&Rack, R);
  // Nothing has advanced the read position, so both rings still offer their first block: 1 + 10 =
  // 11 up to 4 + 40 = 44.
  EXPECT_EQ(Out, (std::vector<Single>{11, 22, 33, 44}));
  Rack.SetAudioInput(false);
  EXPECT_EQ(Rack.PortBuffers(), nullptr);
}

// The input thread keeps writing and the render keeps reading while the
// user switches the input off and on: the buffers either side holds stay
// alive until it lets go of them.
TEST(PortBuffers, SwitchingTheInputNeverFreesBuffersInUse) {
  TwoPortClient C;
  TSynth Rack(&C.Client);
  TWaveFormat F;
  MakePCMFormat(2, 44100, 32, F);
  std::atomic<bool> Stop{false};
  std::atomic<long> Writes{0}, Reads{0};
  // The lambdas hold Rack, F and the flags by reference, so both threads must be joined before
  // this function returns.
  std::thread Input([&] {
    std::vector<Single> P(512, 0.5f);
    while (!Stop) {
      Rack.WriteAudioInput({P.data(), 512, 2048, &F, 0});
      ++Writes;
    }
  });
  std::thread Render([&] {
    std::vector<Single> Out(256);
    while (!Stop) {
      TSoundEngineAudioBlock R{Out.data(), 256, 1024, nullptr, 0};
      TSynth::ReadAudioInPort(&Rack, R);
      // A value outside this set would point to memory reused while still being read. A failed
      // ASSERT leaves just this lambda; the main thread goes on and joins as usual.
      for (Single V : Out) ASSERT_TRUE(V == 0.0f || V == 0.5f || V == 1.0f) << V;
      ++Reads;
    }
  });
  for (int I = 0; I < 200; ++I) {
    // Even steps switch on and odd ones off. The last step is 199, so the input ends switched off
    // and the final check finds no buffers.
    Rack.SetAudioInput(I % 2 == 0);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // Both loops test this flag, so it must be set before the joins or they would wait forever.
  Stop = true;
  Input.join();
  Render.join();
  // Shows that both threads really ran during the switching; with no passes the test would prove
  // nothing.
  EXPECT_GT(Writes.load(), 0);
  EXPECT_GT(Reads.load(), 0);
  EXPECT_EQ(Rack.PortBuffers(), nullptr);
}

}  // namespace
