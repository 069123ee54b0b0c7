// Every studio test runs with its own home folder, the application object
// and the built-in cards, as the program has them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnsystem.h"
#include "instruments/sampler1/instrsamplercard1.h"

namespace {

class StudioTestHome : public ::testing::Environment {
 public:
  void SetUp() override
  {
    dir_ = std::filesystem::temp_directory_path() / ("vorna_studiohome_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    ::setenv("VORNA_HOME", dir_.string().c_str(), 1);
    InitializeBaseFolders();
    VornaApplicationStartup();
    RegisterSampler1Card();
  }
  void TearDown() override
  {
    VornaApplicationShutdown();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  std::filesystem::path dir_;
};

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new StudioTestHome);

}  // namespace
