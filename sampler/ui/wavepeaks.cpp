/*
 * Keeps the lowest and highest value of each block of frames, per channel, so that the extremes of
 * a long stretch of a sample can be found without reading every frame. Follow rebuilds the blocks
 * when Made no longer matches the sample; Range only reads them, and scans the sample itself where
 * they do not serve.
 */
#include "sampler/ui/wavepeaks.h"

#include <algorithm>

void TSamplePeaks::Follow(const TSamplerSample& Sample) {
  if (Made(Sample)) return;
  FData = Sample.Data.data();
  FCount = Sample.Count;
  FChannels = Sample.Channels();
  ++FBuilds;
  const Integer Frames = Sample.Frames();
  // Rounded up, so a last, shorter block gets an entry too.
  const Integer Blocks = (Frames + kBlockFrames - 1) / kBlockFrames;
  FMin.assign(static_cast<size_t>(Blocks * FChannels), 0);
  FMax.assign(static_cast<size_t>(Blocks * FChannels), 0);
  for (Integer B = 0; B < Blocks; ++B) {
    const Integer End = std::min(Frames, (B + 1) * kBlockFrames);
    for (Integer C = 0; C < FChannels; ++C) {
      SmallInt Lo = 32767, Hi = -32768;
      for (Integer F = B * kBlockFrames; F < End; ++F) {
        const SmallInt V = Sample.Data[static_cast<size_t>(F * FChannels + C)];
        Lo = std::min(Lo, V);
        Hi = std::max(Hi, V);
      }
      FMin[static_cast<size_t>(B * FChannels + C)] = Lo;
      FMax[static_cast<size_t>(B * FChannels + C)] = Hi;
    }
  }
}

void TSamplePeaks::Range(const TSamplerSample& Sample, Integer First, Integer Last, Integer Channel,
                         SmallInt& Lo, SmallInt& Hi) const {
  const Integer Frames = Sample.Frames(), Ch = Sample.Channels();
  First = std::max(First, 0);
  Last = std::min(Last, Frames);
  Lo = 32767;
  Hi = -32768;
  // Without this, an empty range would return the inverted starting values.
  if (First >= Last || Channel < 0 || Channel >= Ch) {
    Lo = Hi = 0;
    return;
  }
  auto Scan = [&](Integer From, Integer To) {
    for (Integer F = From; F < To; ++F) {
      const SmallInt V = Sample.Data[static_cast<size_t>(F * Ch + Channel)];
      Lo = std::min(Lo, V);
      Hi = std::max(Hi, V);
    }
  };
  const bool Usable = Made(Sample);
  Integer F = First;
  while (F < Last) {
    const Integer B = F / kBlockFrames;
    const Integer BlockEnd = (B + 1) * kBlockFrames;
    // A stored block serves only if it lies wholly inside the range; partial ends are scanned, as
    // its extremes might come from frames outside.
    if (Usable && F == B * kBlockFrames && BlockEnd <= Last) {
      Lo = std::min(Lo, FMin[static_cast<size_t>(B * Ch + Channel)]);
      Hi = std::max(Hi, FMax[static_cast<size_t>(B * Ch + Channel)]);
      F = BlockEnd;
    } else {
      const Integer To = std::min(Last, BlockEnd);
      Scan(F, To);
      F = To;
    }
  }
}
