/*
 * Runs the edit, playback and recording commands of one wave document. An edit passes
 * WAVE_COMMAND, which refuses it while anything else runs, then calls the document or streams
 * chunks of frames through the shared work buffers, and views are told by CommandDone or by the
 * document's own change callback. Playback reads from a window of decoded stereo frames that the
 * GUI side builds and drops under FRenderLock, while the audio side only tries that lock and skips
 * the block if it is taken. A playback that reaches its end merely raises flags, so PollPlayback
 * has to run afterwards to tear it down.
 */
#include "waveeditor/editor/waveeditor.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/enginetypes.h"
#include "engine/recorders/audioinrecorder.h"
#include "foundation/base/qnmessages.h"
#include "waveeditor/editor/progress.h"
#include "waveeditor/editor/wavehooks.h"
#include "waveeditor/options.h"

namespace {

// A chunk has to fit both work buffers: 1024 stereo frames of 32 bits take 8192 of the 20000 raw
// bytes and 2048 of the 5000 floats. Recheck both before raising either the chunk or the channel
// limit in Supported.
constexpr Cardinal kChunkFrames = 1024;
constexpr size_t kWorkBufferBytes = 20000;

// Halves to even, as the signal code rounds.
inline double RoundHalfEven(double v) { return std::nearbyint(v); }

}  // namespace

TWaveEditor::TWaveEditor()
    : FFloatBuffer(kWorkBufferBytes / sizeof(Single)),
      FRawBuffer(kWorkBufferBytes),
      FRecorder(std::make_unique<TAudioInRecorder>()),
      FWaveFile(std::make_unique<TWaveFile>())
{
    // The document calls this from its Refresh, that is after edits that may change its length;
    // edits that rewrite samples in place rely on CommandDone instead.
    FWaveFile->OnWaveChange = [this] { WaveChanged(); };
}

TWaveEditor::~TWaveEditor()
{
    // Comes first because it waits on FRenderLock for a block being rendered, and so ends the
    // renderer's use of the window and the document before they go.
    StopPlayback();
    if (FRecordingRunning) {
        // Nobody is left to answer the question: the takes are dropped.
        FRecording = false;
        FRecordingRunning = false;
        FRecorder->CloseFiles();
        FRecorder->DeleteFiles();
    }
    // FViews is declared after FWaveFile and so is destroyed before it; with the callback cleared,
    // the document cannot reach the view list on its way out.
    FWaveFile->OnWaveChange = nullptr;
    FViews.clear();
}

// ---- views ------------------------------------------------------------------

void TWaveEditor::RegisterView(TWaveView* View) { FViews.push_back(View); }

// An unknown view is ignored, and a view registered twice loses one entry per call.
void TWaveEditor::UnregisterView(TWaveView* View)
{
    auto it = std::find(FViews.begin(), FViews.end(), View);
    if (it != FViews.end()) FViews.erase(it);
}

void TWaveEditor::NotifyViews(Integer Code)
{
    if (!FWaveFile) return;
    const auto views = FViews;  // a view may unregister itself meanwhile
    for (TWaveView* v : views) v->WaveMessage(Code, 11, 12);
}

// A failed command neither redraws nor marks the document. The views are called before the
// modified flag is set, so a view that reads the flag inside the message still sees the earlier
// value.
void TWaveEditor::CommandDone(bool Ok)
{
    if (!Ok) return;
    NotifyViews(kWaveMsgChanged);
    FWaveFile->SetModified(true);
}

// FCommandRunning covers this editor's own commands; the second test covers operations started on
// the document directly, such as a save.
bool TWaveEditor::Busy() const { return FCommandRunning || FWaveFile->OperationRunning(); }

// Paused playback still counts as playing, since pausing leaves FPlaying set, so edits stay
// refused until it is stopped.
bool TWaveEditor::CanEdit() const { return !FRecording.load() && !FPlaying.load() && !Busy(); }

void TWaveEditor::SetLoopMode(TWaveLoopMode Mode)
{
    FLoopMode = Mode;
    if (FNotify) FNotify(kWaveMsgLoopMode, 0, 0);
}

