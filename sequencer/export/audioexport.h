// Offline export of a song through its rack into an audio file. The format
// choice sits behind one small seam: a format record and a writer made
// from it. PCM WAV (8-bit, 16-bit, 32-bit float) is built in; the encoders
// register their writers with SetAudioFileWriterFactory.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/audio/wavehelpers.h"
#include "foundation/base/qntypes.h"

// The chosen export kind and its format. Only the PCM kind is built in.
enum TAudioFormatKind : Integer { afPCM = 0, afACM = 1, afBladeEnc = 2, afLame = 3, afOggVorbis = 4 };

struct TExportFormatRecord {
  TAudioFormatKind Kind = afPCM;
  // The output's wave format (PCM: tag 1 for 8 and 16 bits, tag 3 for
  // 32-bit float); for the encoders the rate and channels they take.
  TWaveFormat Wave{};
  // The encoder's own configuration block, kept for its writer.
  std::vector<Byte> Config;
  std::string GetDescription() const;
};
// 16-bit stereo PCM at the rate (the default of the export dialog).
TExportFormatRecord MakePCMExportFormat(Word channels, Cardinal rate, Word bits);

// Takes blocks of interleaved float frames (the rack's level) and writes
// them in its format.
class TAudioFileWriter {
 public:
  virtual ~TAudioFileWriter() = default;
  // Creates the file (replacing one there); false with Error.
  virtual bool Open(const std::string& fileName, const TExportFormatRecord& format, std::string& error) = 0;
  virtual bool Write(const Single* frames, Integer frameCount, std::string& error) = 0;
  // Completes the file (sizes, trailing encoder data).
  virtual bool Close(std::string& error) = 0;
  // Drops what was written: a cancelled or failed export leaves no partial
  // file under the target name and the old file there as it was.
  virtual void Abort() = 0;
  virtual Int64 BytesWritten() const = 0;
};

using TAudioFileWriterFactory = std::function<std::unique_ptr<TAudioFileWriter>(const TExportFormatRecord& format)>;
// A factory for the kinds it answers (nullptr for the others, which then
// fall to the built-in PCM writer or are refused). An empty one removes it.
void SetAudioFileWriterFactory(TAudioFileWriterFactory factory);
std::unique_ptr<TAudioFileWriter> CreateAudioFileWriter(const TExportFormatRecord& format);

// PCM conversions of one float sample.
Byte PCM8FromFloat(Single x);
SmallInt PCM16FromFloat(Single x);
Single Float32FromFloat(Single x);

struct TExportRequest {
  std::string FileName;
  TExportFormatRecord Format;
  Integer FirstTick = 0;
  Integer LastTick = 0;
};

struct TExportProgress {
  Integer ElapsedMs = 0;
  Int64 Blocks = 0;
  Integer Ticks = 0;       // song ticks advanced
  Integer TotalTicks = 0;  // last - first
  Int64 Bytes = 0;
  bool Finished = false;
};
// Called about every song second and at the end; answering false cancels.
using TExportProgressCallback = std::function<bool(const TExportProgress& progress)>;
// The export dialog: fills the request (proposed file name set); false on
// Cancel.
using TExportDialogHook = std::function<bool(class TSequencer* sequencer, TExportRequest& request)>;
void SetExportDialogHook(TExportDialogHook hook);
TExportDialogHook ExportDialogHook();

// The window that shows an export's progress while the export command
// renders: made when the render starts, handed every progress report (it
// answers false once the user stopped it) and freed when the render ends.
class TExportProgressView {
 public:
  virtual ~TExportProgressView() = default;
  virtual bool Update(const TExportProgress& progress) = 0;
};
using TExportProgressHook = std::function<std::unique_ptr<TExportProgressView>(
    class TSequencer* sequencer, const TExportRequest& request)>;
void SetExportProgressHook(TExportProgressHook hook);

extern const char* const kExportWhilePlayingText;

// The file the export dialog proposes for a song: beside a saved song, in
// the data folder (AppDir) for an untitled or imported one.
std::string ProposedExportFileName(const std::string& SongFileName);
