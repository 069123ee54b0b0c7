// Replays a fuzz target's corpus in the normal build: every file named on
// the command line, or found in a folder named there, is handed to the
// target once. A reader that crashes, throws or hangs on one of them fails
// the test; the file being read is printed first so the failure names it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* Argc, char*** Argv);

int main(int Argc, char** Argv) {
  namespace fs = std::filesystem;
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&Argc, &Argv);
  std::vector<fs::path> Files;
  for (int i = 1; i < Argc; ++i) {
    fs::path P(Argv[i]);
    std::error_code Ec;
    if (fs::is_directory(P, Ec)) {
      for (const auto& E : fs::recursive_directory_iterator(P))
        if (E.is_regular_file()) Files.push_back(E.path());
    } else if (fs::is_regular_file(P, Ec)) {
      Files.push_back(P);
    } else {
      std::fprintf(stderr, "fuzz replay: %s does not exist\n", Argv[i]);
      return 2;
    }
  }
  if (Files.empty()) {
    std::fprintf(stderr, "fuzz replay: no inputs\n");
    return 2;
  }
  std::sort(Files.begin(), Files.end());
  for (const fs::path& F : Files) {
    std::fprintf(stderr, "fuzz replay: %s\n", F.c_str());
    std::ifstream In(F, std::ios::binary);
    std::vector<uint8_t> Bytes((std::istreambuf_iterator<char>(In)), {});
    try {
      LLVMFuzzerTestOneInput(Bytes.data(), Bytes.size());
    } catch (const std::exception& E) {
      std::fprintf(stderr, "fuzz replay: %s threw: %s\n", F.c_str(), E.what());
      return 1;
    }
  }
  std::fprintf(stderr, "fuzz replay: %zu inputs read\n", Files.size());
  return 0;
}
