/*
 * Implements streams over files and memory, saves that replace a file only once its new contents
 * are complete, and the stored form of strings, numbers, pictures and project settings. The base
 * class builds sizes, whole-buffer transfers and copying from Read, Write and Seek, which the file
 * and memory streams supply. Field encoders go through ReadBuffer and WriteBuffer, so a short
 * transfer both returns false and marks the stream failed. TSafeFileStream writes to a separate
 * file, and its Commit refuses a failed stream, leaving the old target in place. Matching read and
 * write functions must keep the same field order, since the data carries no field names.
 */
#include "foundation/base/qnstreams.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>

// ---- TStream ----------------------------------------------------------------

Int64 TStream::Size() {
  // Finds the size by seeking to the end and back, so the caller's position survives but the
  // stream must be seekable.
  Int64 Pos = Seek(0, TSeekOrigin::soCurrent);
  Int64 End = Seek(0, TSeekOrigin::soEnd);
  Seek(Pos, TSeekOrigin::soBeginning);
  return End;
}

// The base stream cannot be resized; TFileStream and TMemoryStream bring their own versions.
bool TStream::SetSize(Int64) { return false; }

Int64 TStream::Position() { return Seek(0, TSeekOrigin::soCurrent); }

bool TStream::SetPosition(Int64 Pos) { return Seek(Pos, TSeekOrigin::soBeginning) == Pos; }

// Clamped to 0 because a position may lie past the end: both Seek versions below allow that.
Int64 TStream::Remaining() {
  Int64 R = Size() - Position();
  return R > 0 ? R : 0;
}

// All or nothing for the caller, but not for the position: after a short read the bytes that did
// arrive are consumed. A count of 0 succeeds without touching Buffer, so the null data pointer of
// an empty vector is acceptable.
bool TStream::ReadBuffer(void* Buffer, Int64 Count) {
  if (Count < 0) {
    FFailed = true;
    return false;
  }
  if (Count == 0) return true;
  if (Read(Buffer, Count) != Count) {
    FFailed = true;
    return false;
  }
  return true;
}

// A failure is recorded in the stream as well as returned, so a run of writes can still be refused
// at the end by TSafeFileStream::Commit.
bool TStream::WriteBuffer(const void* Buffer, Int64 Count) {
  if (Count < 0) {
    FFailed = true;
    return false;
  }
  if (Count == 0) return true;
  if (Write(Buffer, Count) != Count) {
    FFailed = true;
    return false;
  }
  return true;
}

// Count 0 means the whole source from its start, not "copy nothing"; another count copies from the
// source's current position.
bool TStream::CopyFrom(TStream& Source, Int64 Count) {
  if (Count == 0) {
    if (!Source.SetPosition(0)) return false;
    Count = Source.Size();
  }
  // Checked before the loop, so a request larger than the source writes nothing at all.
  if (Count > Source.Remaining()) {
    FFailed = true;
    return false;
  }
  // Copies in blocks: 150000 bytes go as 65536, 65536 and 18928.
  Byte Buf[65536];
  while (Count > 0) {
    Int64 N = std::min<Int64>(Count, sizeof Buf);
    if (!Source.ReadBuffer(Buf, N) || !WriteBuffer(Buf, N)) {
      FFailed = true;
      return false;
    }
    Count -= N;
  }
  return true;
}

// ---- TFileStream ------------------------------------------------------------

TFileStream::TFileStream(const std::string& FileName, unsigned Mode) : FFileName(FileName) {
  // "r+b" needs an existing file and keeps its contents; fmCreate alone makes or empties one.
  // fmCreate is compared whole before the access bits are masked out, and mode bits above the low
  // two are otherwise ignored.
  const char* M = "rb";
  if (Mode == fmCreate)
    M = "w+b";
  else if ((Mode & 3) == fmOpenWrite || (Mode & 3) == fmOpenReadWrite)
    M = "r+b";
  FFile = std::fopen(FileName.c_str(), M);
  if (!FFile) {
    FError = "Cannot open file \"" + FileName + "\". " + std::strerror(errno);
    return;
  }
  // The size is read once and then kept up to date by Write and SetSize, because bytes still in
  // the C buffer would not show in fstat.
  struct stat St;
  if (fstat(fileno(FFile), &St) == 0) FSize = static_cast<Int64>(St.st_size);
}

TFileStream::~TFileStream() { Close(); }

// May be called repeatedly: the null pointer stops a second fclose, for example when a destructor
// runs after Commit has already closed the stream.
void TFileStream::Close() {
  if (FFile) std::fclose(FFile);
  FFile = nullptr;
}

Int64 TFileStream::Read(void* Buffer, Int64 Count) {
  if (!FFile || Count <= 0) return 0;
  // A C stream needs a positioning call between a write and a read.
  if (FLastOp == TLastOp::Write) std::fseek(FFile, 0, SEEK_CUR);
  FLastOp = TLastOp::Read;
  Int64 N = static_cast<Int64>(std::fread(Buffer, 1, static_cast<size_t>(Count), FFile));
  FPos += N;
  return N;
}

Int64 TFileStream::Write(const void* Buffer, Int64 Count) {
  if (!FFile || Count <= 0) return 0;
  // The rule also holds for a write after a read; seeking by 0 satisfies it without moving.
  if (FLastOp == TLastOp::Read) std::fseek(FFile, 0, SEEK_CUR);
  FLastOp = TLastOp::Write;
  size_t N = std::fwrite(Buffer, 1, static_cast<size_t>(Count), FFile);
  if (static_cast<Int64>(N) != Count) {
    SetFailed();
    // The position after a failed write is unknown: ask the file.
    FPos = static_cast<Int64>(ftello(FFile));
  } else {
    FPos += Count;
  }
  // Writing past the old end lengthens the file, and the cached size must follow.
  if (FPos > FSize) FSize = FPos;
  return static_cast<Int64>(N);
}

