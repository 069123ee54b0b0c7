/*
 * Checks the rack's settings file from both ends: the exact bytes written and read by the settings
 * functions, and a rack that loads them on start and saves them when destroyed. Each test has a
 * fresh home folder, so a file is there only if the test wrote it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "rack/rack/synthsettings.h"
#include "rack/tests/rack_testsupport.h"

namespace racktest {
namespace {

std::vector<Byte> ReadAll(const std::string& P) {
  std::ifstream F(P, std::ios::binary);
  return std::vector<Byte>(std::istreambuf_iterator<char>(F), {});
}

using RackSettings = RackTest;

TEST_F(RackSettings, FileRoundTripsFieldByField) {
  TSynthSettings S;
  S.SafetyTime = 500;
  S.ParamUpdate = 512;
  S.OverloadLimit = 375;
  S.AutoTimeout = 1;
  ASSERT_TRUE(WriteSynthSettings(S));
  // The numbers are stored low byte first: 500 is 0x01F4 and becomes F4 01, 375 is 0x0177 and
  // becomes 77 01.
  const std::vector<Byte> Expect = {'Q', 'V', 'K', 'Q', 'K', 'Q', 'R', 'S', '1', '.', '5', '1',
                                    0,   2,   1,   0,   0xF4, 0x01, 0x00, 0x02, 0x77, 0x01, 1, 0};
  EXPECT_EQ(ReadAll(SystemDir + "Config/envSynthDiags.env"), Expect);
  TSynthSettings Back;
  ReadSynthSettings(Back);
  EXPECT_EQ(Back.SafetyTime, 500);
  EXPECT_EQ(Back.ParamUpdate, 512);
  EXPECT_EQ(Back.OverloadLimit, 375);
  EXPECT_EQ(Back.AutoTimeout, 1);
  EXPECT_EQ(Back.Reserved1, 2);
  EXPECT_FALSE(std::filesystem::exists(SystemDir + "Config/envSynthDiags.env.tmp"));
}

TEST_F(RackSettings, ForeignOrShortFileIsDeletedAndDefaultsApply) {
  const std::string P = SystemDir + "Config/envSynthDiags.env";
  // The first content has the full 24 bytes but another tag; the second stops at 11, inside the
  // 12-byte tag.
  for (const std::string Content : {std::string("QVKQSONG1.51xxxxxxxxxxxx"), std::string("QVKQKQRS1.5")}) {
    std::ofstream(P, std::ios::binary) << Content;
    TSynthSettings S;
    // A value other than the default shows that a failed read overwrites the record.
    S.SafetyTime = 1;
    ReadSynthSettings(S);
    EXPECT_EQ(S.SafetyTime, 700);
    EXPECT_EQ(S.ParamUpdate, 434);
    EXPECT_EQ(S.OverloadLimit, 125);
    EXPECT_EQ(S.AutoTimeout, 0);
    EXPECT_FALSE(std::filesystem::exists(P));
  }
}

TEST_F(RackSettings, RackReadsAppliesAndWritesItsSettings) {
  TSynthSettings S;
  S.SafetyTime = 321;
  S.ParamUpdate = 600;
  S.OverloadLimit = 9;
  S.AutoTimeout = 1;
  // Written before the rack exists, because Initialize is expected to pick the values up.
  ASSERT_TRUE(WriteSynthSettings(S));
  {
    TSynth Rack;
    Rack.Initialize();
    EXPECT_EQ(Rack.MasterCard()->FSafetyTime, 321);
    EXPECT_EQ(Rack.LastRefresh(), 600);
    ASSERT_TRUE(Rack.AddCard("KQREVERB1LIB.DLL", 0, 0, 2, false));
    TRackSource* C = Source(Rack, 2);
    EXPECT_EQ(C->FOverloadLimit, 9);
    EXPECT_EQ(C->Sleeps, 1);  // auto timeout: new cards start asleep
    // The dialog seam: OK applies the edited record.
    SetSynthSettingsDialogProc([](TSynth*, TSynthSettings& R) {
      R.SafetyTime = 444;
      return true;
    });
    EXPECT_TRUE(Rack.SettingsDialog());
    EXPECT_EQ(Rack.MasterCard()->FSafetyTime, 444);
    // Without a dialog procedure SettingsDialog answers false, and 444 stays in force until the
    // rack's destructor saves it.
    SetSynthSettingsDialogProc(nullptr);
    EXPECT_FALSE(Rack.SettingsDialog());
  }
  TSynthSettings Back;
  ReadSynthSettings(Back);
  EXPECT_EQ(Back.SafetyTime, 444);  // written when the rack goes
}

}  // namespace
}  // namespace racktest
