// A canonical PCM WAV file (44-byte header) written block by block and
// finished by rewriting the header's sizes. Until it is closed with
// CloseAs the header's sizes do not match its data.
#pragma once

#include <fstream>
#include <memory>
#include <string>

#include "engine/enginetypes.h"
#include "foundation/audio/wavehelpers.h"

class TCustomQNWaveFile {
 public:
  TCustomQNWaveFile();
  virtual ~TCustomQNWaveFile() = default;

  // Base: true when the file exists.
  virtual bool OpenExisting(const std::string& Name);
  virtual bool CloseAs(const std::string& Name) { return false; }
  virtual bool WriteBlock(const TSoundEngineAudioBlock& Block) { return false; }
  virtual bool ReadBlock(TSoundEngineAudioBlock& Block) { return false; }
  virtual bool CreateFile() { return false; }

  void SetFormat(const TWaveFormat& Format);
  void UpdateHeaderSizes();

  const std::string& FileName() const { return fFileName; }
  void SetFileName(const std::string& Name) { fFileName = Name; }
  const TWaveFormat& Format() const { return fFormat; }
  const TWaveHeader& Header() const { return fHeader; }
  Cardinal BytesWritten() const { return fBytesWritten; }
  bool Created() const { return fCreated; }

 protected:
  bool fCreated = false;
  std::string fFileName = "Untitled.wav";
  Cardinal fBytesWritten = 0;
  TWaveFormat fFormat{};
  TWaveHeader fHeader{};
};

class TQNWaveFile : public TCustomQNWaveFile {};

class TQNCustomDiskWaveFile : public TQNWaveFile {
 public:
  ~TQNCustomDiskWaveFile() override;

  bool OpenExisting(const std::string& Name) override;
  // Finishes the header and closes the file; a name other than the current
  // one replaces any file of that name. An empty name leaves it open.
  bool CloseAs(const std::string& Name) override;
  bool WriteBlock(const TSoundEngineAudioBlock& Block) override;
  bool ReadBlock(TSoundEngineAudioBlock& Block) override;
  // Creates the file under the current name (replacing one) and writes the
  // header.
  bool CreateFile() override;

  bool IsOpen() const { return fStream && fStream->is_open(); }

 protected:
  std::unique_ptr<std::fstream> fStream;
  bool fOwnsStream = false;
};

class TQNDiskWaveFile : public TQNCustomDiskWaveFile {};

extern const char* const kWaveWriteErrorText;
