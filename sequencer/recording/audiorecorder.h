// Recording of audio input into WAV files, one per input port. The input
// blocks arrive on the audio device's thread, which must not wait on a
// disk: a block is copied into its port's ring there, and a writer thread
// of the recorder moves the rings into the files.
#pragma once

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/audio/wavehelpers.h"
#include "foundation/base/qntypes.h"

struct TSoundEngineAudioBlock;
struct TSoundEngineClient;

class TSongAudioCapture {
 public:
  // Asks for the file of one input port in a save dialog starting in the
  // folder; false when cancelled. The studio installs one.
  using TFileDialog = std::function<bool(Integer port, const std::string& folder, std::string& fileName)>;
  static void SetFileDialog(TFileDialog dialog);

  TSongAudioCapture();
  ~TSongAudioCapture();
  TSongAudioCapture(const TSongAudioCapture&) = delete;
  TSongAudioCapture& operator=(const TSongAudioCapture&) = delete;

  // One file per audio input port of the client, each asked in the dialog;
  // false when one is cancelled or cannot be created (nothing stays open).
  bool OpenFilesWithDialog(TSoundEngineClient* client, const std::string& folder);
  // Opens the files (one per port, in port order) in the given format.
  bool OpenFiles(const std::vector<std::string>& fileNames, const TWaveFormat& format);
  // Audio thread: the block's bytes go to the ring of its port. Never
  // blocks or allocates; what does not fit is counted as lost.
  void WriteBlock(const TSoundEngineAudioBlock& block);
  // Writes what is left, finishes every file (final header sizes) and
  // closes it; false when a file could not be written completely.
  bool CloseFiles();

  const std::vector<std::string>& FileNames() const { return FNames; }
  Integer PortCount() const { return Integer(FPorts.size()); }
  Int64 LostBytes() const { return FLost.load(); }
  bool IsOpen() const { return FOpen; }

 private:
  struct TPort {
    std::vector<Byte> Ring;
    std::atomic<size_t> Head{0};  // written by the audio thread
    std::atomic<size_t> Tail{0};  // read by the writer
    std::ofstream File;
    Cardinal DataBytes = 0;
    bool Failed = false;
  };
  void WriterLoop();
  // Moves what the ring holds into the file (writer thread or close).
  void Drain(TPort& p);

  std::vector<std::unique_ptr<TPort>> FPorts;
  std::vector<std::string> FNames;
  TWaveFormat FFormat;
  bool FOpen = false;
  std::atomic<Int64> FLost{0};
  std::thread FWriter;
  std::mutex FWakeLock;
  std::condition_variable FWake;
  std::atomic<bool> FStop{false};
};
