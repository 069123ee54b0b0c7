// The edit tools' preset files against byte fixtures laid out from their
// stored layouts: load, save byte-identical, refuse damaged input.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "foundation/base/qnmessages.h"
#include "sequencer/edittools/builtinpresets.h"
#include "sequencer/edittools/eventlimits.h"
#include "sequencer/edittools/quantize.h"
#include "sequencer/edittools/rhythm.h"
#include "sequencer/edittools/tablefiles.h"
#include "sequencer/tests/edittools_fixture.h"

using namespace edfix;

namespace {

// Saves, compares with the fixture, saves again and compares once more.
template <class F>
void ExpectSavesAs(const F& File, const Bytes& Fixture, const std::string& Path) {
  // A fatal ASSERT in this helper leaves only the helper, not the test that called it, so callers
  // put it last or do nothing after it that needs a good save. The second round goes through a
  // fresh object: a byte that Load drops would be missing from what that object writes, even if
  // the first save still had it. Path is overwritten both times, so the fixture survives only in
  // memory.
  std::string Error;
  ASSERT_TRUE(File.Save(Path, &Error)) << Error;
  EXPECT_EQ(ReadFile(Path), Fixture);
  F Again;
  ASSERT_TRUE(Again.Load(Path, &Error)) << Error;
  ASSERT_TRUE(Again.Save(Path, &Error)) << Error;
  EXPECT_EQ(ReadFile(Path), Fixture);
}

// One limiter field: offset, width in bytes, value. Every field gets a
// value of its own so that two swapped fields show.
struct LimitField {
  // Counted from the start of the 2916-byte record, not of the file; in a file with one record the
  // 16-byte header comes on top.
  size_t At;
  // Must be 1, 2 or 4. LimitRecord has a branch for these widths alone, and with another width the
  // field would stay 0 without notice.
  int Width;
  // Negative values are stored in two's complement at the given width: -20 in one byte is 0xEC,
  // -8000 in two bytes is C0 E0.
  int Value;
};
// The table leaves out offsets 160 to 311, the note table, and 316 to 2879, the chord block of 4 +
// 32 x 80 bytes; LimitRecord fills those itself. Entries with values such as 0x5A or 0x66 that no
// test reads by name are still covered, because the saved file is compared byte for byte.
const LimitField kLimitFields[] = {
    {66, 1, 1},    {67, 1, 0},    {68, 1, -20},  {69, 1, 100},  {70, 1, 1},    {71, 1, 5},    {72, 1, 120},
    {73, 1, 0},    {74, 1, 0x5A}, {76, 4, 7},    {80, 4, 9000}, {84, 1, 0},    {85, 1, 1},    {86, 1, -3},
    {87, 1, 90},   {88, 1, 0},    {89, 1, 6},    {90, 1, 110},  {91, 1, 1},    {92, 1, 0},    {93, 1, 7},
    {94, 1, 99},   {95, 1, 1},    {96, 1, 8},    {97, 1, 98},   {98, 1, 0},    {99, 1, 1},    {100, 2, 300},
    {102, 2, 12000}, {104, 1, 0}, {105, 1, 9},   {106, 1, 97},  {107, 1, 1},   {108, 1, 0},   {109, 1, 10},
    {110, 1, 96},  {111, 1, 0},   {112, 1, 1},   {113, 1, 0x11}, {114, 2, 400}, {116, 2, 11000}, {118, 1, 0},
    {119, 1, 0x22}, {120, 2, 500}, {122, 2, 10000}, {124, 1, 1}, {125, 1, 0},   {126, 2, 600}, {128, 2, 9500},
    {130, 1, 1},   {131, 1, 0x33}, {132, 2, 700}, {134, 2, 9400}, {136, 1, 0},  {137, 1, 1},   {138, 2, -8000},
    {140, 2, 8000}, {142, 1, 1},  {143, 1, 0},   {144, 1, 1},   {145, 1, 0},   {146, 1, 1},   {147, 1, 0},
    {148, 1, 1},   {149, 1, 1},   {150, 1, 2},   {151, 1, 15},  {152, 1, 3},   {153, 1, 50},  {154, 2, 11},
    {156, 2, 1800}, {158, 1, 1},  {159, 1, 1},   {312, 1, 1},   {313, 1, 0x44}, {2880, 1, 0x55}, {2915, 1, 0x66},
};

// Builds one complete limiter record: the tool in byte 0, the name's length in byte 1 and its
// characters from byte 2, then the fields above, the note table and the chords. Bytes not written
// stay 0 and must come back as 0 after a save.
Bytes LimitRecord(int Tool, const std::string& Name) {
  Bytes R(2916, 0);
  Put8(R, 0, Tool);
  PutName(R, 1, Name);
  for (const LimitField& F : kLimitFields) {
    if (F.Width == 1) Put8(R, F.At, F.Value);
    if (F.Width == 2) Put16(R, F.At, F.Value);
    if (F.Width == 4) Put32(R, F.At, F.Value);
  }
  // The table has one byte for each note from -24 to 127, so note n is at 160 + 24 + n: note 60 at
  // 244, note -24 at 160 itself. Setting the lowest note as well shows whether the shift by 24 is
  // applied.
  Put8(R, 160 + 24 + 60, 1);  // note 60 in the note table
  Put8(R, 160, 1);            // note -24
  // Only 2 of the 32 chord slots are filled. The unused ones are stored too, as zero bytes, and a
  // writer that put default chords there would fail the comparison.
  PutChords(R, 316, 2, {{"Am", 40}, {"E7", 60}}, {{9, 0, 4}, {4, 8, 11, 2}});
  return R;
}

}  // namespace