// Works from the tracked FPos and FSize. A target before the start returns -1 and leaves the
// position alone; one past the end is accepted, and the size grows only when something is written
// there.
Int64 TFileStream::Seek(Int64 Offset, TSeekOrigin Origin) {
  if (!FFile) return -1;
  Int64 Base = Origin == TSeekOrigin::soBeginning ? 0 : Origin == TSeekOrigin::soCurrent ? FPos : FSize;
  Int64 Target = Base + Offset;
  if (Target < 0) return -1;
  // Asking for the position costs no library call. FLastOp stays as it was, since no positioning
  // call was made and the next Read or Write may still need one.
  if (Target == FPos && Origin != TSeekOrigin::soEnd) return FPos;
  if (fseeko(FFile, static_cast<off_t>(Target), SEEK_SET) != 0) return -1;
  // fseeko is itself the positioning call, so either direction may follow.
  FLastOp = TLastOp::None;
  FPos = Target;
  return FPos;
}

Int64 TFileStream::Size() { return FFile ? FSize : 0; }

bool TFileStream::SetSize(Int64 NewSize) {
  if (!FFile || NewSize < 0) return false;
  // Buffered bytes must reach the file before it is cut; written afterwards, they could lengthen
  // it again.
  std::fflush(FFile);
  if (ftruncate(fileno(FFile), static_cast<off_t>(NewSize)) != 0) return false;
  FSize = NewSize;
  if (FPos > NewSize) Seek(NewSize, TSeekOrigin::soBeginning);
  return true;
}

// Hands the buffer to the system but does not wait for the disk; TSafeFile::Commit uses fsync for
// that.
bool TFileStream::Flush() { return FFile && std::fflush(FFile) == 0; }

// ---- TSafeFileStream --------------------------------------------------------

void RemoveStaleTempFiles(const std::string& Target) {
  namespace fs = std::filesystem;
  // Looks beside the target for leftovers of saves whose process has ended. For "a.qn" it
  // considers names such as "a.qn.tmp1234" and "a.qn.tmp1234-Ab3dE9".
  const fs::path T(Target);
  const std::string Prefix = T.filename().string() + ".tmp";
  fs::path Dir = T.parent_path();
  // A bare file name has no parent path and means the current directory.
  if (Dir.empty()) Dir = ".";
  std::error_code Ec;
  // The error code form does not throw for a directory that cannot be opened; the loop simply does
  // not run.
  fs::directory_iterator It(Dir, Ec), End;
  for (; !Ec && It != End; It.increment(Ec)) {
    const std::string Name = It->path().filename().string();
    if (Name.size() <= Prefix.size() || Name.compare(0, Prefix.size(), Prefix) != 0) continue;
    // The process id, then nothing or "-" and the six characters of mkstemp.
    size_t P = Prefix.size();
    long long Pid = 0;
    // At most ten digits are taken, so the sum cannot overflow before the range check below.
    while (P < Name.size() && P < Prefix.size() + 10 && Name[P] >= '0' && Name[P] <= '9')
      Pid = Pid * 10 + (Name[P++] - '0');
    if (P == Prefix.size() || Pid <= 0 || Pid > 0x7FFFFFFF) continue;
    // Other text after the digits means the name is not of this pattern, and the file is left
    // alone.
    if (P != Name.size() && !(Name[P] == '-' && Name.size() == P + 7)) continue;
    // A file with our own process id may belong to another save now running in this process.
    if (Pid == getpid()) continue;
    // Signal 0 is not delivered and only tests whether the process exists. ESRCH alone proves it
    // gone; a refusal for lack of permission means it exists under another user, so its file
    // stays.
    if (kill(static_cast<pid_t>(Pid), 0) == 0 || errno != ESRCH) continue;  // still saving
    std::error_code RemoveEc;
    fs::remove(It->path(), RemoveEc);
  }
}

