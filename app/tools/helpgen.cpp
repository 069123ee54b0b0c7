// Writes the help pages of the built-in cards and the design modules into
// the folder given (app/help/ of the source tree):
//   cmake --build build --target vornakq_helpgen && build/bin/vornakq_helpgen app/help
#include <QCoreApplication>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "app/seams.h"
#include "app/tools/helppages.h"

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  RegisterBuiltinCards();
  int Written = 0;
  for (const auto& [Name, Text] : MakeCardAndModulePages()) {
    const std::string Path = std::string(argv[1]) + "/" + Name;
    {
      std::ifstream Old(Path, std::ios::binary);
      std::string Was((std::istreambuf_iterator<char>(Old)), std::istreambuf_iterator<char>());
      if (Old && Was.find(kHelpGenMark) == std::string::npos) continue;  // written by hand
    }
    std::ofstream F(Path, std::ios::binary);
    F << Text;
    if (!F) {
      std::fprintf(stderr, "cannot write %s\n", Name.c_str());
      return 1;
    }
    ++Written;
  }
  std::printf("%d pages written\n", Written);
  return 0;
}
