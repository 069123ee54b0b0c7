// Every song test runs with its own home folder, so that settings saved
// when a sequencer goes never reach the user's real configuration.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "foundation/base/qnsystem.h"

namespace {

class SongTestHome : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("vorna_songhome_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    ::setenv("VORNA_HOME", dir_.string().c_str(), 1);
    InitializeBaseFolders();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  std::filesystem::path dir_;
};

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new SongTestHome);

}  // namespace
