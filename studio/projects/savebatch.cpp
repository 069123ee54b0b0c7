#include "studio/projects/savebatch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "foundation/base/qnstreams.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kRecordHead = "VornaSaveBatch 1\n";
constexpr const char* kPrepared = "prepared";
constexpr const char* kCommitted = "committed";
// Far beyond any real batch (a project and its bank slots); a record
// claiming more is damaged.
constexpr size_t kMaxEntries = 1024;
constexpr size_t kMaxPath = 4096;
constexpr uintmax_t kMaxRecordBytes = 2 * kMaxEntries * (kMaxPath + 8) + 256;

uint64_t Fnv1a(const std::string& Text)
{
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : Text) h = (h ^ c) * 1099511628211ull;
  return h;
}

std::string Hex(uint64_t V)
{
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(V));
  return buf;
}

bool ProcessRuns(long Pid) { return Pid > 0 && (::kill(static_cast<pid_t>(Pid), 0) == 0 || errno != ESRCH); }

std::string ProgramOf(const std::string& Process)
{
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/" + Process + "/exe", ec);
  return ec ? std::string() : exe.string();
}

// A saver other than this process that still runs. A process of that id
// that runs another program took the id of a saver that has ended (after
// a restart, say); one whose program cannot be seen may be a saver.
bool OtherSaverRuns(long Pid)
{
  if (Pid == long(::getpid()) || !ProcessRuns(Pid)) return false;
  const std::string theirs = ProgramOf(std::to_string(Pid)), ours = ProgramOf("self");
  return theirs.empty() || ours.empty() || theirs == ours;
}

void SyncFolder(const std::string& Folder)
{
  const int fd = ::open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool IsRegularFile(const std::string& Path)
{
  struct stat st {};
  return ::lstat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file at Path (its inode number), 0 when there is none.
unsigned long long FileNumber(const std::string& Path)
{
  struct stat st {};
  return ::stat(Path.c_str(), &st) == 0 ? (unsigned long long)st.st_ino : 0;
}

void Remove(const std::string& Path)
{
  std::error_code ec;
  fs::remove(Path, ec);
}

// ---- The record -------------------------------------------------------------

using TRecord = TSaveBatch::TRecord;

std::string Field(const std::string& Text) { return std::to_string(Text.size()) + " " + Text + "\n"; }

std::string RecordText(const TRecord& R)
{
  std::string text = kRecordHead;
  text += std::string(R.Committed ? kCommitted : kPrepared) + "\n" + std::to_string(R.Pid) + "\n" +
          std::to_string(R.Files.size()) + "\n";
  for (const TSaveBatch::TFile& f : R.Files) text += Field(f.Temporary) + Field(f.Target) + std::to_string(f.Was) + "\n";
  return text + Hex(Fnv1a(text)) + "\n";
}

// Reads the record's text; Why says what is wrong with a damaged one.
class TRecordReader {
 public:
  explicit TRecordReader(const std::string& Text) : FText(Text) {}

  bool Read(TRecord& R, std::string& Why)
  {
    const size_t head = std::string(kRecordHead).size();
    if (FText.compare(0, head, kRecordHead) != 0) return Why = "not a save record", false;
    FAt = head;
    // The sum line is the last one and covers everything before it.
    if (FText.size() < head + 17 || FText.back() != '\n') return Why = "it is cut short", false;
    const size_t sumAt = FText.size() - 17;
    if (FText.compare(sumAt, 16, Hex(Fnv1a(FText.substr(0, sumAt)))) != 0)
      return Why = "its check sum does not match", false;
    FEnd = sumAt;
    std::string state, pid, count;
    if (!Line(state) || (state != kPrepared && state != kCommitted)) return Why = "unknown state", false;
    R.Committed = state == kCommitted;
    if (!Line(pid) || !Number(pid, 0x7FFFFFFF, R.Pid) || R.Pid <= 0) return Why = "bad process id", false;
    long n = 0;
    if (!Line(count) || !Number(count, long(kMaxEntries), n)) return Why = "bad file count", false;
    for (long i = 0; i < n; ++i) {
      TSaveBatch::TFile f;
      std::string was;
      if (!Sized(f.Temporary) || !Sized(f.Target) || !Line(was)) return Why = "a file name is cut short", false;
      if (!Number(was, f.Was)) return Why = "bad file number", false;
      // A record can only put a save's own temporary file onto its target.
      if (!fs::path(f.Target).is_absolute() || f.Temporary != TSaveBatch::TemporaryName(f.Target, R.Pid))
        return Why = "a file is not a temporary file of its target", false;
      R.Files.push_back(std::move(f));
    }
    if (FAt != FEnd) return Why = "it holds more than its files", false;
    return true;
  }

 private:
  bool Line(std::string& Out)
  {
    const size_t nl = FText.find('\n', FAt);
    if (nl == std::string::npos || nl >= FEnd) return false;
    Out = FText.substr(FAt, nl - FAt);
    FAt = nl + 1;
    return true;
  }
  static bool Number(const std::string& Text, long Max, long& Out)
  {
    if (Text.empty() || Text.size() > 10) return false;
    long long v = 0;
    for (char c : Text) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    if (v > Max) return false;
    Out = long(v);
    return true;
  }
  static bool Number(const std::string& Text, unsigned long long& Out)
  {
    if (Text.empty() || Text.size() > 20) return false;
    unsigned long long v = 0;
    for (char c : Text) {
      if (c < '0' || c > '9' || v > (~0ull - 9) / 10) return false;
      v = v * 10 + unsigned(c - '0');
    }
    Out = v;
    return true;
  }
  // "<length> <bytes>\n": a name may hold any character.
  bool Sized(std::string& Out)
  {
    const size_t space = FText.find(' ', FAt);
    long n = 0;
    if (space == std::string::npos || space >= FEnd || !Number(FText.substr(FAt, space - FAt), long(kMaxPath), n) ||
        n == 0)
      return false;
    const size_t at = space + 1;
    if (at + size_t(n) >= FEnd || FText[at + size_t(n)] != '\n') return false;
    Out = FText.substr(at, size_t(n));
    FAt = at + size_t(n) + 1;
    return true;
  }

  const std::string& FText;
  size_t FAt = 0, FEnd = 0;
};

// Stray temporary files of Project beside it that no record names: those a
// saver that has ended left behind.
void RemoveStrays(const std::string& Project)
{
  const fs::path p(Project);
  const std::string prefix = "." + p.filename().string() + ".saving", ext = p.extension().string();
  fs::path folder = p.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  std::vector<fs::path> strays;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    size_t at = prefix.size();
    long pid = 0;
    while (at < name.size() && at < prefix.size() + 10 && name[at] >= '0' && name[at] <= '9')
      pid = pid * 10 + (name[at++] - '0');
    if (name.compare(at, ext.size(), ext) != 0) continue;
    // A file of a saver that runs is its own; one without an id is an
    // earlier version's, whose save removed it before it staged again.
    if (at > prefix.size() && OtherSaverRuns(pid)) continue;
    if (at + ext.size() == name.size()) strays.push_back(it->path());
    else RemoveStaleTempFiles((folder / name.substr(0, at + ext.size())).string());
  }
  for (const fs::path& s : strays) {
    RemoveStaleTempFiles(s.string());
    Remove(s.string());
  }
}

}  // namespace

