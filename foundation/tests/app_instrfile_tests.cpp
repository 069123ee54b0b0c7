/*
 * Checks TInstrFile, which holds an instrument definition file as text lines and answers lookups
 * from them, and TPortMapFile, which names an instrument for each of 16 ports by 16 channels. The
 * tests load a fixture or hand-built text from a temporary folder, look up or edit entries by
 * name, and compare the lines, the bytes on disk or a second object that loads the saved file. A
 * lookup goes in two steps: an instrument's Patch and Key lines name a list, and that list, in its
 * own section, gives the texts.
 */
#include "foundation/app/instrfile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "foundation/tests/apptestfiles.h"

namespace fs = std::filesystem;
using apptest::ReadAll;
using apptest::WriteAll;

namespace {

const char* const kComment = "; ----------------------------------------------------------------------";

// A small definition file: two instruments beside the built-in lists, with
// its own patch, note and controller lists.
std::string FixtureText()
{
    std::string c = kComment;
    // All six section titles have to be here, since a file that lacks one is refused; the RPN and
    // NRPN sections are empty, which is allowed. Later tests count on the details: the blank after
    // "1=" in Synth A, Patch[1] written ahead of Patch[*], and Key lines for bank 1 with any patch
    // and for any bank with patch 5.
    return "; my synths\r\n"
           "\r\n" + c + "\r\n.Patch Names\r\n\r\n[Synth A]\r\nBasedOn=General Midi\r\n0=Warm Pad\r\n1= Bright Lead\r\n\r\n"
           "[Synth B]\r\n0=Bass\r\n\r\n"
           "\r\n" + c + "\r\n.Note Names\r\n\r\n[Kit X]\r\n36=Kick\r\n38=Snare\r\n\r\n"
           "[Kit Y]\r\n42=Hat\r\n\r\n"
           "\r\n" + c + "\r\n.Controller Names\r\n\r\n[Ctl A]\r\n74=74-Cutoff\r\n\r\n"
           "\r\n" + c + "\r\n.RPN Names\r\n"
           "\r\n" + c + "\r\n.NRPN Names\r\n"
           "\r\n" + c + "\r\n.Instrument Definitions\r\n\r\n"
           "[Alpha]\r\nControl=Ctl A\r\nPatch[1]=Synth B\r\nPatch[*]=Synth A\r\n"
           "Key[1,*]=Kit X\r\nKey[*,5]=Kit Y\r\n\r\n"
           "[Beta]\r\nRPN=General Midi\r\n\r\n"
           "[Gamma]\r\nPatch[*]=General Midi\r\n\r\n\r\n";
}

// Gives each test its own folder and an empty TInstrFile. LoadFixture is a separate step because
// some tests start without a file or with text of their own.
class InstrFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = apptest::MakeTempDir("vorna-ins");
        ASSERT_FALSE(dir.empty());
        path = dir + "/envInstr.Ins";
    }
    void TearDown() override { fs::remove_all(dir); }
    void LoadFixture()
    {
        WriteAll(path, FixtureText());
        ASSERT_TRUE(ins.LoadFromFile(path)) << ins.LastError();
    }
    std::string dir, path;
    TInstrFile ins;
};