// The two records have the same name and differ in their tool, so the test also fails if a load
// merges presets by name or changes their order.
TEST(EditToolFiles, LimiterPresetsRoundTripThroughTheirLayout) {
  // The count has to match the number of records appended below; a larger one is refused, as the
  // damaged files further down show.
  Bytes Fixture = Header("QVKQEVTL", 2);
  Append(Fixture, LimitRecord(10, "Soft notes"));
  Append(Fixture, LimitRecord(15, "Soft notes"));
  const std::string Path = TempFile("envLimit.env");
  WriteFile(Path, Fixture);

  TEventRangerFile File;
  std::string Error;
  ASSERT_TRUE(File.Load(Path, &Error)) << Error;
  ASSERT_EQ(File.Count(), 2);
  const TEventLimits& L = *File.Items(0);
  EXPECT_EQ(L.Tool, 10);
  EXPECT_EQ(L.Name, "Soft notes");
  // These checks pick single fields of each width, signed and unsigned, to show that a value lands
  // in the right member. A wrong pair of offsets used by both Load and Save would pass the byte
  // comparison but not this.
  EXPECT_EQ(L.NoteKeyMin, -20);
  EXPECT_EQ(L.NoteDurationMax, 9000);
  EXPECT_EQ(L.KeyAftKeyMin, -3);
  EXPECT_EQ(L.PatchBankMin, 300);
  EXPECT_EQ(L.RpnValueMax, 10000);
  EXPECT_EQ(L.NrpnNumberMin, 600);
  EXPECT_EQ(L.WheelAmountMin, -8000);
  EXPECT_EQ(L.EventsOn, 1);
  EXPECT_EQ(L.TickMax, 1800);
  EXPECT_EQ(L.NoteTable.Get(60), 1);
  EXPECT_EQ(L.NoteTable.Get(-24), 1);
  // The neighbour of a set note must be clear, otherwise a table filled throughout would pass the
  // two checks before.
  EXPECT_EQ(L.NoteTable.Get(61), 0);
  EXPECT_EQ(L.Chords.Count, 2);
  EXPECT_EQ(L.Chords.Chords[1].Name, "E7");
  EXPECT_EQ(L.Chords.Chords[1].Share, 60);
  // Pitch class 8 comes from the second list in LimitRecord. Its byte is at 316 + 4 + 80 + 68 + 8
  // = 476 of the record.
  EXPECT_EQ(L.Chords.Chords[1].PitchClasses[8], 1);
  ExpectSavesAs(File, Fixture, Path);
}

