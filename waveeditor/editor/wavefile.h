// The document of one wave editor page: a WAV file edited through a
// headerless working copy of its sample data in the wave temporary folder,
// so that files of any length edit in little memory. Saving writes a new
// WAV file (header, data, the sampler chunk with the loops) beside the
// target and renames it over the target only once it is complete.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/audio/audiofileinfo.h"
#include "foundation/base/qntypes.h"

class TWaveFile {
public:
    TWaveFile();
    ~TWaveFile();
    TWaveFile(const TWaveFile&) = delete;
    TWaveFile& operator=(const TWaveFile&) = delete;

    // ---- life and files
    bool Open(const std::string& FileName);
    const std::string& Filename() const { return FFilename; }
    // A different name (case-sensitive) opens that file.
    void SetFilename(const std::string& Name);
    void Refresh();
    bool Save();
    bool SaveAs();
    bool WriteTo(const std::string& FileName);
    bool SaveModified();

    const TAudioFileInfo& Info() const { return FInfo; }
    TAudioFileInfo& Info() { return FInfo; }
    Cardinal FileBytes() const { return FFileBytes; }
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    bool IsNewFile() const { return FIsNewFile; }
    void SetIsNewFile(bool Value) { FIsNewFile = Value; }
    bool FileBusy() const { return FBusy.load() > 0; }
    void SetFileBusy(bool Value) { Value ? ++FBusy : --FBusy; }
    bool IsOpen() const { return FWork >= 0; }
    const std::string& WorkFileName() const { return FWorkFileName; }
    // A long operation (with its progress box) is running; commands, saves,
    // playback and closing wait until it ends.
    bool OperationRunning() const { return FOperation > 0; }
    Integer Index = 0;

    std::function<void()> OnWaveChange;
    std::function<void()> OnSaved;

    // Bytes per frame and per sample of the document.
    Cardinal FrameBytes() const;
    Cardinal SampleBytes() const;

    // ---- samples (0-based; ranges [start, end))
    Single GetSample(Cardinal SampleIndex);
    bool ReadFrames(Single* Floats, Byte* Raw, Cardinal Count, Cardinal Start);
    bool WriteFrames(const Single* Floats, Byte* Raw, Cardinal Count, Cardinal Start);
    void GetPeaks(Cardinal Start, Cardinal Count, Single& MinLeft, Single& MaxLeft, Single& MinRight,
                  Single& MaxRight);
    // Audio thread: stereo frames in the engine's scale; never waits for the
    // GUI side (silence while an edit holds the document).
    bool ReadPlaybackFrames(Single* Stereo, Byte* Raw, Cardinal Count, Cardinal Start);

    // ---- range edits
    bool DeleteFrames(Cardinal Start, Cardinal End);
    bool InsertSilence(Cardinal Start, Cardinal End, bool AtStart);
    bool FillSilence(Cardinal ByteOffset, Cardinal ByteCount);
    bool CopyToClipboard(Cardinal Start, Cardinal End);
    bool CutToClipboard(Cardinal Start, Cardinal End);
    bool CropFrames(Cardinal Start, Cardinal End);
    bool PasteFile(Cardinal Frame, Integer Mode, const std::string& FileName);
    bool ConvertFormat(const TWaveFormat& NewFormat);

    // Scope of a long operation; operations nest.
    struct TOperation {
        explicit TOperation(TWaveFile& F) : File(F) { ++File.FOperation; }
        ~TOperation() { --File.FOperation; }
        TWaveFile& File;
    };

private:
    void CloseWork(bool Delete);
    bool ReopenWork();
    bool DeleteBytes(Cardinal From, Cardinal To);
    bool InsertGap(Cardinal From, Cardinal To);
    bool WriteSilenceAt(Cardinal Offset, Cardinal Count);

    std::string FFilename;
    TAudioFileInfo FInfo;
    Cardinal FFileBytes = 0;
    bool FModified = false;
    bool FIsNewFile = false;
    std::atomic<int> FBusy{0};
    int FOperation = 0;
    std::string FWorkFileName;
    int FWork = -1;
    // Held by the playback reader for each read and by the GUI side around
    // every change of the working copy.
    std::mutex FStreamLock;
    std::vector<Byte> FScratch;
    std::vector<Byte> FPeakBuffer;
    // Chunks the editor does not use ("LIST", "bext", "cue ", ...), read
    // from the opened file and written back after the data on every save.
    struct TKeptChunk {
        char Id[4];
        std::vector<Byte> Body;
    };
    std::vector<TKeptChunk> FKeptChunks;
    bool ReadKeptChunks(const std::string& FileName);
};

// The sample scales of the documents (x one stored sample): full scale 1.0
// for every width; 32-bit data is integer PCM for tag 1 and IEEE float for
// tag 3.
Single StoredToFloat(const Byte* P, Word Bits, Word Tag);
void FloatToStored(Single V, Byte* P, Word Bits, Word Tag);
