/*
 * Creates numbered work files on disk and keeps a mutex-guarded list of their paths, so that those
 * still listed can be deleted in one sweep.
 */
#include "waveeditor/editor/workfiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>

namespace {
std::mutex gLock;
std::vector<std::string>& Files()
{
    static std::vector<std::string> f;
    return f;
}
}  // namespace

std::string CreateWaveWorkFile(const std::string& Folder, const std::string& Prefix,
                               const std::string& Suffix, int First)
{
    for (int n = First; n < First + 100000; ++n) {
        std::string name = Folder + Prefix + std::to_string(n) + Suffix;
        // O_EXCL makes test and creation one step, so two callers cannot claim the same name; with
        // First 1 and file 1 present, 2 is taken.
        int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            ListWaveWorkFile(name);
            return name;
        }
        // Only a taken name justifies trying the next number; a missing folder would fail every
        // time.
        if (errno != EEXIST) return "";
    }
    return "";
}

void ListWaveWorkFile(const std::string& Path)
{
    std::lock_guard<std::mutex> g(gLock);
    auto& f = Files();
    if (std::find(f.begin(), f.end(), Path) == f.end()) f.push_back(Path);
}

void ForgetWaveWorkFile(const std::string& Path)
{
    std::lock_guard<std::mutex> g(gLock);
    auto& f = Files();
    f.erase(std::remove(f.begin(), f.end(), Path), f.end());
}

void DeleteWaveWorkFile(const std::string& Path)
{
    if (Path.empty()) return;
    std::remove(Path.c_str());
    ForgetWaveWorkFile(Path);
}

std::vector<std::string> WaveWorkFiles()
{
    std::lock_guard<std::mutex> g(gLock);
    return Files();
}

void DeleteAllWaveWorkFiles()
{
    // Loops over a copy, since ForgetWaveWorkFile locks gLock itself and erases from the list;
    // files that resist removal stay listed.
    for (const auto& p : WaveWorkFiles())
        if (std::remove(p.c_str()) == 0 || errno == ENOENT) ForgetWaveWorkFile(p);
}