// The sample commands hold one value for left and one for right, and NormalizeRange has two peak
// slots, so other channel counts are turned away before any sample is read.
bool TWaveEditor::Supported() const
{
    const Word ch = FWaveFile->Info().Format.nChannels;
    return FWaveFile->IsOpen() && (ch == 1 || ch == 2);
}

// Guards one command against a second one started from the progress box's
// message loop, and against playback starting meanwhile.
struct TCommandScope {
    // Op is constructed before the flag is raised and destroyed after it is cleared, so the
    // document's operation spans the whole command. Document methods open further operations
    // inside this one.
    TCommandScope(bool& Flag, TWaveFile& File) : F(Flag), Op(File) { F = true; }
    ~TCommandScope() { F = false; }
    bool& F;
    TWaveFile::TOperation Op;
};

bool TWaveEditor::StartCommand() { return CanEdit() && FWaveFile->IsOpen(); }

// A macro, because it has to return from the calling method and leave the scope object alive until
// that method ends. One command cannot call another after it: the inner StartCommand would see
// FCommandRunning and refuse. ConvertFormat and FadeRange therefore do their own checks and leave
// the macro to the method they call.
#define WAVE_COMMAND()                       \
    if (!StartCommand()) return false;       \
    TCommandScope scope_(FCommandRunning, *FWaveFile)

// Reads a chunk, lets Op change it in place and writes it back, in ascending order without gaps:
// 2500 frames arrive as 1024, 1024 and 452. False means only that the range was empty after End
// was clamped to the file; a cancelled run still returns true and is reported through Cancelled.
bool TWaveEditor::ProcessRange(Cardinal Start, Cardinal End, const char* Text, Integer Interval,
                               const TSampleOp& Op, bool Cancellable, bool* Cancelled, bool WriteBack)
{
    End = std::min(End, FWaveFile->Info().Frames);
    if (Start >= End) return false;
    const Cardinal ch = FWaveFile->Info().Format.nChannels;
    std::unique_ptr<TWaveProgress> progress;
    if (Text) progress = MakeWaveProgress(Text, Interval);
    for (Cardinal at = Start; at < End;) {
        const Cardinal n = std::min(kChunkFrames, End - at);
        FWaveFile->ReadFrames(FFloatBuffer.data(), FRawBuffer.data(), n, at);
        Op(FFloatBuffer.data(), n, ch);
        if (WriteBack) FWaveFile->WriteFrames(FFloatBuffer.data(), FRawBuffer.data(), n, at);
        at += n;
        if (progress) {
            progress->SetPosition(Single(double(at - Start) / double(End - Start)));
            // Tested after the chunk has been written, so a cancel keeps the chunks done so far.
            // Without Text there is no progress box and hence no way to cancel.
            if (Cancellable && progress->Cancelled()) {
                if (Cancelled) *Cancelled = true;
                break;
            }
        }
    }
    return true;
}

// ---- edit commands ----------------------------------------------------------

bool TWaveEditor::DeleteRange(Cardinal Start, Cardinal End)
{
    WAVE_COMMAND();
    const bool ok = FWaveFile->DeleteFrames(Start, End);
    CommandDone(ok);
    return ok;
}

bool TWaveEditor::CutRange(Cardinal Start, Cardinal End)
{
    WAVE_COMMAND();
    // No CommandDone here: CutToClipboard sets the modified flag itself, and its DeleteFrames
    // refreshes the views.
    return FWaveFile->CutToClipboard(Start, End);
}

bool TWaveEditor::CopyRange(Cardinal Start, Cardinal End)
{
    // Tests Busy rather than CanEdit because copying only reads the document, so it is allowed
    // during playback and recording.
    if (Busy() || !FWaveFile->IsOpen()) return false;
    TCommandScope scope(FCommandRunning, *FWaveFile);
    return FWaveFile->CopyToClipboard(Start, End);
}

bool TWaveEditor::Paste(Cardinal Start, Integer Mode)
{
    WAVE_COMMAND();
    // Mode 0 inserts, 1 overwrites and 2 mixes. PasteFile refreshes the views and marks the
    // document itself.
    return FWaveFile->PasteFile(Start, Mode, WaveClipboardFile);
}

