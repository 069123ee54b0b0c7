// The whole catalogue: every type id creates its module with the name and
// caption the catalogue gives, and a design holding one module of every
// type saves and loads byte-identically.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "modular/kqdesignfile.h"
#include "modular/tests/designfixture.h"
#include "modular/tests/familyfixture.h"

namespace {

TEST(Catalogue, EveryTypeIdCreatesItsModule) {
  TDesign D;
  std::set<Integer> Created = {kTypeOutputChannelSum};  // the design has its one
  for (const TKQModuleType& T : KQModuleTypes()) {
    if (T.TypeId == kTypeOutputChannelSum) continue;
    std::string Error;
    TProcessorInfo Info;
    Info.TypeId = T.TypeId;
    Info.IsNew = 1;
    if (!D.L().CreateProcessor(Info, &Error)) {
      ADD_FAILURE() << T.TypeId << " " << T.ClassName << ": " << Error;
      // Goes on after a failure so that one failing type doesn't hide the others; its id stays out
      // of Created and fails again in the last loop.
      continue;
    }
    Created.insert(T.TypeId);
    EXPECT_EQ(Info.Module->TypeId, T.TypeId);
    EXPECT_EQ(Info.Module->Name, T.Name) << T.TypeId;
    if (T.Caption) EXPECT_EQ(Info.Module->Caption, T.Caption) << T.TypeId;
  }
  // Pins the size of the catalogue: adding or removing a type means changing this number too.
  EXPECT_EQ(KQModuleTypes().size(), 156u);
  for (const TKQModuleType& T : KQModuleTypes()) EXPECT_TRUE(Created.count(T.TypeId)) << T.TypeId;
}

TEST(Catalogue, ADesignOfEveryTypeSavesAndLoadsByteIdentically) {
  const auto Dir = std::filesystem::temp_directory_path();
  const std::string A = (Dir / "vorna_catalogue_a.tcd").string();
  const std::string B = (Dir / "vorna_catalogue_b.tcd").string();
  // A multiset, so a type that comes back twice or loses one of two modules shows up as a
  // difference.
  std::multiset<Integer> Saved;
  {
    TDesign D;
    for (const TKQModuleType& T : KQModuleTypes())
      if (T.TypeId != kTypeOutputChannelSum && ModuleTypeStatus(T.TypeId) == TKQTypeStatus::Available)
        ASSERT_NE(D.Add(T.TypeId), nullptr) << T.TypeId;
    D.Master.Recompile();
    for (TKQBAse* M : D.L().Modules) Saved.insert(M->TypeId);
    ASSERT_EQ(SaveDesignFile(D.L(), A, &D.Master, kDesignFile), 1);
  }
  TDesign D;
  // A new TDesign already has its output channel sum; clearing first leaves Loaded to count what
  // the file brings.
  D.Master.ClearDesign();
  std::string Error;
  ASSERT_EQ(LoadDesignFile(D.Master, nullptr, A, kDesignFile, nullptr, &Error), 1) << Error;
  std::multiset<Integer> Loaded;
  for (TKQBAse* M : D.L().Modules) Loaded.insert(M->TypeId);
  EXPECT_EQ(Loaded, Saved);
  ASSERT_EQ(SaveDesignFile(D.L(), B, &D.Master, kDesignFile), 1);
  // A was written from the design as built, B from the one loaded out of A, so equal bytes mean
  // that loading lost nothing the file stores.
  EXPECT_EQ(DesignFileBytes(A), DesignFileBytes(B));
  std::filesystem::remove(A);
  std::filesystem::remove(B);
}

}  // namespace
