/*
 * Takes the engine's settings through whole start and release cycles and compares them with the
 * configuration file. Acquiring the shared engine reads the file, and releasing it writes the
 * settings back, so a test prepares the file first, looks at the engine between the two calls and
 * reads the file after the release. The message logs are shared as well, which is why they are
 * cleared before a later start whose messages count.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "engine/tests/enginetestsupport.h"
#include "foundation/app/inifile.h"

namespace enginetest {
namespace {

// A snapshot that outlives the engine it was read from. Read and kDefaults fill it by position, so
// the three must keep the same order; two swapped fields of one type would still compile.
struct Values {
  Integer driver, interval, resolution, depth;
  bool quantize, dither, audio, midi, openFirst, startFirst;
  bool operator==(const Values&) const = default;
};

Values Read(const TKQSoundEngine& e) {
  return {e.DriverIndex(), e.MidiInterval(),   e.MidiResolution(), e.DitherDepth(),
          e.Quantize(),    e.Dither(),         e.AudioEnabled(),   e.MidiEnabled(),
          e.OpenInputFirst(), e.StartInputFirst()};
}

const Values kDefaults{0, 3, 3, 1000, false, false, true, true, true, true};

// Section and key lines of an ini text in file order.
std::vector<std::string> KeyLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // getline removes the line feed but leaves the carriage return of a CRLF ending. Blank lines
    // are dropped too, so comparisons see just sections and keys.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

// Each of the ten settings is moved off its default, so a key that is not saved or not read back
// shows up in the final comparison.
TEST_F(EngineTest, FirstStartUsesDefaultsAndTheLastReleaseWritesEveryKey) {
  AcquireSoundEngine();
  EXPECT_EQ(Read(*SoundEngine()), kDefaults);
  // No file yet: nothing is known to have changed, so nothing is said.
  EXPECT_TRUE(gInfos.empty());
  TKQSoundEngine* e = SoundEngine();
  e->SetDriverIndex(kAudioDriverSilent);
  e->SetMidiInterval(2);
  e->SetMidiResolution(5);
  e->SetQuantize(true);
  e->SetDither(true);
  e->SetDitherDepth(250);
  // The depth is in thousandths: 250 / 1000 = 0.25.
  EXPECT_FLOAT_EQ(e->DitherAmplitude(), 0.25f);
  e->SetAudioEnabled(false);
  e->SetMidiEnabled(false);
  e->SetOpenInputFirst(false);
  e->SetStartInputFirst(false);
  // Taken before the release, after which the pointer must not be used.
  const Values set = Read(*e);
  ReleaseSoundEngine();

  const std::vector<std::string> expected = {
      "[VERSION]",  "VERSION=1.51",   "[AUDIO]",           "DRIVERINDEX=4",
      "[TIMERS]",   "MIDI_INTERVAL=2", "MIDI_RESOLUTION=5", "[DATA]",
      "QUANTIZEDATA=1", "DITHERDATA=1", "DITHERDEPTH=250",  "[ENABLED]",
      "AUDIO=0",    "MIDI=0",         "OPENINPUTFIRST=0",  "STARTINPUTFIRST=0"};
  std::vector<std::string> lines = KeyLines(ReadConfig());
  // The MIDI driver's section comes first (drivers save before the engine).
  auto at = std::find(lines.begin(), lines.end(), "[VERSION]");
  ASSERT_NE(at, lines.end());
  // The comparison runs to the end of the file, so it also fails if anything follows the engine's
  // own sections.
  EXPECT_EQ(std::vector<std::string>(at, lines.end()), expected);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[MIDIVARS]"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "MIDIRESOLUTION=1"), lines.end());

  gInfos.clear();
  AcquireSoundEngine();
  EXPECT_EQ(Read(*SoundEngine()), set);
  EXPECT_TRUE(gInfos.empty());  // the recorded device set is unchanged
  ReleaseSoundEngine();
}

TEST_F(EngineTest, DamagedOrForeignFilesGiveTheDefaults) {
  struct Case {
    const char* what;
    std::string text;
  };
  // The two texts with zero bytes are given their lengths, 10 and 16, because a plain C string
  // would stop at the first zero.
  const Case cases[] = {
      {"binary", std::string("\x00\xff\x13[\x01=\x02\n\xfe\xfe", 10)},
      {"another file kind", std::string("QVKQSONG1.51\x04\x00\x00\x00", 16)},
      {"foreign ini", "[Colors]\nBack=12\n[AUDIO DEVICE]\nDRIVERINDEX=4\n"},
      {"bad numbers",
       "[TIMERS]\nMIDI_INTERVAL=abc\nMIDI_RESOLUTION=0\n[DATA]\nDITHERDEPTH=1e3\n"
       "QUANTIZEDATA=yes\n[ENABLED]\nAUDIO=on\n"},
      {"timer out of byte range", "[TIMERS]\nMIDI_INTERVAL=300\nMIDI_RESOLUTION=-3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteConfig(c.text);
    gErrors.clear();
    AcquireSoundEngine();
    EXPECT_EQ(Read(*SoundEngine()), kDefaults);
    EXPECT_TRUE(gErrors.empty());
    ReleaseSoundEngine();
    // What the release wrote reads back as a proper file.
    TIniFile ini(ConfigPath());
    EXPECT_EQ(ini.ReadString("VERSION", "VERSION", ""), "1.51");
    // A resolution of 0 or -3 is replaced by 3 at the start, and the release stores the
    // replacement. The -1 would reveal a missing key.
    EXPECT_EQ(ini.ReadInteger("TIMERS", "MIDI_RESOLUTION", -1), 3);
  }
}

// A rejected index is not kept: the engine switches its own index to the null driver, and the
// release writes 2 over the bad number.
TEST_F(EngineTest, AnInvalidDriverIndexFallsBackToTheNullDriverWithAMessage) {
  for (const char* index : {"3", "7", "240", "-1", "100000"}) {
    SCOPED_TRACE(index);
    WriteConfig(std::string("[AUDIO]\nDRIVERINDEX=") + index + "\n");
    gErrors.clear();
    AcquireSoundEngine();
    ASSERT_EQ(gErrors.size(), 1u);
    EXPECT_EQ(gErrors[0], std::string(kBadDriverIndexText) + index);
    EXPECT_NE(dynamic_cast<TKQNullAudioDriver*>(SoundEngine()->AudioDriver()), nullptr);
    EXPECT_EQ(SoundEngine()->DriverIndex(), kAudioDriverNull);
    ReleaseSoundEngine();
    EXPECT_EQ(TIniFile(ConfigPath()).ReadInteger("AUDIO", "DRIVERINDEX", -1), 2);
  }
}

TEST_F(EngineTest, TheConfigurationIsFoundWhateverTheCaseOfItsName) {
  std::filesystem::path odd = std::filesystem::path(SystemDir) / "Config" / "soundengine.cfg";
  // The unnamed stream closes at the end of the statement, so the text is in the file before the
  // engine starts.
  std::ofstream(odd) << "[TIMERS]\nMIDI_RESOLUTION=7\n";
  AcquireSoundEngine();
  EXPECT_EQ(SoundEngine()->MidiResolution(), 7);
  ReleaseSoundEngine();
  EXPECT_EQ(TIniFile(odd.string()).ReadInteger("TIMERS", "MIDI_RESOLUTION", -1), 7);
}

TEST_F(EngineTest, DeviceSectionsUseThreeDigitKeysAndDetectAChangedDeviceSet) {
  // Both fakes must be in place before the engine is acquired, since that start picks its drivers
  // and the release records their devices.
  RegisterAudioDriverClass(kAudioDriverWindowsMM, &MakeFakeAudioDriver);
  SetMidiDriverFactory(&MakeFakeMidiDriver);
  AcquireSoundEngine();
  ReleaseSoundEngine();
  TIniFile ini(ConfigPath());
  EXPECT_EQ(ini.ReadInteger("MIDI_OUT", "DEVICECOUNT", -1), 3);
  // Device keys count from zero, so the last of three outputs is DEV002.
  EXPECT_EQ(ini.ReadString("MIDI_OUT", "DEV002_NAME", ""), "mout2");
  EXPECT_TRUE(ini.ReadBool("MIDI_OUT", "DEV002_ACTIVE", false));
  EXPECT_EQ(ini.ReadInteger("MIDI_OUT", "DEV002_DRIVER_VER", -1), 1);
  EXPECT_EQ(ini.ReadString("TEST_AUDIO_OUT", "DEV000_NAME", ""), "aout");

  // A fourth recorded MIDI output no longer matches the system.
  ini.WriteInteger("MIDI_OUT", "DEVICECOUNT", 4);
  gInfos.clear();
  // This start finds 4 recorded outputs against 3 present and reports the difference once.
  AcquireSoundEngine();
  EXPECT_EQ(gInfos, std::vector<std::string>{kDevicesChangedText});
  ReleaseSoundEngine();
}

}  // namespace
}  // namespace enginetest