TEST_F(InstrFileTest, MissingFileGetsTheSkeletonAndTheBuiltInLists)
{
    // No file is there yet: the load writes one and still answers true.
    ASSERT_TRUE(ins.LoadFromFile(path));
    ASSERT_TRUE(fs::exists(path));
    // The file on disk is the bare skeleton: six sections, each after an
    // empty line and the dashed comment, then two empty lines.
    std::string c = kComment;
    // The built-in lists are in the object but not yet in this file; they reach the disk only with
    // the SaveToFile further down.
    EXPECT_EQ(ReadAll(path), "\r\n" + c + "\r\n.Patch Names\r\n\r\n" + c + "\r\n.Note Names\r\n\r\n" + c +
                                 "\r\n.Controller Names\r\n\r\n" + c + "\r\n.RPN Names\r\n\r\n" + c +
                                 "\r\n.NRPN Names\r\n\r\n" + c + "\r\n.Instrument Definitions\r\n\r\n\r\n");
    // The note names are left out of this loop because their built-in list has a name of its own,
    // General Midi Drums.
    for (const char* s : {kInsPatchNames, kInsControllerNames, kInsRPNNames, kInsNRPNNames, kInsInstruments}) {
        std::vector<std::string> names;
        ins.GetEntryNames(s, names);
        EXPECT_EQ(names, std::vector<std::string>{"General Midi"}) << s;
    }
    std::vector<std::string> notes;
    ins.GetEntryNames(kInsNoteNames, notes);
    EXPECT_EQ(notes, std::vector<std::string>{"General Midi Drums"});

    std::vector<std::string> list;
    ins.GetNamedList(kInsPatchNames, "General Midi", list);
    ASSERT_EQ(list.size(), 128u);
    EXPECT_EQ(list.front(), "0=Acoustic Grand Piano");
    EXPECT_EQ(list.back(), "127=Gunshot");
    ins.GetNamedList(kInsNoteNames, "General Midi Drums", list);
    // Notes 35 to 81 with both ends make 81 - 35 + 1 = 47 lines.
    ASSERT_EQ(list.size(), 47u);
    EXPECT_EQ(list.front(), "35=Acoustic Bass Drum");
    EXPECT_EQ(list.back(), "81=Open Triangle");
    ins.GetNamedList(kInsControllerNames, "General Midi", list);
    EXPECT_EQ(list.size(), 14u);
    EXPECT_EQ(ins.ReadInstrumentValue("General Midi", "Control"), "General Midi");
    EXPECT_EQ(ins.ReadInstrumentValue("General Midi", "RPN"), "General Midi");
    EXPECT_EQ(ins.GetPatchBankName("General Midi", "*"), "General Midi");

    // Saved and loaded again, nothing is added twice.
    ASSERT_TRUE(ins.SaveToFile(path));
    // These lines already hold the built-in lists. The reload must recognise them in the file, or
    // each list would be there twice and the comparison would fail.
    std::vector<std::string> before = ins.Lines;
    TInstrFile again;
    ASSERT_TRUE(again.LoadFromFile(path));
    EXPECT_EQ(again.Lines, before);
}

TEST_F(InstrFileTest, FileWithoutASectionIsRefusedAndChangesNothing)
{
    LoadFixture();
    std::vector<std::string> before = ins.Lines;
    std::string damaged = dir + "/damaged.ins";
    std::string text = FixtureText();
    // Only the title goes; its dashed comment line stays. One missing title is enough for a
    // refusal.
    text.erase(text.find(".NRPN Names"), std::string(".NRPN Names").size());
    WriteAll(damaged, text);

    EXPECT_FALSE(ins.LoadFromFile(damaged));
    EXPECT_NE(ins.LastError().find(".NRPN Names"), std::string::npos) << ins.LastError();
    // The load may replace Lines only after the new text has passed, so a refusal leaves the
    // fixture in use. The refused file is not rewritten either.
    EXPECT_EQ(ins.Lines, before);
    EXPECT_EQ(ReadAll(damaged), text);

    // The folder is missing as well, so no skeleton can be written. A missing file in an existing
    // folder would be created and would load.
    EXPECT_FALSE(ins.LoadFromFile(dir + "/no-such-folder/x.ins"));
    EXPECT_FALSE(ins.LastError().empty());
    EXPECT_EQ(ins.Lines, before);
}

TEST_F(InstrFileTest, LoadedFileKeepsItsOwnLinesAndComments)
{
    LoadFixture();
    EXPECT_EQ(ins.Lines.front(), "; my synths");
    std::vector<std::string> names;
    ins.GetEntryNames(kInsInstruments, names);
    // The built-in General Midi entry is added behind the file's own instruments.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta", "Gamma", "General Midi"}));
    EXPECT_TRUE(ins.EntryExists(kInsPatchNames, "synth a"));
    EXPECT_FALSE(ins.EntryExists(kInsPatchNames, "Kit X"));
    // FindEntry wants the exact spelling, while EntryExists above finds the same name in any case.
    EXPECT_EQ(ins.FindEntry(kInsPatchNames, "synth a"), -1);
    // This search reports a miss as the number of lines, one past the last index, and not as -1
    // like FindEntry; a caller has to compare with the size.
    EXPECT_EQ(ins.FindLineStarting(".Nothing"), Integer(ins.Lines.size()));
}