bool TWaveEditor::SilenceRange(Cardinal Start, Cardinal End)
{
    WAVE_COMMAND();
    End = std::min(End, FWaveFile->Info().Frames);
    if (Start >= End) return false;
    auto progress = MakeWaveProgress("Silencing");
    const Cardinal bpf = FWaveFile->FrameBytes();
    // FillSilence counts in bytes: frames 100 to 300 at 4 bytes per frame become offset 400 and
    // length 800. It does not refresh, so the views learn of the change from CommandDone.
    const bool ok = FWaveFile->FillSilence(Start * bpf, (End - Start) * bpf);
    CommandDone(ok);
    return ok;
}

bool TWaveEditor::InsertSilence(Cardinal Start, Cardinal End, bool Before)
{
    WAVE_COMMAND();
    // The range gives the length of the silence, and Before selects whether it goes in at Start or
    // at End.
    const bool ok = FWaveFile->InsertSilence(Start, End, Before);
    CommandDone(ok);
    return ok;
}

bool TWaveEditor::CropRange(Cardinal Start, Cardinal End)
{
    WAVE_COMMAND();
    const bool ok = FWaveFile->CropFrames(Start, End);
    if (ok) {
        // The old loop marks counted frames from before the crop, so they are reset to the whole
        // of what is left. Frames is already the new count, as the deletions inside CropFrames
        // refresh it.
        FLoopStart = 0;
        FLoopEnd = FWaveFile->Info().Frames;
    }
    return ok;
}

bool TWaveEditor::ConvertFormat()
{
    if (!CanEdit() || !FWaveFile->IsOpen() || !WaveDialogs().ConvertFormat) return false;
    TWaveFormat f = FWaveFile->Info().Format;
    // The dialog edits a copy of the format and runs outside any command scope; ConvertFormatTo
    // checks again whether editing is allowed once it closes.
    if (!WaveDialogs().ConvertFormat(f)) return false;
    return ConvertFormatTo(f);
}

bool TWaveEditor::ConvertFormatTo(const TWaveFormat& Format)
{
    WAVE_COMMAND();
    const bool ok = FWaveFile->ConvertFormat(Format);
    CommandDone(ok);
    return ok;
}

bool TWaveEditor::ScaleRange(Cardinal Start, Cardinal End, Single Left, Single Right)
{
    WAVE_COMMAND();
    if (!Supported()) return false;
    const Cardinal ch = FWaveFile->Info().Format.nChannels;
    if (ch == 2 && Left == 1.0f && Right == 1.0f) return false;
    // Results beyond full scale are not limited here. Integer formats clamp them when the chunk is
    // stored, while float data keeps them.
    const bool ok = ProcessRange(Start, End, "Scaling", 2, [&](Single* s, Cardinal n, Cardinal c) {
        for (Cardinal f = 0; f < n; ++f) {
            s[f * c] *= Left;
            if (c == 2) s[f * c + 1] *= Right;
        }
    });
    CommandDone(ok);
    return ok;
}

bool TWaveEditor::QuantizeRange(Cardinal Start, Cardinal End, Single Left, Single Right)
{
    WAVE_COMMAND();
    if (!Supported()) return false;
    const Cardinal ch = FWaveFile->Info().Format.nChannels;
    // A step of 0 leaves its channel as it is.
    if (Left == 0.0f && (ch == 1 || Right == 0.0f)) return false;
    // Rounds to the nearest multiple of the step: with step 0.25, 0.6 is 2.4 steps and becomes
    // 0.5, and 0.625 is exactly 2.5 steps and also becomes 0.5, because halves go to the even
    // count.
    auto q = [](Single v, Single step) {
        return step == 0.0f ? v : Single(double(step) * RoundHalfEven(double(v) / double(step)));
    };
    const bool ok = ProcessRange(Start, End, "Quantizing", 20, [&](Single* s, Cardinal n, Cardinal c) {
        for (Cardinal f = 0; f < n; ++f) {
            s[f * c] = q(s[f * c], Left);
            if (c == 2) s[f * c + 1] = q(s[f * c + 1], Right);
        }
    });
    CommandDone(ok);
    return ok;
}