int OpenUnnamedBeside(const std::string& Target) {
#ifdef O_TMPFILE
  // The name is given through /proc when the file is whole.
  if (access("/proc/self/fd", X_OK) != 0) return -1;
  // The file is opened in the target's own directory because linkat and rename cannot cross file
  // systems. It has no name, so the system discards it if the process dies before publishing.
  std::string Dir = std::filesystem::path(Target).parent_path().string();
  if (Dir.empty()) Dir = ".";
  return open(Dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
#else
  (void)Target;
  // -1 makes the TSafeFile constructor fall back to a named temporary file.
  return -1;
#endif
}

bool NameUnnamed(int Fd, const std::string& Name) {
  const std::string Self = "/proc/self/fd/" + std::to_string(Fd);
  // AT_SYMLINK_FOLLOW links the open file itself rather than the /proc entry that points to it. An
  // existing Name is not replaced; the call fails with EEXIST.
  return linkat(AT_FDCWD, Self.c_str(), AT_FDCWD, Name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// linkat cannot replace an existing target, so the file first gets a temporary name and rename
// then swaps it in as one step.
bool PublishUnnamed(int Fd, const std::string& Temp, const std::string& Target) {
  if (!NameUnnamed(Fd, Temp)) return false;
  if (std::rename(Temp.c_str(), Target.c_str()) == 0) return true;
  // std::remove may change errno, which Commit still needs for its retry decision and error text.
  const int E = errno;
  std::remove(Temp.c_str());
  errno = E;
  return false;
}

namespace {
// Target + ".tmp" + the process id + "-" + six characters, as mkstemp makes.
std::string TempNameFor(const std::string& Target, unsigned Salt) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Salt is the retry number, so a second attempt differs even if the clock has not moved.
  uint64_t X = (uint64_t(getpid()) << 32) ^ uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               (uint64_t(Salt) * 0x9E3779B97F4A7C15ull);
  // RemoveStaleTempFiles parses this shape, so the suffix and the parser must change together.
  std::string Name = Target + ".tmp" + std::to_string(getpid()) + "-";
  for (int i = 0; i < 6; ++i) {
    X ^= X >> 29, X *= 0xBF58476D1CE4E5B9ull, X ^= X >> 32;
    // The - 1 leaves out the terminating zero of kChars, so one of its 62 characters is picked.
    Name += kChars[X % (sizeof kChars - 1)];
  }
  return Name;
}

// Guards gClaim, which may be set, ended and used from different threads.
std::mutex gClaimLock;
TSafeFileClaim* gClaim = nullptr;

// True when the claim that is set took the whole file Fd for Target.
bool Claimed(const std::string& Target, int Fd) {
  // Take runs with the lock held, so EndSafeFileClaim cannot return while Take is using the claim.
  // For the same reason Take must not call BeginSafeFileClaim or EndSafeFileClaim: the mutex is
  // not recursive.
  std::lock_guard<std::mutex> Guard(gClaimLock);
  return gClaim && gClaim->Take(Target, Fd);
}

// A named temporary file for Target, made exclusively; -1 when it cannot be.
int MakeTempFile(const std::string& Target, std::string& Name) {
  std::string Pattern = Target + ".tmp" + std::to_string(getpid()) + "-XXXXXX";
  // mkostemp overwrites the six X characters in place, so it needs a writable, zero-terminated
  // copy.
  std::vector<char> Buf(Pattern.begin(), Pattern.end());
  Buf.push_back('\0');
  const int Fd = mkostemp(Buf.data(), O_CLOEXEC);
  if (Fd < 0) return -1;
  // mkstemp makes the file private; give it the usual mode of a new file.
  mode_t Mask = umask(0);
  umask(Mask);
  // The mask could only be learned by setting it, which is why it was put back just above. A mask
  // of 022 gives 0666 & ~022 = 0644.
  fchmod(Fd, 0666 & ~Mask);
  Name = Buf.data();
  return Fd;
}
}  // namespace

// One claim can be set at a time; setting the same one again succeeds.
bool BeginSafeFileClaim(TSafeFileClaim* Claim) {
  std::lock_guard<std::mutex> Guard(gClaimLock);
  if (gClaim && gClaim != Claim) return false;
  gClaim = Claim;
  return true;
}

// Does nothing for a claim that is not the current one, so a caller whose BeginSafeFileClaim was
// refused cannot end someone else's.
void EndSafeFileClaim(TSafeFileClaim* Claim) {
  std::lock_guard<std::mutex> Guard(gClaimLock);
  if (gClaim == Claim) gClaim = nullptr;
}

// Prefers a file without a name and falls back to a named one. From here on an empty FTemp
// together with an open FFd means the unnamed kind.
TSafeFile::TSafeFile(const std::string& Target) : FTarget(Target) {
  RemoveStaleTempFiles(Target);
  FFd = OpenUnnamedBeside(Target);
  if (FFd < 0) FFd = MakeTempFile(Target, FTemp);
  if (FFd < 0) FError = "Cannot create file \"" + Target + "\". " + std::strerror(errno);
}

// Without a Commit the target is untouched: closing the descriptor discards an unnamed file, and a
// named one is deleted here.
TSafeFile::~TSafeFile() {
  if (FFd >= 0) close(FFd);
  if (!FDone && !FTemp.empty()) std::remove(FTemp.c_str());
}

// The /proc path lets an unnamed file be opened by path, but only while the descriptor is open.
std::string TSafeFile::Path() const {
  if (!FTemp.empty()) return FTemp;
  return FFd >= 0 ? "/proc/self/fd/" + std::to_string(FFd) : std::string();
}

// Works once: FDone is set before the outcome is known, so a failed commit cannot be repeated, and
// this method must delete the named temporary file itself because the destructor will not.
bool TSafeFile::Commit() {
  if (FDone || FFd < 0) return false;
  FDone = true;
  // The data goes to disk before the name changes, so a crash does not leave the target pointing
  // at contents that were never stored.
  bool Ok = fsync(FFd) == 0;
  // Only unnamed files are offered to a claim. If it takes the file, this method neither names it
  // nor touches the target.
  if (Ok && FTemp.empty() && Claimed(FTarget, FFd)) return true;
  if (Ok) {
    // The new file keeps the permissions the user gave the old one.
    struct stat Old {};
    // The mask 07777 keeps the permission bits and drops the file type. Without an old regular
    // file the mode from creation stands.
    if (stat(FTarget.c_str(), &Old) == 0 && S_ISREG(Old.st_mode)) fchmod(FFd, Old.st_mode & 07777);
  }
  if (Ok && FTemp.empty()) {
    // A name another process took meanwhile is tried again with another.
    bool Renamed = false;
    for (unsigned Salt = 0; !Renamed && Salt < 8; ++Salt) {
      Renamed = PublishUnnamed(FFd, TempNameFor(FTarget, Salt), FTarget);
      // Only a name clash is worth another try; another error ends the loop with errno kept for
      // the message.
      if (!Renamed && errno != EEXIST) break;
    }
    Ok = Renamed;
  } else if (Ok) {
    Ok = std::rename(FTemp.c_str(), FTarget.c_str()) == 0;
  }
  if (Ok) return true;
  // The message is built before the removal below, which could change errno.
  FError = "Cannot write file \"" + FTarget + "\". " + std::strerror(errno);
  if (!FTemp.empty()) std::remove(FTemp.c_str());
  return false;
}

// The caller now owns the descriptor and must close it; a later Commit returns false.
int TSafeFile::Release() {
  const int Fd = FFd;
  FFd = -1;
  return Fd;
}

TSafeFileStream::TSafeFileStream(const std::string& TargetName) : FSafe(TargetName) {
  // A stream of its own on the same file; the descriptor stays the save's.
  const int Fd = FSafe.IsOpen() ? dup(FSafe.Fd()) : -1;
  // The duplicate lets Close end the C stream while FSafe keeps its own descriptor for the sync
  // and the rename.
  if (Fd >= 0) {
    // fdopen does not empty the file for "w+b"; the mode only allows both directions. On failure
    // the duplicate has no owner and is closed by hand.
    FFile = fdopen(Fd, "w+b");
    if (!FFile) close(Fd);
  }
  if (!IsOpen())
    FError = !FSafe.ErrorText().empty() ? FSafe.ErrorText()
                                        : "Cannot create file \"" + TargetName + "\". " + std::strerror(errno);
}

// Closing without Commit abandons the save; FSafe then discards the new file.
TSafeFileStream::~TSafeFileStream() { Close(); }

// The C buffer must be flushed before FSafe.Commit syncs the descriptor, or the last bytes would
// be missing from the published file. An earlier failed write stops the commit. The stream is
// closed either way, so Commit can be called once.
bool TSafeFileStream::Commit() {
  if (!IsOpen()) return false;
  bool Ok = !Failed() && std::fflush(FFile) == 0;
  // Kept for the case where the flush failed and FSafe has no text of its own; Close could change
  // errno.
  const int E = errno;
  Ok = Ok && FSafe.Commit();
  Close();
  if (Ok) return true;
  FError = !FSafe.ErrorText().empty() ? FSafe.ErrorText()
                                      : "Cannot write file \"" + FSafe.TargetName() + "\". " + std::strerror(E);
  return false;
}

// ---- TMemoryStream ----------------------------------------------------------

Int64 TMemoryStream::Read(void* Buffer, Int64 Count) {
  // Negative when the position lies past the end; the read then returns 0.
  Int64 Avail = static_cast<Int64>(FData.size()) - FPos;
  if (Count <= 0 || Avail <= 0) return 0;
  Int64 N = std::min(Count, Avail);
  std::memcpy(Buffer, FData.data() + FPos, static_cast<size_t>(N));
  FPos += N;
  return N;
}

Int64 TMemoryStream::Write(const void* Buffer, Int64 Count) {
  if (Count <= 0 || FPos < 0) return 0;
  // A gap left by seeking past the end is filled with zeros: writing 2 bytes at position 10 of a
  // 4-byte stream gives 12 bytes, with 4 to 9 zero.
  if (FPos + Count > static_cast<Int64>(FData.size())) FData.resize(static_cast<size_t>(FPos + Count));
  std::memcpy(FData.data() + FPos, Buffer, static_cast<size_t>(Count));
  FPos += Count;
  return Count;
}

Int64 TMemoryStream::Seek(Int64 Offset, TSeekOrigin Origin) {
  Int64 Base = Origin == TSeekOrigin::soBeginning ? 0
               : Origin == TSeekOrigin::soCurrent ? FPos
                                                  : static_cast<Int64>(FData.size());
  // A refused seek keeps the old position; one past the end is accepted and only a later Write
  // grows the data.
  if (Base + Offset < 0) return -1;
  FPos = Base + Offset;
  return FPos;
}

bool TMemoryStream::SetSize(Int64 NewSize) {
  if (NewSize < 0) return false;
  // Growing adds zero bytes; shrinking below the position pulls the position back to the new end.
  FData.resize(static_cast<size_t>(NewSize));
  if (FPos > NewSize) FPos = NewSize;
  return true;
}

void TMemoryStream::Clear() {
  FData.clear();
  FPos = 0;
}

bool TMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream F(FileName, fmOpenRead);
  if (!F.IsOpen()) return false;
  return LoadFromStream(F);
}

// Loads the source from its start, wherever it stood. The bytes go into a separate buffer first,
// so a failed read keeps the old contents.
bool TMemoryStream::LoadFromStream(TStream& Source) {
  if (!Source.SetPosition(0)) return false;
  std::vector<Byte> Buf(static_cast<size_t>(Source.Size()));
  if (!Source.ReadBuffer(Buf.data(), static_cast<Int64>(Buf.size()))) return false;
  FData = std::move(Buf);
  FPos = 0;
  return true;
}

// Leaving early drops F without a commit, so a failed save keeps the previous file.
bool TMemoryStream::SaveToFile(const std::string& FileName) {
  TSafeFileStream F(FileName);
  if (!F.IsOpen()) return false;
  if (!F.WriteBuffer(FData.data(), static_cast<Int64>(FData.size()))) return false;
  return F.Commit();
}

// ---- Signatures and versions ------------------------------------------------

bool StreamWriteSignature(TStream& Stream, std::string_view Signature) {
  // A short signature is padded with zeros and a long one is cut.
  char Buf[kSignatureLength] = {};
  std::memcpy(Buf, Signature.data(), std::min(Signature.size(), kSignatureLength));
  return Stream.WriteBuffer(Buf, kSignatureLength);
}

bool StreamReadSignature(TStream& Stream, std::string& Signature) {
  char Buf[kSignatureLength];
  if (!Stream.ReadBuffer(Buf, kSignatureLength)) return false;
  Signature.assign(Buf, kSignatureLength);
  return true;
}

// Compares the full stored length, padding included, so a Signature of another length does not
// match. The bytes are consumed on a mismatch too.
bool StreamCheckSignature(TStream& Stream, std::string_view Signature) {
  std::string S;
  return StreamReadSignature(Stream, S) && S == Signature;
}

bool StreamWriteVersion(TStream& Stream, std::string_view Version) {
  // A short version overlays this default: "1" is stored as "1.00".
  char Buf[kVersionLength] = {'0', '.', '0', '0'};
  std::memcpy(Buf, Version.data(), std::min(Version.size(), kVersionLength));
  return Stream.WriteBuffer(Buf, kVersionLength);
}

bool StreamReadVersion(TStream& Stream, std::string& Version) {
  char Buf[kVersionLength];
  if (!Stream.ReadBuffer(Buf, kVersionLength)) return false;
  Version.assign(Buf, kVersionLength);
  return true;
}

// Compares characters, not numbers: "1.10" ranks below "1.9" because '1' is less than '9'. A
// missing character counts as 0, so "1.2" ranks below "1.20", and text beyond kVersionLength is
// ignored.
int CompareVersions(std::string_view A, std::string_view B) {
  for (size_t i = 0; i < kVersionLength; ++i) {
    unsigned char Ca = i < A.size() ? static_cast<unsigned char>(A[i]) : 0;
    unsigned char Cb = i < B.size() ? static_cast<unsigned char>(B[i]) : 0;
    if (Ca != Cb) return Ca < Cb ? -1 : 1;
  }
  return 0;
}

bool VersionAtLeast(std::string_view Stored, std::string_view Threshold) {
  return CompareVersions(Stored, Threshold) >= 0;
}

// ---- Field encodings --------------------------------------------------------

namespace {

// Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and would
// be trimmed as blanks.
bool IsBlankOrControl(char C) { return static_cast<unsigned char>(C) <= ' '; }

std::string TrimBlanks(const std::string& S) {
  size_t B = 0, E = S.size();
  while (B < E && IsBlankOrControl(S[B])) ++B;
  while (E > B && IsBlankOrControl(S[E - 1])) --E;
  return S.substr(B, E - B);
}

template <typename T>
bool WriteLE(TStream& Stream, T V) {
  using U = std::make_unsigned_t<T>;
  // Shifting an unsigned copy fixes the stored order, low byte first, on every machine: 0x1234 is
  // written as 34 12.
  U X = static_cast<U>(V);
  Byte Buf[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); ++i) Buf[i] = static_cast<Byte>(X >> (8 * i));
  return Stream.WriteBuffer(Buf, sizeof(T));
}

template <typename T>
bool ReadLE(TStream& Stream, T& V) {
  using U = std::make_unsigned_t<T>;
  Byte Buf[sizeof(T)];
  if (!Stream.ReadBuffer(Buf, sizeof(T))) return false;
  U X = 0;
  // The outer cast brings a 16-bit value back from the int it was promoted to. V is set only after
  // a complete read.
  for (size_t i = 0; i < sizeof(T); ++i) X |= static_cast<U>(static_cast<U>(Buf[i]) << (8 * i));
  V = static_cast<T>(X);
  return true;
}

// Refuses a stored count that the stream cannot hold.
bool CountFits(TStream& Stream, Int64 Count) {
  // Called before memory is reserved, so a damaged count cannot ask for more than the stream still
  // holds.
  if (Count < 0 || Count > Stream.Remaining()) {
    Stream.SetFailed();
    return false;
  }
  return true;
}

}  // namespace

