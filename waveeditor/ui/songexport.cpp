#include "waveeditor/ui/songexport.h"

#include "sequencer/export/audioexport.h"
#include "waveeditor/export/exportwriterbase.h"

namespace {

// The sequencer's writer interface over one of the encoder writers; the
// settings travel in the record's configuration block as the stored image.
class TEncoderFileWriter : public TAudioFileWriter {
 public:
  bool Open(const std::string& fileName, const TExportFormatRecord& format, std::string& error) override {
    FWriter = CreateExportWriterFromImage(format.Config, &error);
    if (!FWriter) return false;
    if (!FWriter->Open(fileName, format.Wave.nChannels)) return error = FWriter->ErrorText(), false;
    return true;
  }
  bool Write(const Single* frames, Integer frameCount, std::string& error) override {
    if (!FWriter || frameCount < 0) return error = "The export file is not open", false;
    if (!FWriter->WriteBlock(frames, size_t(frameCount))) return error = FWriter->ErrorText(), false;
    return true;
  }
  bool Close(std::string& error) override {
    if (!FWriter) return error = "The export file is not open", false;
    if (!FWriter->Close()) return error = FWriter->ErrorText(), false;
    return true;
  }
  Int64 BytesWritten() const override { return FWriter ? FWriter->BytesWritten() : 0; }

 private:
  std::unique_ptr<TExportWriter> FWriter;
};

}  // namespace

void InstallSongExport() {
  SetExportDialogHook([](TSequencer* sequencer, TExportRequest& request) {
    TExportChoice choice;
    if (!RunSongExportDialog(sequencer, request.FileName, choice)) return false;
    request.FileName = choice.FileName;
    request.FirstTick = choice.StartTick;
    request.LastTick = choice.EndTick;
    request.Format.Kind = TAudioFormatKind(choice.Kind);
    request.Format.Wave = choice.Wave;
    request.Format.Config = choice.Image;
    return true;
  });
  SetAudioFileWriterFactory([](const TExportFormatRecord& format) -> std::unique_ptr<TAudioFileWriter> {
    if (format.Kind == afPCM || format.Config.empty()) return nullptr;
    return std::make_unique<TEncoderFileWriter>();
  });
}
