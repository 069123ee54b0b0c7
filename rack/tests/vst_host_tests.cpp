// The VST 2 host: the plug-in layer, the host callback, card file
// classification and the host card in a rack, with the test plug-in.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "foundation/app/fpucontrol.h"
#include "foundation/base/qnstreams.h"
#include "rack/rack/cardfiles.h"
#include "rack/tests/vst_testsupport.h"
#include "rack/vst/vstplugin.h"
#include "rack/vst/vstprogramsfile.h"
#include "foundation/base/qnmath.h"

namespace racktest {
namespace {

namespace fs = std::filesystem;
using InstrVSTMaster1::TToneCellInstrument;

// ---- The plug-in layer on its own --------------------------------------------

TEST(VstConversions, ParameterValuesTable) {
  // Values are held to 0..1, scaled by 32767 and rounded: 0.5 gives 16383.5 and so 16384, 0.3
  // gives 9830.1 and so 9830.
  struct Case {
    Single Value;
    Integer Int;
  } Cases[] = {{0.0f, 0}, {1.0f, 32767}, {0.5f, 16384}, {-0.5f, 0}, {2.0f, 32767}, {0.3f, 9830}};
  for (const Case& C : Cases) EXPECT_EQ(VSTParamToInt(C.Value), C.Int) << C.Value;
  EXPECT_FLOAT_EQ(IntToVSTParam(32767), 1.0f);
  EXPECT_FLOAT_EQ(IntToVSTParam(0), 0.0f);
  // The way back holds its input to 0..32767 as well, so a stray controller value cannot leave the
  // plug-in's range.
  EXPECT_FLOAT_EQ(IntToVSTParam(40000), 1.0f);
  EXPECT_FLOAT_EQ(IntToVSTParam(-3), 0.0f);
}

// Collects the messages of the plug-in layer for tests that need no rack. The handler points into
// the fixture and is removed before the fixture is destroyed.
class VstPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetErrorMessageHandler([this](const std::string& T) { fErrors.push_back(T); });
  }
  void TearDown() override { SetErrorMessageHandler(nullptr); }
  std::vector<std::string> fErrors;
};

TEST_F(VstPluginTest, LoadsOpensTellsFormatAndClosesOnDestruction) {
  // The probe is declared outside the inner block so that it can still read the plug-in's counters
  // after the host object has been destroyed.
  TVstProbe Probe(VORNA_TEST_VST_SYNTH);
  ASSERT_NE(Probe.Handle, nullptr);
  {
    TVSTPlugin P;
    TWaveFormat F;
    MakePCMFormat(2, 48000, 16, F);
    // The format is given before the load, and the plug-in must be told its rate and block size
    // from it while it loads.
    P.SetFormat(F, 2);
    // Blanks around the path are trimmed; FFileName below must hold the bare path.
    ASSERT_EQ(P.Load(std::string("  ") + VORNA_TEST_VST_SYNTH + " "), TVSTLoadResult::Loaded);
    EXPECT_TRUE(P.Loaded());
    EXPECT_EQ(P.FPluginName, "TestVST");
    EXPECT_EQ(P.FVendor, "Vorna Tests");
    EXPECT_EQ(P.FPluginVersion, 2400);
    EXPECT_TRUE(P.FIsSynth && P.FHasEditor && P.FCanReplace);
    EXPECT_FALSE(P.FHasClip || P.FHasVU || P.FHasProgramChunks);
    EXPECT_EQ(P.FFileName, VORNA_TEST_VST_SYNTH);
    EXPECT_EQ(Probe.OpenCount(), 1);
    EXPECT_FLOAT_EQ(Probe.SampleRate(), 48000.0f);
    // Two milliseconds of stereo at 48 kHz: 96 frames a call.
    EXPECT_EQ(Probe.BlockSize(), 96);
    P.Process();
    EXPECT_EQ(Probe.Frames(), 96);
  }
  // Leaving the block destroyed P, which has to close the effect it opened.
  EXPECT_EQ(Probe.OpenCount(), 0);
  EXPECT_EQ(Probe.UnmaskedCalls(), 0);
}

TEST_F(VstPluginTest, HostAnswersTable) {
  TVstProbe Probe(VORNA_TEST_VST_SYNTH);
  TVSTPlugin P;
  ASSERT_EQ(P.Load(VORNA_TEST_VST_SYNTH), TVSTLoadResult::Loaded);
  struct Case {
    int32_t Opcode;
    intptr_t Answer;
    const char* Text;
  } Cases[] = {
      {vst2::hostVersion, 7, nullptr},
      {vst2::hostCurrentId, ('B' << 24) | ('X' << 16) | ('S' << 8) | 'H', nullptr},
      {vst2::hostGetSampleRate, 44100, nullptr},
      {vst2::hostGetVendorString, 1, "Quennard"},
      {vst2::hostGetProductString, 1, "Vorna KQ"},
      {vst2::hostGetVendorVersion, 5000, nullptr},
      {vst2::hostCanDo, 0, nullptr},
      {vst2::hostGetLanguage, 1, nullptr},
      {vst2::hostGetTime, 0, nullptr},
      {vst2::hostGetBlockSize, 0, nullptr},
      {vst2::hostPinConnected, 0, nullptr},
      {99, 0, nullptr},
  };
  for (const Case& C : Cases) {
    // The buffer is filled afresh for each question. It carries a real capability name, so the 0
    // expected for hostCanDo is an answer to a proper question; the text requests must overwrite
    // it.
    char Buffer[256] = "sendVstEvents";
    // An opcode the host does not know, such as 99, is answered with 0, and so are the requests
    // for time, block size and pin connection.
    EXPECT_EQ(Probe.AskHost(C.Opcode, Buffer), C.Answer) << C.Opcode;
    if (C.Text) {
      EXPECT_STREQ(Buffer, C.Text);
    }
  }
}