// Stores a 16-bit count, a length byte and the trimmed text. The count includes the length byte: "
// Bass " becomes 05 00, 04 and the four letters, 7 bytes in all.
bool StreamWriteShortString(TStream& Stream, const ShortString& S) {
  std::string T = TrimBlanks(S);
  if (T.size() > kShortStringMax) T.resize(kShortStringMax);
  Byte Buf[2 + 1 + kShortStringMax];
  PutLE16(Buf, static_cast<uint16_t>(T.size() + 1));
  Buf[2] = static_cast<Byte>(T.size());
  std::memcpy(Buf + 3, T.data(), T.size());
  return Stream.WriteBuffer(Buf, static_cast<Int64>(3 + T.size()));
}

bool StreamReadShortString(TStream& Stream, ShortString& S) {
  Word Count;
  Int64 Start = Stream.Position();
  if (!ReadLE(Stream, Count)) return false;
  // The count includes the length byte: more than 256 does not fit.
  if (Count > kShortStringMax + 1 || !CountFits(Stream, Count)) {
    Stream.SetFailed();
    // The position returns to the count, but the stream stays marked as failed.
    Stream.SetPosition(Start);
    return false;
  }
  // A count of 0 has not even a length byte. It must be handled here, because Count - 1u below
  // would wrap.
  if (Count == 0) {
    S.clear();
    return true;
  }
  Byte Buf[kShortStringMax + 1];
  if (!Stream.ReadBuffer(Buf, Count)) return false;
  // A length byte that claims more than was stored is cut to what was read.
  size_t Len = std::min<size_t>(Buf[0], Count - 1u);
  S.assign(reinterpret_cast<const char*>(Buf + 1), Len);
  return true;
}

