// The wave file writer, the audio-input recorder's temporary files and the
// engine recorder objects.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/recorders/audioinrecorder.h"
#include "engine/recorders/soundenginerecorder.h"
#include "engine/recorders/wavefile.h"
#include "engine/tests/enginetestsupport.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;


using RecorderTest = EngineTest;

// Creating and closing without a single WriteBlock must still give a complete header. The RIFF
// size is 36, the 44 header bytes less the first 8, and the data size is 0. The expected bytes
// also pin the default format: 2 channels, 0xAC44 = 44100 Hz, 4 bytes per frame, hence 0x2B110 =
// 176400 bytes per second, 16 bits.
TEST_F(RecorderTest, AWaveFileClosedWithoutDataHasAnEmptyDataChunk) {
  TQNDiskWaveFile f;
  EXPECT_EQ(f.FileName(), "Untitled.wav");
  f.SetFileName((fHome / "a.wav").string());
  ASSERT_TRUE(f.CreateFile());
  ASSERT_TRUE(f.CloseAs(f.FileName()));
  const auto b = FileBytes(f.FileName());
  ASSERT_EQ(b.size(), 44u);
  const Byte expected[44] = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                             16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0,
                             4, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(b.data(), expected, 44));
}

TEST_F(RecorderTest, CloseAsFinishesTheHeaderAndReplacesAFileOfTheNewName) {
  const std::string first = (fHome / "rec.wav").string(), other = (fHome / "take.wav").string();
  // The target exists beforehand with other contents, so the close has to replace it and not
  // append to it or fail.
  std::ofstream(other) << "old contents";
  TQNDiskWaveFile f;
  TWaveFormat mono;
  MakePCMFormat(1, 22050, 16, mono);
  f.SetFormat(mono);
  f.SetFileName(first);
  ASSERT_TRUE(f.CreateFile());
  SmallInt s[3] = {1000, -1000, 32767};
  // Three samples in six bytes, with no format in the block; the file goes by the format set
  // before CreateFile.
  TSoundEngineAudioBlock blk{s, 3, 6, nullptr, 0};
  ASSERT_TRUE(f.WriteBlock(blk));
  EXPECT_FALSE(f.CloseAs("   "));  // an empty name leaves it open
  // Blanks around the name are cut off, as the FileName check below shows.
  ASSERT_TRUE(f.CloseAs(" " + other + " "));
  EXPECT_FALSE(fs::exists(first));
  EXPECT_EQ(f.FileName(), other);
  const auto b = FileBytes(other);
  ASSERT_EQ(b.size(), 50u);
  // 36 header bytes after the size field plus 6 data bytes.
  EXPECT_EQ(LE32(b, 4), 42u);
  EXPECT_EQ(LE32(b, 24), 22050u);
  EXPECT_EQ(LE32(b, 40), 6u);
  SmallInt back[3];
  std::memcpy(back, b.data() + 44, 6);
  EXPECT_EQ(back[0], 1000);
  EXPECT_EQ(back[2], 32767);
}

// An engine client whose audio-input table lists two mono 16-bit ports.
struct TwoInputs {
  // The tables hold addresses of sibling members and the client holds the address of Tables, so an
  // object of this type must stay where it was built and must not be copied.
  TSoundEnginePortEntry Entries[2]{};
  TWaveFormat Format{};
  TSoundEnginePortTable In{2, Entries, &Format, 0, 0, 0};
  TSoundEnginePortTable None{};
  TSoundEnginePortTables Tables{&In, &None, &None, &None};
  TSoundEngineClient Client;
  TwoInputs() {
    // In already points at Format, so filling it here is enough for the table to see it.
    MakePCMFormat(1, 44100, 16, Format);
    Client.PortTables = &Tables;
  }
};

