/*
 * Loops over pread and pwrite until the whole count is done, and builds the move between file
 * systems on those loops. The offset is passed with each call, so the descriptor's own file
 * position is neither used nor moved.
 */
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
        // A signal interrupted the call before any data was transferred, so the same piece is
        // tried again.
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
    // An fstat failure gives 0, just like an empty file.
    return ::fstat(Fd, &st) == 0 ? st.st_size : 0;
}

bool MoveFileOver(const std::string& From, const std::string& To)
{
    if (::rename(From.c_str(), To.c_str()) == 0) return true;
    // Copying helps only across file systems; other rename errors are reported at once.
    if (errno != EXDEV) return false;
    // Another file system: copy beside the target, then rename there.
    TSafeFile file(To);
    const int out = file.Fd();
    int in = ::open(From.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = in >= 0 && file.IsOpen();
    std::vector<char> buf(65536);
    for (off_t at = 0; ok;) {
        size_t n = ReadAt(in, buf.data(), buf.size(), at);
        if (n == 0) break;
        ok = WriteAt(out, buf.data(), n, at) == n;
        at += off_t(n);
    }
    if (in >= 0) ::close(in);
    if (ok) ok = file.Commit();
    // From is removed only after the commit, so a failed copy leaves it in place.
    if (ok) std::remove(From.c_str());
    return ok;
}