TEST_F(InstrFileTest, BankTextsOfInstruments)
{
    LoadFixture();
    // Bank * is shown as ALL and comes first, although the fixture has Patch[1] ahead of it. An
    // instrument without Patch lines and an unknown one both get the General Midi bank instead of
    // an empty list.
    struct Case {
        const char* instrument;
        std::vector<std::string> banks;
    } cases[] = {
        {"Alpha", {"ALL - Synth A", "1 - Synth B"}},
        {"Gamma", {"ALL - General Midi"}},
        {"Beta", {"ALL - General Midi"}},      // no Patch lines
        {"Missing", {"ALL - General Midi"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> banks;
        ins.GetPatchBanks(c.instrument, banks);
        EXPECT_EQ(banks, c.banks) << c.instrument;
    }
}

TEST_F(InstrFileTest, NoteNameListOfBankAndPatch)
{
    LoadFixture();
    // Bank and patch may be display texts: the number before the dash counts, and ALL stands for
    // *. Bank 1 with patch 5 fits both Key[1,*] and Key[*,5], and the bank line wins with Kit X.
    // Bank 2 with patch 5 fits only Key[*,5], and patch 6 fits neither, which gives Diatonic.
    // Without the default, bank 1 with patch 5 would need a Key[1,5] line, so the answer is empty.
    struct Case {
        const char* instrument;
        const char* bank;
        const char* patch;
        bool useDefault;
        const char* list;
    } cases[] = {
        {"Alpha", "1 - Synth B", "5", true, "Kit X"},   // bank fallback first
        {"Alpha", "2 - X", "5-Chorused Piano", true, "Kit Y"},
        {"Alpha", "2", "6", true, "Diatonic"},
        {"Alpha", "1", "5", false, ""},                  // only exact lines without default
        {"Alpha", "ALL - Synth A", "5", true, "Kit Y"},
        {"Beta", "0", "0", true, "Diatonic"},            // no Key line at all
        {"Beta", "0", "0", false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ins.GetKeyNamesName(c.instrument, c.bank, c.patch, c.useDefault), c.list)
            << c.instrument << " " << c.bank << " " << c.patch;
}

TEST_F(InstrFileTest, PatchAndNamedListTexts)
{
    LoadFixture();
    // "1..128" and "0..127" are not entries in the file but plain number ranges: patch 5 is shown
    // as 6 when counting starts at 1 and as 5 when it starts at 0. A real list gives number, dash
    // and name; an unlisted patch or an unknown list gives an empty text.
    struct Case {
        const char* list;
        const char* patch;
        const char* text;
    } cases[] = {
        {"1..128", "5", "6"},
        {"0..127", "5", "5"},
        {"General Midi", "5", "5-Chorused Piano"},
        {"Synth A", "1", "1-Bright Lead"},  // one blank after "=" dropped
        {"Synth A", "7", ""},
        {"Nothing", "0", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ins.GetPatchName(c.list, c.patch), c.text) << c.list << " " << c.patch;

    std::vector<std::string> list;
    ins.GetBankPatchNames("Synth A", list);
    // The blank in "1- Bright Lead" stays here, while GetPatchName drops it for the same line.
    EXPECT_EQ(list, (std::vector<std::string>{"0-Warm Pad", "1- Bright Lead"}));
    ins.GetBankPatchNames("1..128", list);
    ASSERT_EQ(list.size(), 128u);
    EXPECT_EQ(list.front(), "1");
    EXPECT_EQ(list.back(), "128");

    ins.GetNamedList(kInsPatchNames, "Synth A", list);  // BasedOn left out
    EXPECT_EQ(list, (std::vector<std::string>{"0=Warm Pad", "1= Bright Lead"}));
    ins.GetNamedList(kInsNoteNames, "0..127", list);
    // For notes this range starts at -24: 24 negative numbers and the 128 from 0 to 127 make 152.
    ASSERT_EQ(list.size(), 152u);
    EXPECT_EQ(list.front(), "-24");
    EXPECT_EQ(list.back(), "127");
    ins.GetNamedList(kInsNoteNames, "General Midi", list);
    // The list still held 152 lines from the call before, so an unknown name must clear it and not
    // just leave it alone.
    EXPECT_TRUE(list.empty());
}

TEST_F(InstrFileTest, InstrumentValuesStayInsideTheirEntry)
{
    LoadFixture();
    EXPECT_EQ(ins.ReadInstrumentValue("Alpha", "Control"), "Ctl A");
    // Beta names no controller list; Gamma's lines are not Beta's.
    EXPECT_EQ(ins.ReadInstrumentValue("Beta", "Control"), "");
    EXPECT_EQ(ins.ReadInstrumentValue("Gamma", "RPN"), "");
    EXPECT_TRUE(ins.InstrumentHasKey("Alpha", "Key"));
    EXPECT_FALSE(ins.InstrumentHasKey("Beta", "Patch"));
    EXPECT_EQ(ins.GetPatchBankName("Alpha", "1"), "Synth B");
    // Alpha has a Patch[*] line, but it does not stand in for a bank that is not listed; the
    // answer is empty.
    EXPECT_EQ(ins.GetPatchBankName("Alpha", "2"), "");

    ASSERT_TRUE(ins.InsertInstrumentValue("Beta", "Control", "Ctl A"));
    ASSERT_TRUE(ins.InsertInstrumentValue("Beta", "BankSelMethod", "0"));
    ASSERT_TRUE(ins.InsertInstrumentValue("Beta", "NRPN", "General Midi"));
    // Looked up after the inserts, and h is the header line, so h + 1 up to h + 5 covers the four
    // lines below it. They were inserted as Control, BankSelMethod, NRPN but stand in a fixed
    // order of keys, with the old RPN line between Control and NRPN.
    Integer h = ins.FindInstrument("Beta");
    EXPECT_EQ(std::vector<std::string>(ins.Lines.begin() + h + 1, ins.Lines.begin() + h + 5),
              (std::vector<std::string>{"BankSelMethod=0", "Control=Ctl A", "RPN=General Midi", "NRPN=General Midi"}));
    ASSERT_TRUE(ins.WriteInstrumentValue("Beta", "Control", "General Midi"));
    EXPECT_EQ(ins.ReadInstrumentValue("Beta", "Control"), "General Midi");
    ASSERT_TRUE(ins.DeleteInstrumentValue("Beta", "BankSelMethod"));
    EXPECT_FALSE(ins.InstrumentHasKey("Beta", "BankSelMethod"));
}

TEST_F(InstrFileTest, EntryAndInstrumentEdits)
{
    LoadFixture();
    ASSERT_TRUE(ins.CopyInstrument("Alpha", "Delta"));
    // Both positions are taken after the copy, because inserting lines moves whatever stands
    // behind them.
    Integer a = ins.FindInstrument("Alpha"), d = ins.FindInstrument("Delta");
    ASSERT_GT(d, a);
    EXPECT_EQ(ins.Lines[size_t(d - 1)], "");
    // Alpha has five lines, one Control, two Patch and two Key, so the range from a + 1 up to a +
    // 6 takes in the whole entry.
    EXPECT_EQ(std::vector<std::string>(ins.Lines.begin() + a + 1, ins.Lines.begin() + a + 6),
              std::vector<std::string>(ins.Lines.begin() + d + 1, ins.Lines.begin() + d + 6));
    std::vector<std::string> names;
    ins.GetEntryNames(kInsInstruments, names);
    // The copy stands right behind its source and not at the end of the section.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Delta", "Beta", "Gamma", "General Midi"}));

    ASSERT_TRUE(ins.AddNamedList(kInsRPNNames, "Mine", {"5=5-Thing"}));
    std::vector<std::string> list;
    ins.GetNamedList(kInsRPNNames, "Mine", list);
    EXPECT_EQ(list, std::vector<std::string>{"5=5-Thing"});
    // Putting a list replaces all of its lines: 5=5-Thing must be gone afterwards, not joined by
    // the new ones.
    ASSERT_TRUE(ins.PutNamedList(kInsRPNNames, "Mine", {"6=6-Other", "7=7-More"}));
    ins.GetNamedList(kInsRPNNames, "Mine", list);
    EXPECT_EQ(list, (std::vector<std::string>{"6=6-Other", "7=7-More"}));
    ASSERT_TRUE(ins.RenameEntry(kInsRPNNames, "Mine", "Yours"));
    EXPECT_EQ(ins.FindEntry(kInsRPNNames, "Mine"), -1);
    ASSERT_TRUE(ins.DeleteEntry(kInsRPNNames, "Yours"));
    EXPECT_FALSE(ins.EntryExists(kInsRPNNames, "Yours"));

    ASSERT_TRUE(ins.AddInstrument("Epsilon"));
    EXPECT_GE(ins.FindInstrument("Epsilon"), 0);
    ASSERT_TRUE(ins.DeleteInstrument("Gamma"));
    EXPECT_EQ(ins.FindInstrument("Gamma"), -1);
    // A second delete finds nothing and says so with false.
    EXPECT_FALSE(ins.DeleteInstrument("Gamma"));

    // The edits survive a save and a load.
    ASSERT_TRUE(ins.SaveToFile(path));
    TInstrFile again;
    ASSERT_TRUE(again.LoadFromFile(path));
    EXPECT_EQ(again.Lines, ins.Lines);
}

class PortMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = apptest::MakeTempDir("vorna-pmap");
        ASSERT_FALSE(dir.empty());
        path = dir + "/envPortMap.env";
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir, path;
};

TEST_F(PortMapTest, FirstStartWritesGeneralMidiEverywhere)
{
    TPortMapFile map;
    // Setting the name also loads the map, and for a missing file it writes the default one at
    // once; that is why the text can be read without a call to Save.
    map.SetFileName(path);
    std::string text = ReadAll(path);
    EXPECT_NE(text.find("[PORTMAP]"), std::string::npos);
    EXPECT_NE(text.find("1/1=General Midi"), std::string::npos);
    EXPECT_NE(text.find("16/16=General Midi"), std::string::npos);
    // 16 ports by 16 channels make 256 entries, each with one equals sign.
    EXPECT_EQ(std::count(text.begin(), text.end(), '='), 256);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(map.Entry(i).Instrument, "General Midi") << i;
    // Port-major: port 2 channel 1 is the 17th entry, port 1 channel 2 the 2nd.
    EXPECT_EQ(map.Entry(16).Port, 2);
    // The index is (Port - 1) * 16 + (Channel - 1), so port 2 with channel 1 gives 16 + 0 = 16,
    // and port 1 with channel 2 gives 0 + 1 = 1.
    EXPECT_EQ(map.Entry(16).Channel, 1);
    EXPECT_EQ(map.Entry(1).Port, 1);
    EXPECT_EQ(map.Entry(1).Channel, 2);
}

TEST_F(PortMapTest, SaveAndLoadKeepEveryName)
{
    TPortMapFile map;
    map.SetFileName(path);
    map.SetInstrument(2, 1, "Alpha");
    map.SetInstrument(1, 2, "Beta");
    // A name keeps at most 128 characters, so 72 of these 200 are lost.
    map.SetInstrument(16, 16, std::string(200, 'x'));
    map.SetInstrument(99, 3, "Port One");  // a port outside 1..16 counts as port 1
    ASSERT_TRUE(map.Save());
    EXPECT_NE(ReadAll(path).find("2/1=Alpha"), std::string::npos);

    TPortMapFile back;
    back.SetFileName(path);
    // Comparing with the first map shows that it held the long name already cut: had it kept all
    // 200 characters, 16/16 would differ from the 128 read back.
    for (int p = 1; p <= 16; ++p)
        for (int c = 1; c <= 16; ++c) EXPECT_EQ(back.Instrument(p, c), map.Instrument(p, c)) << p << "/" << c;
    EXPECT_EQ(back.Entry(16).Instrument, "Alpha");
    EXPECT_EQ(back.Instrument(1, 2), "Beta");
    EXPECT_EQ(back.Instrument(1, 3), "Port One");
    EXPECT_EQ(back.Instrument(16, 16).size(), 128u);
}

TEST_F(PortMapTest, MissingKeysAndLongNamesInAnExistingFile)
{
    WriteAll(path, "[PORTMAP]\n1/1=" + std::string(300, 'n') + "\n3/4=Gamma\n");
    // The limit of 128 also holds for names read from a file. A key that is missing from an
    // existing file gives an empty name, whereas a missing file gives General Midi everywhere.
    TPortMapFile map;
    map.SetFileName(path);
    EXPECT_EQ(map.Instrument(1, 1).size(), 128u);
    EXPECT_EQ(map.Instrument(3, 4), "Gamma");
    EXPECT_EQ(map.Instrument(1, 2), "");
}

}  // namespace

namespace {

std::vector<std::string> EntryLines(const TInstrFile& ins, const std::string& instrument)
{
    Integer h = ins.FindInstrument(instrument);
    std::vector<std::string> out;
    for (size_t i = size_t(h) + 1; i < ins.Lines.size() && !ins.Lines[i].empty(); ++i) out.push_back(ins.Lines[i]);
    return out;
}

TEST_F(InstrFileTest, BankAndKeyLinesKeepTheirOrder)
{
    LoadFixture();
    // Patch lines are ordered by bank number with * last, whatever the order of the calls: 5 goes
    // between 1 and *, then 0 goes in front of 1.
    ASSERT_TRUE(ins.AddPatchBankLine("Alpha", "5", "Synth B"));
    ASSERT_TRUE(ins.AddPatchBankLine("Alpha", "0", "Synth A"));
    ASSERT_TRUE(ins.AddPatchBankLine("Beta", "3", "Synth A"));  // no Patch line yet
    ASSERT_TRUE(ins.SetPatchBankLine("Alpha", "*", "General Midi"));
    // Setting a bank line only changes one that is there; a new bank needs AddPatchBankLine.
    EXPECT_FALSE(ins.SetPatchBankLine("Alpha", "9", "Synth A"));  // no such bank line
    ASSERT_TRUE(ins.SetPatchBankLine("Gamma", "*", "Synth B"));
    // Among Key lines * sorts ahead of the numbers, the reverse of the Patch lines, so Key[*,*]
    // goes in front of Key[1,*].
    ASSERT_TRUE(ins.SetKeyNamesLine("Alpha", "ALL - Synth A", "ALL", "Kit Y"));
    // The fixture's Key[*,5] already stands after Key[1,*]; a new line goes
    // before the first greater one or after the last Key line.
    ASSERT_TRUE(ins.SetKeyNamesLine("Alpha", "1 - Synth B", "3-Patch", "Kit Y"));
    ASSERT_TRUE(ins.SetKeyNamesLine("Alpha", "1 - Synth B", "ALL", "Kit Y"));  // replaces Key[1,*]
    // The header + 1 is Gamma's Patch line, so the Drum line goes right below it. With no Key line
    // yet, the new one has to go between the two kinds.
    ins.Lines.insert(ins.Lines.begin() + ins.FindInstrument("Gamma") + 2, "Drum[0,0]=1");
    ASSERT_TRUE(ins.SetKeyNamesLine("Gamma", "0", "0", "Kit X"));

    EXPECT_EQ(EntryLines(ins, "Alpha"),
              (std::vector<std::string>{"Control=Ctl A", "Patch[0]=Synth A", "Patch[1]=Synth B", "Patch[5]=Synth B",
                                        "Patch[*]=General Midi", "Key[*,*]=Kit Y", "Key[1,*]=Kit Y", "Key[*,5]=Kit Y",
                                        "Key[1,3]=Kit Y"}));
    EXPECT_EQ(EntryLines(ins, "Beta"), (std::vector<std::string>{"RPN=General Midi", "Patch[3]=Synth A"}));
    EXPECT_EQ(EntryLines(ins, "Gamma"),
              (std::vector<std::string>{"Patch[*]=Synth B", "Key[0,0]=Kit X", "Drum[0,0]=1"}));

    // Takes away Patch[1] together with both Key lines of bank 1. Lines for bank * stay, although
    // they apply to bank 1 as well.
    ASSERT_TRUE(ins.RemoveBankLines("Alpha", "1 - Synth B"));
    // Gamma has no Patch[0] line; removing its Key[0,0] line alone is enough for success.
    ASSERT_TRUE(ins.RemoveBankLines("Gamma", "0 - Synth B"));
    EXPECT_EQ(EntryLines(ins, "Alpha"),
              (std::vector<std::string>{"Control=Ctl A", "Patch[0]=Synth A", "Patch[5]=Synth B",
                                        "Patch[*]=General Midi", "Key[*,*]=Kit Y", "Key[*,5]=Kit Y"}));
    EXPECT_EQ(EntryLines(ins, "Gamma"), std::vector<std::string>{"Patch[*]=Synth B"});
    EXPECT_FALSE(ins.RemoveBankLines("Missing", "1"));
}

}  // namespace

// Entries parted by a single empty line, as the file in the field had them.
TEST_F(InstrFileTest, CopyAndDeleteKeepNeighbouringEntriesWhole)
{
    std::string c = kComment;
    std::string text;
    for (const char* s : {".Patch Names", ".Note Names", ".Controller Names", ".RPN Names", ".NRPN Names"})
        text += "\r\n" + c + "\r\n" + s + "\r\n";
    text += "\r\n" + c + "\r\n.Instrument Definitions\r\n\r\n"
            "[Synth A]\r\nControl=General Midi\r\nPatch[*]=General Midi\r\n\r\n"
            "[Synth B]\r\nControl=General Midi\r\nPatch[*]=General Midi\r\n\r\n"
            "[Synth C]\r\nPatch[*]=General Midi\r\n";
    WriteAll(path, text);
    ASSERT_TRUE(ins.LoadFromFile(path)) << ins.LastError();
    // Taken after the load, so the built-in lists are part of it and the later comparisons cover
    // them too.
    const std::vector<std::string> before = ins.Lines;
    ASSERT_TRUE(ins.CopyInstrument("Synth A", "Synth A Copy"));
    std::vector<std::string> names;
    ins.GetEntryNames(kInsInstruments, names);
    EXPECT_EQ(names, (std::vector<std::string>{"Synth A", "Synth A Copy", "Synth B", "Synth C", "General Midi"}));
    std::vector<std::string> list;
    ins.GetNamedList(kInsInstruments, "Synth A Copy", list);
    EXPECT_EQ(list, (std::vector<std::string>{"Control=General Midi", "Patch[*]=General Midi"}));
    // Deleting the copy gives back every line but an empty one.
    auto Filled = [](std::vector<std::string> lines) {
        // Copying and deleting may leave a different number of empty lines, so these are taken out
        // before comparing; the order of all other lines still counts. The argument is a copy, so
        // the object's own lines stay as they are.
        lines.erase(std::remove(lines.begin(), lines.end(), std::string()), lines.end());
        return lines;
    };
    ASSERT_TRUE(ins.DeleteInstrument("Synth A Copy"));
    EXPECT_EQ(Filled(ins.Lines), Filled(before));
    // The last entry, which runs to the built-in one without an empty line,
    // copies and deletes the same way.
    ASSERT_TRUE(ins.CopyInstrument("Synth C", "Synth C Copy"));
    ASSERT_TRUE(ins.DeleteInstrument("Synth C Copy"));
    EXPECT_EQ(Filled(ins.Lines), Filled(before));

    // Saved and loaded again, every section and instrument is still there.
    ASSERT_TRUE(ins.SaveToFile(path));
    TInstrFile again;
    ASSERT_TRUE(again.LoadFromFile(path)) << again.LastError();
    EXPECT_EQ(Filled(again.Lines), Filled(before));
    again.GetEntryNames(kInsInstruments, names);
    EXPECT_EQ(names, (std::vector<std::string>{"Synth A", "Synth B", "Synth C", "General Midi"}));
}

// An entry that runs into the next header (no empty line between) ends at
// that header: deleting it leaves the next entry and the sections alone.
TEST_F(InstrFileTest, DeleteStopsAtTheNextHeaderOrSection)
{
    LoadFixture();
    Integer h = ins.FindInstrument("Beta");
    ASSERT_GE(h, 0);
    // Beta has a single line, RPN, at h + 1, which puts the separating empty line at h + 2. The
    // check makes sure that the erase below removes that line and no other, should the fixture
    // change.
    ASSERT_EQ(ins.Lines[size_t(h + 2)], "");
    ins.Lines.erase(ins.Lines.begin() + h + 2);  // Beta now runs into [Gamma]
    ASSERT_TRUE(ins.DeleteInstrument("Beta"));
    std::vector<std::string> names;
    ins.GetEntryNames(kInsInstruments, names);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Gamma", "General Midi"}));
    // The last entry of a section, run straight into the next section's
    // comment line: deleting it keeps that section.
    Integer g = ins.FindEntry(kInsNRPNNames, "General Midi");
    ASSERT_GE(g, 0);
    // Removes the empty lines between this entry and the next section's dashed comment. The index
    // moves on only when nothing was erased, because an erase brings the next line to the same
    // index. rfind with position 0 tests only whether the line begins with ";".
    for (size_t i = size_t(g) + 1; i < ins.Lines.size() && ins.Lines[i].rfind(";", 0) != 0;)
        if (ins.Lines[i].empty())
            ins.Lines.erase(ins.Lines.begin() + std::ptrdiff_t(i));
        else
            ++i;
    ASSERT_TRUE(ins.DeleteEntry(kInsNRPNNames, "General Midi"));
    // A position below the number of lines means found; this is the section right behind the
    // deleted entry, the first one that a delete running too far would take.
    EXPECT_LT(ins.FindLineStarting(kInsInstruments), Integer(ins.Lines.size()));
    ASSERT_TRUE(ins.SaveToFile(path));
    TInstrFile again;
    // The load refuses a file that lacks a section title, so its success shows that all six are
    // still there.
    EXPECT_TRUE(again.LoadFromFile(path)) << again.LastError();
}

// Lines that are not of the file's forms are named with their line numbers;
// everything else in the file still loads, and the lines stay for the user.
TEST_F(InstrFileTest, DamagedLinesAreNamedAndTheRestLoads)
{
    std::string c = kComment;
    // Line numbers in the comments are those of the file.
    std::string text = std::string("; mine\r\n") +       // 1
                       "stray text\r\n" +                // 2: before any section
                       c + "\r\n.Patch Names\r\n" +      // 3, 4
                       "[Synth A]\r\n" +                 // 5
                       "0=Warm Pad\r\n" +                // 6
                       "Lead\r\n" +                      // 7: no "="
                       "x=Bass\r\n" +                    // 8: key is no number
                       "2=Pluck\r\n" +                   // 9
                       "\r\n" +                          // 10
                       "[Broken\r\n" +                   // 11: header without "]"
                       "0=Organ\r\n\r\n" +               // 12, 13
                       c + "\r\n.Note Names\r\n\r\n" +   // 14..16
                       c + "\r\n.Controller Names\r\n\r\n" + c + "\r\n.RPN Names\r\n\r\n" + c +
                       "\r\n.NRPN Names\r\n\r\n" +       // 17..25
                       c + "\r\n.Instrument Definitions\r\n\r\n" +  // 26..28
                       "[Alpha]\r\n" +                   // 29
                       "Patch[*]=Synth A\r\n" +          // 30
                       "Patch[one]=Synth A\r\n" +        // 31: bank is no number
                       "Key[1]=Kit\r\n" +                // 32: no patch
                       std::string("Control=\x01\x02\r\n", 12) +  // 33: binary bytes
                       "UseNotesAsControllers=1\r\n\r\n";  // 34: unknown keys are fine
    WriteAll(path, text);
    // Damaged lines are no reason to refuse the file: all six section titles are present, so the
    // load answers true and only lists the damage.
    ASSERT_TRUE(ins.LoadFromFile(path)) << ins.LastError();

    std::vector<int> lines;
    // Each text begins with "line ", five characters, so the number starts at index 5; stoi stops
    // at the colon behind it.
    for (const std::string& d : ins.Damage()) lines.push_back(std::stoi(d.substr(5)));
    EXPECT_EQ(lines, (std::vector<int>{2, 7, 8, 11, 31, 32, 33})) << ::testing::PrintToString(ins.Damage());
    std::string message = ins.LoadMessage("envInstr.Ins");
    EXPECT_NE(message.find("envInstr.Ins"), std::string::npos);
    EXPECT_NE(message.find("line 7: not a number=name line: \"Lead\""), std::string::npos) << message;
    // The two bytes 01 and 02 appear as question marks only in the message; the line itself keeps
    // them, as the saved file shows below.
    EXPECT_NE(message.find("line 33: holds unreadable characters: \"Control=??\""), std::string::npos) << message;

    // The sound definitions are there, the broken header keeps its whole name.
    EXPECT_EQ(ins.GetPatchName("Synth A", "2"), "2-Pluck");
    EXPECT_EQ(ins.GetPatchBankName("Alpha", "*"), "Synth A");
    EXPECT_EQ(ins.GetPatchName("General Midi", "5"), "5-Chorused Piano");
    // Without a closing bracket the name runs to the end of the line, and its last letter must not
    // be cut off in the bracket's place.
    EXPECT_GE(ins.FindEntry(kInsPatchNames, "Broken"), 0);
    // Saving writes the damaged lines back as they were.
    ASSERT_TRUE(ins.SaveToFile(path));
    std::string saved = ReadAll(path);
    EXPECT_NE(saved.find("Lead\r\nx=Bass\r\n"), std::string::npos);
    EXPECT_NE(saved.find(std::string("Control=\x01\x02\r\n", 12)), std::string::npos);
}

TEST_F(InstrFileTest, SoundFilesReportNoDamage)
{
    // The fixture and the file a fresh start writes (with its built-in
    // lists, once saved) are clean.
    LoadFixture();
    EXPECT_TRUE(ins.Damage().empty()) << ::testing::PrintToString(ins.Damage());
    EXPECT_EQ(ins.LoadMessage(path), "");
    std::string fresh = dir + "/fresh.Ins";
    TInstrFile created;
    // The first load writes the bare skeleton, the save adds the built-in lists, and the second
    // load reads them from the file. Only this second pass puts the built-in lines themselves
    // through the damage check.
    ASSERT_TRUE(created.LoadFromFile(fresh));
    ASSERT_TRUE(created.SaveToFile(fresh));
    ASSERT_TRUE(created.LoadFromFile(fresh));
    EXPECT_TRUE(created.Damage().empty()) << ::testing::PrintToString(created.Damage());
}

// The application's load: a file that is refused leaves the built-in lists
// in use, says why, and is not overwritten.
TEST_F(InstrFileTest, RefusedFileAtStartLeavesTheBuiltInDefinitions)
{
    std::string text = FixtureText();
    text.erase(text.find(".RPN Names"), std::string(".RPN Names").size());
    WriteAll(path, text);
    std::string message;
    // Nothing was loaded into this object before, so the General Midi answers below can only come
    // from the built-in lists put in after the refusal.
    LoadInstrumentDefinitions(ins, path, message);
    EXPECT_NE(message.find(".RPN Names"), std::string::npos) << message;
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_EQ(ins.GetPatchName("General Midi", "5"), "5-Chorused Piano");
    std::vector<std::string> banks;
    ins.GetPatchBanks("General Midi", banks);
    EXPECT_EQ(banks, std::vector<std::string>{"ALL - General Midi"});
    // The user's text is still there to be repaired, because the built-in lists were not saved
    // over it.
    EXPECT_EQ(ReadAll(path), text);

    // A clean file gives no message.
    WriteAll(path, FixtureText());
    // The message still holds the text of the refusal, so a load without trouble has to empty it
    // and not just leave it untouched.
    LoadInstrumentDefinitions(ins, path, message);
    EXPECT_EQ(message, "");
    EXPECT_EQ(ins.GetPatchName("Synth A", "0"), "0-Warm Pad");
}
