// The smallest and largest value of each run of frames of a sample, made
// once per sample so that a view of millions of frames draws one line per
// pixel column instead of reading every frame at each paint.
#pragma once

#include <vector>

#include "sampler/model/samplerrecords.h"

class TSamplePeaks {
 public:
  static constexpr Integer kBlockFrames = 256;

  // Rebuilds the table when it was made of other data (another sample, or
  // the same one after its data were replaced).
  void Follow(const TSamplerSample& Sample);
  bool Made(const TSamplerSample& Sample) const {
    return FData == Sample.Data.data() && FCount == Sample.Count && FChannels == Sample.Channels();
  }
  // The smallest and largest value of channel Channel over the frames
  // First .. Last - 1 (clamped to the sample); 0 and 0 for none.
  void Range(const TSamplerSample& Sample, Integer First, Integer Last, Integer Channel, SmallInt& Lo,
             SmallInt& Hi) const;
  Integer Builds() const { return FBuilds; }

 private:
  const SmallInt* FData = nullptr;
  Integer FCount = -1, FChannels = 0, FBuilds = 0;
  // Per block, per channel.
  std::vector<SmallInt> FMin, FMax;
};
