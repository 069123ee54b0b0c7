// Banks made in memory for the sampler tests.
#pragma once

#include <memory>
#include <string>

#include "sampler/model/sampler.h"

// A sample whose value k is k (mono) or, for stereo, frame k holds k on the
// left and -k on the right: a read position shows in the values it gives.
inline std::unique_ptr<TSamplerSample> RampSample(const std::string& Name, Integer Frames,
                                                  Integer Channels = 1, Integer Rate = 44100) {
  auto S = std::make_unique<TSamplerSample>();
  S->Name.Assign(Name);
  S->WaveHeader.Channels = static_cast<Word>(Channels);
  S->WaveHeader.SampleRate = static_cast<Cardinal>(Rate);
  S->Count = Frames * Channels;
  S->Scale = 1.0f;
  S->RootKey = 60;
  S->Data.assign(static_cast<size_t>(S->Count) + kSampleDataPadValues, 0);
  for (Integer K = 0; K < Frames; ++K) {
    if (Channels == 1) {
      S->Data[K] = static_cast<SmallInt>(K);
    } else {
      S->Data[2 * K] = static_cast<SmallInt>(K);
      S->Data[2 * K + 1] = static_cast<SmallInt>(-K);
    }
  }
  return S;
}

// A mono sawtooth of the given period and amplitude, looping forward from
// LoopStart to its end: material that plays and sustains for the tests and
// benchmarks of the playing sampler.
inline std::unique_ptr<TSamplerSample> SawLoopSample(const std::string& Name, Integer Frames, Integer Period,
                                                     Integer Amplitude, Integer LoopStart) {
  auto S = std::make_unique<TSamplerSample>();
  S->Name.Assign(Name);
  S->Count = Frames;
  S->Scale = 1.0f / 32767;
  S->RootKey = 60;
  S->LoopMode = kLoopForward;
  S->LoopStart = LoopStart;
  S->LoopEnd = Frames;
  S->Data.assign(static_cast<size_t>(Frames) + kSampleDataPadValues, 0);
  for (Integer K = 0; K < Frames; ++K)
    S->Data[static_cast<size_t>(K)] = static_cast<SmallInt>(Amplitude * ((K % Period) * 2 - Period) / Period);
  return S;
}

// A zone with a flat amplitude of 1 from the first sample: no attack, no
// hold, no decay, sustain 1, level not squared.
inline TSamplerZone FlatZone(Word SampleId) {
  TSamplerZone Z = MakeDefaultZone();
  Z.SampleId = SampleId;
  Z.Env1Attack = 0;
  Z.Env1Hold0 = 0;
  Z.Env1Decay = 0;
  Z.Env1Sustain = 1.0f;
  Z.Env1Log = 0;
  Z.Env1Release = 0;
  return Z;
}