TEST_F(VstPluginTest, TextsProgramsAndRefusedIndexes) {
  TVstProbe Probe(VORNA_TEST_VST_EFFECT);
  TVSTPlugin P;
  // Before a load the text getters answer with a fixed text and GetParameter returns false, so
  // callers need not ask Loaded() first.
  EXPECT_EQ(P.GetParamName(0), "Not loaded");
  EXPECT_EQ(P.GetProgramNameIndexed(0), "Not loaded");
  Single V = 0;
  EXPECT_FALSE(P.GetParameter(0, V));
  ASSERT_EQ(P.Load(VORNA_TEST_VST_EFFECT), TVSTLoadResult::Loaded);
  EXPECT_EQ(P.GetParamName(1), "Drive");
  EXPECT_EQ(P.GetParamLabel(1), "dB");
  EXPECT_EQ(P.GetParamDisplay(0), "0.500");
  // The test effect has 3 parameters and 4 programs, so 3 and 4 are the first indexes past their
  // ends.
  EXPECT_EQ(P.GetParamName(3), "Invalid_param");
  EXPECT_EQ(P.GetParamName(-1), "Invalid_param");  // 65535 as an unsigned 16-bit number
  EXPECT_EQ(P.GetProgramNameIndexed(4), "Invalid_prog");
  EXPECT_FALSE(P.SetParameter(3, 0.5f));
  EXPECT_FALSE(P.SetProgram(4));
  ASSERT_TRUE(P.SetProgram(2));
  EXPECT_EQ(Probe.Program(), 2);
  ASSERT_TRUE(P.GetParameter(0, V));
  // Parameter 0 read 0.5 under the first program; 0.125 shows that the switch brought in the
  // values of program 2.
  EXPECT_FLOAT_EQ(V, 0.125f);
  std::vector<std::string> Names;
  P.GetProgramNames(Names);
  EXPECT_EQ(Names, (std::vector<std::string>{"Init", "Bright", "Dark", "Wide"}));
  // Short names are padded with blanks to 24 characters; long ones go as
  // they are.
  P.SetProgramName("Pads!");
  // 5 characters and 19 blanks make the 24.
  EXPECT_EQ(std::string(Probe.LastProgramName()), "Pads!" + std::string(19, ' '));
  const std::string Long(30, 'x');
  P.SetProgramName(Long);
  EXPECT_EQ(std::string(Probe.LastProgramName()), Long);
}

TEST_F(VstPluginTest, QueuedMidiReachesThePluginInOrderBeforeTheBlock) {
  TVstProbe Probe(VORNA_TEST_VST_SYNTH);
  TVSTPlugin P;
  ASSERT_EQ(P.Load(VORNA_TEST_VST_SYNTH), TVSTLoadResult::Loaded);
  // Drops whatever loading left in the log, so the entries counted below come from this test
  // alone.
  Probe.ClearLog();
  P.QueueMidi(0x90, 60, 100);
  P.QueueMidi(0x80, 60, 0);
  EXPECT_EQ(Probe.LogCount(), 0);  // nothing before the block
  P.Process();
  const auto Log = Probe.Log();
  ASSERT_EQ(Log.size(), 3u);
  // A log entry of kind 0 is a MIDI message with its three bytes in A, B and C; kind 1 is a
  // processed block. Both messages must stand ahead of the block.
  EXPECT_EQ(Log[0].Kind, 0);
  EXPECT_EQ((std::array<int, 3>{Log[0].A, Log[0].B, Log[0].C}), (std::array<int, 3>{0x90, 60, 100}));
  EXPECT_EQ(Log[1].Kind, 0);
  EXPECT_EQ((std::array<int, 3>{Log[1].A, Log[1].B, Log[1].C}), (std::array<int, 3>{0x80, 60, 0}));
  EXPECT_EQ(Log[2].Kind, 1);
  // Each message went as an events block of its own, kept until the 23rd
  // block after it.
  EXPECT_EQ(P.SentEvents(), 2u);
  // The block above was the first after the messages, these make 22, and the one after the loop is
  // the 23rd, which frees them.
  for (int i = 0; i < 21; ++i) P.Process();
  EXPECT_EQ(P.SentEvents(), 2u);
  P.Process();
  EXPECT_EQ(P.SentEvents(), 0u);
  // A suspend sends what is queued and frees every block at once.
  P.QueueMidi(0x90, 62, 90);
  P.Suspend();
  EXPECT_EQ(P.QueuedMidi(), 0u);
  EXPECT_EQ(P.SentEvents(), 0u);
  // The queued message was delivered, not dropped, when the suspend emptied the queue.
  EXPECT_EQ(Probe.Midi().back(), (std::array<int, 3>{0x90, 62, 90}));
}

TEST_F(VstPluginTest, FloatingPointExceptionsAreMaskedForEveryCall) {
  TVstProbe Probe(VORNA_TEST_VST_EFFECT);
  TVSTPlugin P;
  ASSERT_EQ(P.Load(VORNA_TEST_VST_EFFECT), TVSTLoadResult::Loaded);
  // The program unmasks the inexact and underflow exceptions (which the
  // arithmetic between the calls does not raise) before each call.
  const Word Unmasked = kFPUMaskAllExceptions & ~Word(0x30);
  auto Each = [&](auto&& Call) {
    SetFPUControlWord(Unmasked);
    Call();
    // The low six bits are the exception masks. They must all be set after the call too: the
    // plug-in layer does not put the caller's unmasked word back.
    EXPECT_EQ(GetFPUControlWord() & 0x3F, 0x3F);
  };
  Single V;
  Each([&] { P.Process(); });
  Each([&] { P.SetParameter(0, 0.25f); });
  Each([&] { P.GetParameter(0, V); });
  Each([&] { P.GetParamDisplay(0); });
  Each([&] { P.SetProgram(1); });
  Each([&] { P.Suspend(); });
  SetFPUControlWord(kFPUMaskAllExceptions);
  // Load has already called the plug-in, so the count exceeds the six calls made here. It also
  // proves that the zero below was not reached merely because nothing was called.
  EXPECT_GT(Probe.Calls(), 6);
  EXPECT_EQ(Probe.UnmaskedCalls(), 0);
}