bool StreamWriteLongString(TStream& Stream, const std::string& S) {
  // The length is stored as a signed 32-bit number, so a longer text is refused before anything is
  // written.
  if (S.size() > 0x7FFFFFFF) return false;
  return WriteLE<Integer>(Stream, static_cast<Integer>(S.size())) &&
         Stream.WriteBuffer(S.data(), static_cast<Int64>(S.size()));
}

// Unlike a short string, the text is neither trimmed nor cut, and S changes only after a complete
// read.
bool StreamReadLongString(TStream& Stream, std::string& S) {
  Integer Len;
  if (!ReadLE(Stream, Len) || !CountFits(Stream, Len)) return false;
  std::string T(static_cast<size_t>(Len), '\0');
  if (!Stream.ReadBuffer(T.data(), Len)) return false;
  S = std::move(T);
  return true;
}

bool StreamWriteCharArray(TStream& Stream, const TCharString& A) {
  if (A.size() > 0x7FFFFFFF) return false;
  return WriteLE<Integer>(Stream, static_cast<Integer>(A.size())) &&
         Stream.WriteBuffer(A.data(), static_cast<Int64>(A.size()));
}

bool StreamReadCharArray(TStream& Stream, TCharString& A) {
  Integer Count;
  if (!ReadLE(Stream, Count) || !CountFits(Stream, Count)) return false;
  // An empty stored array leaves A as the caller had it, while StreamReadLongString empties its
  // string.
  if (Count == 0) return true;
  TCharString T(static_cast<size_t>(Count));
  if (!Stream.ReadBuffer(T.data(), Count)) return false;
  A = std::move(T);
  return true;
}