// A limiter preset is identified by name and tool together, and the name is compared with regard
// to case.
TEST(EditToolFiles, LimiterPresetsAreDeletedPerTool) {
  TEventRangerFile File;
  TEventLimits A, B;
  A.Tool = 10;
  B.Tool = 15;
  A.Name = B.Name = "Same";
  File.Add(A);
  File.Add(B);
  EXPECT_FALSE(File.DeletePreset("same", 15));
  EXPECT_TRUE(File.DeletePreset("Same", 15));
  ASSERT_EQ(File.Count(), 1);
  EXPECT_EQ(File.Items(0)->Tool, 10);
  // The preset for tool 10 still has this name, so a delete that fell back to the name alone would
  // return true here and remove it.
  EXPECT_FALSE(File.DeletePreset("Same", 15));
}

// With no presets the file is just the 16-byte header with count 0, and such a file is valid input
// for Load.
TEST(EditToolFiles, EmptyListsSaveTheHeaderAlone) {
  const std::string Path = TempFile("empty.env");
  TEventRangerFile File;
  ASSERT_TRUE(File.Save(Path));
  EXPECT_EQ(ReadFile(Path), Header("QVKQEVTL", 0));
  // The added preset shows that a successful load replaces the list: after reading a count of 0
  // nothing of it may be left.
  File.Add(TEventLimits());
  ASSERT_TRUE(File.Load(Path));
  EXPECT_EQ(File.Count(), 0);
}

// The 128-byte record has bytes that belong to no setting checked here. They get values of their
// own, so a save that wrote zeros for them would be noticed.
TEST(EditToolFiles, QuantizePresetsKeepTheBytesNoDialogShows) {
  Bytes R(128, 0);
  PutName(R, 0, "Tight 16th");
  // This byte lies between the 65-byte name field and the resolution at 66. No member is checked
  // for it; only the comparison of the saved file covers it.
  Put8(R, 65, 0x77);
  Put16(R, 66, 30);
  Put8(R, 68, 90);
  Put8(R, 69, 55);
  Put8(R, 70, 80);
  Put8(R, 71, 0x12);
  // A negative offset needs sign extension on loading: -15 is stored as F1 FF and would read as
  // 65521 without it.
  Put16(R, 72, -15);
  Put8(R, 74, 1);
  Put8(R, 75, 0);
  Put8(R, 76, 1);
  // Seventeen bytes from 77 to 93 with the values 0xA0 to 0xB0, all different, so that a shifted
  // or shortened copy shows. The last one is Reserved11[16].
  for (int i = 0; i < 17; ++i) Put8(R, 77 + i, 0xA0 + i);
  Put16(R, 94, -1234);
  // The very last byte of the record, which catches a reader or writer that stops short of 128
  // bytes.
  Put8(R, 127, 0x99);
  Bytes Fixture = Header("QVKQQUAN", 1);
  Append(Fixture, R);
  const std::string Path = TempFile("envQuantize.env");
  WriteFile(Path, Fixture);

  TQuantizeFile File;
  std::string Error;
  ASSERT_TRUE(File.Load(Path, &Error)) << Error;
  ASSERT_EQ(File.Count(), 1);
  const TQuantizeParams& P = File.Items(0)->Params;
  EXPECT_EQ(P.Resolution, 30);
  EXPECT_EQ(P.Strength, 90);
  EXPECT_EQ(P.Swing, 55);
  EXPECT_EQ(P.Sensitivity, 80);
  EXPECT_EQ(P.Offset, -15);
  EXPECT_EQ(P.StartTimes, 1);
  EXPECT_EQ(P.Durations, 0);
  EXPECT_EQ(P.Limited, 1);
  EXPECT_EQ(P.Reserved11[16], 0xB0);
  EXPECT_EQ(P.Extra, -1234);
  ExpectSavesAs(File, Fixture, Path);
}