TEST_F(VstPluginTest, RefusedEffectsTable) {
  struct Case {
    const char* Path;
    TVSTLoadResult Result;
  } Cases[] = {
      {VORNA_TEST_VST_NOOUTPUTS, TVSTLoadResult::NoOutputs},
      {VORNA_TEST_VST_NODISPATCH, TVSTLoadResult::Unusable},
      {VORNA_TEST_VST_BADMAGIC, TVSTLoadResult::NotLoadable},
      {VORNA_TEST_CARDLIB_GOOD, TVSTLoadResult::NotLoadable},  // no "main"
      {"/nonexistent/plugin.so", TVSTLoadResult::NotLoadable},
      {"   ", TVSTLoadResult::NotLoadable},
  };
  for (const Case& C : Cases) {
    // A refused load must leave the object as if nothing had been loaded: queueing and processing
    // do nothing harmful and the texts still say so. The table tells an effect that was found but
    // cannot be used from a file that gives no effect at all, such as a blank path.
    TVSTPlugin P;
    EXPECT_EQ(P.Load(C.Path), C.Result) << C.Path;
    EXPECT_FALSE(P.Loaded());
    P.QueueMidi(0x90, 60, 1);
    P.Process();  // nothing to call
    EXPECT_EQ(P.GetParamName(0), "Not loaded");
  }
}

// ---- Banks -----------------------------------------------------------------------

TEST_F(VstPluginTest, BankRoundTripsInTheSystemsByteOrder) {
  TVstProbe Probe(VORNA_TEST_VST_EFFECT);
  TVSTPlugin P;
  ASSERT_EQ(P.Load(VORNA_TEST_VST_EFFECT), TVSTLoadResult::Loaded);
  P.SetProgram(1);
  P.SetParameter(2, 0.1f);
  // The process id keeps test programs running at the same time from sharing the file.
  const fs::path File = fs::temp_directory_path() / ("vorna-bank-" + std::to_string(::getpid()) + ".fxb");
  ASSERT_TRUE(P.ExportBank(File.string()));
  TMemoryStream M;
  ASSERT_TRUE(M.LoadFromFile(File.string()));
  const std::vector<Byte>& B = M.Data();
  // 4 programs of 3 parameters: 156 + 4 * 68 = 428 bytes.
  ASSERT_EQ(B.size(), 156u + 4 * (56 + 3 * 4));
  EXPECT_EQ(std::string(B.begin(), B.begin() + 4), "kncC");
  EXPECT_EQ(std::string(B.begin() + 8, B.begin() + 12), "kBxF");
  EXPECT_EQ(std::string(B.begin() + 16, B.begin() + 20), "dIxF");
  EXPECT_EQ(B[24], 4);  // programs, little-endian
  // The rest of the bank header, from offset 28 up to the first program at 156, must be written as
  // zeros.
  for (size_t i = 28; i < 156; ++i) ASSERT_EQ(B[i], 0) << i;
  // 156 + 68 = 224; the program's name is at offset 28 of its header and its values start at
  // offset 56.
  const size_t P1 = 156 + 56 + 12;  // second program's header
  EXPECT_EQ(std::string(B.begin() + P1 + 8, B.begin() + P1 + 12), "kCxF");
  EXPECT_EQ(std::string(B.begin() + P1 + 28, B.begin() + P1 + 56), "Bright" + std::string(22, ' '));
  // 0.75 as a big-endian float: 3F 40 00 00.
  EXPECT_EQ((std::array<Byte, 4>{B[P1 + 56], B[P1 + 57], B[P1 + 58], B[P1 + 59]}),
            (std::array<Byte, 4>{0x3F, 0x40, 0x00, 0x00}));

  TVSTProgramsFile Bank;
  ASSERT_TRUE(Bank.LoadFromFile(File.string()));
  ASSERT_EQ(Bank.FPrograms.size(), 4u);
  EXPECT_EQ(Bank.FParamsPerProgram, 3);
  EXPECT_EQ(Bank.FPrograms[1].Name, "Bright" + std::string(22, ' '));
  const float Expected = 0.1f;
  // Compared bit for bit: the value is turned to big-endian order in the file and back, and must
  // not be rounded on the way.
  EXPECT_EQ(std::memcmp(&Bank.FPrograms[1].Values[2], &Expected, 4), 0);
  // Applied to a plug-in whose programs differ, the bank gives them back.
  P.SetProgram(1);
  P.SetParameter(2, 0.9f);
  P.SetProgramName("Other");
  ASSERT_TRUE(P.ImportBank(File.string()));
  // The import may leave another program current, so program 1 is selected again before its value
  // is read.
  P.SetProgram(1);
  Single V = 0;
  P.GetParameter(2, V);
  EXPECT_EQ(V, 0.1f);
  EXPECT_EQ(P.GetProgramNameIndexed(1), "Bright" + std::string(22, ' '));
  EXPECT_TRUE(fErrors.empty());
  fs::remove(File);
}

