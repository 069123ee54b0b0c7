// The node pictures of the structure editor by module type.
#include <gtest/gtest.h>

#include "designer/designergraphics.h"
#include "modular/custom/kqcustom.h"
#include "modular/kqfactory.h"

namespace {

// Builds the module through the factory and asks for its picture name. A failed creation is
// reported with the factory's error and gives an empty name, so the caller's comparison fails as
// well. The module is deleted here.
std::string NameOf(Integer Type, bool* Own = nullptr) {
  std::string Error;
  TKQBAse* M = CreateModuleOfType(Type, &Error);
  EXPECT_NE(M, nullptr) << Error;
  bool O = false;
  const std::string N = M ? ProcessorBitmapName(*M, O) : "";
  if (Own) *Own = O;
  delete M;
  return N;
}

TEST(DesignGraphics, ModulesShowTheirTypesPicture) {
  EXPECT_EQ(NameOf(kTypeFader), "DEFAULT");
  EXPECT_EQ(NameOf(kTypeSwitch), "KQ_SWITCH");
  EXPECT_EQ(NameOf(kTypeMultiSwitch), "KQ_SWITCH");
  EXPECT_EQ(NameOf(30), "KQ_ADD");
  EXPECT_EQ(NameOf(92), "KQ_SINE");
  EXPECT_EQ(NameOf(96), "KQ_DELAY");
  EXPECT_EQ(NameOf(kTypeVUMeter), "DEFAULT");
  // Own starts as true, so the check below passes only if NameOf wrote the flag back.
  bool Own = true;
  EXPECT_EQ(NameOf(kTypeCustomProcessor, &Own), "KQ_CUSTOM");
  EXPECT_FALSE(Own);
  TCustomSignalProcessor C;
  C.TypeId = kTypeCustomProcessor;
  C.Picture = {1, 2, 3};
  EXPECT_EQ(ProcessorBitmapName(C, Own), "KQ_CUSTOM") << "bytes without a file name are not used";
  EXPECT_FALSE(Own);
  // With bytes present, the file name switches to the module's own picture: the name empties and
  // Own turns true.
  C.PictureFileName = "logo.bmp";
  EXPECT_EQ(ProcessorBitmapName(C, Own), "");
  EXPECT_TRUE(Own);
  C.Picture.clear();
  EXPECT_EQ(ProcessorBitmapName(C, Own), "") << "set to use its own but holding none: no picture";
  EXPECT_TRUE(Own);
}

}  // namespace