bool TWaveEditor::AddNoise(Cardinal Start, Cardinal End, Single Left, Single Right)
{
    WAVE_COMMAND();
    if (!Supported()) return false;
    std::mt19937 gen(std::random_device{}());
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const bool ok = ProcessRange(Start, End, "Adding Noise", 20, [&](Single* s, Cardinal n, Cardinal c) {
        for (Cardinal f = 0; f < n; ++f) {
            // Maps a draw from [0, 1) to [-1, 1) and scales it, so Left is the largest deviation:
            // a draw of 0.75 adds half of Left. The right channel takes its own draw, which keeps
            // the two noises independent.
            s[f * c] += Single(Left * (2.0 * u(gen) - 1.0));
            if (c == 2) s[f * c + 1] += Single(Right * (2.0 * u(gen) - 1.0));
        }
    });
    CommandDone(ok);
    return ok;
}

bool TWaveEditor::FadeRange(Cardinal Start, Cardinal End)
{
    if (!CanEdit() || !WaveDialogs().Fade) return false;
    Single ls = 1, le = 0, rs = 1, re = 0;
    if (!WaveDialogs().Fade(ls, le, rs, re)) return false;
    return ApplyFade(Start, End, ls, le, rs, re);
}

bool TWaveEditor::ApplyFade(Cardinal Start, Cardinal End, Single LeftStart, Single LeftEnd,
                            Single RightStart, Single RightEnd)
{
    WAVE_COMMAND();
    if (!Supported()) return false;
    End = std::min(End, FWaveFile->Info().Frames);
    if (Start >= End) return false;
    const double n = double(End - Start);
    auto gain = [n](double k, Single s, Single e) {
        return s < e ? (k / n) * double(e - s) : ((n - k) / n) * double(s - e);
    };
    Cardinal at = Start;
    // The result can be ignored because the range was already found to be non-empty. The null text
    // means no progress box, so the fade cannot be stopped halfway.
    ProcessRange(Start, End, nullptr, 0, [&](Single* s, Cardinal cnt, Cardinal c) {
        for (Cardinal f = 0; f < cnt; ++f) {
            // The frame's distance from Start across the whole range, not within the chunk: the
            // first frame of the second chunk gives 1024. It depends on ProcessRange delivering
            // chunks in order and on the counter being advanced after each one.
            const double k = double(at + f - Start);
            s[f * c] = Single(s[f * c] * gain(k, LeftStart, LeftEnd));
            if (c == 2) s[f * c + 1] = Single(s[f * c + 1] * gain(k, RightStart, RightEnd));
        }
        at += cnt;
    });
    CommandDone(true);
    return true;
}

bool TWaveEditor::InvertRange(Cardinal Start, Cardinal End)
{
    WAVE_COMMAND();
    if (!Supported()) return false;
    // Negation can leave the integer range: a 16-bit -32768 reads as slightly below -1, becomes
    // 32768 when stored back and is clamped to 32767.
    const bool ok = ProcessRange(Start, End, "Inverting", 20, [](Single* s, Cardinal n, Cardinal c) {
        for (Cardinal i = 0; i < n * c; ++i) s[i] = -s[i];
    });
    CommandDone(ok);
    return ok;
}