TEST_F(VstPluginTest, BanksThatAreNotOursAreRefused) {
  TVSTProgramsFile Good;
  Good.FParamsPerProgram = 2;
  Good.FPrograms = {{"A", {0.25f, 0.5f}}, {"B", {1.0f, 0.0f}}};
  const std::vector<Byte> Bytes = Good.SaveToBytes();

  struct Case {
    const char* What;
    std::vector<Byte> Data;
    bool Message;
  };
  std::vector<Byte> Published = Bytes;
  // Only the first four bytes change; the leading code alone is enough to refuse the bank.
  std::memcpy(Published.data(), "CcnK", 4);  // the published byte order
  std::vector<Byte> BadBank = Bytes;
  BadBank[8] = 'x';
  std::vector<Byte> Cut(Bytes.begin(), Bytes.end() - 3);
  std::vector<Byte> Header(Bytes.begin(), Bytes.begin() + 100);
  std::vector<Byte> Huge = Bytes;
  // Lowest byte first this reads 0x7FFFFFFF, or 2147483647 parameters. Four bytes for each would
  // overflow a 32-bit size, so the count has to be checked against the file before it is used.
  Huge[156 + 24] = 0xFF;  // a first program that claims a giant count
  Huge[156 + 25] = 0xFF;
  Huge[156 + 26] = 0xFF;
  Huge[156 + 27] = 0x7F;
  const Case Cases[] = {
      {"published order", Published, true}, {"bank code", BadBank, true}, {"cut short", Cut, true},
      {"header only", Header, true},        {"giant count", Huge, true},
  };
  for (const Case& C : Cases) {
    fErrors.clear();
    TVSTProgramsFile Bank;
    EXPECT_FALSE(Bank.LoadFromBytes(C.Data)) << C.What;
    ASSERT_EQ(fErrors.size(), C.Message ? 1u : 0u) << C.What;
    if (C.Message) {
      // Bytes loaded without a file still get the common start of the message.
      EXPECT_EQ(fErrors[0].rfind("Bad chunk found in fxb file", 0), 0u) << fErrors[0];
    }
  }
  // A program chunk of the wrong code: the bank is bad, but read on.
  std::vector<Byte> BadProgram = Bytes;
  // Hits the first byte of the first program's leading code, just behind the bank header.
  BadProgram[156] = 'x';
  TVSTProgramsFile Bank;
  fErrors.clear();
  EXPECT_FALSE(Bank.LoadFromBytes(BadProgram));
}

TEST_F(VstPluginTest, BankCountsComeFromTheFirstProgram) {
  TVSTProgramsFile Two;
  Two.FParamsPerProgram = 2;
  Two.FPrograms = {{"A", {0.25f, 0.5f}}, {"B", {1.0f, 0.75f}}};
  std::vector<Byte> Bytes = Two.SaveToBytes();
  // The second program says it has one parameter: both are read with two.
  Bytes[156 + 56 + 8 + 24] = 1;
  TVSTProgramsFile Bank;
  ASSERT_TRUE(Bank.LoadFromBytes(Bytes));
  ASSERT_EQ(Bank.FPrograms.size(), 2u);
  EXPECT_EQ(Bank.FPrograms[1].Values, (std::vector<Single>{1.0f, 0.75f}));
  // A bank of another program count changes nothing in the plug-in.
  TVstProbe Probe(VORNA_TEST_VST_EFFECT);
  TVSTPlugin P;
  ASSERT_EQ(P.Load(VORNA_TEST_VST_EFFECT), TVSTLoadResult::Loaded);
  // The bank holds 2 programs and the plug-in 4, so the counts must be compared before the first
  // name or value is written.
  EXPECT_FALSE(Bank.ApplyToPlugin(P));
  EXPECT_EQ(P.GetProgramNameIndexed(0), "Init");
}

// ---- Classification ---------------------------------------------------------------

TEST_F(VstRackTest, CardFilesAreClassifiedOnlyInsideTheFolders) {
  // The classes expected below are 0x0101 for a VST plug-in, 0x0001 for a card library, 0x0501 for
  // a .TCD design and 0xFF00 for a file that is not recognised.
  const std::string Synth = Install(VORNA_TEST_VST_SYNTH, "Synth.so");
  const std::string Bad = Install(VORNA_TEST_VST_BADMAGIC, "Bad.so");
  const std::string Mark = Install(VORNA_TEST_VST_CARDMARK, "Mark.so");
  const std::string Outside = Install(VORNA_TEST_VST_SYNTH, "Outside.so", fHome / "elsewhere");
  // A design is told by its name: this one lies outside the folders and its content is no design,
  // yet it still gets its class. Only libraries are tied to the search folders, since classifying
  // one means loading it.
  const std::string Design = (fHome / "elsewhere" / "Drums.TCD").string();
  std::ofstream(Design) << "not read";
  struct Case {
    std::string Path;
    Word Class;
  } Cases[] = {
      {Synth, 0x0101},
      {Bad, 0xFF00},
      {Mark, 0x0001},  // a card library even though it has "main"
      {Design, 0x0501},
      {(fVst / "Missing.so").string(), 0xFF00},
      {Outside, 0xFF00},
  };
  for (const Case& C : Cases) EXPECT_EQ(ClassifyCardFile(C.Path), C.Class) << C.Path;
  // Nothing outside the folders was loaded to classify it, and what was
  // loaded inside them is freed again.
  EXPECT_FALSE(LibraryMapped(Outside));
  EXPECT_FALSE(LibraryMapped(Synth));
}

// ---- The host card in the rack ------------------------------------------------------

