// Design files: records against byte fixtures built field by field from
// the stored layout, older versions, a played design that saves back
// byte-identical, and damaged files that load nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "dsp/envelopes/dspenvelope.h"
#include "dsp/tests/base_alloccount.h"
#include "dsp/voicelist/kqvoices.h"
#include "modular/envelopes/kqenvelopes.h"
#include "modular/kqdesignfile.h"
#include "modular/midi/kqmidi.h"
#include "modular/oscillators/kqoscillators.h"
#include "modular/tests/designfixture.h"

namespace {

// ---- Byte fixtures -----------------------------------------------------------

struct TBytes {
  // Bytes in stored order. The appending methods return the object itself, so a record can be
  // written as one chain in the order of its fields.
  std::vector<Byte> B;
  TBytes& Raw(std::string_view S) {
    B.insert(B.end(), S.begin(), S.end());
    return *this;
  }
  TBytes& U8(Byte V) {
    B.push_back(V);
    return *this;
  }
  // Low byte first: 0x0102 is stored as 02 01.
  TBytes& I16(Integer V) {
    U8(static_cast<Byte>(V)).U8(static_cast<Byte>(V >> 8));
    return *this;
  }
  // The cast to unsigned comes before the shift so that negative values work too: -1 becomes four
  // bytes of FF.
  TBytes& I32(Integer V) {
    for (int k = 0; k < 4; ++k) U8(static_cast<Byte>(static_cast<uint32_t>(V) >> (8 * k)));
    return *this;
  }
  TBytes& Zeros(size_t N) {
    B.insert(B.end(), N, 0);
    return *this;
  }
  // The 16-bit count includes the length byte that follows it: "O" is stored as 02 00 01 4F. With
  // a single length byte, a text can have at most 255 characters.
  TBytes& Short(std::string_view S) {
    I16(static_cast<Integer>(S.size()) + 1).U8(static_cast<Byte>(S.size()));
    return Raw(S);
  }
  // A 32-bit length and then the characters, with no extra length byte, so an empty text takes
  // four bytes here against three in the short form.
  TBytes& Long(std::string_view S) {
    I32(static_cast<Integer>(S.size()));
    return Raw(S);
  }
  TBytes& Text(std::string_view S, bool LongForm) { return LongForm ? Long(S) : Short(S); }
  // The value passes through a Single, so 0.1f is stored as the widened single and not as the
  // closest ten-byte value to 0.1.
  TBytes& Ext(Single V) {
    Byte E[10];
    SingleToExtendedBytes(V, E);
    B.insert(B.end(), E, E + 10);
    return *this;
  }
  // The bit pattern is copied and written low byte first: 2.5 gives six zero bytes, then 04 and
  // 40.
  TBytes& F64(double V) {
    uint64_t U;
    std::memcpy(&U, &V, 8);
    for (int k = 0; k < 8; ++k) U8(static_cast<Byte>(U >> (8 * k)));
    return *this;
  }
  TBytes& Append(const TBytes& O) {
    B.insert(B.end(), O.B.begin(), O.B.end());
    return *this;
  }
};

constexpr const char* kConstantHint =
    "A value which stays the same during the synthesis process , normally used when adding "
    "custom formulae to a design";
constexpr const char* kConstantText = "Output is a constant value set in the properties";

// The defaults describe the current format. The version table fills these fields by position, so
// their order matters; it leaves out Windows, which keeps its 100.
struct TFixture {
  std::string Version = "1.51";
  bool LongTexts = true;       // 1.48 on
  bool Trailer = false;        // before 1.46
  bool UnknownBlock = false;   // a header block of another tag
  Integer Windows = 100;       // first window bound; the others follow
};

TBytes HeaderBlock(const TFixture& F) {
  TBytes Block;
  // Seven characters and 13 zeros make 20 bytes that the loader cannot interpret and has to step
  // over by the stored length.
  if (F.UnknownBlock) return Block.Raw("XXXXXXX").Zeros(13);
  // Author, mail, caption and info stand here among two empty texts. Only the info text changes
  // form with the version; the others stay short. The values here and in BuildFixtureDesign must
  // be changed together.
  Block.Raw("TCDINFO").Short("Ann").Short("ann@example.org").Short("").Short("Pad").Text("Slow pad", F.LongTexts).Short("");
  Block.Raw("KQLISTX").U8(0).U8(0).U8(2).U8(3).U8(0).U8(1).U8(2).U8(4).U8(0);
  Block.Short("Arial").I16(9).I32(0x112233).U8(1).U8(1).U8(2).U8(3).I16(0).I16(1).I32(5).I32(6);
  Block.Short("").U8(0).I32(0xABCDEF).U8(0).I16(1).I16(2).I32(7).U8(1).U8(0).Raw("ZQPPICTX").Short("");
  return Block;
}

TBytes DesignHeader(const TFixture& F) {
  TBytes H;
  // Four 32-bit values precede the voice count, which puts it 16 bytes into the header. The damage
  // test overwrites it at that offset.
  H.I32(0).I32(0).I32(250).I32(500).I32(2).U8(0).Short("").Raw(F.Version);
  // Eight different numbers, 100 to 107 by default, in the order top, height, left, width, first
  // for the panel and then for the structure window. Two swapped fields would therefore show.
  for (Integer k = 0; k < 8; ++k) H.I32(F.Windows + k);
  // Structure window minimised, panel unlocked: both differ from a new design's.
  H.U8(1).U8(0).Zeros(26);
  const TBytes Block = HeaderBlock(F);
  // The stored length counts its own four bytes: the unknown block of 20 bytes is stored with 24.
  H.I32(static_cast<Integer>(Block.B.size()) + 4).Append(Block);
  return H;
}

TBytes ConstantPort(const TFixture& F) {
  TBytes P;
  P.Short("").Short("O").Text("", F.LongTexts).U8(0).U8(0).U8(1);
  P.Ext(-32).Ext(32).Ext(0).Ext(0.1f).I16(8).Zeros(12).I32(0);
  return P;
}

// The caption is fixed at "2.5", so another Value would give a record whose caption no longer
// shows its value.
TBytes ConstantRecord(const TFixture& F, Integer Id, double Value) {
  TBytes M;
  M.I32(10).I32(20).I32(0).I32(0).I32(28).Text(kConstantText, F.LongTexts).Short("2.5").I32(Id);
  M.Zeros(16).I32(0).U8(0).U8(0);
  // The only property: name, hint, kind 3 and its value as a double, followed by 16 zero bytes.
  M.I32(1).Short("Constant Value").Short(kConstantHint).I16(3).F64(Value).Zeros(12).I32(0);
  // No inputs, then one output with its port record.
  M.I32(0).I32(1).Append(ConstantPort(F)).I32(0);
  return M;
}

// A design of two constants, the second feeding nothing, one preset.
TBytes DesignBody(const TFixture& F) {
  TBytes D = DesignHeader(F);
  // The ids differ although the values are equal, because the preset below refers to its module by
  // id 7.
  D.I32(2).Append(ConstantRecord(F, 7, 2.5)).Append(ConstantRecord(F, 8, 2.5));
  D.I32(0);
  // One preset with one entry, which pairs module 7 with the value 0.5.
  D.I32(1).Short("Soft").I32(1).I32(7).F64(0.5).I32(0);
  // The trailer adds 86 bytes after the presets: 80, 4 and 2.
  if (F.Trailer) D.Zeros(80).I32(2).Zeros(2);
  return D;
}

TBytes DesignFile(const TFixture& F) {
  TBytes File;
  // The file header is 8 bytes of signature, 4 of version and 1000 zeros. The version appears a
  // second time inside the design header.
  File.Raw("QVKQTCDM").Raw(F.Version).Zeros(1000);
  return File.Append(DesignBody(F));
}

// The fixture design built in memory the way the program builds it.
void BuildFixtureDesign(TKQList& L) {
  L.SetVoices(2);
  for (Integer Id : {7, 8}) {
    TProcessorInfo Info;
    Info.TypeId = 28;
    Info.ModuleId = Id;
    Info.NodeX = 10;
    Info.NodeY = 20;
    Info.Caption = "2.5";
    Info.Description = kConstantText;
    // A failed ASSERT leaves only this helper, not the test that called it; the byte comparison
    // then fails on the incomplete design.
    ASSERT_TRUE(L.CreateProcessor(Info));
    Info.Module->Properties[0].FloatValue = 2.5;
  }
  TKQDesignHeader& H = L.Header;
  H.PanelWindowTop = 100;
  H.PanelWindowHeight = 101;
  H.PanelWindowLeft = 102;
  H.PanelWindowWidth = 103;
  H.StructureWindowTop = 104;
  H.StructureWindowHeight = 105;
  H.StructureWindowLeft = 106;
  H.StructureWindowWidth = 107;
  H.StructureWindowState = 1;
  H.PanelLocked = 0;
  H.Author = "Ann";
  H.EMail = "ann@example.org";
  H.Caption = "Pad";
  H.Info = "Slow pad";
  TKQPanelAppearance& A = H.Appearance;
  A.BorderStyle = 2;
  A.BorderWidth = 3;
  A.BevelOuter = 1;
  A.BevelInner = 2;
  A.BevelWidth = 4;
  A.Font.Name = "Arial";
  A.Font.Size = 9;
  A.Font.Color = 0x112233;
  A.Font.Style = 1;
  A.TextAlign = 1;
  A.LabelStyle = 2;
  A.TextStyle = 3;
  A.TextShift = 1;
  A.TextColorRaised = 5;
  A.TextColorRecessed = 6;
  A.SurfaceColor = 0xABCDEF;
  A.SurfaceShape = 1;
  A.GradientStyle = 2;
  A.GradientColor = 7;
  A.PictureStyle = 1;
  // The same entry as in DesignBody: module id 7 and value 0.5.
  H.Presets = {{"Soft", {{7, 0.5}}}};
}

std::vector<Byte> Written(TKQList& L) {
  TMemoryStream S;
  EXPECT_TRUE(WriteDesignFileHeader(S));
  EXPECT_TRUE(WriteDesign(S, L));
  return S.Data();
}

TEST(DesignFileRecords, WriterFollowsTheStoredLayoutByteForByte) {
  TDesign D;
  // A fresh TDesign already holds an output module. Without clearing it, the file would have a
  // third module that the byte fixture lacks.
  D.Master.ClearDesign();
  BuildFixtureDesign(D.L());
  EXPECT_EQ(Written(D.L()), DesignFile(TFixture{}).B);
}

TEST(DesignFileRecords, EmptyTextsAreThreeBytesAndPropertiesOfKind16StoreNoValue) {
  TMemoryStream S;
  StreamWriteShortString(S, "");
  // The count of 1 covers just the length byte, which is 0.
  EXPECT_EQ(S.Data(), (std::vector<Byte>{1, 0, 0}));
  TSignalProcessorProperty P = EmptyProperty();
  P.Kind = 16;
  TMemoryStream Q;
  WriteProperty(Q, P);
  // Two empty texts, the kind, then 12 and 4 bytes make 24. A kind with a value, such as 3 in
  // ConstantRecord, has eight more bytes after the kind.
  EXPECT_EQ(Q.Data().size(), 3u + 3u + 2u + 12u + 4u);
}

// ---- Older versions ------------------------------------------------------------

TEST(DesignFileVersions, EveryStoredVersionReads) {
  struct TCase {
    const char* Name;
    TFixture F;
    // Each flag says whether the loaded header shows the fixture's value or a new design's
    // default. Bounds appear from the 1.45 row on, the window state from 1.46 and the lock from
    // 1.47.
    bool WindowsApplied, StateApplied, LockApplied, InfoRead;
  } Cases[] = {
      {"current", {"1.51", true, false, false}, true, true, true, true},
      {"1.48 long texts", {"1.48", true, false, false}, true, true, true, true},
      {"1.47 short texts", {"1.47", false, false, false}, true, true, true, true},
      {"1.46 no lock", {"1.46", false, false, false}, true, true, false, true},
      {"1.45 trailer", {"1.45", false, true, false}, true, false, false, true},
      {"1.07 no windows", {"1.07", false, true, false}, false, false, false, true},
      {"letters read as 1.04", {"1.A4", false, true, false}, false, false, false, true},
      {"unknown header block", {"1.51", true, false, true}, true, true, true, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDesign D;
    std::string Error;
    ASSERT_EQ(LoadDesignBytes(D.Master, nullptr, DesignFile(C.F).B, kDesignFile, nullptr, &Error), 1)
        << Error;
    TKQList& L = D.L();
    ASSERT_EQ(L.Count(), 2);
    EXPECT_EQ(L.GetVoiceCount(), 2);
    EXPECT_EQ(L.Modules[0]->ModuleId, 7);
    EXPECT_EQ(L.Modules[0]->Description, kConstantText);
    EXPECT_EQ(L.Modules[0]->Properties[0].FloatValue, 2.5);
    EXPECT_EQ(L.Modules[0]->Outputs[0]->ShortName, "O");
    // What a version does not store keeps a new design's bounds and lock.
    EXPECT_EQ(L.Header.PanelWindowTop, C.WindowsApplied ? 100 : 129);
    EXPECT_EQ(L.Header.PanelWindowWidth, C.WindowsApplied ? 103 : 544);
    EXPECT_EQ(L.Header.StructureWindowWidth, C.WindowsApplied ? 107 : 544);
    EXPECT_EQ(L.Header.StructureWindowLeft, C.WindowsApplied ? 106 : 155);
    EXPECT_EQ(L.Header.StructureWindowState, C.StateApplied ? 1 : 0);
    EXPECT_EQ(L.Header.PanelLocked, C.LockApplied ? 0 : 1);
    EXPECT_EQ(L.Header.Info, C.InfoRead ? "Slow pad" : "");
    // Designs before 1.46 (those with the trailer) take the old panel font.
    EXPECT_EQ(L.Header.Appearance.Font.Name, C.F.Trailer ? "Small Fonts" : C.InfoRead ? "Arial" : "");
    if (C.F.Trailer) EXPECT_EQ(L.Header.Appearance.Font.Size, 7);
    ASSERT_EQ(L.Header.Presets.size(), 1u);
    EXPECT_EQ(L.Header.Presets[0].Entries[0], (std::pair<Integer, Double>{7, 0.5}));
  }
}

TEST(DesignFileVersions, ANewDesignOpensAtItsDefaultBoundsWithThePanelLocked) {
  TDesign D;
  D.Master.ClearDesign();
  const TKQDesignHeader& H = D.L().Header;
  // Listed as top, left, width, height, whereas the file stores the height second.
  EXPECT_EQ((std::vector<Integer>{H.PanelWindowTop, H.PanelWindowLeft, H.PanelWindowWidth, H.PanelWindowHeight}),
            (std::vector<Integer>{129, 155, 544, 355}));
  EXPECT_EQ((std::vector<Integer>{H.StructureWindowTop, H.StructureWindowLeft, H.StructureWindowWidth,
                                  H.StructureWindowHeight}),
            (std::vector<Integer>{129, 155, 544, 355}));
  EXPECT_EQ(H.StructureWindowState, 0);
  EXPECT_EQ(H.PanelLocked, 1);
}

// ---- A played design -----------------------------------------------------------

struct TSynth {
  TDesign D;
  TKQGate* Gate;
  TKQNotePitch* Pitch;
  TKQADSREnvelope* Env;
  TKQSineOscillator* Sine;
  TKQVoiceCombiner* VC;

  // Gate drives the envelope, which sets the sine's level at input 1, while the pitch goes to
  // input 0. The combiner merges the voices and feeds both output channels. With the output and
  // four constants this makes the ten modules counted after loading.
  TSynth() {
    D.L().SetVoices(4);
    Gate = static_cast<TKQGate*>(D.Add(54));
    Pitch = static_cast<TKQNotePitch*>(D.Add(58));
    Env = static_cast<TKQADSREnvelope*>(D.Add(65));
    Sine = static_cast<TKQSineOscillator*>(D.Add(92));
    VC = static_cast<TKQVoiceCombiner*>(D.Add(61));
    Env->ConnectInput(0, 0, Gate);
    Env->ConnectInput(1, 0, D.Constant(10));   // attack, ms
    Env->ConnectInput(2, 0, D.Constant(10));   // decay
    Env->ConnectInput(3, 0, D.Constant(1));    // sustain
    Env->ConnectInput(4, 0, D.Constant(20));   // release
    Sine->ConnectInput(0, 0, Pitch);
    Sine->ConnectInput(1, 0, Env);
    VC->ConnectInput(0, 0, Sine);
    D.Out->ConnectInput(0, 0, VC);
    D.Out->ConnectInput(1, 0, VC);
    // As the property editor leaves them: the constants show their values.
    D.L().Broadcast(kqnPropertiesChanged, 0, nullptr, 0);
    D.Master.Recompile();
  }
};

// Looks in list order at this level only, not inside custom processors, and gives null if there is
// no such module.
TKQBAse* FirstOfType(TKQList& L, Integer Type) {
  for (TKQBAse* M : L.Modules)
    if (M->TypeId == Type) return M;
  return nullptr;
}

std::string TempPath(const char* Name) {
  return (std::filesystem::temp_directory_path() / (std::string("vorna_") + Name)).string();
}

std::vector<Byte> FileBytes(const std::string& Path) {
  TMemoryStream S;
  EXPECT_TRUE(S.LoadFromFile(Path));
  return S.Data();
}

TEST(DesignFilePlay, SavedSynthLoadsPlaysEachVoiceAtItsPitchAndEnvelopeAndSavesBackIdentical) {
  const std::string A = TempPath("synth_a.tcd"), B = TempPath("synth_b.tcd");
  {
    // The built synth is destroyed at the end of this block, so what plays later comes from the
    // file alone.
    TSynth Built;
    ASSERT_EQ(SaveDesignFile(Built.D.L(), A, &Built.D.Master, kDesignFile), 1);
  }
  TDesign D;
  D.Master.ClearDesign();
  // ClearDesign removed the module this pointed to; it is set again once the file is loaded.
  D.Out = nullptr;
  std::string Error;
  ASSERT_EQ(LoadDesignFile(D.Master, nullptr, A, kDesignFile, nullptr, &Error), 1) << Error;
  ASSERT_EQ(D.L().Count(), 10);
  D.Out = static_cast<TOutPutChannelSum*>(FirstOfType(D.L(), kTypeOutputChannelSum));
  auto* Env = static_cast<TKQEnvelope*>(FirstOfType(D.L(), 65));
  auto* Sine = static_cast<TSignalProcessor*>(FirstOfType(D.L(), 92));
  ASSERT_TRUE(D.Out && Env && Sine);
  EXPECT_EQ(D.L().GetVoiceCount(), 4);

  // Two notes on two voices: 440 Hz and 880 Hz.
  D.Render(1);
  // Note 69 is 440 Hz, and 81 lies twelve semitones higher, at twice the frequency. The block
  // rendered between the two notes lets the first take voice 0 before the second arrives.
  D.Master.NoteOn(TKQNoteEvent::Make(69, 127, 0));
  D.Render(1);
  D.Master.NoteOn(TKQNoteEvent::Make(81, 127, 0));
  std::vector<Single> Level0, Voice0, Voice1, Mix;
  for (Integer b = 0; b < 200; ++b) {
    const auto Left = D.Render(1);
    Mix.insert(Mix.end(), Left.begin(), Left.end());
    const Integer N = D.BlockSize();
    // Only the last sample of the block is kept, so Level0[b] is the level at the end of block b.
    // The kernel buffers are read after each block because the next one overwrites them.
    Level0.push_back(Env->EnvelopeKernel(0)->FOutBuf[N - 1]);
    Voice0.insert(Voice0.end(), Sine->Kernels[0]->FOutBuf, Sine->Kernels[0]->FOutBuf + N);
    Voice1.insert(Voice1.end(), Sine->Kernels[1]->FOutBuf, Sine->Kernels[1]->FOutBuf + N);
  }
  auto Crossings = [](const std::vector<Single>& S, size_t From) {
    Integer C = 0;
    // Counts rising zero crossings only, so each cycle counts once.
    for (size_t i = From + 1; i < S.size(); ++i) C += S[i - 1] < 0 && S[i] >= 0;
    return C;
  };
  // 4410 samples are 100 ms at 44100 Hz, enough for 44 cycles at 440 Hz and 88 at 880 Hz; the
  // tolerance of 1 allows for the phase at the edges. The 200 blocks must hold at least that many
  // samples, or the unsigned subtraction wraps.
  const size_t Tail = Voice0.size() - 44100 / 10;  // the last 100 ms
  EXPECT_NEAR(Crossings(Voice0, Tail), 44, 1);
  EXPECT_NEAR(Crossings(Voice1, Tail), 88, 1);
  // The combiner adds the voices without scaling, and the two voices without a note must
  // contribute nothing.
  for (size_t i = 0; i < Mix.size(); ++i) ASSERT_NEAR(Mix[i], Voice0[i] + Voice1[i], 1e-5f) << i;
  // The envelope rises over its attack and holds the sustain level.
  EXPECT_LT(Level0[2], 0.5f);
  // The attack of 10 ms is 441 samples, so index 2 has to lie within the rise and index 30 beyond
  // it. A different block size would move both.
  EXPECT_NEAR(Level0[30], 1.0f, 0.02f);
  Single Peak = 0;
  for (size_t i = Tail; i < Voice0.size(); ++i) Peak = std::max(Peak, std::fabs(Voice0[i]));
  EXPECT_NEAR(Peak, 1.0f, 0.02f);
  // Released, voice 0 dies away within its release.
  D.Master.NoteOff(TKQNoteEvent::Make(69, 0, 0));
  // The release of 20 ms is 882 samples, and 40 blocks must cover it.
  D.Render(40);
  EXPECT_LT(std::fabs(Env->EnvelopeKernel(0)->FOutBuf[0]), 0.01f);
  // The second note is still held, so its envelope must not follow the release of the first.
  EXPECT_GT(Env->EnvelopeKernel(1)->FOutBuf[0], 0.9f);

  ASSERT_EQ(SaveDesignFile(D.L(), B, &D.Master, kDesignFile), 1);
  // Playing must leave no trace in what is stored, and loading must keep every byte of it.
  EXPECT_EQ(FileBytes(A), FileBytes(B));
  std::remove(A.c_str());
  std::remove(B.c_str());
}

TEST(DesignFilePlay, NotesAndRenderingTheSynthAllocateNothing) {
  TSynth S;
  // Two blocks are rendered before counting starts, so allocations made by the first blocks are
  // left out.
  S.D.Render(2);
  const int64_t Before = DSPTestAllocationCount();
  // Twelve notes pass through four voices, so voices are taken up again while the count runs.
  for (Word N = 60; N < 72; ++N) {
    S.D.Master.NoteOn(TKQNoteEvent::Make(N, 100, 0));
    S.D.Master.RenderBlock();
    S.D.Master.NoteOff(TKQNoteEvent::Make(N, 0, 0));
    S.D.Master.RenderBlock();
  }
  EXPECT_EQ(DSPTestAllocationCount() - Before, 0);
}

TEST(DesignFilePlay, ModuleFileAddsItsModuleWithANewId) {
  const std::string Path = TempPath("module.tci");
  TDesign Source;
  // This list only borrows the envelope that was added to Source. It is emptied after the save so
  // that it holds no pointer to the module when it is destroyed.
  TKQList One(nullptr);
  auto* Env = Source.Add(65);
  Env->Properties[0].BoolValue = 1;
  One.Modules.push_back(Env);
  ASSERT_EQ(SaveDesignFile(One, Path, nullptr, kDesignModuleFile), 1);
  One.Modules.clear();

  TDesign D;
  TKQBAse* Added = nullptr;
  std::string Error;
  ASSERT_EQ(LoadDesignFile(D.Master, nullptr, Path, kDesignModuleFile, &Added, &Error), 1) << Error;
  ASSERT_NE(Added, nullptr);
  EXPECT_EQ(Added->TypeId, 65);
  EXPECT_EQ(Added->Properties[0].BoolValue, 1);
  EXPECT_EQ(Added->InputCount, 5);
  // The stored id must not clash with one already in the design.
  EXPECT_NE(Added->ModuleId, D.Out->ModuleId);
  EXPECT_EQ(D.L().Count(), 2);
  // A module file is not a design, and the reverse.
  EXPECT_EQ(LoadDesignFile(D.Master, nullptr, Path, kDesignFile, nullptr, &Error), 0);
  EXPECT_EQ(Error, "The file is not a Tonecell design");
  EXPECT_EQ(D.L().Count(), 2);
  std::remove(Path.c_str());
}

// ---- Damaged files -----------------------------------------------------------------

// A design with something in it, to see that a failed load changes nothing.
struct TLoaded {
  TDesign D;
  TLoaded() { D.Out->ConnectInput(0, 0, D.Constant(3)); }
  Integer Load(const std::vector<Byte>& Bytes, std::string& Error, Integer Kind = kDesignFile) {
    return LoadDesignBytes(D.Master, nullptr, Bytes, Kind, nullptr, &Error);
  }
  // Comparing the pointer shows that the output is the same object, which an equal but reloaded
  // design would not pass.
  bool Unchanged() { return D.L().Count() == 2 && D.L().Modules[0] == D.Out; }
};

std::vector<Byte> SynthFile() {
  TSynth S;
  TMemoryStream M;
  WriteDesignFileHeader(M);
  WriteDesign(M, S.D.L());
  return M.Data();
}

TEST(DesignFileDamage, WrongSignatureAndEveryTruncationLoadNothing) {
  TLoaded T;
  std::string Error;
  std::vector<Byte> Bytes = SynthFile();
  auto Wrong = Bytes;
  // Only the eight signature bytes change, so nothing else can be the reason for the refusal.
  std::memcpy(Wrong.data(), "QVKQSONG", 8);
  EXPECT_EQ(T.Load(Wrong, Error), 0);
  EXPECT_EQ(Error, "The file is not a Tonecell design");
  EXPECT_TRUE(T.Unchanged());
  for (size_t N = 0; N < Bytes.size(); ++N) {
    std::vector<Byte> Cut(Bytes.begin(), Bytes.begin() + static_cast<std::ptrdiff_t>(N));
    // Cleared for each length, since a message left from the previous one would hide a load that
    // fails silently.
    Error.clear();
    ASSERT_EQ(T.Load(Cut, Error), 0) << N;
    ASSERT_FALSE(Error.empty()) << N;
  }
  EXPECT_TRUE(T.Unchanged());
  // The whole file loads, so the failures above come from the cutting, and even the last byte is
  // needed.
  EXPECT_EQ(T.Load(Bytes, Error), 1);
}

TEST(DesignFileDamage, CountsBeyondTheirLimitsOrTheDataAreRefused) {
  const TBytes Good = DesignFile(TFixture{});
  // Signature, version and zeros make 1012 bytes before the design starts. The offsets below
  // follow the layout of the fixture functions and must change with them.
  const size_t Body = 8 + 4 + 1000;
  const size_t Modules = Body + DesignHeader(TFixture{}).B.size();
  const size_t Record = Modules + 4;
  // Walks over the record up to its property count: five 32-bit fields (20), the text length (4)
  // and the text, the caption "2.5" in short form (2 + 1 + 3), the id (4), then 16, 4 and 2 bytes.
  const size_t PropCount = Record + 20 + 4 + std::string(kConstantText).size() + 6 + 4 + 16 + 4 + 2;
  struct TCase {
    const char* Name;
    size_t At;
    Integer Value;
    const char* Message;
  } Cases[] = {
      {"voices", Body + 16, 50, "The design asks for 50 voices; a design has 1 to 9"},
      {"modules", Modules, 1000000, "The design claims 1000000 modules, more than the file holds"},
      {"negative modules", Modules, -1, "The design claims -1 modules, more than the file holds"},
      {"properties", PropCount, 100000,
       "A module stores 100000 properties, more than the limit of 256 or the file holds"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<Byte> Bad = Good.B;
    // Four bytes are overwritten and the length stays the same; -1 is written as four bytes of FF.
    PutLE32(&Bad[C.At], static_cast<uint32_t>(C.Value));
    TLoaded T;
    std::string Error;
    EXPECT_EQ(T.Load(Bad, Error), 0);
    EXPECT_EQ(Error, C.Message);
    EXPECT_TRUE(T.Unchanged());
  }
  // A port count past the limit.
  TBytes Many;
  // A module file has the same 1012 leading bytes but no design header, so the module record
  // follows at once.
  Many.Raw("QVKQTCDC").Raw("1.51").Zeros(1000);
  Many.I32(0).I32(0).I32(0).I32(0).I32(28).Long("").Short("").I32(3).Zeros(16).I32(0).U8(0).U8(0);
  Many.I32(0).I32(50000);
  // 3500000 zero bytes follow the count, so the file does not simply end after it.
  Many.Zeros(50000 * 70);
  TLoaded T;
  std::string Error;
  EXPECT_EQ(T.Load(Many.B, Error, kDesignModuleFile), 0);
  EXPECT_EQ(Error, "A module stores 50000 inputs, more than the limit of 32767 or the file holds");
  EXPECT_TRUE(T.Unchanged());
}

// A custom processor stand-in that holds an inner level.
class TNested : public TSignalProcessor, public TKQInnerDesignHolder {
 public:
  std::unique_ptr<TKQList> Inner;
  TNested() {
    Name = Caption = "CustomProcessor";
    SetPortCounts(0, 0);
  }
  ~TNested() override { Inner.reset(); }
  // Created on the first call, when Master and List are read. Ask for it only after the module has
  // been placed in a list.
  TKQList* InnerDesign() override {
    if (!Inner) Inner = std::make_unique<TKQList>(Master, List);
    return Inner.get();
  }
};

TEST(DesignFileDamage, CustomProcessorsNestedTooDeepAreRefused) {
  TKQModuleCreator Kept = FindModuleType(kTypeCustomProcessor)->Create;
  RegisterModuleCreator(kTypeCustomProcessor, [] { return static_cast<TKQBAse*>(new TNested()); });
  // Builds Depth processors, each inside the one before, with a single constant in the innermost,
  // and returns the design as file bytes.
  auto Nest = [](Integer Depth) {
    TDesign D;
    TKQList* L = &D.L();
    for (Integer k = 0; k < Depth; ++k) {
      TProcessorInfo Info;
      Info.TypeId = kTypeCustomProcessor;
      Info.IsNew = 1;
      EXPECT_TRUE(L->CreateProcessor(Info));
      // The cast holds because the creator registered above makes TNested objects for this type.
      L = static_cast<TNested*>(Info.Module)->InnerDesign();
    }
    L->AddProcessor(28, 0, 0);
    TMemoryStream S;
    WriteDesignFileHeader(S);
    WriteDesign(S, D.L());
    return S.Data();
  };
  {
    TDesign D;
    std::string Error;
    ASSERT_EQ(LoadDesignBytes(D.Master, nullptr, Nest(3), kDesignFile, nullptr, &Error), 1) << Error;
    auto* Level1 = static_cast<TNested*>(FirstOfType(D.L(), kTypeCustomProcessor));
    ASSERT_NE(Level1, nullptr);
    // at(0) throws on an empty list, so a lost level fails the test instead of reading past the
    // end.
    auto* Level2 = static_cast<TNested*>(Level1->InnerDesign()->Modules.at(0));
    auto* Level3 = static_cast<TNested*>(Level2->InnerDesign()->Modules.at(0));
    EXPECT_EQ(Level3->InnerDesign()->Modules.at(0)->TypeId, 28);
  }
  TLoaded T;
  std::string Error;
  // Four levels past the limit; with the 16 named in the message, the nest is 20 deep.
  EXPECT_EQ(T.Load(Nest(kMaxDesignDepth + 4), Error), 0);
  EXPECT_EQ(Error, "Custom processors are nested more than 16 levels deep");
  EXPECT_TRUE(T.Unchanged());
  RegisterModuleCreator(kTypeCustomProcessor, Kept);
}

}  // namespace
