// The wave editor component of one page: owns the document, runs the edit
// commands on frame ranges, tells its views of changes, and plays and
// records the document through the sound engine.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/base/qntypes.h"
#include "waveeditor/editor/wavefile.h"

class TAudioInRecorder;
struct TSoundEngineAudioBlock;
struct TSoundEngineClient;

enum TWaveLoopMode : Byte { lmNormal = 0, lmLoopOnce = 1, lmLooped = 2 };

constexpr Integer kWaveMsgChanged = 1565;
constexpr Integer kWaveMsgStatusTick = 1570;
constexpr Integer kWaveMsgLoopMode = 1567;

// A control that shows the editor's document.
class TWaveView {
public:
    virtual ~TWaveView() = default;
    // Called directly (not queued) with Msg, WParam 11 and LParam 12.
    virtual void WaveMessage(Integer Msg, Integer WParam, Integer LParam) = 0;
};

class TWaveEditor {
public:
    TWaveEditor();
    ~TWaveEditor();
    TWaveEditor(const TWaveEditor&) = delete;
    TWaveEditor& operator=(const TWaveEditor&) = delete;

    TWaveFile& WaveFile() { return *FWaveFile; }
    std::function<void()> OnPlayStop;

    // ---- views and notifications
    void RegisterView(TWaveView* View);
    void UnregisterView(TWaveView* View);
    void NotifyViews(Integer Code);
    void WaveChanged() { NotifyViews(kWaveMsgChanged); }
    void CommandDone(bool Ok);
    // Neither playing, recording nor running a long operation.
    bool CanEdit() const;
    // A long operation is running: closing the page waits for it.
    bool Busy() const;
    bool CanClose() const { return !Busy(); }
    void SetLoopStart(Cardinal Frame) { FLoopStart = Frame; }
    void SetLoopEnd(Cardinal Frame) { FLoopEnd = Frame; }
    Cardinal LoopStart() const { return FLoopStart; }
    Cardinal LoopEnd() const { return FLoopEnd; }
    // Receives 1567 when the loop mode changes.
    void SetNotifyWindow(std::function<void(Integer Msg, Integer WParam, Integer LParam)> Notify)
    {
        FNotify = std::move(Notify);
    }
    void SetLoopMode(TWaveLoopMode Mode);
    TWaveLoopMode LoopMode() const { return TWaveLoopMode(FLoopMode.load()); }

    // ---- edit commands (all return "done")
    bool DeleteRange(Cardinal Start, Cardinal End);
    bool CutRange(Cardinal Start, Cardinal End);
    bool CopyRange(Cardinal Start, Cardinal End);
    bool Paste(Cardinal Start, Integer Mode);
    bool SilenceRange(Cardinal Start, Cardinal End);
    bool InsertSilence(Cardinal Start, Cardinal End, bool Before);
    bool CropRange(Cardinal Start, Cardinal End);
    bool ConvertFormat();
    bool ConvertFormatTo(const TWaveFormat& Format);
    bool ScaleRange(Cardinal Start, Cardinal End, Single Left, Single Right);
    bool QuantizeRange(Cardinal Start, Cardinal End, Single Left, Single Right);
    bool AddNoise(Cardinal Start, Cardinal End, Single Left, Single Right);
    bool FadeRange(Cardinal Start, Cardinal End);
    bool ApplyFade(Cardinal Start, Cardinal End, Single LeftStart, Single LeftEnd, Single RightStart,
                   Single RightEnd);
    bool InvertRange(Cardinal Start, Cardinal End);
    bool NormalizeRange(Cardinal Start, Cardinal End);
    bool ReverseRange(Cardinal Start, Cardinal End);
    bool TrimSilence();
    bool MarkLoop();

    // ---- playback and recording
    void SetPlaying(bool Value);
    bool Playing() const { return FPlaying.load(); }
    void SetRecording(bool Value);
    bool Recording() const { return FRecording.load(); }
    void Stop();
    void TogglePause() { FPaused = !FPaused.load(); }
    bool Paused() const { return FPaused.load(); }
    void SetFastForward(bool On) { FFastForward = On; }
    void SetRewind(bool On) { FRewind = On; }
    void SetPlayPosition(double Frame) { FPlayPosition = Frame; }
    double PlayPosition() const { return FPlayPosition.load(); }
    bool PlaybackRunning() const { return FPlaybackRunning; }
    bool RecordingRunning() const { return FRecordingRunning; }
    // The engine client recording opens its files for.
    void SetEngineClient(TSoundEngineClient* Client) { FClient = Client; }
    TAudioInRecorder& Recorder() { return *FRecorder; }
    // Audio thread: adds or writes this page's output into the engine block.
    void RenderPlayback(TSoundEngineAudioBlock& Block);
    // Input path: appends the block to its port's recording file.
    void WriteRecordedBlock(const TSoundEngineAudioBlock& Block);
    // GUI thread (the status tick): finishes a playback that reached its end.
    void PollPlayback();
    bool PlaybackFinished() const { return FFinished.load(); }

private:
    using TSampleOp = std::function<void(Single* Frames, Cardinal Count, Cardinal Channels)>;
    bool ProcessRange(Cardinal Start, Cardinal End, const char* Text, Integer Interval, const TSampleOp& Op,
                      bool Cancellable = false, bool* Cancelled = nullptr, bool WriteBack = true);
    bool Supported() const;
    bool StartCommand();

    void StartPlayback();
    void StopPlayback();
    void AllocWindow();
    void FreeWindow();
    void PlaceWindow();
    void StartRecording();
    void StopRecording();
    void MergeRecordings();

    bool FWindowAllocated = false;
    bool FPlaybackRunning = false;
    bool FRecordingRunning = false;
    std::atomic<bool> FPlaying{false};
    std::atomic<bool> FPaused{false};
    std::atomic<bool> FRecording{false};
    std::atomic<bool> FFinished{false};
    std::atomic<double> FPlayPosition{0.0};
    double FStep = 1.0;
    Cardinal FWindowStart = 0, FWindowEnd = 0;
    std::vector<Single> FWindow;
    std::vector<Byte> FWindowRaw;
    Cardinal FWindowLength = 4096;
    Integer FWindowRawSize = 32768;
    std::atomic<Cardinal> FLoopStart{0}, FLoopEnd{0};
    std::atomic<bool> FFastForward{false}, FRewind{false};
    std::atomic<Byte> FLoopMode{lmNormal};
    Single FGain = 1.0f;
    std::vector<Single> FFloatBuffer;
    std::vector<Byte> FRawBuffer;
    std::function<void(Integer, Integer, Integer)> FNotify;
    std::unique_ptr<TAudioInRecorder> FRecorder;
    std::unique_ptr<TWaveFile> FWaveFile;
    std::vector<TWaveView*> FViews;
    TSoundEngineClient* FClient = nullptr;
    bool FCommandRunning = false;
    // Held by the renderer for a whole block and by the GUI side around the
    // window's allocation and release.
    std::mutex FRenderLock;
};