TEST_F(VstRackTest, InstrumentLoadsFromTheVstFolderAndPlaysNotes) {
  const std::string Path = Install(VORNA_TEST_VST_SYNTH, "TestSynth.so");
  TVstProbe Probe(Path);
  ASSERT_TRUE(fRack->AddCard(Path, 10, 20, 2, false)) << (Errors().empty() ? "" : Errors()[0]);
  TToneCellInstrument* C = Host(2);
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(C->CardKind(), kCardKindInstrument);
  EXPECT_EQ(C->FLabel, "VST-TestVST");
  EXPECT_EQ(C->FName, "VSTPluginHost");
  EXPECT_EQ(C->FDescription, "VST Plugin - TestVST by Vorna Tests . Version 2400");
  // The preset file is named after the library file and the plug-in's version, not after the name
  // the plug-in gives: "TestSynth" comes from TestSynth.so, while the plug-in calls itself
  // TestVST.
  EXPECT_EQ(C->FPresetFile, fVst.string() + "/VSTPS TestSynth2400.pch");
  EXPECT_EQ(fRack->FindSlotByID(2)->OwnsLibrary, 0);
  EXPECT_EQ(C->FStringParams.at(0), Path);
  ASSERT_EQ(C->FMenuEntries.size(), 1u);
  EXPECT_EQ(C->FMenuEntries[0].Caption.Str(), "Show VST Editor for TestVST");
  EXPECT_EQ(C->FMenuEntries[0].Command, kCardMsgShowPluginEditor);
  // Parameters: the common four, Gain, four reserved, then the plug-in's.
  ASSERT_EQ(C->FParamCount, 12);
  EXPECT_EQ(C->FControllers[4].Name.Str(), "Gain");
  // A new card passes the plug-in's output at its own level.
  EXPECT_EQ(C->FControllers[4].Default, 100);
  EXPECT_FLOAT_EQ(C->OutputGain(), 1.0f);
  EXPECT_EQ(C->FControllers[6].Name.Str(), "Reserved");
  EXPECT_EQ(C->FControllers[9].Name.Str(), "Cut:Filter cutoff");  // a plug-in above 2.2
  // Plug-in parameter n is controller 9 + n, so controller 10 shows parameter 1: 0.25 * 32767 =
  // 8191.75, rounded to 8192.
  EXPECT_EQ(C->FControllers[10].Value, VSTParamToInt(0.25f));
  EXPECT_EQ(C->FControllers[11].ControllerKind, kControllerKindExtended);
  // The controller number is the plug-in's own index, 11 - 9 = 2.
  EXPECT_EQ(C->FControllers[11].ControllerNumber, 2);
  EXPECT_EQ(C->FControllers[11].DisplayKind, 35);
  TCardText T;
  C->GetParameterText(2, 10, 0, T);
  EXPECT_EQ(T.Str(), "0.250");
  // Silent without a note, sounding with one; Gain 100 passes the
  // plug-in's output at unity, Gain 0 silences it.
  auto Render = [&] {
    C->ProcessBlock();
    return C->FOutputs[0].OutputSum->FBlock;
  };
  // ProcessBlock returns false while the card has nothing to sound.
  EXPECT_FALSE(C->ProcessBlock());
  C->HandleEvent(MakeNoteEvent(kCardEventNoteOn, 69, 100, 1));
  C->FControllers[0].Value = 64;  // unity volume
  C->FControllers[4].Value = 100;
  C->ApplyAllParameters(false);
  for (int i = 0; i < 8; ++i) Render();  // past the volume and pan ramps
  EXPECT_TRUE(C->ProcessBlock());
  const std::vector<Single> B = C->FOutputs[0].OutputSum->FBlock;
  Single Peak = 0;
  for (Single V : B) Peak = std::max(Peak, std::fabs(V));
  // Pan 64 of 127 leans right by a hair: the louder side's gain.
  EXPECT_NEAR(Peak, 0.25f * 2 * 64 / 127, 1e-5f);
  EXPECT_EQ(Probe.Midi().at(0), (std::array<int, 3>{0x90, 69, 100}));
  C->FControllers[4].Value = 0;
  C->ParameterChanged(4);
  // One block is enough: the gain takes hold at once, without a ramp to wait out as with volume
  // and pan.
  Render();
  for (Single V : C->FOutputs[0].OutputSum->FBlock) ASSERT_EQ(V, 0.0f);
  // A card parameter reaches the plug-in.
  C->FControllers[10].Value = 32767;
  C->ParameterChanged(10);
  Single V = 0;
  C->Plugin().GetParameter(1, V);
  // The top controller value 32767 must arrive as exactly 1.0.
  EXPECT_EQ(V, 1.0f);
  EXPECT_EQ(Probe.UnmaskedCalls(), 0);
  EXPECT_TRUE(fRack->DeleteCard(2));
  // Deleting the card has to close the plug-in as well.
  EXPECT_EQ(Probe.OpenCount(), 0);
}

TEST_F(VstRackTest, EffectsProcessTheCardsInput) {
  struct Case {
    const char* Built;
    Single Left, Right;  // what comes out of 0.5 / -0.25 in
    const char* FirstName;
  } Cases[] = {
      // Stereo, Mix 1.0: out = in x 2.
      {VORNA_TEST_VST_EFFECT, 1.0f, -0.5f, "Cutoff:Hz"},
      // Mono in and out: the mono sum (0.125) x 2, on both sides.
      {VORNA_TEST_VST_MONO, 0.25f, 0.25f, "Cutoff:Hz"},
  };
  int n = 0;
  for (const Case& K : Cases) {
    const std::string Path = Install(K.Built, "Fx" + std::to_string(n) + ".so");
    TVstProbe Probe(Path);
    // The effects get the numbers 10 and 11 and the cards feeding them 60 and 61, so the two
    // rounds share neither a card number nor a file name.
    const Integer ID = 10 + n++;
    ASSERT_TRUE(fRack->AddCard(Path, 0, 0, ID, false)) << (Errors().empty() ? "" : Errors()[0]);
    ASSERT_TRUE(fRack->AddCard("KQREVERB1LIB.DLL", 0, 0, ID + 50, false));
    // The first pair names the source card and its output, the second the effect and its input;
    // without this cable the effect would have no signal to double.
    fRack->Connect(ID + 50, 0, ID, 0);
    TToneCellInstrument* C = Host(ID);
    ASSERT_NE(C, nullptr);
    EXPECT_EQ(C->CardKind(), kCardKindEffect);
    // Plug-ins of version 2.2 and below are named by name and label.
    EXPECT_EQ(C->FControllers[9].Name.Str(), K.FirstName);
    C->FControllers[4].Value = 100;
    C->ApplyAllParameters(false);
    // Lets the volume and pan ramps run out, so that the block checked next has constant gain.
    for (int i = 0; i < 8; ++i) C->ProcessBlock();
    ASSERT_TRUE(C->ProcessBlock());
    const std::vector<Single>& B = C->FOutputs[0].OutputSum->FBlock;
    // Through the card's pan at 64 of 127.
    EXPECT_NEAR(B[20], K.Left * 2 * 63 / 127, 1e-5f) << K.Built;
    EXPECT_NEAR(B[21], K.Right * 2 * 64 / 127, 1e-5f) << K.Built;
    // One process call renders one rack block, whatever the channels.
    EXPECT_EQ(Probe.Frames(), 44);
    EXPECT_TRUE(fRack->DeleteCard(ID));
    EXPECT_TRUE(fRack->DeleteCard(ID + 50));
  }
}

