#include "platform/instance/namedmutex.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string WithSlash(std::string d)
{
    if (!d.empty() && d.back() != '/') d += '/';
    return d;
}

// A folder we may put lock files in: a real folder (not a link) owned by us
// and not writable by others, so nobody else can swap the lock file.
bool IsPrivateFolder(const std::string& dir)
{
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return false;
    if (st.st_uid != ::getuid()) return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::string InstanceRuntimeDir()
{
    if (const char* v = std::getenv("VORNA_RUNTIME"); v && *v) {
        ::mkdir(v, 0700);
        return WithSlash(v);
    }
    if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x) {
        struct stat st;
        if (::stat(x, &st) == 0 && S_ISDIR(st.st_mode)) return WithSlash(x);
    }
    std::string dir = "/tmp/vorna-" + std::to_string(::getuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    if (!IsPrivateFolder(dir)) return {};
    return WithSlash(dir);
}

std::string MutexFileName(const std::string& mutexName)
{
    std::string out;
    for (unsigned char c : mutexName) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-' || c == '_';
        out += ok ? static_cast<char>(c) : '_';
    }
    if (out.size() > 80) out.resize(80);
    // FNV-1a over the original text.
    uint32_t h = 2166136261u;
    for (unsigned char c : mutexName) {
        h ^= c;
        h *= 16777619u;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "-%08x", h);
    return out + hex + ".lock";
}

TNamedMutex::TNamedMutex(std::string name) : FName(std::move(name)) {}

TNamedMutex::~TNamedMutex() { Close(); }

std::string TNamedMutex::LockPath() const
{
    std::string dir = InstanceRuntimeDir();
    if (dir.empty()) return {};
    return dir + MutexFileName(FName);
}

int TNamedMutex::OpenLockFile() const
{
    std::string path = LockPath();
    if (path.empty()) return -1;
    // No inheritance by child processes: a child that outlived us would keep
    // the lock and make it look stale.
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

bool TNamedMutex::Exists()
{
    if (FFd >= 0) return true;
    int fd = OpenLockFile();
    if (fd < 0) return false;
    // Another process's probe holds the exclusive lock for a moment only; a
    // handle holds its shared lock for good. Look a few times before calling
    // a refused lock a handle.
    bool held = false;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            held = false;
            break;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        held = true;
        ::usleep(2000);
    }
    ::close(fd);  // also drops the probe's own lock
    return held;
}

bool TNamedMutex::Create()
{
    if (FFd >= 0) return true;
    int fd = OpenLockFile();
    if (fd < 0) return false;
    // Only a probe's brief exclusive lock can refuse a shared one.
    for (int attempt = 0; ::flock(fd, LOCK_SH | LOCK_NB) != 0; ++attempt) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || attempt >= 50) {
            ::close(fd);
            return false;
        }
        ::usleep(1000);
    }
    FFd = fd;
    return true;
}

void TNamedMutex::Close()
{
    if (FFd < 0) return;
    ::flock(FFd, LOCK_UN);
    ::close(FFd);
    FFd = -1;
}
