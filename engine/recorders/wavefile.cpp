/*
 * Keeps a 44-byte WAV header in memory beside the stream and counts the data bytes written after
 * it. CreateFile writes the header with a data size of zero, WriteBlock appends and counts, and
 * CloseAs writes the header again with the final sizes before it closes and, if asked, renames the
 * file. The format has to be set before CreateFile for the first header to carry it.
 */
#include "engine/recorders/wavefile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "foundation/base/qnmessages.h"

const char* const kWaveWriteErrorText = "Error writing data";

namespace {

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Writes the low byte first whatever the machine's byte order: 1000 becomes E8 03 00 00.
void PutLE32(TWaveHeader& h, size_t at, Cardinal v) {
  for (int i = 0; i < 4; ++i) h[at + size_t(i)] = Byte(v >> (8 * i));
}

}  // namespace

TCustomQNWaveFile::TCustomQNWaveFile() {
  MakePCMFormat(2, 44100, 16, fFormat);
  fFormat.cbSize = 0;
  MakeWaveHeader(fFormat, fHeader);
}

bool TCustomQNWaveFile::OpenExisting(const std::string& Name) {
  std::error_code ec;
  return std::filesystem::exists(Name, ec);
}

void TCustomQNWaveFile::SetFormat(const TWaveFormat& Format) {
  fFormat = Format;
  // The header is built anew from the format, so the sizes are put in again afterwards.
  MakeWaveHeader(fFormat, fHeader);
  UpdateHeaderSizes();
}

void TCustomQNWaveFile::UpdateHeaderSizes() {
  // The data size stands at offset 40; the RIFF size at offset 4 leaves out its own first 8 bytes,
  // hence 44 - 8 = 36 more. For 1000 data bytes the fields hold 1000 and 1036.
  PutLE32(fHeader, 40, fBytesWritten);
  PutLE32(fHeader, 4, fBytesWritten + 36);
}

TQNCustomDiskWaveFile::~TQNCustomDiskWaveFile() {
  // The header is not rewritten: only CloseAs finishes a file.
  if (fOwnsStream && fStream) fStream->close();
}

bool TQNCustomDiskWaveFile::OpenExisting(const std::string& Name) {
  if (!TCustomQNWaveFile::OpenExisting(Name)) return false;
  // Opened into a local first, so a failure leaves the current stream and name as they were.
  auto s = std::make_unique<std::fstream>(Name, std::ios::in | std::ios::out | std::ios::binary);
  if (!s->is_open()) return false;
  fStream = std::move(s);
  fOwnsStream = true;
  fFileName = Name;
  fStream->seekg(0, std::ios::end);
  const auto size = fStream->tellg();
  fStream->seekg(0);
  // A shorter file still opens, but keeps the format and header already held. After a full header
  // the stream stands at the first data byte.
  if (size >= std::streamoff(kWaveHeaderSize)) {
    fStream->read(reinterpret_cast<char*>(fHeader.data()), kWaveHeaderSize);
    WaveHeaderToFormat(fHeader, fFormat);
  }
  return true;
}

bool TQNCustomDiskWaveFile::CreateFile() {
  if (fOwnsStream && fStream) fStream->close();
  fStream = std::make_unique<std::fstream>(
      fFileName, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
  if (!fStream->is_open()) {
    fStream.reset();
    fOwnsStream = false;
    return false;
  }
  fOwnsStream = true;
  fBytesWritten = 0;
  UpdateHeaderSizes();
  fStream->write(reinterpret_cast<const char*>(fHeader.data()), kWaveHeaderSize);
  fCreated = bool(*fStream);
  return fCreated;
}

bool TQNCustomDiskWaveFile::WriteBlock(const TSoundEngineAudioBlock& Block) {
  // An empty block counts as written, even on a closed file; a missing buffer or closed file with
  // data to write is a failure.
  if (!IsOpen() || Block.Data == nullptr || Block.Size <= 0) return Block.Size <= 0;
  fStream->write(static_cast<const char*>(Block.Data), Block.Size);
  const bool ok = bool(*fStream);
  // A failed write may have put part of the block; the count follows the
  // stream's end so the header never claims more than the file holds.
  if (ok) {
    fBytesWritten += Cardinal(Block.Size);
  } else {
    // A stream in a failed state refuses to seek, so its flags are cleared before the end is
    // looked up. An end at 1044 gives a count of 1000.
    fStream->clear();
    fStream->seekp(0, std::ios::end);
    const auto end = fStream->tellp();
    if (end > std::streamoff(kWaveHeaderSize)) fBytesWritten = Cardinal(end) - kWaveHeaderSize;
    ShowErrorMessage(kWaveWriteErrorText);
  }
  return ok;
}

bool TQNCustomDiskWaveFile::ReadBlock(TSoundEngineAudioBlock& Block) {
  if (!IsOpen() || Block.Data == nullptr || Block.Size <= 0) return false;
  fStream->read(static_cast<char*>(Block.Data), Block.Size);
  // A short read at the end of the file returns false, though part of the block may have been
  // filled.
  return fStream->gcount() == Block.Size;
}

bool TQNCustomDiskWaveFile::CloseAs(const std::string& Name) {
  const std::string name = Trim(Name);
  if (name.empty()) return false;
  if (IsOpen()) {
    UpdateHeaderSizes();
    // Without this, an earlier read or write error would keep the finished header from being
    // written.
    fStream->clear();
    fStream->seekp(0);
    fStream->write(reinterpret_cast<const char*>(fHeader.data()), kWaveHeaderSize);
    fStream->close();
  }
  // The stream is gone before the rename, since some systems refuse to rename an open file.
  fStream.reset();
  fOwnsStream = false;
  if (name == fFileName) return true;
  // The rename replaces a file of the new name in one step; when it fails
  // the recording stays under its current name.
  std::error_code ec;
  std::filesystem::rename(fFileName, name, ec);
  if (ec) {
    ShowErrorMessage("The recording could not be renamed to " + name + " , it stays in " +
                     fFileName + " .");
    return false;
  }
  fFileName = name;
  return true;
}