namespace {

// A pattern block and its hits as the rhythm file stores them.
Bytes PatternBytes(int Resolution, int Length, const std::vector<TRhythmHit>& Hits) {
  // A fixed block of 32 bytes comes first, with the hit count at 8 and the length at 12, then 12
  // bytes for each hit. The size therefore varies with the hits, and a reader has to trust the
  // count to find what follows.
  Bytes B(32, 0);
  Put16(B, 0, Resolution);
  Put8(B, 2, 1);
  Put8(B, 3, 90);
  Put8(B, 4, 80);
  Put8(B, 5, 70);
  Put8(B, 6, 60);
  // The stored count matches the hits here. The damaged-file test writes another number over it
  // afterwards.
  Put32(B, 8, static_cast<long long>(Hits.size()));
  Put32(B, 12, Length);
  // Hits are appended in the order given, without sorting, as the order in the file is part of
  // what must be kept.
  for (const TRhythmHit& H : Hits) {
    Bytes Hit(12, 0);
    Put32(Hit, 0, H.Time);
    Put32(Hit, 4, H.Velocity);
    Put32(Hit, 8, H.Duration);
    Append(B, Hit);
  }
  return B;
}

// The name field takes 65 bytes, so the pattern block starts at 65 and its hit count is at 65 + 8
// of the preset.
Bytes RhythmPreset(const std::string& Name, int Resolution, int Length, const std::vector<TRhythmHit>& Hits) {
  Bytes B(65, 0);
  PutName(B, 0, Name);
  Append(B, PatternBytes(Resolution, Length, Hits));
  return B;
}

}  // namespace

// The first preset takes 65 + 32 + 2 x 12 = 121 bytes, so the second starts at 16 + 121 = 137 of
// the file. It is read correctly only if the first one's hit count was followed.
TEST(EditToolFiles, RhythmFileRoundTripsWithHitsInFileOrder) {
  Bytes Fixture = Header("QVKQRQUA", 2);
  Append(Fixture, RhythmPreset("Shuffle", 60, 1920, {{0, 100, 110}, {720, 50, 64}}));
  // A pattern without hits and with length 0 is valid and must load and save like the others.
  Append(Fixture, RhythmPreset("Nothing", 30, 0, {}));
  const std::string Path = TempFile("rhythms.rhm");
  WriteFile(Path, Fixture);

  TRhythmQuantizeFile File;
  std::string Error;
  ASSERT_TRUE(File.Load(Path, &Error)) << Error;
  ASSERT_EQ(File.Count(), 2);
  const TRhythmQuantizeParams& P = File.Items(0)->Params;
  EXPECT_EQ(File.Items(0)->Name, "Shuffle");
  EXPECT_EQ(P.Resolution, 60);
  EXPECT_EQ(P.Limited, 1);
  EXPECT_EQ(P.TimeStrength, 90);
  EXPECT_EQ(P.VelocityStrength, 80);
  EXPECT_EQ(P.DurationStrength, 70);
  EXPECT_EQ(P.Sensitivity, 60);
  EXPECT_EQ(P.Length, 1920);
  ASSERT_EQ(P.StepCount(), 2);
  // The extra parentheses keep the commas inside the braces from being taken as separators of the
  // macro's arguments.
  EXPECT_EQ(P.Steps[1], (TRhythmHit{720, 50, 64}));
  EXPECT_EQ(File.Items(1)->Params.StepCount(), 0);
  ExpectSavesAs(File, Fixture, Path);
}

// The preset has three parts: the 65-byte name and 156 fixed bytes, a pattern block of variable
// size, and 12 closing bytes. A step count of 128 uses the whole step array, which is the upper
// end of its range.
TEST(EditToolFiles, RandomizerPresetKeepsAllStepsAndItsPattern) {
  Bytes B(65 + 156, 0);
  PutName(B, 0, "Busy");
  // All flags are set, so a reader that stops before the last step leaves a 0 that the loop below
  // finds.
  for (int i = 0; i < 128; ++i) Put8(B, 65 + i, 1);
  Put16(B, 65 + 128, 128);
  Put16(B, 65 + 130, 15);
  Put8(B, 65 + 132, 1);
  Put8(B, 65 + 133, 0);
  Put8(B, 65 + 134, 0x5C);
  Put8(B, 65 + 135, 1);
  Put16(B, 65 + 136, 10);
  Put16(B, 65 + 138, 200);
  Put8(B, 65 + 140, 75);
  Put8(B, 65 + 141, 1);
  Put8(B, 65 + 142, 1);
  Put8(B, 65 + 143, 1);
  // The pattern begins at 65 + 156 = 221 and takes 32 + 3 x 12 = 68 bytes, which puts the closing
  // bytes at 289.
  Append(B, PatternBytes(120, 960, {{0, 40, 100}, {240, 40, 90}, {480, 80, 127}}));
  Bytes Tail(12, 0);
  // Different values from 0xE0 to 0xEB show whether the reader resumed right behind the last hit.
  // If it were off by one hit, Reserved[11] could not be 0xEB.
  for (int i = 0; i < 12; ++i) Tail[i] = static_cast<Byte>(0xE0 + i);
  Append(B, Tail);
  Bytes Fixture = Header("QVKQRNDZ", 1);
  Append(Fixture, B);
  const std::string Path = TempFile("envRandomizer.env");
  WriteFile(Path, Fixture);

  TRandomizerFile File;
  std::string Error;
  ASSERT_TRUE(File.Load(Path, &Error)) << Error;
  ASSERT_EQ(File.Count(), 1);
  const TRandomizerStruct& S = File.Items(0)->Params;
  for (Byte Step : S.Steps) EXPECT_EQ(Step, 1);
  EXPECT_EQ(S.StepCount, 128);
  EXPECT_EQ(S.StepDuration, 15);
  EXPECT_EQ(S.Reserved134, 0x5C);
  EXPECT_EQ(S.TimeSource, 1);
  EXPECT_EQ(S.MaxRandomDuration, 200);
  EXPECT_EQ(S.Probability, 75);
  EXPECT_EQ(S.PatternAssigned, 1);
  ASSERT_EQ(S.Pattern.StepCount(), 3);
  EXPECT_EQ(S.Pattern.Steps[2], (TRhythmHit{480, 80, 127}));
  EXPECT_EQ(File.Items(0)->Reserved[11], 0xEB);
  ExpectSavesAs(File, Fixture, Path);
}