bool TWaveEditor::NormalizeRange(Cardinal Start, Cardinal End)
{
    WAVE_COMMAND();
    if (!Supported()) return false;
    End = std::min(End, FWaveFile->Info().Frames);
    if (Start >= End) return false;
    double peak[2] = {0, 0};
    bool cancelled = false;
    // The first pass only measures; the last argument turns off writing back.
    ProcessRange(Start, End, "Finding Amplitude", 20,
                 [&](Single* s, Cardinal n, Cardinal c) {
                     for (Cardinal f = 0; f < n; ++f)
                         for (Cardinal k = 0; k < c; ++k) peak[k] = std::max(peak[k], double(std::fabs(s[f * c + k])));
                 },
                 true, &cancelled, false);
    bool stop = cancelled;
    // Each channel gets its own gain, so the balance between left and right may change: peaks of
    // 0.5 and 0.25 give gains of 2 and 4. A silent channel gets 0 instead of a division by zero,
    // and stays silent.
    const double g[2] = {peak[0] > 0 ? 1.0 / peak[0] : 0.0, peak[1] > 0 ? 1.0 / peak[1] : 0.0};
    auto progress = MakeWaveProgress("Normalizing");
    const Cardinal ch = FWaveFile->Info().Format.nChannels;
    for (Cardinal at = Start; at < End;) {
        const Cardinal n = std::min(kChunkFrames, End - at);
        FWaveFile->ReadFrames(FFloatBuffer.data(), FRawBuffer.data(), n, at);
        for (Cardinal f = 0; f < n; ++f)
            for (Cardinal k = 0; k < ch; ++k) FFloatBuffer[f * ch + k] = Single(FFloatBuffer[f * ch + k] * g[k]);
        FWaveFile->WriteFrames(FFloatBuffer.data(), FRawBuffer.data(), n, at);
        at += n;
        progress->SetPosition(Single(double(at - Start) / double(End - Start)));
        if (stop || progress->Cancelled()) break;
    }
    CommandDone(true);
    return true;
}

// Swaps blocks mirrored about the middle of the range, working inwards from both ends, and
// reverses the frames inside each block. Channels keep their places within a frame.
bool TWaveEditor::ReverseRange(Cardinal Start, Cardinal End)
{
    WAVE_COMMAND();
    if (!Supported()) return false;
    End = std::min(End, FWaveFile->Info().Frames);
    if (Start >= End) return false;
    const Cardinal ch = FWaveFile->Info().Format.nChannels;
    const Cardinal half = (End - Start) / 2;
    const Cardinal mid = Start + half;
    // Both blocks of a pair must be in memory before either is written, hence a second pair of
    // buffers.
    std::vector<Single> f2(FFloatBuffer.size());
    std::vector<Byte> r2(FRawBuffer.size());
    auto reverse = [ch](Single* s, Cardinal n) {
        for (Cardinal i = 0, j = n - 1; i < j; ++i, --j)
            for (Cardinal k = 0; k < ch; ++k) std::swap(s[i * ch + k], s[j * ch + k]);
    };
    auto progress = MakeWaveProgress("Reversing Data");
    for (Cardinal h = Start; h < mid;) {
        const Cardinal g = std::min(kChunkFrames, mid - h);
        // The mirror image of the block at h. For frames 0 to 3001, half is 1500: block 0 of 1024
        // frames pairs with 1977, then block 1024 of 476 frames pairs with 1501, and frame 1500 in
        // the middle stays put. Since h + g stays at or below mid, the two blocks cannot overlap.
        const Cardinal m = Start + End - h - g;
        FWaveFile->ReadFrames(FFloatBuffer.data(), FRawBuffer.data(), g, h);
        FWaveFile->ReadFrames(f2.data(), r2.data(), g, m);
        reverse(FFloatBuffer.data(), g);
        reverse(f2.data(), g);
        FWaveFile->WriteFrames(FFloatBuffer.data(), FRawBuffer.data(), g, m);
        FWaveFile->WriteFrames(f2.data(), r2.data(), g, h);
        h += g;
        progress->SetPosition(Single(double(h - Start) / double(half)));
    }
    CommandDone(true);
    return true;
}