TEST_F(VstRackTest, PluginsThatCannotPlayGiveAMessageAndNoCard) {
  const fs::path Cards = fHome / "cards";
  // The folder is registered for cards but not for VST plug-ins. That lets Stray.so pass the
  // general folder check and fail the one for plug-ins, while Far.so fails the first.
  ASSERT_TRUE(VornaApp->Paths->AddPath(pkSynthFX, Cards.string()));
  struct Case {
    std::string Path;
    std::string Message;
  } Cases[] = {
      {Install(VORNA_TEST_VST_NOOUTPUTS, "Mute.so"), "\" was not loaded: it has no audio outputs."},
      {Install(VORNA_TEST_VST_NODISPATCH, "Broken.so"), "\" was not loaded: its effect lacks the routines a host calls."},
      // A plug-in among the card libraries is not hosted from there.
      {Install(VORNA_TEST_VST_SYNTH, "Stray.so", Cards), "\" lies outside the VST search folders and was not loaded."},
      // Outside every folder it is not even loaded to look at it.
      {Install(VORNA_TEST_VST_SYNTH, "Far.so", fHome / "far"), "\" lies outside the card search folders and was not loaded."},
  };
  const Integer Before = LivingToneCells();
  for (const Case& C : Cases) {
    gErrors.clear();
    EXPECT_FALSE(fRack->AddCard(C.Path, 0, 0, 5, false)) << C.Path;
    ASSERT_EQ(Errors().size(), 1u) << C.Path;
    const std::string E = Errors()[0];
    EXPECT_NE(E.find(fs::path(C.Path).filename().string()), std::string::npos) << E;
    // Compares the end of the message only, since the path in front of it depends on the temporary
    // folder.
    EXPECT_EQ(E.substr(E.size() - C.Message.size()), C.Message) << E;
    EXPECT_EQ(fRack->FindSlotByID(5), nullptr);
    // A refusal must also release the library and destroy a half-made card; the count of living
    // cards after the loop checks the latter.
    EXPECT_FALSE(LibraryMapped(C.Path)) << C.Path;
  }
  EXPECT_EQ(LivingToneCells(), Before);
  // Only the card the rack had before the attempts is left.
  EXPECT_EQ(fRack->CardCount(), 1);
}

TEST_F(VstRackTest, MovingThePluginsControlMovesTheCardParameter) {
  const std::string Path = Install(VORNA_TEST_VST_SYNTH, "Auto.so");
  TVstProbe Probe(Path);
  ASSERT_TRUE(fRack->AddCard(Path, 0, 0, 3, false));
  TToneCellInstrument* C = Host(3);
  int Notified = 0;
  // The callback is a plain function pointer with a data pointer, so the lambda captures nothing
  // and reaches the counter through D.
  C->FPanelNotify = {[](void* D) { ++*static_cast<int*>(D); }, &Notified};
  Probe.Automate(2, 0.3f);
  // Parameter 2 is controller 11, and 0.3 becomes 9830 there.
  EXPECT_EQ(C->FControllers[11].Value, RoundDoubleToInt(0.3 * 32767));
  EXPECT_EQ(Notified, 1);
  Probe.Automate(7, 0.3f);  // no such parameter
  EXPECT_EQ(Notified, 1);
  // Notified is a local variable while the card lives on until the rack goes, so the callback is
  // taken off before its target disappears.
  C->FPanelNotify = {};
}