// Each block has a file and a list object of its own, so nothing carries over from one format to
// the next. All three records have a fixed size.
TEST(EditToolFiles, NoteTableChordAndHarmonyFilesRoundTrip) {
  {
    Bytes R(217, 0);
    PutName(R, 0, "C major scale");
    // The record is the 65-byte name and 152 note bytes, so note 60 + n is at 65 + 24 + 60 + n.
    // Note 64 comes from n = 4 and is set; 63 lies between n = 2 and n = 4 and is clear.
    for (int n : {0, 2, 4, 5, 7, 9, 11}) Put8(R, 65 + 24 + 60 + n, 1);
    Bytes Fixture = Header("QVKQNTBL", 1);
    Append(Fixture, R);
    const std::string Path = TempFile("envNoteTable.env");
    WriteFile(Path, Fixture);
    TNoteTableFile File;
    std::string Error;
    ASSERT_TRUE(File.Load(Path, &Error)) << Error;
    ASSERT_EQ(File.Count(), 1);
    EXPECT_EQ(File.Items(0)->Table.Get(64), 1);
    EXPECT_EQ(File.Items(0)->Table.Get(63), 0);
    ExpectSavesAs(File, Fixture, Path);
  }
  {
    Bytes R(2632, 0);
    PutName(R, 0, "Blues");
    // The bytes at 65 and 67 are not checked through a member; they only have to return in the
    // saved file. The chord sequence starts at 68 and its 2564 bytes end the record at 2632.
    Put8(R, 65, 0x01);
    Put8(R, 67, 0x03);
    PutChords(R, 68, 3, {{"C7", 50}, {"F7", 25}, {"G7", 25}}, {{0, 4, 7, 10}, {5, 9, 0, 3}, {7, 11, 2, 5}});
    Bytes Fixture = Header("QVKQCHRD", 1);
    Append(Fixture, R);
    const std::string Path = TempFile("envChords.env");
    WriteFile(Path, Fixture);
    TChordFile File;
    std::string Error;
    ASSERT_TRUE(File.Load(Path, &Error)) << Error;
    ASSERT_EQ(File.Count(), 1);
    const TChordSequence& C = File.Items(0)->Sequence;
    EXPECT_EQ(C.Count, 3);
    EXPECT_EQ(C.Chords[2].Name, "G7");
    EXPECT_EQ(C.Chords[0].Share, 50);
    EXPECT_EQ(C.Chords[1].PitchClasses[3], 1);
    ExpectSavesAs(File, Fixture, Path);
  }
  {
    Bytes R(99, 0);
    PutName(R, 0, "Thirds");
    Put8(R, 65, 2);
    Put8(R, 66, 1);
    Put8(R, 67, 0);
    // The seven values run from 3 to 9, so Values[6] is 9. The ten reserved bytes follow directly
    // at 75, and the 16-bit value at 85 is not aligned to its size.
    for (int i = 0; i < 7; ++i) Put8(R, 68 + i, 3 + i);
    for (int i = 0; i < 10; ++i) Put8(R, 75 + i, 0xC0 + i);
    Put16(R, 85, -2);
    for (int i = 0; i < 12; ++i) Put8(R, 87 + i, 0xD0 + i);
    Bytes Fixture = Header("QVKQHMNY", 1);
    Append(Fixture, R);
    const std::string Path = TempFile("envHarmony.env");
    WriteFile(Path, Fixture);
    THarmonyFile File;
    std::string Error;
    ASSERT_TRUE(File.Load(Path, &Error)) << Error;
    const THarmonyParams& P = File.Items(0)->Params;
    EXPECT_EQ(P.Count, 2);
    EXPECT_EQ(P.Diatonic, 1);
    EXPECT_EQ(P.Values[6], 9);
    EXPECT_EQ(P.Reserved[9], 0xC9);
    EXPECT_EQ(P.Extra, -2);
    ExpectSavesAs(File, Fixture, Path);
  }
}

