// Shared by the fuzz targets: a private home folder for the process (so
// readers that look in SystemDir find the fuzzer's bytes and nothing of the
// user's), error boxes swallowed, and whole-file writes.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"

namespace vornafuzz {

inline std::string& HomeDir() {
  static std::string Dir;
  return Dir;
}

// Makes vorna-fuzz-XXXXXX in memory (/dev/shm, where there is one: the
// targets write their input files every run, which a disk makes the most
// of their time) or in /tmp, points VORNA_HOME at it, sets up the base
// folders and removes the folder again when the process ends.
inline void SetUpHome() {
  if (!HomeDir().empty()) return;
  std::string Tmpl = "/dev/shm/vorna-fuzz-XXXXXX";
  if (::mkdtemp(Tmpl.data()) == nullptr) {
    Tmpl = "/tmp/vorna-fuzz-XXXXXX";
    if (::mkdtemp(Tmpl.data()) == nullptr) std::abort();
  }
  HomeDir() = Tmpl;
  ::setenv("VORNA_HOME", Tmpl.c_str(), 1);
  InitializeBaseFolders();
  SetErrorMessageHandler([](const std::string&) {});
  SetConfirmationHandler([](const std::string&) { return true; });
  std::atexit([] {
    std::error_code Ec;
    std::filesystem::remove_all(HomeDir(), Ec);
  });
}

inline void WriteBytes(const std::string& Path, const uint8_t* Data, size_t Size) {
  std::error_code Ec;
  std::filesystem::create_directories(std::filesystem::path(Path).parent_path(), Ec);
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
}

// A check of what the reader left behind: a broken promise is a crash the
// fuzzer reports like any other.
inline void Require(bool Condition, const char* What) {
  if (!Condition) {
    std::fprintf(stderr, "fuzz check failed: %s\n", What);
    std::abort();
  }
}

}  // namespace vornafuzz
