// The columns a wave display draws: one (minimum, maximum) pair per pixel
// when several frames fall on a pixel (peaks, read in blocks), else one
// sample value per pixel. Kept apart from the window so that its cost on
// long files can be measured without a display.
#pragma once

#include <vector>

#include "foundation/base/qntypes.h"

class TWaveFile;

struct TWaveColumn {
    Single A = 0;  // minimum, or the sample value
    Single B = 0;  // maximum (peak mode only)
};

// Fills Left (and Right for stereo) for the visible frames [Position,
// Position + Visible) at FramesPerPixel; Interpolation 1 interpolates
// sample values linearly between frames. Each array keeps its length; the
// columns past the data are left as they were. True in peak mode.
bool BuildWaveColumns(TWaveFile& File, Integer Position, Integer Visible, double FramesPerPixel,
                      Byte Interpolation, std::vector<TWaveColumn>& Left, std::vector<TWaveColumn>& Right);
