// Drives one effect card without a rack: made by its factory, set up as the
// rack's card loader does, its input sum filled by the test and its block
// routine called directly, so the output is the card's own (no volume or
// pan).
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "effects/effectcards.h"
#include "rack/cardevents.h"
#include "rack/channelsums.h"
#include "rack/effectbases/effectbases.h"
#include "rack/tests/testcards.h"

struct TFXHarness {
  std::unique_ptr<TTonecellFX> Card;
  std::vector<Single> Left, Right;  // every output sample so far
  // Whether the blocks count as carrying input signal, as the input
  // gathering would have found.
  bool InputPresent = true;
  // The second input of the cards that have one (silence when unset): the
  // stereo input of absolute frame n.
  std::function<std::pair<Single, Single>(Integer)> Second;

  explicit TFXHarness(const char* FactoryName, Integer Rate = 44100, Single MsPerTick = 0) {
    const TEffectCardInfo* I = FindEffectCardByFactory(FactoryName);
    EXPECT_NE(I, nullptr) << FactoryName;
    if (!I || !I->Factory) return;
    TToneCellHandle H = I->Factory();
    Setup(dynamic_cast<TTonecellFX*>(CardOf(H)), Rate, MsPerTick);
  }
  // A card made by the test, set up the same way.
  explicit TFXHarness(TTonecellFX* Made, Integer Rate = 44100) { Setup(Made, Rate, 0); }

  void Setup(TTonecellFX* Made, Integer Rate, Single MsPerTick) {
    Card.reset(Made);
    EXPECT_NE(Card, nullptr);
    if (!Card) return;
    SetMsPerTick(MsPerTick);
    Card->SetSampleRate(Rate, 1);
    Card->SetupParameters();
    Card->ApplyAllParameters(false);
  }

  void SetMsPerTick(Single MsPerTick) {
    Card->FSongInfo[kSongInfoMsPerTick] = std::bit_cast<Integer>(MsPerTick);
  }
  // The rack's tempo message after it copied a new song time block.
  void Tempo(Single MsPerTick) {
    SetMsPerTick(MsPerTick);
    Card->HandleMessage(kCardMsgTempoChanged, 0, 0, 0, 0);
  }
  void Set(Integer Index, Integer Value) {
    Card->FControllers[static_cast<size_t>(Index)].Value = Value;
    Card->ParameterChanged(Index);
  }
  Integer Frames() const { return Card->FBlockSize; }