// There is no signature and no count, so the number of tools follows from the size: 642 / 321 = 2.
// Each record is a 65-byte name field and 256 bytes for the file name.
TEST(EditToolFiles, ToolsFileIsHeaderlessRecords) {
  Bytes Fixture(642, 0);
  PutName(Fixture, 0, "Editor");
  PutName(Fixture, 65, "/usr/bin/editor");
  PutName(Fixture, 321, "Mixer");
  // The blank in the path has to survive as it is; the record stores one length-prefixed string,
  // not separate words.
  PutName(Fixture, 321 + 65, "/opt/My Tools/mixer");
  const std::string Path = TempFile("envTools.env");
  WriteFile(Path, Fixture);
  TEnvToolsFile File;
  std::string Error;
  ASSERT_TRUE(File.Load(Path, &Error)) << Error;
  ASSERT_EQ(File.Count(), 2);
  EXPECT_EQ(File.Items(1)->Name, "Mixer");
  EXPECT_EQ(File.Items(1)->FileName, "/opt/My Tools/mixer");
  ExpectSavesAs(File, Fixture, Path);
  // The second call fails because the first one removed the only tool of that name.
  EXPECT_TRUE(File.DeleteTool("Editor"));
  EXPECT_FALSE(File.DeleteTool("Editor"));
}

// ---- Damaged files --------------------------------------------------------

namespace {

// One row of the damaged-file test: how to build the file, how to try loading it, and what must be
// true of the file afterwards.
struct BadFile {
  const char* What;
  // Called in the loop, not while the table is built. The lambdas refer to helpers local to the
  // test, so the table may not outlive that test.
  std::function<Bytes()> Make;
  // Loads into a list holding one preset; true when the list still holds
  // exactly that preset afterwards and Error was set.
  std::function<bool(const std::string& Path, std::string& Error)> LoadKeeps;
  // False where the refused load deletes the file from disk: limiter, randomizer and chord files
  // with a wrong signature. A wrong signature in a quantize or rhythm file leaves the file in
  // place.
  bool FileStays;
};

// Only the file class F is named by the caller; the record type R is deduced. Records need
// operator== for this.
template <class F, class R>
std::function<bool(const std::string&, std::string&)> KeepsOne(R Record) {
  // The record is captured by value, since the function object is stored in the table and used
  // after KeepsOne has returned.
  return [Record](const std::string& Path, std::string& Error) {
    F File;
    File.Add(Record);
    const bool Loaded = File.Load(Path, &Error);
    // Three conditions together: Load reports failure, the list has neither grown nor shrunk, and
    // its entry equals the one put in. The last catches a load that overwrites the entry before it
    // finds the damage.
    return !Loaded && File.Count() == 1 && *File.Items(0) == Record;
  };
}

// Name and tool differ from those of the record in the damaged files, "a" and 1, so a replaced
// preset cannot pass for the kept one.
TEventLimits NamedLimits() {
  TEventLimits L;
  L.Name = "Keep me";
  L.Tool = 4;
  return L;
}

// Takes the bytes by value and returns the changed copy. The count is at offset 12 of the header.
Bytes WithCount(Bytes B, int Count) {
  Put32(B, 12, Count);
  return B;
}

}  // namespace

