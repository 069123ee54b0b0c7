// Machine-wide named mutex for one user's session: an advisory lock (flock)
// on a file in the user's runtime folder. The kernel drops the lock when the
// holding process ends in any way, so a killed instance never leaves a stale
// lock behind.
#pragma once

#include <string>

// The user's runtime folder with a trailing "/": $VORNA_RUNTIME when set,
// else $XDG_RUNTIME_DIR, else /tmp/vorna-<uid> (created private to the user).
// Empty when no usable folder exists.
std::string InstanceRuntimeDir();

// A file name made from a mutex text: characters other than letters, digits,
// "." "-" and "_" become "_"; a short hash of the whole text keeps distinct
// texts apart.
std::string MutexFileName(const std::string& mutexName);

// Like a named mutex of the desktop system, it exists while any process
// keeps a handle on it: each handle is a shared lock on the file, and a probe
// for existence tries an exclusive lock.
class TNamedMutex {
public:
    explicit TNamedMutex(std::string name);
    ~TNamedMutex();

    TNamedMutex(const TNamedMutex&) = delete;
    TNamedMutex& operator=(const TNamedMutex&) = delete;

    const std::string& Name() const { return FName; }
    std::string LockPath() const;

    // True while any process, this one included, keeps a handle on it.
    bool Exists();
    // Keeps a handle on the mutex (making it exist when nobody had one);
    // false when the lock file cannot be made.
    bool Create();
    // Gives the handle up (nothing when none is kept).
    void Close();
    bool Held() const { return FFd >= 0; }

private:
    int OpenLockFile() const;

    std::string FName;
    int FFd = -1;
};
