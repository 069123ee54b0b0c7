/*
 * Wraps the compile-time frame reads as plain functions of one signature, so that a caller can
 * hold the chosen read in a pointer. The lookup goes from mode and channel count through a table
 * to the wrapper, which instantiates the shared template.
 */
#include "sampler/voices/sampleread.h"

namespace {

template <Byte Mode, Integer Channels>
void Read(Single X, const SmallInt* D, Single& L, Single& R) {
  Single V[Channels];
  ReadFrame<Mode, Channels>(X, D, V);
  L = V[0];
  // Mono has Channels - 1 = 0, so both sides get the same value; stereo takes its second value
  // here.
  R = V[Channels - 1];
}

}  // namespace

// Mono rounds to the nearest frame, while the stereo version takes the floor: position 2.7 reads
// frame 3 here but frame 2 there.
void ReadMonoNone(Single X, const SmallInt* D, Single& L, Single& R) { Read<kInterpolationNone, 1>(X, D, L, R); }
void ReadMono2Point(Single X, const SmallInt* D, Single& L, Single& R) { Read<kInterpolation2Point, 1>(X, D, L, R); }
void ReadMono4Point(Single X, const SmallInt* D, Single& L, Single& R) { Read<kInterpolation4Point, 1>(X, D, L, R); }
void ReadMonoLinear(Single X, const SmallInt* D, Single& L, Single& R) { Read<kInterpolationLinear, 1>(X, D, L, R); }
void ReadMonoCubic(Single X, const SmallInt* D, Single& L, Single& R) { Read<kInterpolationCubic, 1>(X, D, L, R); }
void ReadStereoNone(Single X, const SmallInt* D, Single& L, Single& R) { Read<kInterpolationNone, 2>(X, D, L, R); }
void ReadStereo2Point(Single X, const SmallInt* D, Single& L, Single& R) { Read<kInterpolation2Point, 2>(X, D, L, R); }
void ReadStereo4Point(Single X, const SmallInt* D, Single& L, Single& R) { Read<kInterpolation4Point, 2>(X, D, L, R); }
void ReadStereoLinear(Single X, const SmallInt* D, Single& L, Single& R) { Read<kInterpolationLinear, 2>(X, D, L, R); }
void ReadStereoCubic(Single X, const SmallInt* D, Single& L, Single& R) { Read<kInterpolationCubic, 2>(X, D, L, R); }

TSampleReadRoutine SampleReadRoutine(Integer Mode, Integer Channels) {
  // Rows must stay in the order of the kInterpolation values: mode 3 with 2 channels picks
  // Table[3][1], ReadStereoLinear.
  static constexpr TSampleReadRoutine Table[kInterpolationModes][2] = {
      {ReadMonoNone, ReadStereoNone},       {ReadMono2Point, ReadStereo2Point},
      {ReadMono4Point, ReadStereo4Point},   {ReadMonoLinear, ReadStereoLinear},
      {ReadMonoCubic, ReadStereoCubic},
  };
  if (Mode < 0 || Mode >= kInterpolationModes || Channels < 1 || Channels > 2) return nullptr;
  return Table[Mode][Channels - 1];
}

void SelectReadRoutine(Integer Mode, Integer Channels, TSampleReadRoutine& Routine) {
  // A null result is not stored, so a valid pointer stays callable.
  if (TSampleReadRoutine R = SampleReadRoutine(Mode, Channels)) Routine = R;
}
