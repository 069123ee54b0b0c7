/*
 * Keeps an open wave document as a work file holding bare sample data from offset 0, with format,
 * loops and other chunks in memory. Open validates the source before copying its data; range edits
 * turn frames into byte offsets, shift or rewrite bytes, and those that change the length call
 * Refresh, which takes the size from the work file and fires OnWaveChange. WriteTo puts header,
 * data, loops and kept chunks together in a new file that replaces the target. FStreamLock guards
 * the work file handle: edits wait for it, whereas ReadPlaybackFrames only tries it, so playback
 * is not held up.
 */
#include "waveeditor/editor/wavefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnstreams.h"
#include "foundation/base/qnsystem.h"
#include "platform/riff/riff.h"
#include "waveeditor/editor/convert.h"
#include "waveeditor/editor/fileio.h"
#include "waveeditor/editor/progress.h"
#include "waveeditor/editor/wavehooks.h"
#include "waveeditor/editor/workfiles.h"

namespace {

void PutU32(Byte* p, Cardinal v) { std::memcpy(p, &v, 4); }

// 8-bit samples are unsigned with their midpoint at 128; the wider formats, float included, are
// silent when all bytes are zero.
Byte SilenceByte(Word bits) { return bits == 8 ? 128 : 0; }

// Cuts at the last dot only: "take.1.wav" gives "take.1", and a name without a dot is returned
// whole.
std::string StemOf(const std::string& path)
{
    std::string name = ExtractFileName(path);
    auto dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Decides what may be opened, pasted or converted to. 24-bit data is refused and the channel count
// only has to be above zero, so callers with tighter channel limits test that themselves.
bool EditableFormat(const TWaveFormat& f)
{
    const Word b = f.wBitsPerSample;
    return ((f.wFormatTag == kWaveFormatPCM && (b == 8 || b == 16 || b == 32)) ||
            (f.wFormatTag == kWaveFormatIEEEFloat && b == 32)) &&
           f.nChannels > 0;
}

}  // namespace

namespace {

// 32-bit data is integer PCM (tag 1) or IEEE float (tag 3), each at its own
// full scale: 2^31 steps for integers, 1.0 for floats.
constexpr double kInt32Scale = 2147483648.0;

// Copied rather than cast, because a sample inside a byte buffer need not be aligned for its type.
inline Integer Int32At(const Byte* P)
{
    Integer v;
    std::memcpy(&v, P, 4);
    return v;
}

inline float FloatAt(const Byte* P)
{
    float f;
    std::memcpy(&f, P, 4);
    return f;
}

// One stored sample in the engine's scale (1.0 = 4096 in 16-bit output).
Single PlaybackValue(const Byte* P, Word Bits, Word Tag)
{
    if (Bits == 8) return Single((Integer(*P) - 128) / 32.0);
    if (Bits == 16) {
        SmallInt s;
        std::memcpy(&s, P, 2);
        return Single(s / 4096.0);
    }
    // 16-bit full scale is 32768 / 4096 = 8.0 here, so integer and float 32-bit data are brought
    // to the same 8.0.
    if (Tag == kWaveFormatPCM) return Single(Int32At(P) / (kInt32Scale / 8.0));
    return FloatAt(P) * 8.0f;
}

}  // namespace

// Gives the editing scale, where full level is about 1.0, unlike PlaybackValue. Negative extremes
// go slightly beyond it: a 16-bit -32768 reads as -1.00003.
Single StoredToFloat(const Byte* P, Word Bits, Word Tag)
{
    if (Bits == 8) return Single((Integer(*P) - 128) / 127.0);
    if (Bits == 16) {
        SmallInt s;
        std::memcpy(&s, P, 2);
        return Single(s / 32767.0);
    }
    if (Tag == kWaveFormatPCM) return Single(Int32At(P) / kInt32Scale);
    return FloatAt(P);
}

// The inverse of StoredToFloat. Values are rounded and then clamped before they are narrowed, so
// 1.5 in 16 bits is stored as 32767 instead of wrapping to a negative number.
void FloatToStored(Single V, Byte* P, Word Bits, Word Tag)
{
    if (Bits == 8) {
        // Goes through the 16-bit scale and drops the low byte by a division that truncates
        // towards zero. An unedited byte survives: 129 reads as 1/127, becomes 258, and 258 / 256
        // + 128 is 129 again.
        const long r = std::lrint(double(V) * 32767.0);
        *P = Byte(std::clamp(r / 256 + 128, 0L, 255L));
    } else if (Bits == 16) {
        const SmallInt s = SmallInt(std::clamp(std::lrint(double(V) * 32767.0), -32768L, 32767L));
        std::memcpy(P, &s, 2);
    } else if (Tag == kWaveFormatPCM) {
        // 1.0 comes to 2147483648, one more than an Integer holds, so rounding and clamping are
        // done in 64 bits.
        const Integer i = Integer(std::clamp(std::llrint(double(V) * kInt32Scale), -2147483648LL, 2147483647LL));
        std::memcpy(P, &i, 4);
    } else {
        // Float data is not clamped, so levels above 1.0 survive an edit.
        const float f = V;
        std::memcpy(P, &f, 4);
    }
}

// FScratch is the block buffer of CopyToClipboard, whose reads of up to 4096 bytes depend on this
// size.
TWaveFile::TWaveFile() : FScratch(4096) {}

TWaveFile::~TWaveFile()
{
    CloseWork(true);
    // A new document that was not saved still owns the file it was opened under, so that goes too;
    // WriteTo clears FIsNewFile and thereby keeps saved files.
    if (FIsNewFile && !FFilename.empty()) std::remove(FFilename.c_str());
}

Cardinal TWaveFile::SampleBytes() const { return BytesPerSample(Byte(FInfo.Format.wBitsPerSample)); }

// Counts at least one channel, so an info record without a format does not give a zero multiplier
// here.
Cardinal TWaveFile::FrameBytes() const { return SampleBytes() * std::max<Word>(FInfo.Format.nChannels, 1); }

// Closes under the lock, so a reader finds either a working handle or -1. Without Delete the name
// is kept, which is what ReopenWork needs.
void TWaveFile::CloseWork(bool Delete)
{
    std::lock_guard<std::mutex> g(FStreamLock);
    if (FWork >= 0) ::close(FWork);
    FWork = -1;
    if (Delete && !FWorkFileName.empty()) {
        DeleteWaveWorkFile(FWorkFileName);
        FWorkFileName.clear();
    }
}

// An open handle is left as it is and reported as success; without a remembered name there is
// nothing to open and the result is false.
bool TWaveFile::ReopenWork()
{
    std::lock_guard<std::mutex> g(FStreamLock);
    if (FWork < 0 && !FWorkFileName.empty()) FWork = ::open(FWorkFileName.c_str(), O_RDWR | O_CLOEXEC);
    return FWork >= 0;
}

void TWaveFile::SetFilename(const std::string& Name)
{
    if (Name != FFilename) Open(Name);
}

// Everything that can rule out the new file is checked before the current document is touched, so
// a rejected file leaves the old one open.
bool TWaveFile::Open(const std::string& FileName)
{
    TAudioFileInfo info;
    info.SetFilename(FileName);
    if (!info.Valid) {
        // A damaged file opens nothing and says why.
        ShowErrorMessage(info.ErrorText.empty() ? "The file \"" + FileName + "\" is not a WAV file ." : info.ErrorText);
        return false;
    }
    if (!EditableFormat(info.Format)) {
        ShowErrorMessage("The wave editor edits 8-bit, 16-bit and 32-bit PCM files only ; \"" + FileName +
                         "\" holds " + std::to_string(info.Format.wBitsPerSample) + "-bit data .");
        return false;
    }
    if (!ReadKeptChunks(FileName)) {
        ShowErrorMessage("Cannot read \"" + FileName + "\" .");
        return false;
    }
    TOperation op(*this);
    // From here on the previous document is given up: a failure below returns false with no work
    // file open.
    CloseWork(true);
    FInfo = info;
    FFilename = FileName;
    std::error_code ec;
    std::filesystem::create_directories(WaveTempFolder, ec);
    FWorkFileName = CreateWaveWorkFile(WaveTempFolder, "tmp_" + StemOf(FileName), ".wav");
    if (FWorkFileName.empty()) {
        ShowErrorMessage("Cannot create a work file in \"" + WaveTempFolder + "\" .");
        return false;
    }
    int in = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    int out = ::open(FWorkFileName.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
    bool ok = in >= 0 && out >= 0;
    {
        // Edits work in whole frames: a partial frame at the end of the
        // data (a file cut short) is not taken into the work copy.
        const Cardinal whole = FInfo.DataSize - FInfo.DataSize % FrameBytes();
        auto progress = MakeWaveProgress("Creating work file", 10);
        std::vector<Byte> buf(48000);
        // With 4 bytes per frame, 1003 bytes of data copy 1000. A short read or write ends the
        // loop as a failure.
        for (Cardinal at = 0; ok && at < whole;) {
            const Cardinal n = std::min<Cardinal>(48000, whole - at);
            ok = ReadAt(in, buf.data(), n, off_t(FInfo.DataOffset) + off_t(at)) == n &&
                 WriteAt(out, buf.data(), n, off_t(at)) == n;
            at += n;
            progress->SetPosition(Single(double(at) / double(whole)));
            // A cancel takes the same path as an error: the partial work file is deleted and Open
            // returns false.
            if (progress->Cancelled()) ok = false;
        }
    }
    if (in >= 0) ::close(in);
    if (!ok) {
        if (out >= 0) ::close(out);
        DeleteWaveWorkFile(FWorkFileName);
        FWorkFileName.clear();
        return false;
    }
    {
        // The handle is published only when the copy is complete, so playback cannot read a
        // half-filled work file.
        std::lock_guard<std::mutex> g(FStreamLock);
        FWork = out;
    }
    Refresh();
    FModified = false;
    return true;
}

// The work file's actual size is the authority; DataSize, FFileBytes and the frame count are
// brought into line with it. The range methods clamp against FInfo.Frames, so an edit that changes
// the length must end with this call.
void TWaveFile::Refresh()
{
    const Cardinal size = FWork >= 0 ? Cardinal(FileSizeOf(FWork)) : 0;
    FInfo.SetDataSize(size);
    FFileBytes = size;
    if (OnWaveChange) OnWaveChange();
}

bool TWaveFile::ReadKeptChunks(const std::string& FileName)
{
    const riff::TWaveLayout w = riff::ReadWaveLayoutOfFile(FileName);
    std::vector<TKeptChunk> kept;
    int in = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    bool ok = true;
    for (const riff::TChunk& c : w.Chunks) {
        // The format, the data and the sampler chunk are written from the
        // document; "fact" counts samples the edits change.
        if (c.Is("fmt ") || c.Is("data") || c.Is("smpl") || c.Is("SMPL") || c.Is("fact")) continue;
        // A chunk cut short by the end of the file keeps what is there.
        const uint64_t n = std::min<uint64_t>(c.Size, c.Offset < w.FileSize ? w.FileSize - c.Offset : 0);
        // The body is limited to what the file holds: a chunk that claims 500 bytes at offset 900
        // of a 1000-byte file keeps 100, and WriteTo later writes that real size.
        TKeptChunk k;
        std::memcpy(k.Id, c.Id, 4);
        k.Body.resize(size_t(n));
        if (n && ReadAt(in, k.Body.data(), size_t(n), off_t(c.Offset)) != n) ok = false;
        kept.push_back(std::move(k));
    }
    ::close(in);
    // The kept chunks are replaced only after a complete read, because on failure the current
    // document stays open and still needs its own.
    if (ok) FKeptChunks = std::move(kept);
    return ok;
}

bool TWaveFile::Save()
{
    if (OperationRunning()) return false;
    // A new document has no name of the user's choosing yet, so saving it asks for one.
    return FIsNewFile ? SaveAs() : WriteTo(FFilename);
}

bool TWaveFile::SaveAs()
{
    if (OperationRunning() || !WaveDialogs().SaveAs) return false;
    std::string folder = AppDir;
    if (VornaApp) VornaApp->ReadIniString("PATHS", "WAVE", AppDir, folder);
    // For a new document only the bare name is offered, since the folder of its provisional file
    // is of no interest to the user.
    std::string name = FIsNewFile ? ExtractFileName(FFilename) : FFilename;
    if (!WaveDialogs().SaveAs(name, folder) || name.empty()) return false;
    // Noted before WriteTo, which clears FIsNewFile on success.
    const std::string untitled = FIsNewFile ? FFilename : std::string();
    if (!WriteTo(name)) return false;
    if (VornaApp) VornaApp->WriteIniString("PATHS", "WAVE", ExtractFilePath(name));
    // The provisional file is removed once the document is stored under another name.
    if (!untitled.empty() && untitled != name) std::remove(untitled.c_str());
    FFilename = name;
    // WriteTo has already called OnSaved, but while FFilename was still the old name; this call
    // lets listeners see the new one.
    if (OnSaved) OnSaved();
    Refresh();
    return true;
}

// Writes header, data, loops and kept chunks in that order, advancing a single write offset. The
// header is rewritten at the end if chunks follow the data, because the total is known only then.
bool TWaveFile::WriteTo(const std::string& FileName)
{
    if (FWork < 0) return false;
    TOperation op(*this);
    // The new file has no name until it is complete and then replaces the
    // target in one step, so a failure or a kill never loses the old file.
    TSafeFile file(FileName);
    if (!file.IsOpen()) {
        ShowErrorMessage("Cannot write \"" + FileName + "\" .");
        return false;
    }
    const int out = file.Fd();
    bool ok = true;
    auto progress = MakeWaveProgress("Working", 10);
    progress->SetPosition(0);
    const Cardinal dataSize = FInfo.DataSize;
    TWaveHeader h{};
    FInfo.MakeHeader(h);
    // A RIFF size leaves out its own first 8 bytes: 1000 bytes of data give 1036.
    PutU32(h.data() + 4, dataSize + 36);
    off_t at = 0;
    if (ok) ok = WriteAt(out, h.data(), h.size(), 0) == h.size();
    at = off_t(h.size());
    {
        std::vector<Byte> buf(10000);
        ++FBusy;
        for (Cardinal done = 0; ok && done < dataSize;) {
            const Cardinal n = std::min<Cardinal>(8192, dataSize - done);
            size_t got;
            {
                // Held for one block's read only, so playback can get at the work file between
                // blocks.
                std::lock_guard<std::mutex> g(FStreamLock);
                got = ReadAt(FWork, buf.data(), n, off_t(done));
            }
            ok = got == n && WriteAt(out, buf.data(), n, at) == n;
            done += n;
            at += off_t(n);
            progress->SetPosition(Single(double(done) / double(dataSize)));
        }
        --FBusy;
    }
    // Chunks after the data start on an even offset, as RIFF wants.
    const bool chunksFollow = FInfo.HasSampler || !FKeptChunks.empty();
    // With 1001 data bytes one zero is added, while the size in the data header stays 1001.
    // Without following chunks no padding is written.
    if (ok && chunksFollow && (dataSize & 1)) {
        const Byte pad = 0;
        ok = WriteAt(out, &pad, 1, at) == 1;
        at += 1;
    }
    if (ok && FInfo.HasSampler) {
        const Cardinal chunk = Cardinal(kSamplerChunkSize + kSampleLoopSize * FInfo.Loops.size());
        std::vector<Byte> smpl(8 + chunk);
        std::memcpy(smpl.data(), "smpl", 4);
        PutU32(smpl.data() + 4, chunk);
        TSamplerChunk s = FInfo.Sampler;
        // The loop count comes from the vector, as does the chunk size above, so the two agree
        // whatever count the sampler record held.
        s.NumSampleLoops = Cardinal(FInfo.Loops.size());
        SamplerChunkToBytes(s, smpl.data() + 8);
        for (size_t i = 0; i < FInfo.Loops.size(); ++i)
            SampleLoopToBytes(FInfo.Loops[i], smpl.data() + 8 + kSamplerChunkSize + i * kSampleLoopSize);
        ok = WriteAt(out, smpl.data(), smpl.size(), at) == smpl.size();
        at += off_t(smpl.size());
    }
    for (const TKeptChunk& k : FKeptChunks) {
        if (!ok) break;
        Byte head[8];
        std::memcpy(head, k.Id, 4);
        // The size field holds the unpadded length: a 5-byte body is written as 14 bytes, 8 of
        // head, 5 of body and one pad byte, with 5 in the field.
        PutU32(head + 4, Cardinal(k.Body.size()));
        std::vector<Byte> chunk(head, head + 8);
        chunk.insert(chunk.end(), k.Body.begin(), k.Body.end());
        if (k.Body.size() & 1) chunk.push_back(0);
        ok = WriteAt(out, chunk.data(), chunk.size(), at) == chunk.size();
        at += off_t(chunk.size());
    }
    if (ok && chunksFollow) {
        PutU32(h.data() + 4, Cardinal(at - 8));
        ok = WriteAt(out, h.data(), h.size(), 0) == h.size();
    }
    // Written through, given the old file's permissions and renamed.
    if (ok) ok = file.Commit();
    if (!ok) {
        ShowErrorMessage("Error writing \"" + FileName + "\" . The file was not changed .");
        return false;
    }
    // Reached only after the commit, so a failed save leaves the document modified and the
    // question about saving will come again.
    FModified = false;
    FIsNewFile = false;
    if (OnSaved) OnSaved();
    return true;
}

// True means that the caller may go on and close or replace the document: nothing to save, saved,
// or the user declined to save. With no dialog installed the answer counts as cancel, so changes
// are not lost silently.
bool TWaveFile::SaveModified()
{
    if (!FModified) return true;
    if (OperationRunning()) return false;
    TWaveAnswer a = WaveDialogs().YesNoCancel
                        ? WaveDialogs().YesNoCancel("Save changes to \"" + FFilename + "\" ?")
                        : waCancel;
    if (a == waCancel) return false;
    if (a == waNo) return true;
    return FIsNewFile ? SaveAs() : Save();
}

// ---- samples ------------------------------------------------------------------

Single TWaveFile::GetSample(Cardinal SampleIndex)
{
    // The index counts single samples across the channels: the right sample of stereo frame 10 is
    // index 21. Out of range, busy or unreadable all yield 0.
    if (FWork < 0 || FileBusy() || Int64(SampleIndex) >= FInfo.SampleCount()) return 0.0f;
    Byte b[4] = {};
    const Cardinal sb = SampleBytes();
    std::lock_guard<std::mutex> g(FStreamLock);
    if (ReadAt(FWork, b, sb, off_t(SampleIndex) * sb) != sb) return 0.0f;
    return StoredToFloat(b, FInfo.Format.wBitsPerSample, FInfo.Format.wFormatTag);
}

// Raw must hold Count frames in the stored format and Floats one value per channel and frame. The
// result tells only whether a work file is open; frames past the end come back as zeros.
bool TWaveFile::ReadFrames(Single* Floats, Byte* Raw, Cardinal Count, Cardinal Start)
{
    const Cardinal ch = FInfo.Format.nChannels, sb = SampleBytes(), bpf = FrameBytes();
    // Cleared first, so that whatever a short read does not cover is silence rather than the
    // previous chunk.
    std::fill(Floats, Floats + size_t(Count) * ch, 0.0f);
    if (FWork < 0) return false;
    ++FBusy;
    size_t got;
    {
        std::lock_guard<std::mutex> g(FStreamLock);
        got = ReadAt(FWork, Raw, size_t(Count) * bpf, off_t(Start) * bpf);
    }
    --FBusy;
    for (size_t i = 0; i < got / sb; ++i) Floats[i] = StoredToFloat(Raw + i * sb, FInfo.Format.wBitsPerSample, FInfo.Format.wFormatTag);
    return true;
}

// Raw is scratch space and is overwritten with the stored form. There is no Refresh, so callers
// keep the range inside the document and announce the change themselves.
bool TWaveFile::WriteFrames(const Single* Floats, Byte* Raw, Cardinal Count, Cardinal Start)
{
    const Cardinal ch = FInfo.Format.nChannels, sb = SampleBytes(), bpf = FrameBytes();
    for (size_t i = 0; i < size_t(Count) * ch; ++i) FloatToStored(Floats[i], Raw + i * sb, FInfo.Format.wBitsPerSample, FInfo.Format.wFormatTag);
    if (FWork < 0) return false;
    ++FBusy;
    size_t put;
    {
        std::lock_guard<std::mutex> g(FStreamLock);
        put = WriteAt(FWork, Raw, size_t(Count) * bpf, off_t(Start) * bpf);
    }
    --FBusy;
    if (put != size_t(Count) * bpf) {
        ShowErrorMessage("Error writing buffer");
        return false;
    }
    return true;
}

// The extremes start from 0, so a minimum is never above 0 and a maximum never below it, even
// where the signal stays on one side. Mono leaves the right pair at 0, and further channels beyond
// two are not looked at.
void TWaveFile::GetPeaks(Cardinal Start, Cardinal Count, Single& MinLeft, Single& MaxLeft, Single& MinRight,
                         Single& MaxRight)
{
    MinLeft = MaxLeft = MinRight = MaxRight = 0;
    if (FWork < 0 || FileBusy()) return;
    const Cardinal ch = FInfo.Format.nChannels, sb = SampleBytes(), bpf = FrameBytes();
    const Word bits = FInfo.Format.wBitsPerSample, tag = FInfo.Format.wFormatTag;
    // About 240000 bytes per read: 60000 frames of 16-bit stereo. At least one frame, so the loop
    // advances however wide a frame is.
    const Cardinal perBlock = std::max<Cardinal>(240000 / bpf, 1);
    // The display asks for one peak per pixel, so the block buffer is kept
    // between calls; 16-bit data (the common case) is compared as integers
    // and converted once.
    if (FPeakBuffer.size() < size_t(perBlock) * bpf) FPeakBuffer.resize(size_t(perBlock) * bpf);
    Byte* raw = FPeakBuffer.data();
    SmallInt lo16[2] = {0, 0}, hi16[2] = {0, 0};
    for (Cardinal done = 0; done < Count;) {
        const Cardinal n = std::min(perBlock, Count - done);
        size_t got;
        {
            std::lock_guard<std::mutex> g(FStreamLock);
            got = ReadAt(FWork, raw, size_t(n) * bpf, off_t(Start + done) * bpf);
        }
        const size_t frames = got / bpf;
        if (bits == 16 && (ch == 1 || ch == 2)) {
            for (size_t f = 0; f < frames; ++f)
                for (Cardinal c = 0; c < ch; ++c) {
                    SmallInt v;
                    std::memcpy(&v, raw + f * bpf + c * 2, 2);
                    lo16[c] = std::min(lo16[c], v);
                    hi16[c] = std::max(hi16[c], v);
                }
        } else {
            for (size_t f = 0; f < frames; ++f) {
                const Single l = StoredToFloat(raw + f * bpf, bits, tag);
                MinLeft = std::min(MinLeft, l);
                MaxLeft = std::max(MaxLeft, l);
                if (ch >= 2) {
                    const Single r = StoredToFloat(raw + f * bpf + sb, bits, tag);
                    MinRight = std::min(MinRight, r);
                    MaxRight = std::max(MaxRight, r);
                }
            }
        }
        // A short read means that the data has ended; the peaks found so far stand.
        if (got < size_t(n) * bpf) break;
        done += n;
    }
    if (bits == 16 && (ch == 1 || ch == 2)) {
        MinLeft = Single(lo16[0] / 32767.0);
        MaxLeft = Single(hi16[0] / 32767.0);
        MinRight = Single(lo16[1] / 32767.0);
        MaxRight = Single(hi16[1] / 32767.0);
    }
}

// Fills Stereo with Count frames in the engine's scale, and Raw must have room for as many stored
// frames. On the audio path, so it gives up with silence and false instead of waiting for an edit
// that holds the lock.
bool TWaveFile::ReadPlaybackFrames(Single* Stereo, Byte* Raw, Cardinal Count, Cardinal Start)
{
    std::fill(Stereo, Stereo + 2 * size_t(Count), 0.0f);
    std::unique_lock<std::mutex> g(FStreamLock, std::try_to_lock);
    if (!g.owns_lock() || FWork < 0 || Start >= FInfo.Frames) return false;
    const Cardinal n = std::min(Count, FInfo.Frames - Start);
    const Cardinal ch = FInfo.Format.nChannels, sb = SampleBytes(), bpf = FrameBytes();
    const Word bits = FInfo.Format.wBitsPerSample, tag = FInfo.Format.wFormatTag;
    // Counted in whole frames, so a partial frame at the end of a short read is dropped.
    const size_t got = ReadAt(FWork, Raw, size_t(n) * bpf, off_t(Start) * bpf) / bpf;
    for (size_t f = 0; f < got; ++f) {
        // The engine's scale: 1.0 is 4096 in 16-bit output.
        const Byte* p = Raw + f * bpf;
        const Single l = PlaybackValue(p, bits, tag);
        Stereo[2 * f] = l;
        // Mono is copied to both sides; of more than two channels the first two are heard.
        Stereo[2 * f + 1] = ch >= 2 ? PlaybackValue(p + sb, bits, tag) : l;
    }
    return true;
}

// ---- range edits ------------------------------------------------------------

bool TWaveFile::DeleteBytes(Cardinal From, Cardinal To)
{
    auto progress = MakeWaveProgress("Deleting from " + std::to_string(From) + " to " + std::to_string(To));
    // Held for the whole shift, not per block, so that no reader sees data that is half moved.
    std::lock_guard<std::mutex> g(FStreamLock);
    const Cardinal size = Cardinal(FileSizeOf(FWork));
    To = std::min(To, size);
    if (From >= To) return true;
    const Cardinal gap = To - From;
    std::vector<Byte> buf(4096);
    // Moves the tail down, front first: each write lands below the bytes still to be read.
    // Deleting 200 to 300 from 1000 bytes moves 300 to 999 down by 100, and the file is then cut
    // to 900.
    for (Cardinal at = To; at < size;) {
        const Cardinal n = std::min<Cardinal>(4096, size - at);
        if (ReadAt(FWork, buf.data(), n, at) != n || WriteAt(FWork, buf.data(), n, at - gap) != n) return false;
        at += n;
        progress->SetPosition(Single(double(at - From) / double(size - From)));
    }
    return ::ftruncate(FWork, off_t(size - gap)) == 0;
}

// The caller must hold FStreamLock, as InsertGap and FillSilence do; taking it here as well would
// deadlock, since it is not recursive.
bool TWaveFile::WriteSilenceAt(Cardinal Offset, Cardinal Count)
{
    std::vector<Byte> buf(4096, SilenceByte(FInfo.Format.wBitsPerSample));
    for (Cardinal done = 0; done < Count;) {
        const Cardinal n = std::min<Cardinal>(4096, Count - done);
        if (WriteAt(FWork, buf.data(), n, off_t(Offset) + done) != n) return false;
        done += n;
    }
    return true;
}

bool TWaveFile::InsertGap(Cardinal From, Cardinal To)
{
    auto progress = MakeWaveProgress("Creating space in file");
    std::lock_guard<std::mutex> g(FStreamLock);
    const Cardinal size = Cardinal(FileSizeOf(FWork));
    From = std::min(From, size);
    if (To <= From) return true;
    const Cardinal gap = To - From;
    std::vector<Byte> buf(4096);
    // Moves the tail up, so it works from the back: starting at the front would overwrite bytes
    // not yet read. For 10000 bytes with a gap at 1000, the blocks start at 5904, 1808 and 1000,
    // the last one being 808 bytes long. The writes beyond the old end make the file grow.
    for (Cardinal end = size; end > From;) {
        const Cardinal start = end - std::min<Cardinal>(4096, end - From);
        const Cardinal n = end - start;
        if (ReadAt(FWork, buf.data(), n, start) != n || WriteAt(FWork, buf.data(), n, off_t(start) + gap) != n)
            return false;
        end = start;
        progress->SetPosition(Single(double(size - end) / double(size - From)));
    }
    progress->SetText("Writing silence");
    // The shift only copied the tail, so the gap still holds old samples until it is overwritten.
    return WriteSilenceAt(From, gap);
}

bool TWaveFile::DeleteFrames(Cardinal Start, Cardinal End)
{
    if (FWork < 0) return false;
    TOperation op(*this);
    End = std::min(End, FInfo.Frames);
    if (Start >= End) return false;
    const Cardinal bpf = FrameBytes();
    const bool ok = DeleteBytes(Start * bpf, End * bpf);
    // Done on failure too, so the info follows whatever size the work file has now.
    Refresh();
    return ok;
}

bool TWaveFile::InsertSilence(Cardinal Start, Cardinal End, bool AtStart)
{
    if (FWork < 0) return false;
    TOperation op(*this);
    if (End <= Start) return false;
    const Cardinal bpf = FrameBytes();
    const Cardinal frames = End - Start;
    // Start 100 and End 150 insert 50 frames at 100 or at 150. A place past the end is pulled back
    // to the end, so the silence is appended there without a hole.
    const Cardinal at = std::min(AtStart ? Start : End, FInfo.Frames);
    const bool ok = InsertGap(at * bpf, (at + frames) * bpf);
    Refresh();
    return ok;
}

// Takes bytes, not frames, and may run past the end, which enlarges the work file; PasteFile uses
// this to make room. It does not Refresh, so that is left to the caller.
bool TWaveFile::FillSilence(Cardinal ByteOffset, Cardinal ByteCount)
{
    if (FWork < 0) return false;
    TOperation op(*this);
    auto progress = MakeWaveProgress("Writing Zeroes");
    ++FBusy;
    bool ok;
    {
        std::lock_guard<std::mutex> g(FStreamLock);
        ok = WriteSilenceAt(ByteOffset, ByteCount);
    }
    --FBusy;
    if (!ok) ShowErrorMessage("Error writing buffer");
    return ok;
}

bool TWaveFile::CopyToClipboard(Cardinal Start, Cardinal End)
{
    if (FWork < 0 || WaveClipboardFile.empty()) return false;
    TOperation op(*this);
    End = std::min(End, FInfo.Frames);
    // A start beyond the end becomes an empty range, which also keeps the unsigned subtraction
    // below from wrapping.
    Start = std::min(Start, End);
    const Cardinal bpf = FrameBytes();
    const Cardinal size = (End - Start) * bpf;
    // Written beside the clipboard and put over it once complete.
    TSafeFile file(WaveClipboardFile);
    const int out = file.Fd();
    bool ok = file.IsOpen();
    TWaveHeader h{};
    FInfo.MakeHeader(h);
    // MakeHeader describes the whole document, so both the RIFF size and the data size at offset
    // 40 are replaced by those of the range.
    PutU32(h.data() + 4, size + 36);
    PutU32(h.data() + 40, size);
    if (ok) ok = WriteAt(out, h.data(), h.size(), 0) == h.size();
    {
        auto progress = MakeWaveProgress("Copying Data");
        for (Cardinal done = 0; ok && done < size;) {
            const Cardinal n = std::min<Cardinal>(4096, size - done);
            size_t got;
            {
                std::lock_guard<std::mutex> g(FStreamLock);
                got = ReadAt(FWork, FScratch.data(), n, off_t(Start) * bpf + done);
            }
            ok = got == n && WriteAt(out, FScratch.data(), n, off_t(kWaveHeaderSize) + done) == n;
            done += n;
            progress->SetPosition(Single(double(done) / double(size)));
        }
    }
    if (ok) ok = file.Commit();
    if (!ok) {
        ShowErrorMessage("Error writing the clipboard file \"" + WaveClipboardFile + "\" .");
    }
    return ok;
}

bool TWaveFile::CutToClipboard(Cardinal Start, Cardinal End)
{
    TOperation op(*this);
    // Nothing is deleted unless the clipboard file was completed, so a failed copy cannot lose the
    // range.
    if (CopyToClipboard(Start, End) && DeleteFrames(Start, End)) {
        FModified = true;
        return true;
    }
    return false;
}

bool TWaveFile::CropFrames(Cardinal Start, Cardinal End)
{
    TOperation op(*this);
    End = std::min(End, FInfo.Frames);
    Start = std::min(Start, End);
    bool ok = true;
    // The tail goes first because removing the head would shift End. Cropping 1000 frames to 200
    // to 700 deletes 700 to 1000, then 0 to 200, and leaves 500.
    if (End < FInfo.Frames) ok = DeleteFrames(End, FInfo.Frames);
    if (ok && Start > 0) ok = DeleteFrames(0, Start);
    if (ok) FModified = true;
    return ok;
}

// Pastes a wave file at Frame: mode 0 inserts it, 1 overwrites and 2 averages it with what is
// there. A clip in another format is first converted into a work file. The room is made first and
// then filled block by block, so all modes share one copy loop.
bool TWaveFile::PasteFile(Cardinal Frame, Integer Mode, const std::string& FileName)
{
    std::error_code ec;
    if (FWork < 0 || !std::filesystem::is_regular_file(FileName, ec)) return false;
    TOperation op(*this);
    TAudioFileInfo clip;
    clip.SetFilename(FileName);
    if (!clip.Valid) {
        // A damaged clip pastes nothing and says so; the document stays as
        // it was.
        ShowErrorMessage(clip.ErrorText.empty() ? "The file \"" + FileName + "\" is not a WAV file ." : clip.ErrorText);
        return false;
    }
    // Mono and stereo clips can be converted; one with more channels is accepted only if its
    // format already matches the document's.
    if (!EditableFormat(clip.Format) || (clip.Format.nChannels != 1 && clip.Format.nChannels != 2 &&
                                         !SameWaveFormat(clip.Format, FInfo.Format))) {
        ShowErrorMessage("Error converting to destination format during paste !");
        return false;
    }
    auto progress = MakeWaveProgress("Pasting Data");
    std::string pasted = FileName;
    std::string temp;
    if (!SameWaveFormat(clip.Format, FInfo.Format)) {
        // A name of this program's own in the work folder, removed after the
        // paste: a user's file of any name is never touched.
        temp = CreateWaveWorkFile(WaveTempFolder, "tempPaster", ".wav");
        TWaveFormat target{};
        MakePCMFormat(FInfo.Format.nChannels, FInfo.Format.nSamplesPerSec, FInfo.Format.wBitsPerSample, target);
        // MakePCMFormat builds an integer format, so the document's own tag is put back for float
        // data.
        target.wFormatTag = FInfo.Format.wFormatTag;
        bool ok = !temp.empty() &&
                  ConvertWaveData(FileName, temp, clip.DataOffset, clip.DataEnd, clip.Format, target);
        // Read again, so that data offset and size describe the converted file and no longer the
        // original.
        if (ok) clip.SetFilename(temp);
        if (!ok || !clip.Valid) {
            DeleteWaveWorkFile(temp);
            ShowErrorMessage("Error converting to destination format during paste !");
            return false;
        }
        pasted = temp;
    }
    const Cardinal bpf = FrameBytes();
    Frame = std::min(Frame, FInfo.Frames);
    // Rounded down to whole frames, so that a ragged clip cannot put the channels out of step.
    const Cardinal size = clip.DataSize / bpf * bpf;
    const Cardinal d = Frame * bpf;
    bool ok = true;
    if (Mode == 1 || Mode == 2) {
        // Only the part beyond the present end is added: 400 bytes pasted at 800 into 1000 bytes
        // append 200. In mode 2 that part of the clip is then averaged with silence and comes out
        // at half level.
        if (d + size > FFileBytes) ok = FillSilence(FFileBytes, d + size - FFileBytes);
    } else if (Mode == 0) {
        if (size > 0) ok = InsertSilence(Frame, Frame + size / bpf, true);
    } else {
        ok = false;
    }
    int in = ok ? ::open(pasted.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (ok && in >= 0) {
        std::vector<Byte> a(14000), b(14000);
        const Word bits = FInfo.Format.wBitsPerSample;
        ++FBusy;
        for (Cardinal done = 0; done < size;) {
            // 8192 is a multiple of every sample size handled here, so no sample is split between
            // two blocks.
            const Cardinal n = std::min<Cardinal>(8192, size - done);
            if (ReadAt(in, a.data(), n, off_t(clip.DataOffset) + done) != n)
                ShowErrorMessage("ERROR :- Pasting Data . (READ)");
            // Covers both the read and the write of the block, so playback sees it either before
            // or after the mix.
            std::lock_guard<std::mutex> g(FStreamLock);
            if (Mode == 2) {
                ReadAt(FWork, b.data(), n, off_t(d) + done);
                if (bits == 8) {
                    // Averaged around the midpoint: 228 and 28 are +100 and -100, which give 0 and
                    // so 128.
                    for (Cardinal i = 0; i < n; ++i)
                        a[i] = Byte(std::lrint(((Integer(a[i]) - 128) + (Integer(b[i]) - 128)) / 2.0) + 128);
                } else if (bits == 16) {
                    for (Cardinal i = 0; i + 1 < n; i += 2) {
                        SmallInt x, y;
                        std::memcpy(&x, &a[i], 2);
                        std::memcpy(&y, &b[i], 2);
                        // The sum is formed in double, where two large samples cannot overflow,
                        // and the average fits the type again.
                        const SmallInt m = SmallInt(std::lrint((double(x) + double(y)) / 2.0));
                        std::memcpy(&a[i], &m, 2);
                    }
                } else if (FInfo.Format.wFormatTag == kWaveFormatPCM) {
                    for (Cardinal i = 0; i + 3 < n; i += 4) {
                        Integer x, y;
                        std::memcpy(&x, &a[i], 4);
                        std::memcpy(&y, &b[i], 4);
                        const Integer m = Integer(std::llrint((double(x) + double(y)) / 2.0));
                        std::memcpy(&a[i], &m, 4);
                    }
                } else {
                    for (Cardinal i = 0; i + 3 < n; i += 4) {
                        float x, y;
                        std::memcpy(&x, &a[i], 4);
                        std::memcpy(&y, &b[i], 4);
                        const float m = (x + y) * 0.5f;
                        std::memcpy(&a[i], &m, 4);
                    }
                }
            }
            if (WriteAt(FWork, a.data(), n, off_t(d) + done) != n) ShowErrorMessage("ERROR :- Pasting Data . (WRITE)");
            done += n;
            progress->SetPosition(Single(double(done) / double(std::max<Cardinal>(size, 1))));
        }
        --FBusy;
    }
    if (in >= 0) ::close(in);
    if (!temp.empty()) DeleteWaveWorkFile(temp);
    Refresh();
    FModified = true;
    return ok;
}

bool TWaveFile::ConvertFormat(const TWaveFormat& NewFormat)
{
    const TWaveFormat& f = FInfo.Format;
    if (FWork < 0) return false;
    if (NewFormat.nChannels == f.nChannels && NewFormat.nSamplesPerSec == f.nSamplesPerSec &&
        NewFormat.wBitsPerSample == f.wBitsPerSample)
        return false;
    if (!EditableFormat(NewFormat) || (NewFormat.nChannels != 1 && NewFormat.nChannels != 2) ||
        NewFormat.nSamplesPerSec == 0)
        return false;
    TOperation op(*this);
    ++FBusy;
    const std::string temp = CreateWaveWorkFile(WaveTempFolder, "temp", ".wav", 0);
    // The work file has no header, so its data runs from 0 to DataSize. The result does have one,
    // which the copy below skips.
    bool ok = !temp.empty() && ConvertWaveData(FWorkFileName, temp, 0, Integer(FInfo.DataSize), f, NewFormat);
    if (ok) {
        // The converted data replaces the working copy's, which is changed
        // only once the conversion is complete.
        int in = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
        // The converted data is gathered in a replacement file; until the commit the document goes
        // on using the old one.
        TSafeFile fresh(FWorkFileName);
        const int out = fresh.Fd();
        ok = in >= 0 && fresh.IsOpen();
        std::vector<Byte> buf(48000);
        const off_t size = in >= 0 ? FileSizeOf(in) : 0;
        for (off_t at = off_t(kWaveHeaderSize); ok && at < size;) {
            const size_t n = size_t(std::min<off_t>(48000, size - at));
            ok = ReadAt(in, buf.data(), n, at) == n && WriteAt(out, buf.data(), n, at - off_t(kWaveHeaderSize)) == n;
            at += off_t(n);
        }
        if (in >= 0) ::close(in);
        if (ok) {
            // File, handle and format change together under the lock, so ReadPlaybackFrames cannot
            // decode new bytes by the old format.
            std::lock_guard<std::mutex> g(FStreamLock);
            ok = fresh.Commit();
            if (ok) {
                ::close(FWork);
                // The old handle refers to the replaced file, so it is closed and the new file's
                // handle is taken over.
                FWork = fresh.Release();
                TWaveFormat nf{};
                MakePCMFormat(NewFormat.nChannels, NewFormat.nSamplesPerSec, NewFormat.wBitsPerSample, nf);
                if (nf.wBitsPerSample == 32 && NewFormat.wFormatTag == kWaveFormatIEEEFloat)
                    nf.wFormatTag = kWaveFormatIEEEFloat;
                // f refers to this same field and holds the new format from here on, so the
                // conversion had to be done before.
                FInfo.Format = nf;
            }
        }
    }
    DeleteWaveWorkFile(temp);
    // Lowered before Refresh, because views called from there may ask for peaks, and GetPeaks
    // answers with zeros while the file is busy.
    --FBusy;
    if (ok) Refresh();
    return ok;
}
