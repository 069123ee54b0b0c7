// Records every audio-input port of the engine into a WAV file of its own.
// Blocks arrive on the input pump; a writer thread puts them on disk.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/recorders/blockwriter.h"
#include "engine/recorders/wavefile.h"

class TAudioInRecorder {
 public:
  // Asks for a file name (title, proposed name in and the chosen one out);
  // false when the user cancelled.
  using TSaveDialog = std::function<bool(const std::string& Title, const std::string& Folder,
                                         std::string& FileName)>;

  TAudioInRecorder() = default;
  ~TAudioInRecorder();

  // One file per input port, work folder + "tmpRecordFile" + n + ".wav".
  bool OpenTempFiles(TSoundEngineClient* Client);
  bool OpenFilesWithDialog(TSoundEngineClient* Client, const std::string& Folder,
                           const TSaveDialog& Dialog);
  // Input pump: hands the block of a port to the writer.
  void WriteBlock(const TSoundEngineAudioBlock& Block);
  // Finishes every file's header (after the writer has caught up).
  void CloseFiles();
  void DeleteFiles();
  void FreeFiles();

  Integer FileCount() const { return Integer(fFiles.size()); }
  TQNDiskWaveFile* File(Integer I) const { return fFiles.at(size_t(I)).get(); }
  uint64_t DroppedBytes() const { return fWriter ? fWriter->Dropped() : 0; }

  // The folder of the temporary files (the wave editor's work folder when
  // empty).
  static void SetTempFolder(const std::string& Folder);

 private:
  void StartWriter();

  std::vector<std::unique_ptr<TQNDiskWaveFile>> fFiles;
  std::unique_ptr<TBlockWriter> fWriter;
};