TEST(EditToolFiles, DamagedFilesAreRefusedAndTheListStays) {
  TRhythmQuantizePreset Rhythm;
  Rhythm.Name = "Keep me";
  Rhythm.Params.Steps = {{0, 10, 100}};
  TRandomizerPreset Random;
  Random.Name = "Keep me";
  TQuantizePreset Quant;
  Quant.Name = "Keep me";
  TNoteTablePreset Notes;
  Notes.Name = "Keep me";
  TChordPreset Chord;
  Chord.Name = "Keep me";
  THarmonyPreset Harmony;
  Harmony.Name = "Keep me";
  TEnvTool Tool{"Keep me", "/bin/true"};

  // One record is appended whatever the count says. Limits(1) is therefore a valid file to be
  // damaged further, while Limits(2) promises a record that is not there.
  auto Limits = [](int Count) {
    Bytes B = Header("QVKQEVTL", Count);
    Append(B, LimitRecord(1, "a"));
    return B;
  };
  // Hits is how many are really stored, Declared the number written over the count. Rhythms(2, 3)
  // holds 24 bytes of hits where 36 are promised.
  auto Rhythms = [](int Hits, int Declared) {
    Bytes B = Header("QVKQRQUA", 1);
    std::vector<TRhythmHit> H(static_cast<size_t>(Hits), TRhythmHit{1, 2, 3});
    Bytes P = RhythmPreset("r", 30, 480, H);
    Put32(P, 65 + 8, Declared);
    Append(B, P);
    return B;
  };
  // The buffer has its full 2632 bytes and one filled chord for any Count, so with 0 or 33 the
  // count is the only thing for Load to object to.
  auto Chords = [](int Count) {
    Bytes B = Header("QVKQCHRD", 1);
    Bytes R(2632, 0);
    PutChords(R, 68, Count, {{"x", 100}}, {{0}});
    Append(B, R);
    return B;
  };

  // The cases cover wrong signatures, records one byte short, and counts that are negative, above
  // the limit or larger than the file allows. Where a limit is tested the value is just past it:
  // 33 for 32 chords, 127 of 128 bytes, 98 of 99.
  const std::vector<BadFile> Cases = {
      {"limiter with a wrong signature", [&] { Bytes B = Limits(1); B[0] = 'X'; return B; },
       KeepsOne<TEventRangerFile>(NamedLimits()), false},
      {"limiter cut inside its record", [&] { Bytes B = Limits(1); B.resize(B.size() - 1); return B; },
       KeepsOne<TEventRangerFile>(NamedLimits()), true},
      {"limiter count beyond the file", [&] { return Limits(2); }, KeepsOne<TEventRangerFile>(NamedLimits()), true},
      {"limiter count below 0", [&] { return Limits(-1); }, KeepsOne<TEventRangerFile>(NamedLimits()), true},
      {"limiter with 33 chords",
       [&] { Bytes B = Limits(1); Put32(B, 16 + 316, 33); return B; },
       KeepsOne<TEventRangerFile>(NamedLimits()), true},
      {"limiter header cut short", [&] { Bytes B = Limits(1); B.resize(14); return B; },
       KeepsOne<TEventRangerFile>(NamedLimits()), true},
      {"quantize with a wrong signature", [&] { Bytes B = Header("QVKQQUAX", 0); return B; },
       KeepsOne<TQuantizeFile>(Quant), true},
      {"quantize count beyond the file", [&] { Bytes B = Header("QVKQQUAN", 1); B.resize(16 + 127); return B; },
       KeepsOne<TQuantizeFile>(Quant), true},
      {"rhythm with a wrong signature", [&] { return WithCount(Header("QVKQSONG", 0), 0); },
       KeepsOne<TRhythmQuantizeFile>(Rhythm), true},
      {"rhythm hit count beyond the file", [&] { return Rhythms(2, 3); }, KeepsOne<TRhythmQuantizeFile>(Rhythm),
       true},
      {"rhythm hit count below 0", [&] { return Rhythms(0, -5); }, KeepsOne<TRhythmQuantizeFile>(Rhythm), true},
      {"rhythm preset count beyond the file", [&] { return WithCount(Rhythms(1, 1), 2); },
       KeepsOne<TRhythmQuantizeFile>(Rhythm), true},
      {"randomizer with a wrong signature", [&] { return Header("QVKQRNDY", 0); },
       KeepsOne<TRandomizerFile>(Random), false},
      {"randomizer cut inside its record", [&] {
         // Two hits promised, one there, then the 12 closing bytes.
         Bytes B = Header("QVKQRNDZ", 1);
         // This is exactly the size of a preset with one hit. Reading the second hit uses up the
         // 12 closing bytes, so the shortage appears only after the hits, when those bytes are
         // due.
         Bytes R(65 + 156 + 32 + 12 + 12, 0);
         Put32(R, 65 + 156 + 8, 2);
         Append(B, R);
         return B;
       },
       KeepsOne<TRandomizerFile>(Random), true},
      {"note tables count beyond the file", [&] { Bytes B = Header("QVKQNTBL", 3); B.resize(16 + 2 * 217); return B; },
       KeepsOne<TNoteTableFile>(Notes), true},
      {"chords with 0 chords", [&] { return Chords(0); }, KeepsOne<TChordFile>(Chord), true},
      {"chords with 33 chords", [&] { return Chords(33); }, KeepsOne<TChordFile>(Chord), true},
      {"chords with a wrong signature", [&] { Bytes B = Chords(1); B[7] = 'Z'; return B; },
       KeepsOne<TChordFile>(Chord), false},
      {"harmony cut inside its record", [&] { Bytes B = Header("QVKQHMNY", 1); B.resize(16 + 98); return B; },
       KeepsOne<THarmonyFile>(Harmony), true},
      {"tools cut inside a record", [&] { return Bytes(321 + 100, 0); }, KeepsOne<TEnvToolsFile>(Tool), true},
  };
  for (const BadFile& C : Cases) {
    // Adds the row's text to any failure below, which would otherwise name only a line shared by
    // all rows.
    SCOPED_TRACE(C.What);
    const std::string Path = TempFile("damaged.env");
    WriteFile(Path, C.Make());
    std::string Error;
    EXPECT_TRUE(C.LoadKeeps(Path, Error));
    EXPECT_FALSE(Error.empty());
    EXPECT_EQ(std::filesystem::exists(Path), C.FileStays);
    // For the rows where Load has already deleted the file this does nothing; remove does not
    // treat a missing file as an error.
    std::filesystem::remove(Path);
  }
}

