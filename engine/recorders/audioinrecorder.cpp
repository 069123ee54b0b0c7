/*
 * Opening makes one WAV file per audio-input port, in port order, so a port number is also the
 * index into the file list. WriteBlock merely queues a block, and the writer thread later finds
 * the file by that number and puts the data on disk. The order of calls follows from this: files
 * are opened before the writer starts, and the writer is drained or destroyed before files are
 * closed, deleted or freed.
 */
#include "engine/recorders/audioinrecorder.h"

#include <filesystem>

#include "foundation/base/qnmessages.h"

namespace {

std::string gTempFolder;

// The largest input block a device hands over: a lock or buffer of 64k
// samples of 4 bytes.
constexpr uint32_t kMaxInputBlock = 1u << 18;
// Holds 15 blocks of the largest size: 4194304 bytes divided by 262144 + 8 bytes for a block with
// its record header.
constexpr uint32_t kRingBytes = 1u << 22;

bool Exists(const std::string& p) {
  std::error_code ec;
  return std::filesystem::exists(p, ec);
}

// An empty folder stays empty, so the names built on it are relative to the current directory and
// not to the root.
std::string WithSlash(std::string f) {
  if (!f.empty() && f.back() != '/' && f.back() != '\\') f += '/';
  return f;
}

const TWaveFormat* TableFormat(TSoundEngineClient* Client) {
  const TSoundEnginePortTable* t = Client && Client->PortTables ? Client->PortTables->AudioIn : nullptr;
  return t ? static_cast<const TWaveFormat*>(t->Format) : nullptr;
}

Integer PortCount(TSoundEngineClient* Client) {
  const TSoundEnginePortTable* t = Client && Client->PortTables ? Client->PortTables->AudioIn : nullptr;
  return t ? t->Count : 0;
}

}  // namespace

void TAudioInRecorder::SetTempFolder(const std::string& Folder) { gTempFolder = Folder; }

TAudioInRecorder::~TAudioInRecorder() { FreeFiles(); }

void TAudioInRecorder::StartWriter() {
  // The sink runs on the writer thread and reads fFiles without a lock, so the list must not
  // change while the writer exists.
  fWriter = std::make_unique<TBlockWriter>(
      kRingBytes, kMaxInputBlock, [this](int32_t Port, const uint8_t* Data, uint32_t Bytes) {
        if (Port < 0 || size_t(Port) >= fFiles.size()) return;
        TSoundEngineAudioBlock b{const_cast<uint8_t*>(Data), 0, Integer(Bytes), nullptr, Port};
        fFiles[size_t(Port)]->WriteBlock(b);
      });
}

bool TAudioInRecorder::OpenTempFiles(TSoundEngineClient* Client) {
  FreeFiles();
  const std::string folder = WithSlash(gTempFolder.empty() ? WaveWorkFolder : gTempFolder);
  const TWaveFormat* format = TableFormat(Client);
  bool ok = true;
  for (Integer p = 0; p < PortCount(Client); ++p) {
    auto f = std::make_unique<TQNDiskWaveFile>();
    if (format) f->SetFormat(*format);
    Integer n = 1;
    while (Exists(folder + "tmpRecordFile" + std::to_string(n) + ".wav")) ++n;
    f->SetFileName(folder + "tmpRecordFile" + std::to_string(n) + ".wav");
    // Created at once, so the next port takes the next number.
    if (!f->CreateFile()) {
      ShowErrorMessage("The recording file " + f->FileName() + " could not be created .");
      ok = false;
    }
    // A file that could not be created is added as well, or the files of later ports would sit at
    // the wrong index.
    fFiles.push_back(std::move(f));
  }
  StartWriter();
  return ok;
}

bool TAudioInRecorder::OpenFilesWithDialog(TSoundEngineClient* Client, const std::string& Folder,
                                           const TSaveDialog& Dialog) {
  FreeFiles();
  std::string folder = WithSlash(Folder);
  const TWaveFormat* format = TableFormat(Client);
  bool confirmed = true;
  for (Integer p = 0; p < PortCount(Client); ++p) {
    auto f = std::make_unique<TQNDiskWaveFile>();
    if (format) f->SetFormat(*format);
    const std::string stem = folder + "Port" + std::to_string(p) + "_tmpRecord";
    Integer n = 1;
    while (Exists(stem + std::to_string(n) + ".wav")) ++n;
    std::string name = stem + std::to_string(n) + ".wav";
    if (confirmed) {
      std::string chosen = name;
      const std::string title = "File for Audio In on PORT \"" + std::to_string(p) + "\"";
      if (Dialog && Dialog(title, folder, chosen)) {
        name = chosen;
        // Later ports are proposed in the folder chosen here.
        folder = WithSlash(std::filesystem::path(chosen).parent_path().string());
      } else {
        confirmed = false;  // this and every later port take their proposed names
      }
    }
    f->SetFileName(name);
    if (!f->CreateFile()) ShowErrorMessage("The recording file " + name + " could not be created .");
    fFiles.push_back(std::move(f));
  }
  StartWriter();
  // False tells that the dialog was cancelled or absent; the files were created under their
  // proposed names all the same.
  return confirmed;
}

void TAudioInRecorder::WriteBlock(const TSoundEngineAudioBlock& Block) {
  if (!fWriter || Block.Port < 0 || Block.Port >= Integer(fFiles.size()) || Block.Size <= 0) return;
  fWriter->Push(Block.Port, Block.Data, Cardinal(Block.Size));
}

void TAudioInRecorder::CloseFiles() {
  // Queued blocks must be written first, since CloseAs puts the byte count reached so far into the
  // header. Passing the file its own name finishes it without a rename.
  if (fWriter) fWriter->Flush();
  for (auto& f : fFiles) f->CloseAs(f->FileName());
}

void TAudioInRecorder::DeleteFiles() {
  fWriter.reset();
  for (auto& f : fFiles) {
    // Copied because the file object that holds the name is destroyed before the removal.
    const std::string name = f->FileName();
    f.reset();  // closes the stream first
    std::error_code ec;
    if (Exists(name)) std::filesystem::remove(name, ec);
  }
  fFiles.clear();
}

void TAudioInRecorder::FreeFiles() {
  // Destroying the writer flushes it, so the files must still exist at this point.
  fWriter.reset();
  fFiles.clear();
}
