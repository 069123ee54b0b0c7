// The sample engine: plays one bank sample at the voice's pitch relative to
// the sample's root key, honouring its loop, without zones or effects.
#pragma once

#include "sampler/voices/samplercontrol.h"

struct TSamplerSample;

class TDSPSamplerSample : public TDSPSamplerControl {
 public:
  TSamplerSample* FSample = nullptr;
  // Loop and length in frames, taken at selection and kept inside the
  // sample so that reading never passes its data.
  Integer FLoopEnd = 0;
  Integer FLoopStart = 0;
  Integer FFrames = 0;
  Double FPosition = 0;
  Integer FDirection = 1;
  // The id of the selected sample: the bank keeps its samples sorted by
  // name, so an import or rename can move it to another place in the list.
  Word FSampleId = 0;

  void Select(Integer Bank, Integer Index) override;
  void Render() override;

 protected:
  uint32_t CurrentGeneration() const override;
};
