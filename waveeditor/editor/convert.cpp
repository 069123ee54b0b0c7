/*
 * Runs up to three passes over the sample data, first width, then channels, then rate. Each pass
 * reads from a TPassSource and writes its result to a work file held in a TPassOutput. Chain turns
 * that file into the source of the next pass, so each pass sees the format its predecessor left,
 * kept in cur. The order matters: the channel and rate passes compute their chunk sizes from the
 * destination width, which the data has by then. When no pass was needed the data is copied behind
 * a new header, and the last work file is moved onto the destination.
 */
#include "waveeditor/editor/convert.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/base/qnmessages.h"
#include "waveeditor/editor/fileio.h"
#include "waveeditor/editor/progress.h"
#include "waveeditor/editor/workfiles.h"

namespace {

// Signal values become integers rounded to nearest, halves to even.
inline long RoundEven(double v) { return std::lrint(v); }

// Clamps before narrowing, because a bare cast would wrap: 32768 becomes 32767 here instead of
// -32768.
inline SmallInt Clamp16(long v) { return SmallInt(std::clamp(v, -32768L, 32767L)); }
inline Byte Clamp8(long v) { return Byte(std::clamp(v, 0L, 255L)); }

// 32-bit samples are integer PCM (tag 1) or IEEE float; the passes work
// with every 32-bit sample on the 16-bit scale (full scale 32768).
inline bool IsFloat32(Word bits, Word tag) { return bits == 32 && tag != kWaveFormatPCM; }

// Gives 8-bit samples as their raw value 0 to 255 with silence at 128, so callers subtract the 128
// themselves. The other widths share one scale: a 32-bit integer 1073741824 and a float 0.5 both
// read as 16384. The bytes are copied out with memcpy because p need not be aligned for the sample
// type.
inline double ReadSample(const Byte* p, Word bits, Word tag)
{
    if (bits == 8) return double(*p);
    if (bits == 16) {
        SmallInt s;
        std::memcpy(&s, p, 2);
        return double(s);
    }
    if (!IsFloat32(bits, tag)) {
        Integer i;
        std::memcpy(&i, p, 4);
        return double(i) / 65536.0;
    }
    float f;
    std::memcpy(&f, p, 4);
    return double(f) * 32768.0;
}

// The inverse of ReadSample, taking v on the same scale, with 8-bit values already centred on 128.
// Integer widths are rounded and clamped; floats are stored unclamped, so values beyond full scale
// survive.
inline void WriteSample(Byte* p, Word bits, Word tag, double v)
{
    if (bits == 8) {
        *p = Clamp8(RoundEven(v));
    } else if (bits == 16) {
        SmallInt s = Clamp16(RoundEven(v));
        std::memcpy(p, &s, 2);
    } else if (!IsFloat32(bits, tag)) {
        // Rounding and clamping happen in 64 bits, since a full-scale v of 32768.0 gives
        // 2147483648, one more than the 32-bit type can hold.
        const Integer i = Integer(std::clamp(std::llrint(v * 65536.0), -2147483648LL, 2147483647LL));
        std::memcpy(p, &i, 4);
    } else {
        float f = float(v / 32768.0);
        std::memcpy(p, &f, 4);
    }
}

// Keeps the trailing slash, so "/a/b.wav" gives "/a/"; a bare file name gives an empty string.
std::string FolderOf(const std::string& path)
{
    auto at = path.find_last_of('/');
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

// One pass's input: an open file and where its data lies.
struct TPassSource {
    int Fd = -1;
    off_t DataStart = 0;
    Cardinal Size = 0;
    std::string Name;  // a work file of this conversion, or "" for the caller's source
};

// A pass's work file while it is being written. Written counts data bytes without the header, so
// kWaveHeaderSize + Written is where the next chunk goes.
struct TPassOutput {
    int Fd = -1;
    std::string Name;
    Cardinal Written = 0;
};

// Creates the work file and writes a provisional header, which reserves the space in front of the
// data. On failure the name or descriptor may already be set, so the caller has to pass out to
// DropOutput.
bool StartOutput(TPassOutput& out, const std::string& destination, const TWaveFormat& format,
                 Cardinal dataSize)
{
    std::string folder = WaveTempFolder.empty() ? FolderOf(destination) : WaveTempFolder;
    out.Name = CreateWaveWorkFile(folder, "ConvUtil", ".wav");
    if (out.Name.empty()) return false;
    out.Fd = ::open(out.Name.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
    if (out.Fd < 0) return false;
    TWaveHeader h{};
    MakeWaveHeader(format, h);
    // The RIFF size counts everything after its own first 8 bytes: 44 - 8 + data, so 1000 data
    // bytes give 1036.
    const Cardinal riff = dataSize + 36;
    std::memcpy(h.data() + 4, &riff, 4);
    std::memcpy(h.data() + 40, &dataSize, 4);
    return WriteAt(out.Fd, h.data(), h.size(), 0) == h.size();
}

// Writes the header again once Written is final, because a pass usually changes the data size that
// StartOutput put there.
void FinishHeader(TPassOutput& out, const TWaveFormat& format)
{
    TWaveHeader h{};
    MakeWaveHeader(format, h);
    Cardinal riff = out.Written + 36;
    std::memcpy(h.data() + 4, &riff, 4);
    std::memcpy(h.data() + 40, &out.Written, 4);
    WriteAt(out.Fd, h.data(), h.size(), 0);
}

// Deletes the file only if it is a work file; the caller's source has an empty Name and is just
// closed. Both fields are reset, so a second call does nothing.
void CloseSource(TPassSource& s)
{
    if (s.Fd >= 0) ::close(s.Fd);
    s.Fd = -1;
    if (!s.Name.empty()) DeleteWaveWorkFile(s.Name);
    s.Name.clear();
}

// The pass's output becomes the next pass's source.
void Chain(TPassSource& src, TPassOutput& out, const TWaveFormat& format)
{
    // The header goes out through out.Fd and so must be written before the close. The old source
    // is released before its fields are overwritten, otherwise its descriptor and work file would
    // be left behind.
    FinishHeader(out, format);
    ::close(out.Fd);
    CloseSource(src);
    src.Name = out.Name;
    src.Fd = ::open(out.Name.c_str(), O_RDONLY | O_CLOEXEC);
    src.DataStart = off_t(kWaveHeaderSize);
    src.Size = out.Written;
    out = TPassOutput{};
}

void DropOutput(TPassOutput& out)
{
    if (out.Fd >= 0) ::close(out.Fd);
    DeleteWaveWorkFile(out.Name);
    out = TPassOutput{};
}

}  // namespace

// Converts whole samples, without regard to channels; leftover bytes smaller than one sample are
// ignored. Equal widths are accepted too, which is how 32-bit integers become floats and back.
bool ConvertSampleBits(const Byte* Source, Byte* Destination, const TWaveFormat& SourceFormat,
                       const TWaveFormat& DestinationFormat, Cardinal ByteCount)
{
    const Word sb = SourceFormat.wBitsPerSample, db = DestinationFormat.wBitsPerSample;
    const Word st = SourceFormat.wFormatTag, dt = DestinationFormat.wFormatTag;
    if (sb != 8 && sb != 16 && sb != 32) return false;
    const Cardinal n = ByteCount / BytesPerSample(Byte(sb));
    const Cardinal si = BytesPerSample(Byte(sb)), di = BytesPerSample(Byte(db));
    for (Cardinal i = 0; i < n; ++i) {
        const double x = ReadSample(Source + i * si, sb, st);
        // The 128 offset of 8-bit data is removed or added here. Going from 16 to 8 bits divides
        // as integers, truncating towards zero: 300 gives 129 and -300 gives 127. From 32 to 8
        // bits the fraction is kept and WriteSample rounds it.
        double v;
        if (sb == db) v = x;
        else if (sb == 8) v = (x - 128.0) * 256.0;
        else if (sb == 16) v = db == 8 ? double(long(x) / 256 + 128) : x;
        else v = db == 8 ? x / 256.0 + 128.0 : x;  // 32 -> 8 or 16
        WriteSample(Destination + i * di, db, dt, v);
    }
    return true;
}

void MonoToStereo(Byte* Buffer, Byte* Scratch, Word Bits, Cardinal ByteCount)
{
    const Cardinal b = BytesPerSample(Byte(Bits));
    // The copy is needed because output runs ahead of input: with 16-bit samples, writing the
    // first pair fills bytes 0 to 3 and overwrites the second sample at byte 2.
    std::memcpy(Scratch, Buffer, ByteCount);
    for (Cardinal i = 0; i < ByteCount / b; ++i) {
        std::memcpy(Buffer + 2 * i * b, Scratch + i * b, b);
        std::memcpy(Buffer + (2 * i + 1) * b, Scratch + i * b, b);
    }
}

// Works in place from the front, since the write position f * b is never past the read position 2
// * f * b.
void StereoToMono(Byte* Buffer, Word Bits, Cardinal ByteCount, Word Tag)
{
    const Cardinal b = BytesPerSample(Byte(Bits));
    for (Cardinal f = 0; f < ByteCount / (2 * b); ++f) {
        const double l = ReadSample(Buffer + 2 * f * b, Bits, Tag);
        const double r = ReadSample(Buffer + (2 * f + 1) * b, Bits, Tag);
        double v;
        // The 8-bit mean drops the half, so 10 and 13 give 11. The 16-bit mean is rounded to even
        // by WriteSample, so 1 and 2 give 2.
        if (Bits == 8) v = double((unsigned(l) + unsigned(r)) >> 1);
        else if (Bits == 16) v = 0.5 * (l + r);
        else v = 0.5 * (l + r);
        WriteSample(Buffer + f * b, Bits, Tag, v);
    }
}

// An upper bound for ResampleLinear's output, with two spare frames: 100 frames from 44100 to
// 22050 reserve 52 frames though 50 are produced. Zero channels or a zero destination rate count
// as 1, which avoids a division by zero.
Cardinal ResampledBytes(Cardinal SourceRate, const TWaveFormat& DestinationFormat, Cardinal ByteCount)
{
    const Cardinal b = BytesPerSample(Byte(DestinationFormat.wBitsPerSample));
    const Cardinal ch = std::max<Word>(DestinationFormat.nChannels, 1);
    const double frames = double(ByteCount / b / ch);
    const double step = double(SourceRate) / double(std::max<Cardinal>(DestinationFormat.nSamplesPerSec, 1));
    return Cardinal(std::ceil(frames / step) + 2) * b * ch;
}

// Output frame k lies at source position k * step and mixes the two frames around it. From 22050
// to 44100 the step is 0.5, so k = 3 is halfway between frames 1 and 2, and 4 source frames give
// 8. Returns 0 for zero rates or for channel counts other than 1 and 2.
Cardinal ResampleLinear(const Byte* Source, Byte* Output, Cardinal SourceRate,
                        const TWaveFormat& DestinationFormat, Cardinal ByteCount)
{
    const Word bits = DestinationFormat.wBitsPerSample;
    const Cardinal b = BytesPerSample(Byte(bits));
    const Cardinal ch = DestinationFormat.nChannels;
    if ((ch != 1 && ch != 2) || DestinationFormat.nSamplesPerSec == 0 || SourceRate == 0) return 0;
    const Cardinal frames = ByteCount / b / ch;
    const double step = double(SourceRate) / double(DestinationFormat.nSamplesPerSec);
    Cardinal out = 0;
    for (Cardinal k = 0;; ++k) {
        // Multiplied out afresh for each k rather than summed, so that rounding errors don't build
        // up over a long chunk.
        const double x = double(k) * step;
        if (!(x < double(frames))) break;
        const Cardinal i = Cardinal(std::floor(x));
        const double f = x - double(i);
        // Only the chunk's own frames are read: past its last frame the last
        // one is repeated.
        const Cardinal j = i + 1 < frames ? i + 1 : i;
        for (Cardinal c = 0; c < ch; ++c) {
            const Word tag = DestinationFormat.wFormatTag;
            double a = ReadSample(Source + (i * ch + c) * b, bits, tag);
            double n = ReadSample(Source + (j * ch + c) * b, bits, tag);
            if (bits == 8) {
                a -= 128.0;
                n -= 128.0;
            }
            double v = (1.0 - f) * a + f * n;
            if (bits == 8) v += 128.0;
            // Integer samples land on whole steps; floats keep their precision.
            if (!IsFloat32(bits, tag)) v = bits == 32 ? v : double(RoundEven(v));
            WriteSample(Output + out, bits, tag, v);
            out += b;
        }
    }
    return out;
}

bool ConvertWaveData(const std::string& Source, const std::string& Destination, Integer DataOffset,
                     Integer DataEnd, const TWaveFormat& SourceFormat,
                     const TWaveFormat& DestinationFormat)
{
    // Any channel count above zero passes here, because the width pass treats samples one by one.
    const auto supported = [](const TWaveFormat& f) {
        const Word b = f.wBitsPerSample;
        return (b == 8 || b == 16 || b == 32) && f.nChannels > 0;
    };
    const bool monoOrStereo = (SourceFormat.nChannels == 1 || SourceFormat.nChannels == 2) &&
                              (DestinationFormat.nChannels == 1 || DestinationFormat.nChannels == 2);
    // Channel counts and rates are converted for mono and stereo data only.
    if (!supported(SourceFormat) || !supported(DestinationFormat) ||
        ((SourceFormat.nChannels != DestinationFormat.nChannels ||
          SourceFormat.nSamplesPerSec != DestinationFormat.nSamplesPerSec) &&
         !monoOrStereo) ||
        DestinationFormat.nSamplesPerSec == 0 || SourceFormat.nSamplesPerSec == 0)
        return false;
    auto progress = MakeWaveProgress("", 1);
    TPassSource src;
    src.Fd = ::open(Source.c_str(), O_RDONLY | O_CLOEXEC);
    if (src.Fd < 0) {
        ShowErrorMessage("Cannot open \"" + Source + "\" .");
        return false;
    }
    {
        const off_t size = FileSizeOf(src.Fd);
        // Keeps the range inside the file: with 1000 bytes on disk, an offset of 44 and an end of
        // 5000 leave 956 bytes. An end before the offset gives an empty range.
        const off_t from = std::clamp<off_t>(DataOffset, 0, size);
        const off_t to = std::clamp<off_t>(DataEnd, from, size);
        src.DataStart = from;
        src.Size = Cardinal(to - from);
    }
    const Word sb = SourceFormat.wBitsPerSample, db = DestinationFormat.wBitsPerSample;
    const Cardinal sBytes = BytesPerSample(Byte(sb)), dBytes = BytesPerSample(Byte(db));
    TWaveFormat cur = SourceFormat;  // the format of src's data
    // error stops the remaining passes; anyPass tells whether src is now a work file holding a
    // result.
    bool error = false;
    bool anyPass = false;
    TPassOutput out;

    // Stands last in each pass's condition, so that a work file is created only when the pass is
    // needed. A failure sets error, which also skips the later passes.
    auto begin = [&](const TWaveFormat& f) {
        if (!StartOutput(out, Destination, f, src.Size)) {
            ShowErrorMessage("Cannot create a temporary file in \"" + WaveTempFolder + "\" .");
            DropOutput(out);
            error = true;
            return false;
        }
        return true;
    };
    // Closes and resets out, so the calling loop must break right after it.
    auto fail = [&](const char* text) {
        ShowErrorMessage(text);
        DropOutput(out);
        error = true;
    };

    // Bits.
    const bool kindDiffers = IsFloat32(sb, cur.wFormatTag) != IsFloat32(db, DestinationFormat.wFormatTag);
    // Equal widths still need this pass when one side is 32-bit integer and the other 32-bit
    // float.
    if ((sb != db || kindDiffers) && begin(cur)) {
        progress->SetText("Converting bits");
        TWaveFormat next = cur;
        next.wBitsPerSample = db;
        next.wFormatTag = db == 32 ? DestinationFormat.wFormatTag : kWaveFormatPCM;
        std::vector<Byte> in(20000), conv(20000);
        Cardinal read = 0;
        while (read < src.Size) {
            // 2048 samples take at most 8192 bytes at 32 bits, which fits both buffers.
            Cardinal inChunk = sBytes * 2048, outChunk = dBytes * 2048;
            if (read + inChunk >= src.Size) {
                inChunk = src.Size - read;
                // Counts whole samples only: 5 remaining bytes of 16-bit data going to 32 bits
                // give 2 samples, 8 bytes.
                outChunk = inChunk / sBytes * dBytes;
            }
            ReadAt(src.Fd, in.data(), inChunk, src.DataStart + off_t(read));
            ConvertSampleBits(in.data(), conv.data(), cur, next, inChunk);
            if (WriteAt(out.Fd, conv.data(), outChunk, off_t(kWaveHeaderSize + out.Written)) != outChunk) {
                fail("Error converting bits . Disk full .");
                break;
            }
            read += inChunk;
            out.Written += outChunk;
            progress->SetPosition(Single(double(read) / double(src.Size)));
        }
        if (!error) {
            cur = next;
            Chain(src, out, cur);
            anyPass = true;
        }
    }

    // Channels.
    if (!error && cur.nChannels != DestinationFormat.nChannels &&
        (cur.nChannels == 1 || cur.nChannels == 2) && begin(cur)) {
        progress->SetText("Converting channels");
        const bool toStereo = cur.nChannels == 1;
        TWaveFormat next = cur;
        next.nChannels = toStereo ? 2 : 1;
        std::vector<Byte> buf(40000), scratch(20000);
        // An even number of samples, so a full chunk holds whole stereo frames. Going to stereo
        // doubles it to at most 16384 bytes, within buf.
        const Cardinal chunk = dBytes * 2048;
        Cardinal read = 0;
        while (read < src.Size) {
            const Cardinal n = std::min(chunk, src.Size - read);
            ReadAt(src.Fd, buf.data(), n, src.DataStart + off_t(read));
            Cardinal outBytes;
            if (toStereo) {
                MonoToStereo(buf.data(), scratch.data(), cur.wBitsPerSample, n);
                outBytes = 2 * n;
            } else {
                StereoToMono(buf.data(), cur.wBitsPerSample, n, cur.wFormatTag);
                outBytes = n / 2;
            }
            if (WriteAt(out.Fd, buf.data(), outBytes, off_t(kWaveHeaderSize + out.Written)) != outBytes) {
                fail("Error converting channels . Disk full ?");
                break;
            }
            read += n;
            out.Written += outBytes;
            progress->SetPosition(Single(double(read) / double(src.Size)));
        }
        if (!error) {
            cur = next;
            Chain(src, out, cur);
            anyPass = true;
        }
    }

    // Rate.
    if (!error && cur.nSamplesPerSec != DestinationFormat.nSamplesPerSec &&
        (cur.nChannels == 1 || cur.nChannels == 2) && DestinationFormat.nSamplesPerSec > 0 &&
        cur.nSamplesPerSec > 0 && begin(cur)) {
        progress->SetText("Converting samplerate");
        TWaveFormat next = cur;
        next.nSamplesPerSec = DestinationFormat.nSamplesPerSec;
        const Cardinal bpf = dBytes * cur.nChannels;
        const Cardinal full = dBytes * 8096;  // whole frames for mono and stereo
        // Half the overlap of neighbouring chunks, in source bytes. Interpolated values near a
        // chunk's edge lack their real neighbours, so inner edges are dropped and taken from the
        // adjoining chunk.
        const Cardinal V = dBytes * 256;
        const double ratio = double(next.nSamplesPerSec) / double(cur.nSamplesPerSec);
        // The same edge in destination bytes. For 16-bit stereo from 44100 to 48000, V is 512 and
        // T becomes 557, then 558, then 560 as a multiple of the 4-byte frame.
        Cardinal T = Cardinal(RoundEven(double(V) * ratio));
        if (T & 1) ++T;
        // The dropped edge must be whole destination frames.
        T = (T + bpf - 1) / bpf * bpf;
        std::vector<Byte> in(full), res(ResampledBytes(cur.nSamplesPerSec, next, full));
        Cardinal p = 0;
        while (p < src.Size) {
            Cardinal chunk = full;
            bool last = false;
            const bool first = p == 0;
            if (p + chunk >= src.Size) {
                chunk = src.Size - p;
                last = true;
            }
            // A partial frame at the end is left out. It comes round once more as a chunk of 0,
            // which ends the loop.
            chunk = chunk / bpf * bpf;
            if (chunk == 0) break;
            ReadAt(src.Fd, in.data(), chunk, src.DataStart + off_t(p));
            const Cardinal N = ResampleLinear(in.data(), res.data(), cur.nSamplesPerSec, next, chunk);
            // The outer edges of the data are kept and inner ones cut by T. With 16-bit mono from
            // 22050 to 44100, the first chunk of 16192 bytes gives 32384 and writes 31360,
            // reaching source byte 15680. The next starts at 15168 and skips 512 source bytes, so
            // it carries on at 15680.
            Cardinal from = 0, count = 0, advance = 0;
            if (first && last) {
                count = N;
                advance = chunk;
            } else if (first) {
                // The comparison keeps the subtraction from going below zero when a chunk yields
                // less than its edge.
                count = N > T ? N - T : 0;
                advance = chunk - 2 * V;
            } else if (last) {
                from = T;
                count = N > T ? N - T : 0;
                advance = chunk;
            } else {
                from = T;
                count = N > 2 * T ? N - 2 * T : 0;
                advance = chunk - 2 * V;
            }
            if (WriteAt(out.Fd, res.data() + from, count, off_t(kWaveHeaderSize + out.Written)) != count) {
                fail("Error converting samplerate . Disk full ?");
                break;
            }
            out.Written += count;
            p += advance;
            progress->SetPosition(Single(double(std::min(p, src.Size)) / double(src.Size)));
        }
        if (!error) {
            cur = next;
            Chain(src, out, cur);
            anyPass = true;
        }
    }

    progress->ProcessMessages();
    progress->SetText("Updating");
    bool ok = !error;
    if (!anyPass && !error) {
        // Nothing to convert: the data is copied unchanged behind a header.
        if (begin(cur)) {
            std::vector<Byte> buf(65536);
            for (Cardinal at = 0; at < src.Size;) {
                const Cardinal n = std::min<Cardinal>(Cardinal(buf.size()), src.Size - at);
                ReadAt(src.Fd, buf.data(), n, src.DataStart + off_t(at));
                if (WriteAt(out.Fd, buf.data(), n, off_t(kWaveHeaderSize + at)) != n) {
                    fail("Error converting bits . Disk full .");
                    break;
                }
                at += n;
                out.Written += n;
            }
            if (!error) {
                // Counts the copy as a pass, so that it reaches the destination through the same
                // move as a converted file.
                Chain(src, out, cur);
                anyPass = true;
            }
        }
        ok = !error;
    }
    // The last complete pass becomes the destination.
    if (anyPass && !src.Name.empty()) {
        ::close(src.Fd);
        // Marks the descriptor as closed, so that CloseSource below doesn't close it a second
        // time.
        src.Fd = -1;
        if (MoveFileOver(src.Name, Destination)) ForgetWaveWorkFile(src.Name);
        else ok = false;
        DeleteWaveWorkFile(src.Name);
        src.Name.clear();
    }
    // Has nothing left to do after a move; otherwise it closes the caller's source without
    // deleting it.
    CloseSource(src);
    progress->ProcessMessages();
    return ok;
}