bool StreamWriteByte(TStream& Stream, Byte B) { return Stream.WriteBuffer(&B, 1); }
bool StreamReadByte(TStream& Stream, Byte& B) { return Stream.ReadBuffer(&B, 1); }
bool StreamWriteSmallInt(TStream& Stream, SmallInt V) { return WriteLE(Stream, V); }
bool StreamReadSmallInt(TStream& Stream, SmallInt& V) { return ReadLE(Stream, V); }
bool StreamWriteInteger(TStream& Stream, Integer V) { return WriteLE(Stream, V); }
bool StreamReadInteger(TStream& Stream, Integer& V) { return ReadLE(Stream, V); }
bool StreamWriteStyleByte(TStream& Stream, Byte Style) { return Stream.WriteBuffer(&Style, 1); }
bool StreamReadStyleByte(TStream& Stream, Byte& Style) { return Stream.ReadBuffer(&Style, 1); }
bool StreamWriteWord(TStream& Stream, Word V) { return WriteLE(Stream, V); }
bool StreamReadWord(TStream& Stream, Word& V) { return ReadLE(Stream, V); }
bool StreamWriteCardinal(TStream& Stream, Cardinal V) { return WriteLE(Stream, V); }
bool StreamReadCardinal(TStream& Stream, Cardinal& V) { return ReadLE(Stream, V); }
bool StreamWriteInt64(TStream& Stream, Int64 V) { return WriteLE(Stream, V); }
bool StreamReadInt64(TStream& Stream, Int64& V) { return ReadLE(Stream, V); }

bool StreamWriteSingle(TStream& Stream, Single V) {
  // Stores the bit pattern itself, so negative zero and infinities come back unchanged.
  return WriteLE(Stream, std::bit_cast<uint32_t>(V));
}
bool StreamReadSingle(TStream& Stream, Single& V) {
  uint32_t X;
  if (!ReadLE(Stream, X)) return false;
  V = std::bit_cast<Single>(X);
  return true;
}
bool StreamWriteDouble(TStream& Stream, Double V) {
  return WriteLE(Stream, std::bit_cast<uint64_t>(V));
}
bool StreamReadDouble(TStream& Stream, Double& V) {
  uint64_t X;
  if (!ReadLE(Stream, X)) return false;
  V = std::bit_cast<Double>(X);
  return true;
}

bool StreamWriteBytes(TStream& Stream, const void* Data, size_t Count) {
  return Stream.WriteBuffer(Data, static_cast<Int64>(Count));
}
bool StreamReadBytes(TStream& Stream, void* Data, size_t Count) {
  return Stream.ReadBuffer(Data, static_cast<Int64>(Count));
}

bool StreamWriteZeros(TStream& Stream, size_t Count) {
  static const Byte Zeros[256] = {};
  while (Count > 0) {
    size_t N = std::min(Count, sizeof Zeros);
    if (!Stream.WriteBuffer(Zeros, static_cast<Int64>(N))) return false;
    Count -= N;
  }
  return true;
}

bool StreamSkip(TStream& Stream, size_t Count) {
  // Seek accepts positions past the end, so a skip over missing bytes has to be caught here.
  if (!CountFits(Stream, static_cast<Int64>(Count))) return false;
  return Stream.Seek(static_cast<Int64>(Count), TSeekOrigin::soCurrent) >= 0;
}

// Takes 1 + Capacity bytes whatever the text length, so later fields keep their offsets. With
// Capacity 8, "Bass" gives 04, the letters and four zeros, 9 bytes. The reader must be given the
// same Capacity.
bool StreamWriteShortStringBuffer(TStream& Stream, const ShortString& S, size_t Capacity) {
  if (Capacity > kShortStringMax) Capacity = kShortStringMax;
  Byte Buf[1 + kShortStringMax] = {};
  size_t Len = std::min(S.size(), Capacity);
  Buf[0] = static_cast<Byte>(Len);
  std::memcpy(Buf + 1, S.data(), Len);
  return Stream.WriteBuffer(Buf, static_cast<Int64>(1 + Capacity));
}

bool StreamReadShortStringBuffer(TStream& Stream, ShortString& S, size_t Capacity) {
  if (Capacity > kShortStringMax) Capacity = kShortStringMax;
  Byte Buf[1 + kShortStringMax];
  if (!Stream.ReadBuffer(Buf, static_cast<Int64>(1 + Capacity))) return false;
  // A length byte larger than the slot is cut to Capacity.
  S.assign(reinterpret_cast<const char*>(Buf + 1), std::min<size_t>(Buf[0], Capacity));
  return true;
}

// Widens to the 80-bit format: a 64-bit mantissa whose top bit is an explicit leading 1, then sign
// and 15-bit exponent, low byte first. For 1.0 the exponent 127 becomes 16383 (0x3FFF), giving
// seven zero bytes, then 80 FF 3F. Zero keeps its sign with the rest zero.
void SingleToExtendedBytes(Single Value, Byte Out[10]) {
  uint32_t Bits = std::bit_cast<uint32_t>(Value);
  uint32_t Sign = Bits >> 31;
  uint32_t Exp = (Bits >> 23) & 0xFF;
  uint32_t Frac = Bits & 0x7FFFFF;
  uint64_t Mantissa = 0;
  uint32_t E = 0;
  if (Exp == 0xFF) {
    E = 0x7FFF;
    // The 23 fraction bits move to bits 40 to 62, directly under the leading 1.
    Mantissa = 0x8000000000000000ull | (static_cast<uint64_t>(Frac) << 40);
  } else if (Exp == 0) {
    if (Frac != 0) {
      // A subnormal float is a normal extended value.
      int P = 31 - std::countl_zero(Frac);
      // The value is Frac times 2^-149, and P is its highest set bit, which the next line moves to
      // bit 63. For Frac = 1, P is 0 and E is 16234.
      E = static_cast<uint32_t>(P - 149 + 16383);
      Mantissa = static_cast<uint64_t>(Frac) << (63 - P);
    }
  } else {
    E = Exp - 127 + 16383;
    Mantissa = 0x8000000000000000ull | (static_cast<uint64_t>(Frac) << 40);
  }
  for (int i = 0; i < 8; ++i) Out[i] = static_cast<Byte>(Mantissa >> (8 * i));
  uint32_t SE = (Sign << 15) | E;
  Out[8] = static_cast<Byte>(SE);
  Out[9] = static_cast<Byte>(SE >> 8);
}

