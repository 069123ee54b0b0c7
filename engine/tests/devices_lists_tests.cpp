// Audio device lists: port tables, stored keys, latency and the 16-bit
// conversion of the output pump; MIDI input records.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/devices/mididevices.h"
#include "engine/devices/mmaudio.h"
#include "engine/tests/enginetestsupport.h"

namespace enginetest {
namespace {

// Runs the device lists on hand-made devices, so names, driver versions and selection are chosen
// by the test and not by the machine. The wave tests write configuration text, load it into a
// list, then check the list's getters, its port table or the text it saves, so loading has to come
// before the checks. The MIDI test builds the port table first, because incoming records carry the
// port index it assigns. The conversion test needs no list. Events, errors, records and the
// configuration file are shared state that tests compare as a whole.
class VersionedDevice : public FakeDevice {
 public:
  VersionedDevice(TKQDEvices* l, std::string n, Integer version)
      : FakeDevice(l, std::move(n), 0), fVersion(version) {}
  Integer GetDriverVersion() override { return fVersion; }
  Integer fVersion;
};

// A wave list with the system list's keys and defaults but devices of the
// test's choosing.
class TestWaveList : public TMMAudioDevices {
 public:
  // Settings are not read here: a virtual call from the base constructor would not reach this
  // class's SectionName. Tests call LoadSettings once the list is built.
  TestWaveList(std::string section, const TAudioListDefaults& d, std::vector<std::string> names,
               Integer version = 1)
      : TMMAudioDevices(nullptr, d), fSection(std::move(section)) {
    for (auto& n : names) AddDevice(new VersionedDevice(this, n, version));
  }
  // Lists made with the same section share their stored settings, which lets one list save and
  // another compare its devices with the result.
  std::string SectionName() const override { return fSection; }
  std::string fSection;
};

using DevicesLists = EngineTest;

// A port index is the device's rank among the selected ones, not its number in the list. With 1
// and 3 selected they get ports 0 and 1, and the others read -1.
TEST_F(DevicesLists, PortTableHoldsTheSelectedDevicesInNumberOrder) {
  TestWaveList list("WINDOWSAUDIO_OUTPUT", MMOutputListDefaults(), {"d0", "d1", "d2", "d3"});
  list.LoadSettings();
  list.Device(1)->SetSelected(true);
  list.Device(3)->SetSelected(true);
  TSoundEnginePortTable t{};
  list.BuildPortTable(t);
  ASSERT_EQ(t.Count, 2);
  EXPECT_EQ(PortEntryName(t.Entries[0]), "d1");
  EXPECT_EQ(PortEntryName(t.Entries[1]), "d3");
  EXPECT_EQ(list.Device(0)->PortTableIndex(), -1);
  EXPECT_EQ(list.Device(1)->PortTableIndex(), 0);
  EXPECT_EQ(list.Device(2)->PortTableIndex(), -1);
  EXPECT_EQ(list.Device(3)->PortTableIndex(), 1);
  // The audio table carries the list's format and buffer settings.
  EXPECT_EQ(t.Format, list.GetFormat());
  EXPECT_EQ(t.BufferCount, 12);
  EXPECT_EQ(t.BufferLength, 8192);
  EXPECT_EQ(t.LatencyBuffers, 6);

  // Deselected devices drop out at the next build; the rest move up.
  list.Device(1)->SetSelected(false);
  list.BuildPortTable(t);
  ASSERT_EQ(t.Count, 1);
  EXPECT_EQ(PortEntryName(t.Entries[0]), "d3");
  EXPECT_EQ(list.Device(3)->PortTableIndex(), 0);

  // With nothing selected the rebuilt table has a null Entries pointer as well as a zero count, so
  // readers must check Count first.
  list.Device(3)->SetSelected(false);
  list.BuildPortTable(t);
  EXPECT_EQ(t.Count, 0);
  EXPECT_EQ(t.Entries, nullptr);
  ClearPortTable(t);
}

// Latency is buffer length over samples per millisecond, times the latency buffers. Length counts
// the samples of both channels, hence 88.2 for stereo at 44.1 kHz: 8192 / 88.2 * 6 = 557.3,
// rounded to 557.
TEST_F(DevicesLists, OutputDefaultsGiveTheDocumentedLatency) {
  TestWaveList out("WINDOWSAUDIO_OUTPUT", MMOutputListDefaults(), {"o"});
  // Before the settings are read the list runs on its own presets.
  EXPECT_EQ(out.BufferLength(), 512);
  EXPECT_EQ(out.BufferCount(), 4);
  out.LoadSettings();
  // round(8192 / 88.2 * 6)
  EXPECT_EQ(out.LatencyMs(), 557);
  TestWaveList in("WINDOWSAUDIO_INPUT", MMInputListDefaults(), {"i"});
  in.LoadSettings();
  EXPECT_EQ(in.GetFormat()->nChannels, 1);
  EXPECT_EQ(in.BufferLength(), 2048);
  EXPECT_EQ(in.BufferCount(), 8);
  // round(2048 / 44.1 * 1) = 46.44
  EXPECT_EQ(in.LatencyMs(), 46);
}

// Buffer sizes no device could open with (a damaged file asking for about
// 40 TB, a length that overflows when evened) read as the list's defaults.
TEST_F(DevicesLists, StoredBuffersBeyondTheirLimitsReadAsDefaults) {
  // Length and count are first judged singly: a count of 200000000 falls back to 12 while the
  // length of 100000 stays. If only the product is too large, as with 1048576 * 65536, both fall
  // back. 1048576 * 16 = 16777216 is still accepted.
  const struct {
    const char* What;
    const char* Keys;
    Integer Length, Count;
  } Cases[] = {
      {"huge count and length", "BUFFERLENGTH=100000\nBUFFERCOUNT=200000000\n", 100000, 12},
      {"length at the 32-bit limit", "BUFFERLENGTH=2147483647\nBUFFERCOUNT=12\n", 8192, 12},
      {"product too large", "BUFFERLENGTH=1048576\nBUFFERCOUNT=65536\n", 8192, 12},
      {"largest allowed", "BUFFERLENGTH=1048576\nBUFFERCOUNT=16\n", 1048576, 16},
      {"latency buffers huge", "LATENCYBUFFERS=2147483647\n", 8192, 12},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    WriteConfig(std::string("[WINDOWSAUDIO_OUTPUT]\nDEVICECOUNT=0\n") + C.Keys);
    TestWaveList out("WINDOWSAUDIO_OUTPUT", MMOutputListDefaults(), {});
    out.LoadSettings();
    EXPECT_EQ(out.BufferLength(), C.Length);
    EXPECT_EQ(out.BufferCount(), C.Count);
    // One factor is widened before multiplying, since a product such as 1048576 * 65536 does not
    // fit in 32 bits and could wrap to a small value that passes.
    EXPECT_LE(Int64(out.BufferLength()) * out.BufferCount(), kMaxAudioBufferSamples);
    EXPECT_LE(out.LatencyBuffers(), kMaxAudioBufferCount);
  }
}

// Some limits act on loading and others only on saving. Loading turns length 2047 into 2048 and
// count 1 into 2, but input length 10 stays until the save raises it to 22.
TEST_F(DevicesLists, StoredValuesAreEvenedRaisedAndLimited) {
  WriteConfig(
      "[WINDOWSAUDIO_OUTPUT]\nDEVICECOUNT=1\nDEV000_ACTIVE=1\n_CHANNELS=2\n_SAMPLESPERSEC=48000\n"
      "_BITSPERSAMPLE=16\nBUFFERLENGTH=2047\nBUFFERCOUNT=1\nLATENCYBUFFERS=300\n"
      "[WINDOWSAUDIO_INPUT]\nBUFFERLENGTH=10\n");
  TestWaveList out("WINDOWSAUDIO_OUTPUT", MMOutputListDefaults(), {"Speakers"});
  out.LoadSettings();
  EXPECT_TRUE(out.Device(0)->Selected());
  EXPECT_EQ(out.BufferLength(), 2048);
  EXPECT_EQ(out.BufferCount(), 2);
  EXPECT_EQ(out.SampleRate(), 48000);  // the output list follows its format
  // Two channels of 16 bits make a block of 4 bytes, and 48000 * 4 = 192000 bytes per second.
  EXPECT_EQ(out.GetFormat()->nAvgBytesPerSec, 192000u);
  EXPECT_EQ(out.GetFormat()->nBlockAlign, 4);
  TestWaveList in("WINDOWSAUDIO_INPUT", MMInputListDefaults(), {"Line"});
  in.LoadSettings();
  EXPECT_EQ(in.BufferLength(), 10);

  // Written into a fresh file, so the order is the lists' own.
  std::filesystem::remove(ConfigPath());
  out.SaveSettings();
  // Checked after the save, which leaves 225 in the list although the file's LATENCYBUFFERS still
  // holds the loaded 300.
  EXPECT_EQ(out.LatencyBuffers(), 225);
  in.SaveSettings();
  EXPECT_EQ(in.BufferLength(), 22);

  const std::string text = ReadConfig();
  // Matched as one unbroken block, so the order of the keys is tested along with their values.
  const std::string outKeys =
      "DEVICECOUNT=1\nDEV000_NAME=Speakers\nDEV000_ACTIVE=1\nDEV000_DRIVER_VER=1\n_FORMAT TAG=1\n"
      "_CHANNELS=2\n_SAMPLESPERSEC=48000\n_BITSPERSAMPLE=16\nBUFFERLENGTH=2048\n"
      "BUFFERCOUNT=2\nLATENCYBUFFERS=300\nRESOLUTION=225\nTIMER_INTERVAL=3\n"
      "TIMER_RESOLUTION=3\n";
  EXPECT_NE(text.find(outKeys), std::string::npos) << text;
  EXPECT_NE(text.find("BUFFERLENGTH=22\nBUFFERCOUNT=8\nLATENCYBUFFERS=1\nTIMER_INTERVAL=3"),
            std::string::npos)
      << text;
  // Only the output list writes RESOLUTION.
  EXPECT_EQ(text.find("\nRESOLUTION"), text.rfind("\nRESOLUTION"));

  // Another name or a negative driver version is a change of devices.
  TestWaveList same("WINDOWSAUDIO_OUTPUT", MMOutputListDefaults(), {"Speakers"});
  EXPECT_TRUE(same.DevicesUnchanged());
  TestWaveList other("WINDOWSAUDIO_OUTPUT", MMOutputListDefaults(), {"Headphones"});
  EXPECT_FALSE(other.DevicesUnchanged());
  TestWaveList negative("WINDOWSAUDIO_OUTPUT", MMOutputListDefaults(), {"Speakers"}, -1);
  // Saving first makes the stored version equal the current one, so the negative version alone
  // causes the reported change. This overwrites the section and therefore comes last.
  negative.SaveSettings();
  EXPECT_FALSE(negative.DevicesUnchanged());
}

TEST_F(DevicesLists, RateChangesDeriveTheRestOfTheFormat) {
  TestWaveList in("WINDOWSAUDIO_INPUT", MMInputListDefaults(), {});
  in.SetFormat(2, 44100, 24);
  // Channels and sample size survive the rate change: 2 * 3 bytes = 6 per block, and 96000 * 6 =
  // 576000 bytes per second.
  in.SetSampleRate(96000, 1);
  EXPECT_EQ(in.GetFormat()->nSamplesPerSec, 96000u);
  EXPECT_EQ(in.GetFormat()->nBlockAlign, 6);
  EXPECT_EQ(in.GetFormat()->nAvgBytesPerSec, 576000u);
  in.SetBufferLength(1023);
  EXPECT_EQ(in.BufferLength(), 1024);
}

TEST_F(DevicesLists, OpenAllReopensAndCloseAllOnAClosedListDoesNothing) {
  FakeList list(nullptr, "TEST", {"a", "b", "c"}, 1);
  list.Device(0)->SetSelected(true);
  list.Device(2)->SetSelected(true);
  list.CloseAll();
  EXPECT_TRUE(gEvents.empty());
  list.OpenAll();
  list.OpenAll();
  // The second OpenAll closes both open devices before opening them again. Device b is not
  // selected and never appears.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"a+", "c+", "a-", "c-", "a+", "c+"}));
  list.CloseAll();
  list.CloseAll();
  // Six events plus one close each for a and c make 8; the repeated CloseAll adds none.
  EXPECT_EQ(gEvents.size(), 8u);
  EXPECT_FALSE(list.IsOpen());
  // Drivers without lists of their own never see a change of devices.
  TKQNullAudioDriver null(nullptr);
  TKQSilentDriver silent(nullptr);
  EXPECT_TRUE(null.DevicesUnchanged());
  EXPECT_TRUE(silent.DevicesUnchanged());
  EXPECT_FALSE(silent.ShowSetupDialog());
  EXPECT_FALSE(null.ShowSetupDialog());
  EXPECT_EQ(gErrors, std::vector<std::string>{"No valid audio driver selected ."});
}

TEST(DevicesConversion, FloatsBecomeClippedSixteenBitSteps) {
  // A level of 1.0 is 4096 steps, so 8.5 gives 34816 and clips to 32767. Halves round to the even
  // step: 0.5 to 0, 1.5 and 2.5 to 2. Dither is added in output steps, and NaN becomes silence.
  const struct {
    Single In, Dither;
    SmallInt Out;
  } cases[] = {
      {1.0f, 0, 4096},         {-1.0f, 0, -4096},       {8.5f, 0, 32767},
      {-9.0f, 0, -32768},      {0.5f / 4096, 0, 0},     {1.5f / 4096, 0, 2},
      {2.5f / 4096, 0, 2},     {-0.5f / 4096, 0, 0},    {0.0f, 0.75f, 1},
      {0.0f, -1.0f, -1},       {1e30f, 0, 32767},       {-1e30f, 0, -32768},
      {std::nanf(""), 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ConvertToPCM16(c.In, c.Dither), c.Out) << c.In;
}

// A MIDI list of input devices that the test adds by hand.
class TestMidiInList : public TMidiDevices {
 public:
  TestMidiInList(TCustomKQDriver* d, int n) : TMidiDevices(d) {
    for (int i = 0; i < n; ++i) AddDevice(new TMidiInDevice(this));
  }
  std::string SectionName() const override { return "MIDI_IN"; }
};

std::vector<TSoundEngineMidiRecord> gRecords;
// Copies the record, so the checks do not depend on the payload outliving the callback.
void Record(void*, void* payload) {
  gRecords.push_back(*static_cast<TSoundEngineMidiRecord*>(payload));
}

TEST(DevicesMidi, IncomingMessagesBecomeRecordsWithTheirPortIndex) {
  gRecords.clear();
  TKQMidiDriver driver(nullptr);
  driver.SetInputCallback({&Record, nullptr});
  TestMidiInList list(&driver, 3);
  list.Device(0)->SetSelected(true);
  list.Device(2)->SetSelected(true);
  TSoundEnginePortTable t{};
  // Has to run before any data arrives, as it gives device 0 port 0 and device 2 port 1.
  list.BuildPortTable(t);
  ASSERT_EQ(t.Count, 2);
  // The status is in the lowest byte: 0x90 is a note on for channel 1, 0x3C is note 60 and 0x64 is
  // velocity 100. The one-byte clock message 0xF8 below takes the same path.
  static_cast<TMidiInDevice*>(list.Device(0))->HandleData(0x00643C90u);
  static_cast<TMidiInDevice*>(list.Device(2))->HandleData(0x000000F8u);
  ASSERT_EQ(gRecords.size(), 2u);
  EXPECT_EQ(gRecords[0].Kind, 0);
  EXPECT_EQ(gRecords[0].Port, 0);
  EXPECT_EQ(gRecords[0].Message, 0x00643C90);
  EXPECT_EQ(gRecords[0].Reserved, 0);
  EXPECT_EQ(gRecords[1].Port, 1);
  EXPECT_EQ(gRecords[1].Message, 0xF8);
  ClearPortTable(t);
}

}  // namespace
}  // namespace enginetest