// ---- TSaveBatch ---------------------------------------------------------------------

class TSaveBatch::THold : public TSafeFileClaim {
 public:
  explicit THold(TSaveBatch& Batch) : FBatch(Batch) {}
  bool Take(const std::string& Target, int Fd) override { return FBatch.Take(Target, Fd); }

 private:
  TSaveBatch& FBatch;
};

TSaveBatch::TSaveBatch(const std::string& Project) : FProject(Project), FRecord(RecordName(Project)) {}

TSaveBatch::~TSaveBatch() { Discard(); }

std::string TSaveBatch::RecordName(const std::string& Project)
{
  const fs::path p = fs::absolute(Project);
  return (p.parent_path() / ("." + p.filename().string() + ".batch")).string();
}

std::string TSaveBatch::TemporaryName(const std::string& Target, long Pid)
{
  const fs::path p(Target);
  return (p.parent_path() / ("." + p.filename().string() + ".saving" + std::to_string(Pid) + p.extension().string()))
      .string();
}

std::string TSaveBatch::Stage(const std::string& Target)
{
  const std::string target = fs::absolute(Target).string();
  std::string temporary = TemporaryName(target, long(::getpid()));
  Remove(temporary);  // one an earlier save of this process left
  FStaged.push_back({{temporary, target, FileNumber(target)}});
  return temporary;
}

bool TSaveBatch::WriteRecord(const std::string& Project, const TRecord& Record, std::string* Error)
{
  const std::string path = RecordName(Project), text = RecordText(Record);
  TSafeFileStream out(path);
  if (out.IsOpen() && out.WriteBuffer(text.data(), Int64(text.size())) && out.Commit()) return true;
  if (Error) *Error = out.ErrorText().empty() ? "\"" + path + "\" could not be written ." : out.ErrorText();
  return false;
}

bool TSaveBatch::ReadRecord(const std::string& Project, TRecord& Record, std::string* Why)
{
  const std::string path = RecordName(Project);
  std::string why;
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  if (ec) {
    why = ec.message();
  } else if (size > kMaxRecordBytes) {
    why = "it is too large";
  } else {
    std::ifstream in(path, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) why = "it cannot be read";
    TRecord r;
    if (why.empty() && TRecordReader(text).Read(r, why)) Record = std::move(r);
  }
  if (Why) *Why = why;
  return why.empty();
}

bool TSaveBatch::WriteOwnRecord(bool Committed, std::string* Error)
{
  TRecord r;
  r.Committed = Committed;
  r.Pid = long(::getpid());
  for (const TStaged& s : FStaged) r.Files.push_back(s.File);
  return WriteRecord(FProject, r, Error);
}