Single ExtendedBytesToSingle(const Byte In[10]) {
  uint64_t Mantissa = 0;
  for (int i = 0; i < 8; ++i) Mantissa |= static_cast<uint64_t>(In[i]) << (8 * i);
  uint32_t SE = In[8] | (In[9] << 8);
  bool Negative = (SE & 0x8000) != 0;
  int E = static_cast<int>(SE & 0x7FFF);
  Single R;
  if (E == 0x7FFF) {
    // The shift drops the explicit leading bit: nothing left means infinity, anything else is not
    // a number.
    R = (Mantissa << 1) == 0 ? INFINITY : NAN;
  } else if (Mantissa == 0) {
    R = 0.0f;
  } else {
    // One rounding, from the exact value to Single.
    long double V = std::ldexp(static_cast<long double>(Mantissa), (E == 0 ? 1 : E) - 16383 - 63);
    R = static_cast<Single>(V);
  }
  return Negative ? -R : R;
}

bool StreamWriteExtended(TStream& Stream, Single Value) {
  Byte Buf[10];
  SingleToExtendedBytes(Value, Buf);
  return Stream.WriteBuffer(Buf, 10);
}

bool StreamReadExtended(TStream& Stream, Single& Value) {
  Byte Buf[10];
  if (!Stream.ReadBuffer(Buf, 10)) return false;
  Value = ExtendedBytesToSingle(Buf);
  return true;
}

bool StreamWriteBrush(TStream& Stream, const TQNBrush& Brush) {
  return StreamWriteInteger(Stream, Brush.Color) && StreamWriteByte(Stream, Brush.Style);
}

bool StreamReadBrush(TStream& Stream, TQNBrush& Brush) {
  // Read into a local so that a short stream leaves Brush unchanged; StreamReadFont does the same.
  TQNBrush B;
  if (!StreamReadInteger(Stream, B.Color) || !StreamReadByte(Stream, B.Style)) return false;
  Brush = B;
  return true;
}

bool StreamWriteFont(TStream& Stream, const TQNFont& Font) {
  return StreamWriteShortString(Stream, Font.Name) && StreamWriteSmallInt(Stream, Font.Size) &&
         StreamWriteInteger(Stream, Font.Color) && StreamWriteStyleByte(Stream, Font.Style);
}

bool StreamReadFont(TStream& Stream, TQNFont& Font) {
  TQNFont F;
  if (!StreamReadShortString(Stream, F.Name) || !StreamReadSmallInt(Stream, F.Size) ||
      !StreamReadInteger(Stream, F.Color) || !StreamReadStyleByte(Stream, F.Style))
    return false;
  Font = F;
  return true;
}

// ---- Picture block ----------------------------------------------------------

namespace {

std::string PictureExt(const std::string& Name) {
  size_t Slash = Name.find_last_of("/\\:");
  size_t Dot = Name.rfind('.');
  // A dot before the last separator belongs to a folder: "art.v2/logo" has no extension, while
  // "art.v2/logo.bmp" gives ".bmp".
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return "";
  return Name.substr(Dot);
}

// Reads the tag; false with the stream back where it was when it is absent.
bool ReadPictureTag(TStream& Stream) {
  Int64 Start = Stream.Position();
  char Tag[8];
  // Uses Remaining and Read rather than ReadBuffer, since a missing tag is normal and must not
  // mark the stream as failed.
  if (Stream.Remaining() >= 8 && Stream.Read(Tag, 8) == 8 &&
      std::string_view(Tag, 8) == kPictureTag)
    return true;
  Stream.SetPosition(Start);
  return false;
}

}  // namespace

// Writes the tag, the name, the size and the data. An empty name ends the block right after the
// name, and the reader stops at the same point.
bool StreamWritePictureBytes(TStream& Stream, const ShortString& FileName,
                             const std::vector<Byte>& Data) {
  std::string Name = TrimBlanks(FileName);
  if (!Stream.WriteBuffer(kPictureTag.data(), 8) || !StreamWriteShortString(Stream, Name))
    return false;
  if (Name.empty()) return true;
  if (Data.size() > 0x7FFFFFFF) return false;
  return StreamWriteInteger(Stream, static_cast<Integer>(Data.size())) &&
         Stream.WriteBuffer(Data.data(), static_cast<Int64>(Data.size()));
}

bool StreamWritePicture(TStream& Stream, TStreamPicture* Picture, const ShortString& FileName) {
  std::string Name = TrimBlanks(FileName);
  std::vector<Byte> Data;
  // The picture is encoded before anything is written, so a failure here leaves the stream
  // untouched. A name without a picture is stored with a size of 0.
  if (!Name.empty() && Picture && !Picture->SaveToBytes(Data, PictureExt(Name))) return false;
  return StreamWritePictureBytes(Stream, Name, Data);
}

bool StreamReadPictureBytes(TStream& Stream, ShortString& FileName, std::vector<Byte>& Data) {
  // No block counts as success: the outputs keep their values and the stream stands where it did,
  // ready for the next field.
  if (!ReadPictureTag(Stream)) return true;
  ShortString Name;
  if (!StreamReadShortString(Stream, Name)) return false;
  Name = TrimBlanks(Name);
  if (Name.empty()) return true;
  Integer Size;
  if (!StreamReadInteger(Stream, Size) || !CountFits(Stream, Size)) return false;
  std::vector<Byte> Bytes(static_cast<size_t>(Size));
  if (!Stream.ReadBuffer(Bytes.data(), Size)) return false;
  // Both outputs change together, once the whole block has been read.
  FileName = Name;
  Data = std::move(Bytes);
  return true;
}

bool StreamReadPicture(TStream& Stream, TStreamPicture* Picture, ShortString& FileName) {
  ShortString Name;
  std::vector<Byte> Data;
  if (!StreamReadPictureBytes(Stream, Name, Data)) return false;
  if (Name.empty()) return true;  // no block or no picture: nothing changes
  // FileName is set only after the picture has accepted the data, so a refused picture keeps the
  // caller's name.
  if (Picture && !Picture->LoadFromBytes(Data, PictureExt(Name))) return false;
  FileName = Name;
  return true;
}

