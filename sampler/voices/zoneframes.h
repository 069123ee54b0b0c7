// The frame loops of a zone of the instrument engine: what one zone takes
// for one block, and the passes that read, shape and pan it into the
// engine's block (samplerinstr.cpp sets the block up, zoneframes.cpp runs
// it). Internal to the sampler's voices.
#pragma once

#include "sampler/voices/samplerinstr.h"

namespace samplerframes {

struct TEnvBounds {
  Integer B1, B2, B3, B4, B5, B6, B7;
};

// What the frame loops of one zone take for one block. RenderZone sets
// every field: the struct has no initializers, because clearing it first
// costs a block more than filling it does.
struct TZoneFrames {
  TSamplerZoneVoice* V;
  const TSamplerZone* Z;
  const SmallInt* D;
  Single* Out;
  Integer Count;
  Byte Loop;
  Single Lj, Li, LoopLen, Frames, Step, Scale, GainL, GainR, VolEnv2;
  TEnvBounds B1, B2;
  Integer FMA, FMD, FMR;
  Single FMAR, FMDR, FMRR;
  TSamplerFilterBatch* Batch;
};

// Renders the zone's block by the read mode (0..4), the sample's channel
// count (1, 2) and whether the zone runs FM (frame by frame then).
void RenderZoneFrames(TZoneFrames& C, Byte Mode, Integer Channels, bool FM);

// An upper bound of the factor by which the filter can raise the peak of
// any signal: the sum of the magnitudes of its impulse response, bounded
// through its poles, when it runs one two-pole section; infinity for a
// filter of any other kind, or one whose section does not decay.
double FilterPeakGain(TDSPMultiFilter& F);

}  // namespace samplerframes

// For tests: with a run set, every two-pole section of the frame loops runs
// through it (a run of one section's frames, in place) instead of the
// four-step form, and no pass fuses a section into the read or the panning,
// so that other forms of the section can be rendered and compared. Nil, the
// default, renders as usual.
using TSamplerSectionRun = void (*)(TDirectForm1& Section, Single* Buf, Integer N);
void SetSamplerSectionRun(TSamplerSectionRun Run);