  // Renders blocks of input until Count frames were produced; In gives the
  // stereo input of absolute frame n.
  template <class F>
  void Run(Integer Count, F In) {
    std::vector<Single>& Sum = Card->FInputs[0].InputSum->FSum;
    std::vector<Single>& Out = Card->FOutputs[0].OutputSum->FBlock;
    std::vector<Single>* Sum2 = Card->FInputs.size() > 1 ? &Card->FInputs[1].InputSum->FSum : nullptr;
    const Integer N = Frames();
    for (Integer done = 0; done < Count; done += N) {
      std::fill(Sum.begin(), Sum.end(), 0.0f);
      std::fill(Out.begin(), Out.end(), 0.0f);
      if (Sum2) std::fill(Sum2->begin(), Sum2->end(), 0.0f);
      for (Integer f = 0; f < N; ++f) {
        const Integer n = static_cast<Integer>(Left.size()) + f;
        const auto [L, R] = In(n);
        Sum[2 * f] = L;
        Sum[2 * f + 1] = R;
        if (Sum2 && Second) {
          const auto [L2, R2] = Second(n);
          (*Sum2)[2 * f] = L2;
          (*Sum2)[2 * f + 1] = R2;
        }
      }
      Card->FOutputPresent = InputPresent ? 1 : 0;
      Card->RenderBlock();
      for (Integer f = 0; f < N; ++f) {
        Left.push_back(Out[2 * f]);
        Right.push_back(Out[2 * f + 1]);
      }
    }
  }
  // A unit impulse on both channels at frame 0, then silence.
  void Impulse(Integer Count, Single L = 1.0f, Single R = 1.0f) {
    const Integer Start = static_cast<Integer>(Left.size());
    Run(Count, [=](Integer n) { return std::pair<Single, Single>(n == Start ? L : 0.0f, n == Start ? R : 0.0f); });
  }
  void Silence(Integer Count) {
    Run(Count, [](Integer) { return std::pair<Single, Single>(0.0f, 0.0f); });
  }
  // Through the rack's block protocol: a steady source linked in, one
  // block of its sound, then silent blocks until the card sleeps after
  // SleepMs (Asleep: the blocks rendered by then), 100 blocks asleep, and
  // WakeBlocks that carry signal but are silent. Answers the numbers of the
  // rendered blocks, counted from the first, whose output was not silent.
  std::vector<int> SleepAndWake(Integer SleepMs, int WakeBlocks, int& Asleep) {
    Card->TimeoutProperty()->IntValue = SleepMs;
    Card->HandleMessage(kCardMsgConfigApplied, 0, 0, 0, 0);
    TTestSource Source(1, 0.5f, 0.25f);
    Card->FCardID = 2;
    Source.SetSampleRate(Card->FSampleRate, 1);
    Prepare(Source);
    EXPECT_EQ(Link(Source, 0, *Card, 0), 0);
    const auto Loud = [&] {
      for (Single S : Card->FOutputs[0].OutputSum->FBlock)
        if (S != 0) return true;
      return false;
    };
    EXPECT_TRUE(Card->ProcessBlock());  // rendered block 1: the sound enters
    Source.Silent = true;
    int Rendered = 1;
    while (Card->ProcessBlock()) ++Rendered;
    Asleep = Rendered;
    for (int k = 0; k < 100; ++k) {
      EXPECT_FALSE(Card->ProcessBlock());
      EXPECT_FALSE(Loud());
    }
    Source.Silent = false;
    Source.Left = Source.Right = 0;
    std::vector<int> Heard;
    for (int k = 0; k < WakeBlocks; ++k) {
      // The source counts as signal whenever it is not marked silent.
      EXPECT_TRUE(Card->ProcessBlock());
      ++Rendered;
      if (Loud()) Heard.push_back(Rendered);
    }
    Card->DisconnectAll();
    return Heard;
  }
  // Energy of both channels over frames [From, To).
  double Energy(Integer From, Integer To) const {
    double E = 0;
    for (Integer n = From; n < To && n < static_cast<Integer>(Left.size()); ++n)
      E += double(Left[n]) * Left[n] + double(Right[n]) * Right[n];
    return E;
  }
};

// A repeatable noise value in [-0.5, 0.5) for frame n of the stream Seed.
inline Single FXNoise(Integer n, unsigned Seed) {
  unsigned X = static_cast<unsigned>(n) * 2654435761u + Seed * 40503u;
  X ^= X >> 13;
  X *= 1274126177u;
  X ^= X >> 16;
  return static_cast<Single>(X >> 8) / 16777216.0f - 0.5f;
}

// The gain of a card's left channel for a sine of Hz (a whole number, so
// one second holds whole cycles): Settle frames let the start fade, then
// the amplitude is fitted over the next second.
inline double SineGain(TFXHarness& H, double Hz, Single Amp = 0.25f, Integer Settle = 4410) {
  const Integer Rate = H.Card->FSampleRate;
  const Integer Start = static_cast<Integer>(H.Left.size());
  const double W = 2 * 3.14159265358979323846 * Hz / Rate;
  H.Run(Settle + Rate, [&](Integer n) {
    const Single X = static_cast<Single>(Amp * std::sin(W * (n - Start)));
    return std::pair<Single, Single>(X, X);
  });
  double S = 0, C = 0;
  for (Integer n = Start + Settle; n < Start + Settle + Rate; ++n) {
    S += H.Left[static_cast<size_t>(n)] * std::sin(W * (n - Start));
    C += H.Left[static_cast<size_t>(n)] * std::cos(W * (n - Start));
  }
  return 2.0 / Rate * std::sqrt(S * S + C * C) / Amp;
}