// ---- Project settings -------------------------------------------------------

void ClearAudioInMap(TAudioInMap& Map) {
  for (auto& Row : Map) Row.clear();
  Map.clear();
  // clear keeps the reserved memory; this asks for it to be released.
  Map.shrink_to_fit();
}

bool WriteProjSettings(TStream& Stream, const TProjSettings& S) {
  // These limits also keep the row and entry counts within the SmallInt they are stored in.
  if (S.AudioInMap.size() > kAudioInMapMaxRows) return false;
  for (const auto& Row : S.AudioInMap)
    if (Row.size() > kAudioInMapMaxEntries) return false;

  TMemoryStream M;  // built whole, so a refused map writes nothing
  bool Ok = true;
  // The three helpers share Ok, so after the first failure the remaining calls do nothing and one
  // test at the end is enough.
  auto B = [&](Byte V) { Ok = Ok && StreamWriteByte(M, V); };
  auto W = [&](SmallInt V) { Ok = Ok && StreamWriteSmallInt(M, V); };
  auto I = [&](Integer V) { Ok = Ok && StreamWriteInteger(M, V); };
  for (const auto& E : S.Entries) {
    B(E.Value);
    W(E.Value16);
  }
  B(S.MidiInMode); B(S.SendSync); B(S.SendStartNotContinue); B(S.DelaySongPosition);
  W(S.LocalDelay); W(S.SyncOutPort);
  B(S.ChaseEvents); B(S.ResetControllers); B(S.BroadcastMMC);
  W(S.MMCUnit); W(S.FastForwardStep); W(S.RewindStep);
  I(S.NumBars);
  B(S.Hidden88); B(S.AudioInMode); B(S.ClockSource); B(S.SmpteFormat);
  I(S.SmpteOffset);
  W(S.SongPosOffset);
  B(S.ThruMode);
  W(S.ThruPort);
  B(S.ThruChannel); B(static_cast<Byte>(S.ThruTranspose)); B(S.ThruVelocity);
  B(S.BufferResolution); B(S.AudioOutEnabled); B(S.ChaseAudio); B(S.AutoNoteDurations);
  W(S.StopAfterBeats);
  // The fields above take 91 bytes, 48 of them for the 16 entries, so 44 zeros complete the 135 of
  // kProjSettingsFixedSize. A new field must take its room from here and from the skip in
  // ReadProjSettings.
  Ok = Ok && StreamWriteZeros(M, 44);
  // The map is a row count followed by an entry count and the entries for each row. Two rows of 3
  // and 0 entries take 2 + 8 + 2 = 12 bytes.
  W(static_cast<SmallInt>(S.AudioInMap.size()));
  for (const auto& Row : S.AudioInMap) {
    W(static_cast<SmallInt>(Row.size()));
    for (SmallInt V : Row) W(V);
  }
  return Ok && Stream.WriteBuffer(M.Memory(), M.Size());
}

bool ReadProjSettings(TStream& Stream, TProjSettings& Settings) {
  // Starts from the caller's values so that the unstored Spare bytes survive.
  TProjSettings S = Settings;
  bool Ok = true;
  auto B = [&](Byte& V) { Ok = Ok && StreamReadByte(Stream, V); };
  auto W = [&](SmallInt& V) { Ok = Ok && StreamReadSmallInt(Stream, V); };
  auto I = [&](Integer& V) { Ok = Ok && StreamReadInteger(Stream, V); };
  for (auto& E : S.Entries) {
    B(E.Value);
    W(E.Value16);
  }
  // The order and widths must mirror WriteProjSettings exactly.
  B(S.MidiInMode); B(S.SendSync); B(S.SendStartNotContinue); B(S.DelaySongPosition);
  W(S.LocalDelay); W(S.SyncOutPort);
  B(S.ChaseEvents); B(S.ResetControllers); B(S.BroadcastMMC);
  W(S.MMCUnit); W(S.FastForwardStep); W(S.RewindStep);
  I(S.NumBars);
  B(S.Hidden88); B(S.AudioInMode); B(S.ClockSource); B(S.SmpteFormat);
  I(S.SmpteOffset);
  W(S.SongPosOffset);
  B(S.ThruMode);
  W(S.ThruPort);
  Byte Transpose = 0;
  B(S.ThruChannel); B(Transpose); B(S.ThruVelocity);
  // Stored as a plain byte, so the cast restores the sign: 255 becomes -1.
  S.ThruTranspose = static_cast<ShortInt>(Transpose);
  B(S.BufferResolution); B(S.AudioOutEnabled); B(S.ChaseAudio); B(S.AutoNoteDurations);
  W(S.StopAfterBeats);
  Ok = Ok && StreamSkip(Stream, 44);
  SmallInt Rows = 0;
  W(Rows);
  // The writer's limits hold here too: a map that could not be saved
  // again is refused as damaged rather than loaded.
  if (!Ok || Rows < 0 || size_t(Rows) > kAudioInMapMaxRows || !CountFits(Stream, Int64(Rows) * 2))
    return false;
  TAudioInMap Map(static_cast<size_t>(Rows));
  for (auto& Row : Map) {
    SmallInt N = 0;
    W(N);
    // Checked again for each row, before its entries are allocated.
    if (!Ok || N < 0 || size_t(N) > kAudioInMapMaxEntries || !CountFits(Stream, Int64(N) * 2))
      return false;
    Row.resize(static_cast<size_t>(N));
    for (SmallInt& V : Row) W(V);
  }
  if (!Ok) return false;
  if (S.StopAfterBeats == 0) S.StopAfterBeats = 8;
  S.AudioInMap = std::move(Map);
  // The caller's record is replaced only here, after the whole map has been read.
  Settings = std::move(S);
  return true;
}
