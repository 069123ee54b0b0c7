// The program's installation leaves no hook of the lower layers unset: a
// hook nobody installs is a feature silently off (a disabled button, an
// empty list), so every hook the code registers is checked after the
// program's own wiring ran, and every setter the headers declare must be
// registered, so a new hook without an installer fails here.
#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/seams.h"
#include "app/wiring.h"
#include "foundation/base/hookregistry.h"

namespace fs = std::filesystem;

namespace {

int gArgc = 1;
char gArg0[] = "app_wiring_tests";
char* gArgv[] = {gArg0, nullptr};

class ProgramWiring : public ::testing::Test {
 protected:
  static void SetUpTestSuite()
  {
    if (!QApplication::instance()) new QApplication(gArgc, gArgv);
    InstallProgramWiring();
    InstallEngineWiring();
    RegisterBuiltinCards();
  }
};

std::set<std::string> RegisteredNames()
{
  std::set<std::string> Names;
  for (const THookEntry& E : RegisteredHooks()) Names.insert(E.Name);
  return Names;
}

// Every "void Set...Hook/Handler/Proc(" declared at file scope in the
// program's headers (tests, benchmarks and the build tree aside).
std::set<std::string> DeclaredSetters()
{
  const std::regex Decl(R"(^void (Set[A-Za-z]*(Hook|Handler|Proc))\()");
  std::set<std::string> Found;
  const fs::path Root = VORNA_SOURCE_DIR;
  for (auto It = fs::recursive_directory_iterator(Root); It != fs::recursive_directory_iterator(); ++It) {
    const std::string Name = It->path().filename().string();
    if (It->is_directory()) {
      if (Name == "tests" || Name == "bench" || Name == ".git" || Name.rfind("build", 0) == 0 ||
          Name == "third_party")
        It.disable_recursion_pending();
      continue;
    }
    if (It->path().extension() != ".h") continue;
    std::ifstream In(It->path());
    std::string Line;
    std::smatch M;
    while (std::getline(In, Line))
      if (std::regex_search(Line, M, Decl)) Found.insert(M[1].str());
  }
  return Found;
}

}  // namespace

TEST_F(ProgramWiring, EveryProgramHookIsSetByTheProgramsInstallation)
{
  ASSERT_FALSE(RegisteredHooks().empty());
  for (const THookEntry& E : RegisteredHooks()) {
    if (E.Kind != THookKind::Program) continue;
    EXPECT_TRUE(E.IsSet()) << E.Name << " is never installed by the program";
  }
}

// Hooks the windows answer themselves stay empty in the program; set, a
// dialog would be skipped.
TEST_F(ProgramWiring, AnswerHooksAreLeftToTheWindows)
{
  for (const THookEntry& E : RegisteredHooks()) {
    if (E.Kind == THookKind::Answer) {
      EXPECT_FALSE(E.IsSet()) << E.Name << " answers for the user";
    }
  }
}

TEST_F(ProgramWiring, EveryDeclaredSetterIsRegistered)
{
  const std::set<std::string> Registered = RegisteredNames();
  const std::set<std::string> Declared = DeclaredSetters();
  ASSERT_FALSE(Declared.empty());
  for (const std::string& S : Declared) {
    EXPECT_TRUE(Registered.count(S)) << S << " is declared but not registered with its hook";
  }
}

TEST_F(ProgramWiring, EachHookIsRegisteredOnce)
{
  std::set<std::string> Seen;
  for (const THookEntry& E : RegisteredHooks()) {
    EXPECT_TRUE(Seen.insert(E.Name).second) << E.Name;
  }
}
