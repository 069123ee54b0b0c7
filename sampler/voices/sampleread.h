// Reading 16-bit sample data at a fractional frame position, in five
// interpolation modes for mono and interleaved stereo data. Results are raw
// 16-bit units; the renderers scale them. The routines never check bounds:
// callers keep the position inside the data, and the zero tail after every
// sample's data covers the up to three values read past the current frame.
#pragma once

#include "foundation/base/qntypes.h"

enum : Byte {
  kInterpolationNone = 0,
  kInterpolation2Point = 1,
  kInterpolation4Point = 2,
  kInterpolationLinear = 3,
  kInterpolationCubic = 4,
};
constexpr Byte kInterpolationModes = 5;

using TSampleReadRoutine = void (*)(Single Position, const SmallInt* Data, Single& Left,
                                    Single& Right);

// The routine of a mode (0..4) and channel count (1, 2); nil otherwise.
TSampleReadRoutine SampleReadRoutine(Integer Mode, Integer Channels);

// Picks the routine into Routine; any other mode or channel count leaves
// Routine as it was.
void SelectReadRoutine(Integer Mode, Integer Channels, TSampleReadRoutine& Routine);

void ReadMonoNone(Single X, const SmallInt* D, Single& L, Single& R);
void ReadMono2Point(Single X, const SmallInt* D, Single& L, Single& R);
void ReadMono4Point(Single X, const SmallInt* D, Single& L, Single& R);
void ReadMonoLinear(Single X, const SmallInt* D, Single& L, Single& R);
void ReadMonoCubic(Single X, const SmallInt* D, Single& L, Single& R);
void ReadStereoNone(Single X, const SmallInt* D, Single& L, Single& R);
void ReadStereo2Point(Single X, const SmallInt* D, Single& L, Single& R);
void ReadStereo4Point(Single X, const SmallInt* D, Single& L, Single& R);
void ReadStereoLinear(Single X, const SmallInt* D, Single& L, Single& R);
void ReadStereoCubic(Single X, const SmallInt* D, Single& L, Single& R);