bool TWaveEditor::TrimSilence()
{
    WAVE_COMMAND();
    if (!Supported()) return false;
    const Cardinal ch = FWaveFile->Info().Format.nChannels;
    // Only exact zeros in every channel count as silence, so faint noise ends the scan. The index
    // is relative to the chunk now in FFloatBuffer.
    auto silent = [&](Cardinal f) {
        for (Cardinal k = 0; k < ch; ++k)
            if (FFloatBuffer[f * ch + k] != 0.0f) return false;
        return true;
    };
    auto progress = MakeWaveProgress("Examining file");
    // Leading silence.
    Cardinal frames = FWaveFile->Info().Frames;
    Cardinal count = 0;
    bool found = false;
    for (Cardinal at = 0; at < frames && !found && !progress->Cancelled();) {
        const Cardinal n = std::min(kChunkFrames, frames - at);
        FWaveFile->ReadFrames(FFloatBuffer.data(), FRawBuffer.data(), n, at);
        for (Cardinal f = 0; f < n; ++f) {
            if (!silent(f)) {
                found = true;
                break;
            }
            ++count;
        }
        at += n;
        progress->SetPosition(Single(double(at) / double(frames) * 0.5));
    }
    if (count > 0 && (ch == 1 || found)) FWaveFile->DeleteFrames(0, count);
    // Trailing silence.
    frames = FWaveFile->Info().Frames;
    // Lowered by one for each silent frame from the end, so it stops one past the last audible
    // frame: with 3000 frames and the last sound at 2899 it ends at 2900.
    Cardinal endMark = frames;
    found = false;
    for (Cardinal end = frames; end > 0 && !found && !progress->Cancelled();) {
        const Cardinal start = end > kChunkFrames ? end - kChunkFrames : 0;
        const Cardinal n = end - start;
        FWaveFile->ReadFrames(FFloatBuffer.data(), FRawBuffer.data(), n, start);
        // The test comes before the decrement, so the unsigned counter visits n - 1 down to 0 and
        // then ends.
        for (Cardinal f = n; f-- > 0;) {
            if (!silent(f)) {
                found = true;
                break;
            }
            --endMark;
        }
        end = start;
    }
    // If no sound was found, because all was silent or the scan was cancelled, nothing is cut
    // here.
    if (found && endMark < frames) FWaveFile->DeleteFrames(endMark, frames);
    CommandDone(true);
    return true;
}

bool TWaveEditor::MarkLoop()
{
    WAVE_COMMAND();
    // Changes only the loop in the document's info, no sample data; CommandDone then marks the
    // document as modified.
    FWaveFile->Info().SetLoop(FLoopStart, FLoopEnd);
    CommandDone(true);
    return true;
}

// ---- playback ---------------------------------------------------------------

void TWaveEditor::SetPlaying(bool Value)
{
    // After the renderer has reached the end, FPlaying is already false, so a call with false
    // returns here without tearing anything down. PollPlayback does that.
    if (Value == FPlaying.load()) return;
    if (Value && FRecording) {
        ShowErrorMessage("Cannot start playback during recording .");
        return;
    }
    if (Value && (Busy() || !FWaveFile->IsOpen())) return;
    FPlaying = Value;
    if (Value) StartPlayback();
    else StopPlayback();
}

void TWaveEditor::Stop()
{
    SetPlaying(false);
    // Needed for a playback that ended by itself, which SetPlaying(false) has just passed over.
    PollPlayback();
    SetRecording(false);
}

void TWaveEditor::StartPlayback()
{
    // An ended playback may not have been polled yet. It is torn down first, and as StopPlayback
    // clears FPlaying, the flag has to be set again.
    if (FPlaybackRunning) {
        StopPlayback();
        FPlaying = true;
    }
    const double frames = double(FWaveFile->Info().Frames);
    // Starting at or past the end begins again at frame 0; loop-once mode starts at the loop start
    // wherever the position was.
    if (FPlayPosition.load() >= frames) FPlayPosition = 0.0;
    if (LoopMode() == lmLoopOnce) FPlayPosition = double(FLoopStart.load());
    // The renderer tries this same lock, so it finds either no window or one that is fully placed
    // and filled.
    std::lock_guard<std::mutex> g(FRenderLock);
    AllocWindow();
    PlaceWindow();
    FFinished = false;
    FPlaybackRunning = true;
}

void TWaveEditor::StopPlayback()
{
    if (!FPlaybackRunning) return;
    FPlaying = false;
    {
        // Waits for a block in progress; after this the renderer cannot touch the window.
        std::lock_guard<std::mutex> g(FRenderLock);
        FPlaybackRunning = false;
        FreeWindow();
    }
    FFinished = false;
    if (FPlayPosition.load() >= double(FWaveFile->Info().Frames)) FPlayPosition = 0.0;
    // Called with the lock released, so the handler may start playback again without a deadlock.
    if (OnPlayStop) OnPlayStop();
}