bool TSaveBatch::Take(const std::string& Temporary, int Fd)
{
  for (TStaged& s : FStaged)
    if (s.File.Temporary == Temporary) {
      // A file saved again replaces the one held before.
      const int held = ::fcntl(Fd, F_DUPFD_CLOEXEC, 0);
      if (held < 0) return false;
      if (s.Fd >= 0) ::close(s.Fd);
      s.Fd = held;
      return true;
    }
  return false;
}

bool TSaveBatch::Prepare(std::string* Error)
{
  auto hold = std::make_unique<THold>(*this);
  if (!BeginSafeFileClaim(hold.get())) {
    if (Error) *Error = "another save is under way .";
    return false;
  }
  FHold = std::move(hold);
  return true;
}

bool TSaveBatch::Commit(std::string* Error)
{
  if (FHold) EndSafeFileClaim(FHold.get());
  FHold.reset();
  for (const TStaged& s : FStaged)
    if (s.Fd < 0 && !IsRegularFile(s.File.Temporary)) {
      if (Error) *Error = "\"" + s.File.Target + "\" could not be written .";
      return false;
    }
  // From the record on, a kill leaves named files that the record finds.
  if (!WriteOwnRecord(false, Error)) return false;
  FRecorded = true;
  for (TStaged& s : FStaged) {
    if (s.Fd < 0) continue;
    // The new file keeps the permissions the user gave the old one.
    struct stat old {};
    if (::stat(s.File.Target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(s.Fd, old.st_mode & 07777);
    const bool named = NameUnnamed(s.Fd, s.File.Temporary);
    const int e = errno;
    ::close(s.Fd);
    s.Fd = -1;
    if (!named) {
      if (Error) *Error = "\"" + s.File.Target + "\" could not be written : " + std::strerror(e) + " .";
      return false;
    }
  }
  // Every temporary file is whole on the disk before the record says so.
  std::set<std::string> folders;
  for (const TStaged& s : FStaged) folders.insert(fs::path(s.File.Temporary).parent_path().string());
  for (const std::string& f : folders) SyncFolder(f);
  if (!WriteOwnRecord(true, Error)) return false;
  while (!FStaged.empty()) {
    const TFile f = FStaged.front().File;
    std::error_code ec;
    fs::rename(f.Temporary, f.Target, ec);
    if (ec) {
      if (Error) *Error = "\"" + f.Target + "\" could not be replaced : " + ec.message() + " .";
      return false;  // the rest is removed with the record
    }
    FStaged.erase(FStaged.begin());
  }
  SyncFolder(fs::path(FRecord).parent_path().string());
  Remove(FRecord);
  FRecorded = false;
  return true;
}

void TSaveBatch::Discard()
{
  if (FHold) EndSafeFileClaim(FHold.get());
  FHold.reset();
  // The temporary files go first: a kill in between leaves a record that
  // the next open or save undoes.
  for (TStaged& s : FStaged) {
    if (s.Fd >= 0) ::close(s.Fd);
    Remove(s.File.Temporary);
  }
  FStaged.clear();
  if (FRecorded) Remove(FRecord);
  FRecorded = false;
}

TSaveBatch::TRecovery TSaveBatch::Recover(const std::string& Project, std::string* Message)
{
  const std::string recordName = RecordName(Project);
  RemoveStaleTempFiles(recordName);
  std::error_code ec;
  if (!fs::exists(recordName, ec)) {
    RemoveStrays(fs::absolute(Project).string());
    return TRecovery::Nothing;
  }
  auto say = [&](const std::string& Text) {
    if (Message) *Message = Text;
  };
  TRecord r;
  std::string why;
  if (!ReadRecord(Project, r, &why)) {
    say("The save record \"" + recordName + "\" is damaged (" + why + ") ; nothing was changed .");
    return TRecovery::Damaged;
  }
  if (OtherSaverRuns(r.Pid)) {
    say("\"" + Project + "\" is being saved by another program (process " + std::to_string(r.Pid) + ") .");
    return TRecovery::Busy;
  }
  if (!r.Committed) {
    // The save was killed while it wrote: every old file is still there.
    for (const TFile& f : r.Files) {
      RemoveStaleTempFiles(f.Temporary);
      Remove(f.Temporary);
    }
    Remove(recordName);
    return TRecovery::Undone;
  }
  // Committed: every temporary file that is still there is whole and goes
  // onto its target, unless the target was saved again since (its own
  // save, say of the bank alone, made it another file).
  for (const TFile& f : r.Files) {
    if (!IsRegularFile(f.Temporary)) continue;  // renamed already
    if (FileNumber(f.Target) != f.Was) {
      Remove(f.Temporary);
      continue;
    }
    fs::rename(f.Temporary, f.Target, ec);
    if (ec) {
      say("The save of \"" + Project + "\" could not be completed : \"" + f.Target + "\" could not be replaced : " +
          ec.message() + " .");
      return TRecovery::Failed;
    }
  }
  SyncFolder(fs::path(recordName).parent_path().string());
  Remove(recordName);
  return TRecovery::Completed;
}