TEST_F(RecorderTest, InputIsRecordedIntoATemporaryFilePerPort) {
  TwoInputs c;
  TAudioInRecorder::SetTempFolder(fHome.string());
  // Number 1 is taken in advance, so the two ports have to get numbers 2 and 3.
  std::ofstream(fHome / "tmpRecordFile1.wav") << "someone else's";
  TAudioInRecorder rec;
  ASSERT_TRUE(rec.OpenTempFiles(&c.Client));
  ASSERT_EQ(rec.FileCount(), 2);
  EXPECT_EQ(rec.File(0)->FileName(), (fHome / "tmpRecordFile2.wav").string());
  EXPECT_EQ(rec.File(1)->FileName(), (fHome / "tmpRecordFile3.wav").string());

  // A ramp into port 1, two blocks; a block of an unknown port is ignored.
  std::vector<SmallInt> ramp(1024);
  // The values run from -16000 to 1023 * 31 - 16000 = 15713. They fit 16 bits and are all
  // different, so a lost or swapped block would show.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = SmallInt(i * 31 - 16000);
  for (int k = 0; k < 2; ++k) {
    TSoundEngineAudioBlock b{ramp.data() + k * 512, 512, 1024, &c.Format, 1};
    rec.WriteBlock(b);
  }
  TSoundEngineAudioBlock stray{ramp.data(), 512, 1024, &c.Format, 5};
  rec.WriteBlock(stray);
  // The sizes are checked after the close: 2 blocks of 1024 bytes give 2048 and 2084.
  rec.CloseFiles();

  const auto b = FileBytes(rec.File(1)->FileName());
  ASSERT_EQ(b.size(), 44u + 2048u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(LE32(b, 4), 2048u + 36u);
  EXPECT_EQ(b[22], 1);  // mono
  EXPECT_EQ(LE32(b, 40), 2048u);
  for (size_t i = 0; i < ramp.size(); ++i) {
    SmallInt v;
    std::memcpy(&v, b.data() + 44 + 2 * i, 2);
    ASSERT_EQ(v, ramp[i]) << i;
  }
  EXPECT_EQ(FileBytes(rec.File(0)->FileName()).size(), 44u);
  // Only the recorder's own files go; the foreign file number 1 has to survive.
  rec.DeleteFiles();
  EXPECT_FALSE(fs::exists(fHome / "tmpRecordFile2.wav"));
  EXPECT_TRUE(fs::exists(fHome / "tmpRecordFile1.wav"));
  // The folder belongs to the class and outlives this recorder, so it is reset for the tests that
  // follow.
  TAudioInRecorder::SetTempFolder("");
}

TEST_F(RecorderTest, FilesChosenInDialogsAndACancelThatNamesTheRest) {
  TwoInputs c;
  TAudioInRecorder rec;
  std::vector<std::string> titles;
  const std::string chosen = (fHome / "sub").string();
  fs::create_directories(chosen);
  // The call reports the cancel with false, yet both ports have a file afterwards: the first under
  // the chosen name, the second under its proposed one.
  EXPECT_FALSE(rec.OpenFilesWithDialog(&c.Client, fHome.string(),
                                       [&](const std::string& t, const std::string&, std::string& n) {
                                         titles.push_back(t);
                                         if (titles.size() > 1) return false;
                                         n = chosen + "/mine.wav";
                                         return true;
                                       }));
  EXPECT_EQ(titles, (std::vector<std::string>{"File for Audio In on PORT \"0\"",
                                              "File for Audio In on PORT \"1\""}));
  EXPECT_EQ(rec.File(0)->FileName(), chosen + "/mine.wav");
  // The second port's proposal lies in the folder of the first choice.
  EXPECT_EQ(rec.File(1)->FileName(), chosen + "/Port1_tmpRecord1.wav");
  EXPECT_TRUE(fs::exists(chosen + "/Port1_tmpRecord1.wav"));
}

struct Seen {
  std::vector<Integer> Ports;
};
// The owner pointer given to SetOnData comes back here as the first argument; only the port is
// kept, as that is what the test compares.
Integer Keep(void* owner, void* record) {
  static_cast<Seen*>(owner)->Ports.push_back(static_cast<TSoundEngineMidiRecord*>(record)->Port);
  return 7;
}

TEST_F(RecorderTest, AMidiRecorderRegistersWhileActiveAndPassesItsPort) {
  RegisterAudioDriverClass(kAudioDriverWindowsMM, &MakeFakeAudioDriver);
  SetMidiDriverFactory(&MakeFakeMidiDriver);
  TSoundEngineClient client;
  ASSERT_EQ(SoundEngineOpenClient(&client, &Note), 0);
  Seen seen;
  TVSEMidiRecorder rec(&client);
  rec.SetOnData(&Keep, &seen);
  rec.SetActive(true);
  ASSERT_TRUE(rec.Registered());
  EXPECT_FALSE(SoundEngine()->MidiDestinations().Empty());
  // Hands a record straight to the engine, which passes it on to the registered destinations.
  auto send = [&](Integer port) {
    TSoundEngineMidiRecord r{0, port, 0x90, 0, 0};
    SoundEngine()->MidiInput(&r);
  };
  // Without a port filter both records arrive; after it is set to port 2 only the second of the
  // next pair does, which gives 1, 2, 2.
  send(1);
  send(2);
  rec.SetAllPorts(false);
  rec.SetPort(2);
  send(1);
  send(2);
  // The filter and the record now carry the same number, so a plain comparison would let it pass.
  rec.SetPort(-1);
  send(-1);  // a negative port passes nothing
  EXPECT_EQ(seen.Ports, (std::vector<Integer>{1, 2, 2}));
  // Deactivating takes the recorder out of the engine's destinations before the client is closed.
  rec.SetActive(false);
  EXPECT_FALSE(rec.Registered());
  EXPECT_TRUE(SoundEngine()->MidiDestinations().Empty());
  SoundEngineCloseClient(&client);
}

}  // namespace
}  // namespace enginetest