void TWaveEditor::PollPlayback()
{
    // FFinished covers an end reached by the renderer, and the second test any other clearing of
    // FPlaying.
    if (FPlaybackRunning && (FFinished.load() || !FPlaying.load())) StopPlayback();
}

void TWaveEditor::AllocWindow()
{
    FreeWindow();
    FStep = 1.0;
    FWindowStart = FWindowEnd = 0;
    FWindowLength = 4096;
    FWindowRawSize = 32768;
    // The 32 frames beyond the window length let the interpolation read up to two frames past the
    // last position that still counts as inside the window.
    FWindow.assign(size_t(FWindowLength + 32) * 2, 0.0f);
    FWindowRaw.assign(size_t(FWindowRawSize) * 12, 0);
    FWindowAllocated = true;
}

void TWaveEditor::FreeWindow()
{
    if (!FWindowAllocated) return;
    FWindow = {};
    FWindowRaw = {};
    FWindowAllocated = false;
}

// Moves the window to the play position; the caller holds FRenderLock. With a length of 4096 in a
// long file, position 1000 gives start 0 and position 10000 gives 7952, which leaves room in both
// directions. When fewer than a window's length of frames remain, it starts at the position
// itself.
void TWaveEditor::PlaceWindow()
{
    const double pos = FPlayPosition.load();
    const Cardinal L = FWindowLength;
    const double frames = double(FWaveFile->Info().Frames);
    Cardinal start;
    if (pos < double(L / 2)) start = 0;
    else if (frames > pos + double(L)) start = Cardinal(std::lrint(pos)) - L / 2;
    else start = Cardinal(pos);
    FWindowStart = start;
    FWindowEnd = start + L;
    // Frames past the end of the document come back as zeros, so the renderer can read the whole
    // window without checking for the end.
    FWaveFile->ReadPlaybackFrames(FWindow.data(), FWindowRaw.data(), L + 32, start);
}

void TWaveEditor::RenderPlayback(TSoundEngineAudioBlock& Block)
{
    // The audio thread must not wait for the GUI; if the lock is taken, the block is left as it
    // came.
    std::unique_lock<std::mutex> lock(FRenderLock, std::try_to_lock);
    if (!lock.owns_lock() || !FWindowAllocated || !FPlaying.load() || FPaused.load()) return;
    const auto* out = static_cast<const TWaveFormat*>(Block.Format);
    const double outRate = out && out->nSamplesPerSec ? double(out->nSamplesPerSec) : 44100.0;
    // Document frames per output frame: 22050 Hz data on a 44100 Hz output steps by 0.5. Rewind
    // takes precedence over fast forward, and its negative step walks backwards.
    FStep = double(FWaveFile->Info().Format.nSamplesPerSec) / outRate;
    if (FRewind.load()) FStep *= -8.0;
    else if (FFastForward.load()) FStep *= 8.0;
    const Byte mode = VWaveOptions ? VWaveOptions->PlayInterpolation : 2;
    const double frames = double(FWaveFile->Info().Frames);
    const TWaveLoopMode loop = LoopMode();
    const double loopStart = double(FLoopStart.load()), loopEnd = double(FLoopEnd.load());
    auto* data = static_cast<Single*>(Block.Data);
    const Integer count = Block.Count / 2;
    const Integer last = Integer(FWindowLength + 32) - 1;
    double pos = FPlayPosition.load();
    for (Integer k = 0; k < count; ++k) {
        pos = FPlayPosition.load();  // the GUI may move it meanwhile
        // Seeking, looping or a large step can leave the window in the middle of a block, so this
        // is tested for each output frame.
        if (pos < double(FWindowStart) || pos >= double(FWindowEnd)) {
            PlaceWindow();
        }
        const double q = pos - double(FWindowStart);
        auto y = [&](Integer i, Integer c) { return FWindow[size_t(std::clamp(i, 0, last)) * 2 + size_t(c)]; };
        for (Integer c = 0; c < 2; ++c) {
            Single& dst = data[2 * k + c];
            if (mode == 0) {
                const Integer b = Integer(std::nearbyint(q));
                dst += y(b, c) * FGain;
                continue;
            }
            // q is not negative once the window is placed, so the cast rounds down and u lies in
            // [0, 1).
            const Integer b = Integer(q);
            const double u = q - double(b);
            const double y0 = y(b, c), y1 = y(b + 1, c), y2 = y(b + 2, c);
            // The window's first frame has no predecessor, so its own value stands in.
            const double ym1 = b > 0 ? y(b - 1, c) : y0;
            double v;
            // Modes 1 and 2 are two forms of the same straight line. Higher modes use a cubic over
            // four frames that gives y0 at u = 0 and y1 at u = 1, so neighbouring pieces join.
            if (mode == 1) v = (1.0 - u) * y0 + u * y1;
            else if (mode == 2) v = y0 + (y1 - y0) * u;
            else
                v = y0 + u * u * u * (((y0 - y1) * 3.0 - ym1 + y2) * 0.5) +
                    u * u * (ym1 + y1 * 2.0 - 0.5 * (y2 + y0 * 5.0)) + u * (0.5 * (y1 - ym1));
            dst = Single(v * FGain);
        }
        // Advance.
        pos += FStep;
        if (pos < 0) pos = 0;
        bool end = false;
        // Looping jumps exactly to the loop start and drops any overshoot. The other modes end, at
        // the end of the file or of the loop.
        if (loop == lmNormal) end = pos >= frames;
        else if (loop == lmLoopOnce) end = pos >= loopEnd;
        else if (pos >= loopEnd) pos = loopStart;
        FPlayPosition = pos;
        // The audio thread only raises flags. Dropping the window and calling OnPlayStop are left
        // to PollPlayback on the GUI thread.
        if (end) {
            FPlaying = false;
            FFinished = true;
            break;
        }
    }
}

