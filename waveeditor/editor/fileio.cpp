#include "waveeditor/editor/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "foundation/base/qnstreams.h"

size_t ReadAt(int Fd, void* Buffer, size_t Count, off_t Offset)
{
    size_t done = 0;
    auto* p = static_cast<char*>(Buffer);
    while (done < Count) {
        ssize_t n = ::pread(Fd, p + done, Count - done, Offset + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    return done;
}

size_t WriteAt(int Fd, const void* Buffer, size_t Count, off_t Offset)
{
    size_t done = 0;
    auto* p = static_cast<const char*>(Buffer);
    while (done < Count) {
        ssize_t n = ::pwrite(Fd, p + done, Count - done, Offset + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    return done;
}

off_t FileSizeOf(int Fd)
{
    struct stat st {};
    return ::fstat(Fd, &st) == 0 ? st.st_size : 0;
}

std::string CreateSiblingTempFile(const std::string& Target)
{
    // Named as every save's temporary file (target, ".tmp", process id), so
    // the next save clears what a killed one left.
    RemoveStaleTempFiles(Target);
    std::string t = Target + ".tmp" + std::to_string(::getpid()) + "-XXXXXX";
    std::vector<char> name(t.begin(), t.end());
    name.push_back(0);
    int fd = ::mkstemp(name.data());
    if (fd < 0) return "";
    ::fchmod(fd, 0644);
    ::close(fd);
    return name.data();
}

bool MoveFileOver(const std::string& From, const std::string& To)
{
    if (::rename(From.c_str(), To.c_str()) == 0) return true;
    if (errno != EXDEV) return false;
    // Another file system: copy beside the target, then rename there.
    std::string tmp = CreateSiblingTempFile(To);
    if (tmp.empty()) return false;
    int in = ::open(From.c_str(), O_RDONLY | O_CLOEXEC);
    int out = ::open(tmp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    bool ok = in >= 0 && out >= 0;
    std::vector<char> buf(65536);
    for (off_t at = 0; ok;) {
        size_t n = ReadAt(in, buf.data(), buf.size(), at);
        if (n == 0) break;
        ok = WriteAt(out, buf.data(), n, at) == n;
        at += off_t(n);
    }
    if (out >= 0) ok = (::fsync(out) == 0) && ok, ::close(out);
    if (in >= 0) ::close(in);
    if (ok) ok = ::rename(tmp.c_str(), To.c_str()) == 0;
    if (!ok) std::remove(tmp.c_str());
    else std::remove(From.c_str());
    return ok;
}
