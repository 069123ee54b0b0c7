// Writers of the export file, one per encoder kind. The song render hands
// them interleaved float blocks; a writer converts them (16-bit scale,
// sample size, channels) and encodes. This header knows no format class,
// so code that has its own format record can use the writers through the
// stored settings image.
//
// The file is written beside the target without a name and put over the
// target only by a successful Close, so a failed, cancelled or killed
// export never destroys an older file of that name nor leaves a part.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/audio/wavehelpers.h"
#include "foundation/base/qnstreams.h"
#include "foundation/base/qntypes.h"

// The song export's 16-bit scale: a rack sample of 1.0 becomes what the
// output devices make of it, so every format sounds as loud as live
// playback.
constexpr Single kExportScale16 = kOutputScale16;

class TExportWriter {
 public:
  virtual ~TExportWriter();

  // Rate and channels the render must deliver, and those of the file.
  Cardinal SampleRate() const { return FSampleRate; }
  Integer FileChannels() const { return FFileChannels; }
  Integer InputChannels() const { return FInputChannels; }
  // The 16-bit value of an input of 1.0.
  Single Scale16() const { return FScale16; }
  void SetScale16(Single scale) { FScale16 = scale; }

  // Input is interleaved with InputChannels channels (2 unless set first).
  bool Open(const std::string& fileName, Integer inputChannels = 2);
  bool WriteBlock(const Single* samples, size_t frames);
  // Completes the file and moves it over the target.
  bool Close();
  // Drops the temporary file; the target is left as it was.
  void Abort();

  bool IsOpen() const { return FOpen; }
  const std::string& ErrorText() const { return FError; }
  const std::string& FileName() const { return FTarget; }
  // The path the kind writes to while the file is open (empty otherwise).
  const std::string& TempFileName() const { return FTemp; }
  Int64 FramesWritten() const { return FFrames; }
  // Encoded bytes so far (the compressed WAV kinds: an estimate until Close).
  Int64 BytesWritten() const { return FBytesOut; }

 protected:
  TExportWriter(Cardinal rate, Integer fileChannels) : FSampleRate(rate), FFileChannels(fileChannels) {}

  virtual bool DoOpen(const std::string& path) = 0;
  // Frames of FileChannels 16-bit-scale floats, already mixed.
  virtual bool DoWrite(const Single* samples, size_t frames) = 0;
  virtual bool DoClose() = 0;
  virtual void DoAbort() = 0;
  bool Fail(const std::string& text);

  // Rounded to nearest (halves to even) and kept in 16 bits.
  static SmallInt To16(Single v);

  std::string FError;
  Int64 FBytesOut = 0;

 private:
  Cardinal FSampleRate;
  Integer FFileChannels;
  Integer FInputChannels = 2;
  Single FScale16 = kExportScale16;
  bool FOpen = false;
  std::string FTarget;
  std::string FTemp;
  std::unique_ptr<TSafeFile> FFile;
  Int64 FFrames = 0;
  std::vector<Single> FMixed;
};

// The same from the 754-byte stored image of the settings (what a song
// export carries from the dialog to the writer); the image is checked
// again as a loaded file is.
std::unique_ptr<TExportWriter> CreateExportWriterFromImage(const std::vector<Byte>& image,
                                                           std::string* error = nullptr);