TEST_F(VstRackTest, ProjectKeepsProgramsAndParameters) {
  const std::string Path = Install(VORNA_TEST_VST_SYNTH, "Keep.so");
  TVstProbe Probe(Path);
  ASSERT_TRUE(fRack->AddCard(Path, 40, 50, 4, false));
  TToneCellInstrument* C = Host(4);
  ASSERT_NE(C, nullptr);
  // Program 3 is renamed and program 1 made current again. The project must therefore keep every
  // program's data and the current number, not just the state of the program in use.
  C->Plugin().SetProgram(3);
  C->Plugin().SetProgramName("Keeper");
  C->Plugin().SetProgram(1);
  C->FControllers[9].Value = 1000;
  // Carries the new value of controller 9 into parameter 0 of the current program, from where it
  // is saved.
  C->ParameterChanged(9);
  C->FLabel = "My synth";
  TMemoryStream Saved;
  ASSERT_TRUE(fRack->WriteConfig(Saved, fRack->BuildConfig()));
  // The rack goes: the plug-in starts afresh when loaded again.
  fRack.reset();
  // The plug-in must really be closed here; if it stayed open, its state in memory could pass for
  // a restored one.
  EXPECT_EQ(Probe.OpenCount(), 0);
  fRack = std::make_unique<TSynth>();
  fRack->Initialize();
  // Writing left the position at the end of the stream, so it goes back to the start for reading.
  Saved.SetPosition(0);
  TSynthConfig Config;
  ASSERT_TRUE(fRack->ReadConfig(Saved, Config));
  ASSERT_TRUE(fRack->ApplyConfig(Config));
  EXPECT_TRUE(Errors().empty()) << Errors()[0];
  TToneCellInstrument* R = Host(4);
  ASSERT_NE(R, nullptr);
  EXPECT_EQ(R->FLabel, "My synth");
  EXPECT_EQ(Probe.Program(), 1);
  EXPECT_EQ(R->FControllers[9].Value, 1000);
  Single V = 0;
  R->Plugin().GetParameter(0, V);
  // 1000 / 32767 is about 0.0305; it shows that the value reached the plug-in and not only the
  // card's controller.
  EXPECT_FLOAT_EQ(V, IntToVSTParam(1000));
  // A restored name fills the 28 characters of a bank's name field: 6 letters and 22 blanks.
  EXPECT_EQ(R->Plugin().GetProgramNameIndexed(3), "Keeper" + std::string(22, ' '));
  // A bare stored name is looked for in the VST folders.
  Config[1].LibraryName = "keep.SO";
  ASSERT_TRUE(fRack->ApplyConfig(Config));
  EXPECT_NE(Host(4), nullptr);
}

TEST_F(VstRackTest, MissingPluginIsKeptAndWrittenBack) {
  const std::string Path = Install(VORNA_TEST_VST_SYNTH, "Gone.so");
  ASSERT_TRUE(fRack->AddCard(Path, 0, 0, 6, false));
  // The configuration is taken while the card still exists; card and file are removed only
  // afterwards.
  const TSynthConfig Config = fRack->BuildConfig();
  fRack->DeleteCard(6);
  fs::remove(Path);
  gErrors.clear();
  // A missing plug-in does not fail the whole project: the call succeeds and one message reports
  // the card.
  ASSERT_TRUE(fRack->ApplyConfig(Config));
  EXPECT_EQ(Host(6), nullptr);
  ASSERT_EQ(Errors().size(), 1u);
  const TSynthConfig Again = fRack->BuildConfig();
  bool Kept = false;
  // Path and card number must both match, so that the project finds the plug-in again once the
  // file is back.
  for (const TSynthConfigParms& R : Again) Kept = Kept || (R.LibraryName == Path && R.CardID == 6);
  EXPECT_TRUE(Kept);
}


// ---- A real song through the instrument plug-in --------------------------------------

namespace {

// One note event of a song. Tick counts from the start of its track and Order is the sequence in
// which the events were read; Velocity is 0 for a note-off.
struct TSongNote {
  uint32_t Tick;
  int Order;
  bool On;
  int Key, Velocity;
};

// The note events of a Standard MIDI File, every track merged in time
// order (a note-on of velocity 0 is a note-off).
std::vector<TSongNote> ReadSongNotes(const std::string& Path) {
  std::ifstream F(Path, std::ios::binary);
  const std::vector<unsigned char> D((std::istreambuf_iterator<char>(F)), {});
  std::vector<TSongNote> Notes;
  // Numbers in a MIDI file are stored highest byte first. The caller makes sure that four bytes
  // are there; the loop condition below does so for the chunk length.
  auto U32 = [&](size_t P) { return uint32_t(D[P]) << 24 | uint32_t(D[P + 1]) << 16 | uint32_t(D[P + 2]) << 8 | D[P + 3]; };
  // The first track follows the file header chunk: 8 bytes of name and length and 6 bytes of data.
  size_t Pos = 14;
  int Order = 0;
  while (Pos + 8 <= D.size()) {
    const uint32_t Len = U32(Pos + 4);
    const bool Track = std::memcmp(&D[Pos], "MTrk", 4) == 0;
    size_t P = Pos + 8;
    // A length that reaches past the file is cut to its end, so nothing below reads outside the
    // data. Pos moves on before the chunk is examined, so skipping a foreign chunk cannot stall
    // the loop.
    const size_t End = std::min(D.size(), P + Len);
    Pos = End;
    if (!Track) continue;
    uint32_t Tick = 0;
    unsigned char Status = 0;
    // Seven bits a byte, highest group first, with the top bit set on all but the last: 81 48
    // gives 1 * 128 + 72 = 200. It moves P past the bytes read and stops at the end of the track.
    auto VarLen = [&] {
      uint32_t V = 0;
      while (P < End) {
        const unsigned char B = D[P++];
        V = V << 7 | (B & 0x7F);
        if (!(B & 0x80)) break;
      }
      return V;
    };
    while (P < End) {
      Tick += VarLen();
      if (P >= End) break;
      // Running status: a byte below 0x80 is already data, and the previous status applies to it.
      if (D[P] & 0x80) Status = D[P++];
      if (Status == 0xFF) {
        // Steps over the type of the meta event; its length and data follow.
        ++P;
        // Since C++17 the right side of += is evaluated first, so the length is added to the P
        // that VarLen has already moved.
        P += VarLen();
      } else if (Status == 0xF0 || Status == 0xF7) {
        P += VarLen();
      } else {
        const int Kind = Status & 0xF0;
        // Program change and channel pressure have one data byte, the other channel messages two.
        // A wrong size would put the reader out of step for the rest of the track.
        const int Size = (Kind == 0xC0 || Kind == 0xD0) ? 1 : 2;
        if (P + Size > End) break;
        if (Kind == 0x90 || Kind == 0x80) {
          const bool On = Kind == 0x90 && D[P + 1] > 0;
          Notes.push_back({Tick, Order++, On, D[P], On ? D[P + 1] : 0});
        }
        P += Size;
      }
    }
  }
  // The sort has to be stable: notes of equal tick keep the order they were read in, track by
  // track, and the test compares that order exactly.
  std::stable_sort(Notes.begin(), Notes.end(), [](const TSongNote& A, const TSongNote& B) { return A.Tick < B.Tick; });
  return Notes;
}

}  // namespace