// ---- recording --------------------------------------------------------------

void TWaveEditor::SetRecording(bool Value)
{
    if (Value == FRecording.load()) return;
    if (Value && FPlaying.load()) {
        ShowErrorMessage("Cannot start recording during playback .");
        return;
    }
    if (Value && (Busy() || !FWaveFile->IsOpen())) return;
    FRecording = Value;
    if (Value) StartRecording();
    else StopRecording();
}

void TWaveEditor::StartRecording()
{
    if (FRecordingRunning) StopRecording();
    // Keeps WriteRecordedBlock out until the take files are open.
    std::lock_guard<std::mutex> g(FRenderLock);
    FRecorder->OpenTempFiles(FClient);
    FRecordingRunning = true;
}

void TWaveEditor::StopRecording()
{
    if (!FRecordingRunning) return;
    {
        // Once the flags are cleared under the lock, no further block reaches the recorder, so the
        // question and the closing can proceed without holding it.
        std::lock_guard<std::mutex> g(FRenderLock);
        FRecording = false;
        FRecordingRunning = false;
    }
    if (ShowConfirmation("Recording OK ?")) {
        // The takes are closed before the merge opens them again by name, and deleted only after
        // it.
        FRecorder->CloseFiles();
        MergeRecordings();
    } else {
        FRecorder->CloseFiles();
    }
    FRecorder->DeleteFiles();
    CommandDone(true);
}

void TWaveEditor::WriteRecordedBlock(const TSoundEngineAudioBlock& Block)
{
    std::unique_lock<std::mutex> lock(FRenderLock, std::try_to_lock);
    // Input blocks that arrive while the lock is taken or while paused are dropped, not queued.
    if (!lock.owns_lock() || !FRecording || !FRecordingRunning || FPaused.load()) return;
    FRecorder->WriteBlock(Block);
}

void TWaveEditor::MergeRecordings()
{
    const Byte mode = VWaveOptions ? VWaveOptions->RecordMode : 0;
    for (Integer i = 0; i < FRecorder->FileCount(); ++i) {
        const std::string name = FRecorder->File(i)->FileName();
        // In mode 0 the first take makes room at the loop start and the later ones are mixed over
        // it, so takes recorded together stay aligned.
        if (mode == 0) FWaveFile->PasteFile(FLoopStart, i == 0 ? 0 : 2, name);
        else if (mode == 1 || mode == 2) FWaveFile->PasteFile(FLoopStart, mode, name);
    }
}