// Without an Error pointer the refusal goes to the installed message handler instead, and Load
// still returns false.
TEST(EditToolFiles, RefusalsReachTheErrorBoxWithoutAnErrorText) {
  std::vector<std::string> Shown;
  SetErrorMessageHandler([&](const std::string& Text) { Shown.push_back(Text); });
  const std::string Path = TempFile("other.rhm");
  WriteFile(Path, Header("QVKQSONG", 0));
  TRhythmQuantizeFile File;
  EXPECT_FALSE(File.Load(Path));
  // Reset before the first ASSERT, which may leave the test early. The handler refers to the local
  // Shown and must not stay installed once that is gone.
  SetErrorMessageHandler(nullptr);
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0], "Invalid Rhythm Sequence File !");
  EXPECT_TRUE(std::filesystem::exists(Path));
}

// A file that does not exist is no error: Load returns true. What happens to the list depends on
// the class, as quantize presets stay and limiter presets are cleared.
TEST(EditToolFiles, MissingFilesLeaveTheListsAlone) {
  const std::string Path = TempFile("not-there.env");
  TQuantizeFile Q;
  Q.Add(TQuantizePreset());
  EXPECT_TRUE(Q.Load(Path));
  EXPECT_EQ(Q.Count(), 1);
  TEventRangerFile L;
  L.Add(TEventLimits());
  EXPECT_TRUE(L.Load(Path));
  EXPECT_EQ(L.Count(), 0);  // the limiter presets start empty instead
}

// Save does not create folders. It returns false and fills Error, so a caller has to see to the
// folder first.
TEST(EditToolFiles, SavingIntoAMissingFolderFailsAndSaysSo) {
  TChordFile File;
  std::string Error;
  EXPECT_FALSE(File.Save(SystemDir + "no-such-folder/envChords.env", &Error));
  EXPECT_FALSE(Error.empty());
}