TEST_F(VstRackTest, ARealSongReachesThePluginNoteForNoteInOrder) {
  const std::string Song = "/usr/share/mma/lib/pflib/rock1.mid";
  if (!fs::exists(Song)) GTEST_SKIP() << "mma's MIDI files are not installed";
  const std::vector<TSongNote> Notes = ReadSongNotes(Song);
  ASSERT_GT(Notes.size(), 100u);
  const std::string Path = Install(VORNA_TEST_VST_SYNTH, "Song.so");
  TVstProbe Probe(Path);
  ASSERT_TRUE(fRack->AddCard(Path, 0, 0, 2, false));
  TToneCellInstrument* C = Host(2);
  // Removes what loading and setting up the card logged, so that the whole log can be compared
  // with the song.
  Probe.ClearLog();
  // One block per tick step, the notes of one tick (chords, drums) queued
  // together before it.
  std::vector<std::array<int, 3>> Expected;
  int Blocks = 0;
  for (size_t i = 0; i < Notes.size(); ++i) {
    const TSongNote& N = Notes[i];
    C->HandleEvent(MakeNoteEvent(N.On ? kCardEventNoteOn : kCardEventNoteOff, static_cast<SmallInt>(N.Key),
                                 N.Velocity, 10));
    Expected.push_back({N.On ? 0x90 : 0x80, N.Key, N.On ? N.Velocity : 0});
    // A block is due after the last note of a tick. For ticks 0, 0, 96 the blocks follow the
    // second and the third note. The test for the last index comes first and keeps Notes[i + 1]
    // inside the list.
    if (i + 1 == Notes.size() || Notes[i + 1].Tick != N.Tick) {
      C->ProcessBlock();
      ++Blocks;
    }
  }
  // Every note arrived on channel 1, in the song's order, before the block
  // it was queued for.
  EXPECT_EQ(Probe.Midi(), Expected);
  int Seen = 0, Processed = 0;
  for (const auto& E : Probe.Log()) {
    if (E.Kind == 0) ++Seen;
    else ++Processed;
  }
  // Each block of the card must reach the plug-in as one process call, with no extra and none left
  // out.
  EXPECT_EQ(Processed, Blocks);
  EXPECT_EQ(C->Plugin().QueuedMidi(), 0u);
}

// ---- Real plug-ins (Debian's dpf-plugins-vst) -------------------------------------

TEST_F(VstRackTest, RealPluginsPlayAsCards) {
  const std::string Synth = "/usr/lib/vst/Kars-vst.so", Reverb = "/usr/lib/vst/MVerb-vst.so";
  if (!fs::exists(Synth) || !fs::exists(Reverb)) GTEST_SKIP() << "dpf-plugins-vst is not installed";
  const std::string S = Install(Synth.c_str(), "Kars-vst.so");
  const std::string R = Install(Reverb.c_str(), "MVerb-vst.so");
  ASSERT_TRUE(fRack->AddCard(S, 0, 0, 2, false)) << (Errors().empty() ? "" : Errors()[0]);
  ASSERT_TRUE(fRack->AddCard(R, 0, 0, 3, false)) << (Errors().empty() ? "" : Errors()[0]);
  ASSERT_TRUE(fRack->AddCard("KQREVERB1LIB.DLL", 0, 0, 4, false));
  // Card 4 feeds the reverb, which would otherwise have nothing to work on.
  fRack->Connect(4, 0, 3, 0);
  TToneCellInstrument* K = Host(2);
  TToneCellInstrument* M = Host(3);
  ASSERT_TRUE(K && M);
  EXPECT_EQ(K->CardKind(), kCardKindInstrument);
  EXPECT_EQ(M->CardKind(), kCardKindEffect);
  // Nine parameters belong to the card itself, so more than nine means that the plug-in's own were
  // added.
  EXPECT_GT(K->FParamCount, 9);
  EXPECT_GT(M->FParamCount, 9);
  EXPECT_EQ(K->FLabel.substr(0, 4), "VST-");
  // Renders the given number of blocks and returns the largest absolute sample. Looking at 50
  // blocks leaves a plug-in time to build up its sound, and the low threshold asks only for a
  // signal, not for a level.
  auto Peak = [](TToneCell* C, int Blocks) {
    Single P = 0;
    for (int i = 0; i < Blocks; ++i) {
      C->ProcessBlock();
      for (Single V : C->FOutputs[0].OutputSum->FBlock) P = std::max(P, std::fabs(V));
    }
    return P;
  };
  K->HandleEvent(MakeNoteEvent(kCardEventNoteOn, 60, 110, 1));
  EXPECT_GT(Peak(K, 50), 0.001f);
  EXPECT_GT(Peak(M, 50), 0.001f);
  // The reverb's programs go into a bank and back.
  TVSTProgramsFile Bank;
  Bank.CopyFromPlugin(M->Plugin());
  EXPECT_EQ(Bank.FParamsPerProgram, M->Plugin().NumParams());
  // The bank was copied from the same plug-in, so its counts match and it must be accepted without
  // a message.
  EXPECT_TRUE(Bank.ApplyToPlugin(M->Plugin()));
  EXPECT_TRUE(Errors().empty());
  EXPECT_TRUE(fRack->DeleteCard(2));
  EXPECT_TRUE(fRack->DeleteCard(3));
}

}  // namespace
}  // namespace racktest
