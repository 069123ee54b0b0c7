/*
 * Fills one column per pixel of a waveform view. Above one frame per pixel a column gets the
 * minimum and maximum of its frames, otherwise a single sample value, interpolated on request. The
 * result tells the caller which of the two forms the columns have.
 */
#include "waveeditor/editor/wavecolumns.h"

#include "foundation/base/qnmath.h"
#include "waveeditor/editor/wavefile.h"

bool BuildWaveColumns(TWaveFile& File, Integer Position, Integer Visible, double FramesPerPixel,
                      Byte Interpolation, std::vector<TWaveColumn>& Left, std::vector<TWaveColumn>& Right)
{
    const Integer frames = Integer(File.Info().Frames);
    const bool stereo = File.Info().Format.nChannels >= 2;
    const double p0 = Position;
    // The end of the drawn range, cut to the file's length. Columns at or past it keep their old
    // content.
    double e = double(Position) + double(Visible);
    if (frames != 0 && e >= frames) e = frames;
    const double d = FramesPerPixel;
    const bool peaks = d > 1.0;
    if (d <= 0) return peaks;
    const size_t n = Left.size();
    if (peaks) {
        for (size_t i = 0; i < n; ++i) {
            const double p = p0 + double(i) * d;
            if (!(p < e)) break;
            Single mnl, mxl, mnr, mxr;
            File.GetPeaks(Cardinal(TruncDoubleToInt(p)), Cardinal(TruncDoubleToInt(d)), mnl, mxl, mnr, mxr);
            Left[i] = {mnl, mxl};
            if (stereo && i < Right.size()) Right[i] = {mnr, mxr};
        }
        return true;
    }
    const Int64 samples = File.Info().SampleCount();
    for (size_t i = 0; i < n; ++i) {
        const double p = p0 + double(i) * d;
        if (!(p < e)) break;
        const Integer f = TruncDoubleToInt(p);
        const double frac = p - f;
        if (!stereo) {
            Single v = File.GetSample(Cardinal(f));
            if (Interpolation == 1) {
                // At the end of the range the frame serves as its own neighbour. Elsewhere p =
                // 10.25 mixes 0.75 of frame 10 with 0.25 of frame 11.
                const Integer f2 = f + 1 >= e ? f : f + 1;
                v = Single(v * (1.0 - frac) + File.GetSample(Cardinal(f2)) * frac);
            }
            Left[i].A = v;
        } else {
            // Samples are interleaved, so frame 5 has its left value at 10 and its right at 11,
            // and the next frame's values lie two further on, at 12 and 13.
            const Int64 l = 2 * Int64(f), r = l + 1;
            Single lv = File.GetSample(Cardinal(l)), rv = File.GetSample(Cardinal(r));
            if (Interpolation == 1) {
                const Int64 l2 = l + 2 >= samples ? l : l + 2;
                const Int64 r2 = r + 2 >= samples ? r : r + 2;
                lv = Single(lv * (1.0 - frac) + File.GetSample(Cardinal(l2)) * frac);
                rv = Single(rv * (1.0 - frac) + File.GetSample(Cardinal(r2)) * frac);
            }
            // Only A is set in this mode; the column's other value stays as it was.
            Left[i].A = lv;
            if (i < Right.size()) Right[i].A = rv;
        }
    }
    return false;
}
