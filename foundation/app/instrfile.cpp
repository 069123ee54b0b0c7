/*
 * Keeps instrument definitions as the text lines of their file and edits them in place: a query or
 * edit finds a section line, then an entry header below it, and works on the lines that follow.
 * Line numbers are looked up anew in each call, since inserts and erases shift them. Loading fills
 * a second object, completes its General Midi entries and then swaps its lines in, so a failed
 * load leaves the old ones. Edits reach the disk through SaveToFile. A separate port map keeps an
 * instrument name per port and channel and stores it through TIniFile.
 */
#include "foundation/app/instrfile.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "foundation/app/inifile.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnsystem.h"
#include "foundation/base/qnsysutils.h"

// Section lines as they stand in the file. The leading dot matters: the walks below take a line
// that starts with "." for a section line, and ScanDamage compares the whole text.
const char* const kInsPatchNames = ".Patch Names";
const char* const kInsNoteNames = ".Note Names";
const char* const kInsControllerNames = ".Controller Names";
const char* const kInsRPNNames = ".RPN Names";
const char* const kInsNRPNNames = ".NRPN Names";
const char* const kInsInstruments = ".Instrument Definitions";
const char* const kGeneralMidi = "General Midi";
const char* const kGeneralMidiDrums = "General Midi Drums";
const char* const kDiatonic = "Diatonic";

namespace {
// More than decoration: AddEntry and AddInstrument take the next line starting with ";" as the end
// of a section and place new entries in front of it.
const char* const kSectionComment =
    "; ----------------------------------------------------------------------";

// The position is the patch number from 0; EnsureGeneralMidi writes it in front of the name.
const char* const kGMPatches[128] = {
    "Acoustic Grand Piano", "Bright Acoustic Piano", "Electric Grand Piano", "Honky-Tonk Piano",
    "Rhodes Piano", "Chorused Piano", "Harpsichord", "Clavinet", "Celesta", "Glockenspiel",
    "Music Box", "Vibraphone", "Marimba", "Xylophone", "Tubular Bells", "Dulcimer", "Hammond Organ",
    "Percussive Organ", "Rock Organ", "Church Organ", "Reed Organ", "Accordion", "Harmonica",
    "Tango Accordion", "Acoustic Guitar(Nylon)", "Acoustic Guitar(Steel)", "Electric Guitar(Jazz)",
    "Electric Guitar(Clean)", "Electric Guitar(Muted)", "Overdriven Guitar", "Distortion Guitar",
    "Guitar Harmonics", "Acoustic Bass", "Electric Bass(Finger)", "Electric Bass(Pick)",
    "Fretless Bass", "Slap Bass 1", "Slap Bass 2", "Synth Bass 1", "Synth Bass 2", "Violin", "Viola",
    "Cello", "Contrabass", "Tremelo Strings", "Pizzicato Strings", "Orchestral Harp", "Timpani",
    "String Ensemble 1", "String Ensemble 2", "Synth Strings 1", "Synth Strings 2", "Choir Aahs",
    "Choir Oohs", "Synth Voice", "Orchestra Hit", "Trumpet", "Trombone", "Tuba", "Muted Trumpet",
    "French Horn", "Brass Section", "Synth Brass 1", "Synth Brass 2", "Soprano Sax", "Alto Sax",
    "Tenor Sax", "Baritone Sax", "Oboe", "English Horn", "Bassoon", "Clarinet", "Piccolo", "Flute",
    "Recorder", "Pan Flute", "Bottle Blow", "Shakuhachi", "Whistle", "Ocarina", "Lead-1 Square",
    "Lead-2 Sawtooth", "Lead-3 Calliope Lead", "Lead-4 Chiff Lead", "Lead-5 Charang",
    "Lead-6 Voice", "Lead-7 Fifths", "Lead-8 Bass & Lead", "Pad-1 New Age", "Pad-2 Warm",
    "Pad-3 Polysynth", "Pad-4 Choir", "Pad-5 Bowed", "Pad-6 Metallic", "Pad-7 Halo", "Pad-8 Sweep",
    "FX-1 Rain", "FX-2 Soundtrack", "FX-3 Crystal", "FX-4 Atmosphere", "FX-5 Brightness",
    "FX-6 Goblins", "FX-7 Echoes", "FX-8 Sci Fi", "Sitar", "Banjo", "Shamisen", "Koto", "Kalimba",
    "Bagpipe", "Fiddle", "Shanai", "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock", "Taiko Drum",
    "Melodic Tom", "Synth Drum", "Reverse Cymbal", "Guitar Fret Noise", "Breath Noise", "Sea Shore",
    "Bird Tweet", "Telephone Ring", "Helicopter", "Applause", "Gunshot"};

// Notes 35 to 81.
const char* const kGMDrums[47] = {
    "Acoustic Bass Drum", "Bass Drum 1", "Side Stick", "Acoustic Snare", "Hand Clap",
    "Electric Snare", "Low Floor Tom", "Closed Hi-Hat", "High Floor Tom", "Pedal Hi-Hat", "Low Tom",
    "Open Hi-Hat", "Low-Mid Tom", "Hi Mid Tom", "Crash Cymbal 1", "High Tom", "Ride Cymbal 1",
    "Chinese Cymbal", "Ride Bell", "Tambourine", "Splash Cymbal", "Cowbell", "Crash Cymbal 2",
    "Vibraslap", "Ride Cymbal 2", "Hi Bongo", "Low Bongo", "Mute Hi Conga", "Open Hi Conga",
    "Low Conga", "High Timbale", "Low Timbale", "High Agogo", "Low Agogo", "Cabasa", "Maracas",
    "Short Whistle", "Long Whistle", "Short Guiro", "Long Guiro", "Claves", "High Wood Block",
    "Low Wood Block", "Mute Cuica", "Open Cuica", "Mute Triangle", "Open Triangle"};

// A text shorter than the prefix compares unequal, so no length check is needed.
bool Starts(const std::string& s, const std::string& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

// A line of blanks is not an end; the line has to be empty.
bool IsEntryEnd(const std::string& s) { return s.empty(); }

std::string Lower(std::string s)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 may have as char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The entry name of a header line "[name]"; empty for any other line. A
// header that lost its "]" keeps its whole name rather than its last letter.
std::string HeaderName(const std::string& line)
{
    // Both "[" and "[]" give the empty name.
    if (line.size() < 2 || line[0] != '[') return std::string();
    return line.back() == ']' ? line.substr(1, line.size() - 2) : line.substr(1);
}

// The signed number at the start of S (blanks before it skipped); false when
// there is none. Stored files are outside input: never throw on them.
bool LeadingNumber(const std::string& s, Integer& n)
{
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    size_t digits = i;
    // The bound on v stops the loop once nine digits are taken, so the result is at most 999999999
    // and fits an Integer; further digits are ignored. "12-Strings" gives 12.
    long long v = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && v < 100000000) v = v * 10 + (s[i++] - '0');
    if (i == digits) return false;
    n = static_cast<Integer>(neg ? -v : v);
    return true;
}

bool OnlyDigitsAndDash(const std::string& s)
{
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '-') return false;
    return true;
}

// The patch part of a Key line: "*" for ALL, the text itself when it is a
// plain number, else the number before its "-".
std::string PatchKey(const std::string& patchText)
{
    if (Starts(patchText, "ALL")) return "*";
    // The search starts at position 1 so that a leading minus does not count as a separator: "-5"
    // is returned unchanged, while "12-3" goes on to the number and gives "12".
    if (OnlyDigitsAndDash(patchText) && patchText.find('-', 1) == std::string::npos) return patchText;
    Integer n = 0;
    if (!LeadingNumber(patchText, n)) return std::string();
    return std::to_string(n);
}

std::string After(const std::string& s, char ch)
{
    std::string rest;
    // A text without ch gives an empty result here, whatever TextAfterChar would do with it.
    if (s.find(ch) == std::string::npos) return rest;
    TextAfterChar(s, ch, rest);
    return rest;
}
// Order of bank or patch keys in Key lines: "*" before numbers, numbers
// ascending.
Integer KeyRank(const std::string& key)
{
    Integer n = 0;
    // The rank -1 puts "*" ahead of bank or patch 0. A key with no number gets the same rank.
    if (key == "*") return -1;
    return LeadingNumber(key, n) ? n : -1;
}

// Splits "Key[b,p]=list" (or Drum); false for another form.
bool SplitKeyLine(const std::string& l, const std::string& prefix, std::string& bank, std::string& patch)
{
    // The prefix includes its bracket: "Key[0,12]=Drums" with "Key[" gives bank "0" and patch
    // "12". A comma behind the "]" belongs to the list name, so "Key[5]=A,B" is refused.
    if (!Starts(l, prefix)) return false;
    size_t comma = l.find(',', prefix.size()), close = l.find(']', prefix.size());
    if (comma == std::string::npos || close == std::string::npos || comma > close) return false;
    bank = l.substr(prefix.size(), comma - prefix.size());
    patch = l.substr(comma + 1, close - comma - 1);
    return true;
}

// The bank of a numbered "Patch[n]=" line; false for "Patch[*]" and others.
bool NumberedPatchBank(const std::string& l, Integer& bank)
{
    if (!Starts(l, "Patch[") || Starts(l, "Patch[*]")) return false;
    // Skips the six characters of "Patch[".
    return LeadingNumber(l.substr(6), bank);
}
// Stricter than LeadingNumber: digits throughout, with no sign, blank or trailing text.
bool IsBankKey(const std::string& key)
{
    if (key == "*") return true;
    if (key.empty()) return false;
    for (char c : key)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Why a line of the instrument section is not one of its forms; empty when
// it is. Keys this program does not use (UseNotesAsControllers=...) are
// fine as long as they are key=value.
std::string InstrumentLineFault(const std::string& l)
{
    // Checked first, so the tests below deal only with the bracketed keys, and any other key=value
    // line passes.
    if (l.find('=') == std::string::npos) return "not a key=value line";
    std::string b, p;
    if (Starts(l, "Patch[")) {
        size_t close = l.find("]=");
        if (close == std::string::npos || !IsBankKey(l.substr(6, close - 6))) return "not a Patch[bank]=list line";
    } else if (Starts(l, "Key[") || Starts(l, "Drum[")) {
        const std::string prefix = Starts(l, "Key[") ? "Key[" : "Drum[";
        if (!SplitKeyLine(l, prefix, b, p) || l.find("]=") == std::string::npos || !IsBankKey(b) || !IsBankKey(p))
            return "not a " + prefix + "bank,patch]= line";
    }
    return std::string();
}

// Lines that do not fit the grammar, with their 1-based numbers. A line
// only counts as damaged where its form is plain: comments, empty lines and
// unknown sections are the user's own.
std::vector<std::string> ScanDamage(const std::vector<std::string>& lines)
{
    // Walks the file with two states, the kind of section and whether an entry is open, and judges
    // a line by them. It reports and changes nothing: damaged lines stay in the file's lines and
    // are saved again with the rest.
    std::vector<std::string> damage;
    enum { None, Lists, Instruments, Other } section = None;
    bool inEntry = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        std::string why;
        bool control = false;
        // Bytes above 127 pass, so names in other character sets are not reported; a tab passes
        // too.
        for (char c : l)
            if ((static_cast<unsigned char>(c) < 32 && c != '\t') || c == 127) control = true;
        // Comes before the form checks, so a section or header line with such characters is
        // reported and does not switch the state.
        if (control) {
            why = "holds unreadable characters";
        } else if (l.empty() || Starts(l, ";")) {
            // An empty line closes the entry, while a comment leaves it open.
            if (l.empty()) inEntry = false;
        } else if (Starts(l, ".")) {
            inEntry = false;
            if (l == kInsInstruments)
                section = Instruments;
            else if (l == kInsPatchNames || l == kInsNoteNames || l == kInsControllerNames || l == kInsRPNNames ||
                     l == kInsNRPNNames)
                section = Lists;
            else
                section = Other;
        } else if (Starts(l, "[")) {
            // Set even for a faulty header, so that the lines below it are not reported as
            // standing outside an entry as well.
            inEntry = true;
            if (l.back() != ']' || l.size() < 3) why = "the entry header is not [name]";
        } else if (section == Other) {
        } else if (section == None) {
            why = "stands before the first section";
        } else if (!inEntry) {
            why = "stands outside an entry";
        } else if (section == Instruments) {
            why = InstrumentLineFault(l);
        } else {
            size_t eq = l.find('=');
            Integer n = 0;
            std::string key = eq == std::string::npos ? std::string() : l.substr(0, eq);
            // Comparing the number's own text with the key refuses forms that LeadingNumber would
            // accept, such as "07", "7x" or a key with a leading blank.
            if (eq == std::string::npos || (key != "BasedOn" && (!LeadingNumber(key, n) || std::to_string(n) != key)))
                why = "not a number=name line";
        }
        if (why.empty()) continue;
        // Shortened and stripped of control characters, so that the message stays one readable
        // line.
        std::string shown = l.substr(0, 60);
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
        damage.push_back("line " + std::to_string(i + 1) + ": " + why + ": \"" + shown + "\"");
    }
    return damage;
}
}  // namespace

// Turns the display text made by GetPatchBanks back into a file key: "ALL - General Midi" gives
// "*" and "5 - Strings" gives "5". An empty result means the text names no bank.
std::string InsBankKey(const std::string& BankText)
{
    if (Starts(BankText, "ALL")) return "*";
    Integer n = 0;
    if (!LeadingNumber(BankText, n)) return std::string();
    return std::to_string(n);
}

namespace {
// Lays out empty sections, each led by an empty line and the comment line. The comment in front of
// one section marks the end of the section before it, which AddEntry relies on. The instrument
// section is last and has no comment after it.
void FillSkeleton(std::vector<std::string>& Lines)
{
    Lines.clear();
    Lines.push_back("");
    Lines.push_back(kSectionComment);
    Lines.push_back(kInsPatchNames);
    for (const char* s : {kInsNoteNames, kInsControllerNames, kInsRPNNames, kInsNRPNNames, kInsInstruments}) {
        Lines.push_back("");
        Lines.push_back(kSectionComment);
        Lines.push_back(s);
    }
    Lines.push_back("");
    Lines.push_back("");
}
}  // namespace

// Uses Lines as its work space and leaves it empty, also when saving fails; a caller that needs
// the lines must set them aside.
bool TInstrFile::WriteSkeleton(const std::string& FileName)
{
    FillSkeleton(Lines);
    bool ok = SaveToFile(FileName);
    Lines.clear();
    return ok;
}

void TInstrFile::LoadDefaults()
{
    FillSkeleton(Lines);
    FDamage.clear();
    // The skeleton holds the section lines this needs, so the missing-section failure cannot occur
    // here.
    EnsureGeneralMidi();
}

// An empty result means there is nothing to tell. A load error takes precedence over damaged
// lines, since in that case the file's definitions are not in use.
std::string TInstrFile::LoadMessage(const std::string& FileName) const
{
    if (!FLastError.empty())
        return "The instrument definitions \"" + FileName + "\" could not be loaded: " + FLastError +
               " . The built-in General Midi definitions are used.";
    if (FDamage.empty()) return std::string();
    std::string text = "The instrument definitions \"" + FileName +
                       "\" hold lines that were not understood; the other definitions were loaded:";
    // At most ten lines are listed, then the number of the rest: with 13 faults the text ends in
    // "... and 3 more".
    const size_t shown = std::min<size_t>(FDamage.size(), 10);
    for (size_t i = 0; i < shown; ++i) text += "\n" + FDamage[i];
    if (FDamage.size() > shown) text += "\n... and " + std::to_string(FDamage.size() - shown) + " more";
    return text;
}

void LoadInstrumentDefinitions(TInstrFile& Ins, const std::string& FileName, std::string& Message)
{
    if (!Ins.LoadFromFile(FileName)) {
        // The message is built before LoadDefaults resets the damage list.
        Message = Ins.LoadMessage(FileName);
        Ins.LoadDefaults();
        return;
    }
    Message = Ins.LoadMessage(FileName);
}

// A missing file is first created as an empty skeleton and then read like any other, so a first
// start ends with the General Midi entries in memory. Those entries are not written back here. On
// failure FLastError holds the reason and Lines is as before.
bool TInstrFile::LoadFromFile(const std::string& FileName)
{
    FLastError.clear();
    FDamage.clear();
    std::string path = ResolvePathNoCase(FileName);
    if (!FileExists(path)) {
        // The new file gets the name as the caller gave it, not the resolved one.
        path = FileName;
        // WriteSkeleton empties Lines, so the present content is kept for the case that the load
        // fails later.
        std::vector<std::string> keep = Lines;
        bool written = WriteSkeleton(path);
        Lines = std::move(keep);
        if (!written) {
            FLastError = "Cannot write " + FileName;
            return false;
        }
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        FLastError = "Cannot read " + FileName;
        return false;
    }
    // Read into an object of its own, so that an error halfway leaves this one's lines alone.
    TInstrFile loaded;
    std::string line;
    while (std::getline(in, line)) {
        // SaveToFile ends lines with CR LF and getline removes just the LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        loaded.Lines.push_back(line);
    }
    if (in.bad()) {
        FLastError = "Cannot read " + FileName;
        return false;
    }
    // Scanned before EnsureGeneralMidi inserts lines, so that the reported line numbers are those
    // of the file on disk.
    std::vector<std::string> damage = ScanDamage(loaded.Lines);
    if (!loaded.EnsureGeneralMidi()) {
        FLastError = FileName + ": " + loaded.FLastError;
        return false;
    }
    Lines = std::move(loaded.Lines);
    FDamage = std::move(damage);
    return true;
}

bool TInstrFile::SaveToFile(const std::string& FileName) const
{
    std::string text;
    for (const std::string& l : Lines) text += l + "\r\n";
    return WriteFileAtomically(FileName, text);
}

// Adds the General Midi entries that are missing and leaves existing ones as the user has them. It
// fails when a section line is absent; entries added by earlier steps remain, which is why
// LoadFromFile runs it on a separate object.
bool TInstrFile::EnsureGeneralMidi()
{
    struct Step {
        const char* section;
        const char* name;
        std::vector<std::string> lines;
    };
    std::vector<std::string> patches, drums;
    for (int i = 0; i < 128; ++i) patches.push_back(std::to_string(i) + "=" + kGMPatches[i]);
    for (int i = 0; i < 47; ++i) drums.push_back(std::to_string(35 + i) + "=" + kGMDrums[i]);
    const Step steps[] = {
        {kInsInstruments, kGeneralMidi, {"Control=General Midi", "RPN=General Midi", "Patch[*]=General Midi"}},
        {kInsPatchNames, kGeneralMidi, patches},
        {kInsNoteNames, kGeneralMidiDrums, drums},
        {kInsControllerNames, kGeneralMidi,
         {"0=0-Bank Select", "1=1-Modulation", "7=7-Volume", "10=10-Pan", "11=11-Expression",
          "32=32-Bank Select", "64=64-Pedal Sustain", "91=91-Reverb", "93=93-Chorus", "96=96-Data Entry Low",
          "97=97-Data Entry High", "120=120-All Sound Off", "121=121-Reset All Controllers",
          "123=123-All Notes Off"}},
        {kInsRPNNames, kGeneralMidi, {"0=0-Pitch Bend Sensitivity", "1=1-Fine Tuning", "2=2-Coarse Tuning"}},
        {kInsNRPNNames, kGeneralMidi, {"0=0-Undefined", "1=1-Undefined"}},
    };
    for (const Step& st : steps) {
        // This test ignores case, so an entry "[GENERAL MIDI]" counts as present and no second one
        // is added.
        if (EntryExists(st.section, st.name)) continue;
        if (!AddEntry(st.section, st.name)) {
            FLastError = std::string("the section line \"") + st.section + "\" is missing";
            return false;
        }
        // AddEntry gives no position, so the new header is looked up before its lines are inserted
        // below it.
        Integer h = FindEntry(st.section, st.name);
        Lines.insert(Lines.begin() + h + 1, st.lines.begin(), st.lines.end());
    }
    return true;
}

// Returns the number of lines when nothing matches. The loops that start at the result plus one
// then end at once, and AddEntry tests for that value to detect a missing section.
Integer TInstrFile::FindLineStarting(const std::string& Text) const
{
    for (size_t i = 0; i < Lines.size(); ++i)
        if (Starts(Lines[i], Text)) return static_cast<Integer>(i);
    return static_cast<Integer>(Lines.size());
}

// The result is one past the entry's last line, so Header + 1 up to the result is the entry's
// content, possibly empty. Header must be a valid header position; callers test for -1 first.
Integer TInstrFile::EntryEnd(Integer Header) const
{
    // A header, a section name or a section comment begins something else
    // even where the empty line before it is missing: an entry never runs
    // into its neighbour.
    Integer i = Header + 1;
    while (i < Integer(Lines.size())) {
        const std::string& l = Lines[size_t(i)];
        if (IsEntryEnd(l) || Starts(l, "[") || Starts(l, ".") || Starts(l, ";")) break;
        ++i;
    }
    return i;
}

// Lists the names in file order. Just a section line ends the walk, so comments between entries do
// not cut the list short.
void TInstrFile::GetEntryNames(const std::string& Section, std::vector<std::string>& Names) const
{
    Names.clear();
    Integer s = FindLineStarting(Section);
    for (Integer i = s + 1; i < Integer(Lines.size()); ++i) {
        const std::string& l = Lines[size_t(i)];
        if (Starts(l, ".")) break;
        if (Starts(l, "[")) Names.push_back(HeaderName(l));
    }
}

// Compares without regard to case, unlike FindEntry: a name found here may still give -1 there
// when its case differs.
bool TInstrFile::EntryExists(const std::string& Section, const std::string& Name) const
{
    Integer s = FindLineStarting(Section);
    std::string want = Lower(Name);
    for (Integer i = s + 1; i < Integer(Lines.size()); ++i) {
        const std::string& l = Lines[size_t(i)];
        if (Starts(l, ";")) break;
        if (Starts(l, "[") && Lower(HeaderName(l)) == want) return true;
    }
    return false;
}

// The comparison is exact and the first match wins. -1 means that the section or the entry is
// missing; the editing methods build on this and return false for it.
Integer TInstrFile::FindEntry(const std::string& Section, const std::string& Name) const
{
    Integer s = FindLineStarting(Section);
    for (Integer i = s + 1; i < Integer(Lines.size()); ++i) {
        const std::string& l = Lines[size_t(i)];
        if (Starts(l, ".")) break;
        if (Starts(l, "[") && HeaderName(l) == Name) return i;
    }
    return -1;
}

Integer TInstrFile::FindInstrument(const std::string& Name) const { return FindEntry(kInsInstruments, Name); }

// Builds display texts such as "5 - Strings" in file order, with the all-banks line moved to the
// front. The result has at least one line: an unknown instrument, or one without an all-banks
// line, gets "ALL - General Midi" first.
void TInstrFile::GetPatchBanks(const std::string& Instrument, std::vector<std::string>& Banks) const
{
    Banks.clear();
    Integer h = FindInstrument(Instrument);
    if (h >= 0) {
        for (Integer i = h + 1; i < Integer(Lines.size()); ++i) {
            const std::string& l = Lines[size_t(i)];
            if (Starts(l, "Patch")) {
                size_t close = l.find(']');
                // "Patch[" is six characters long; a bracket before that position would make close
                // - 6 wrap around to a huge length.
                if (close == std::string::npos || close < 6) continue;
                std::string bank = l.substr(6, close - 6);
                // Skips "]=". A line that ends right after the bracket has an empty list name.
                std::string list = close + 2 <= l.size() ? l.substr(close + 2) : std::string();
                if (bank == "*")
                    Banks.insert(Banks.begin(), "ALL - " + list);
                else
                    Banks.push_back(bank + " - " + list);
                continue;
            }
            if (l.empty() || Starts(l, "[") || Starts(l, ".") || Starts(l, ";")) break;
        }
    }
    if (Banks.empty() || !Starts(Banks.front(), "ALL"))
        Banks.insert(Banks.begin(), std::string("ALL - ") + kGeneralMidi);
}

// "0..127" and "1..128" are not entries in the file but built-in lists of 128 plain numbers,
// starting at 0 or at 1. Another name is looked up in the patch names, and "5=Strings" becomes
// "5-Strings". An unknown name leaves the list empty.
void TInstrFile::GetBankPatchNames(const std::string& ListName, std::vector<std::string>& Patches) const
{
    Patches.clear();
    if (ListName == "0..127" || ListName == "1..128") {
        int first = ListName == "0..127" ? 0 : 1;
        for (int i = 0; i < 128; ++i) Patches.push_back(std::to_string(first + i));
        return;
    }
    Integer h = FindEntry(kInsPatchNames, ListName);
    if (h < 0) return;
    for (Integer i = h + 1; i < Integer(Lines.size()); ++i) {
        const std::string& l = Lines[size_t(i)];
        if (Starts(l, "[")) break;
        if (l.empty() || Starts(l, ".") || Starts(l, ";")) continue;
        size_t eq = l.find('=');
        // A BasedOn line names another list and is not a patch; that list is not followed here.
        if (eq == std::string::npos || l.compare(0, eq, "BasedOn") == 0) continue;
        Patches.push_back(l.substr(0, eq) + "-" + l.substr(eq + 1));
    }
}

std::string TInstrFile::GetPatchName(const std::string& ListName, const std::string& PatchNumber) const
{
    Integer patch = 0;
    if (ListName == "0..127") return PatchNumber;
    // Patch numbers count from 0 in the file, so with this list patch 0 is shown as "1". A text
    // without a number is handed back unchanged.
    if (ListName == "1..128") return LeadingNumber(PatchNumber, patch) ? std::to_string(patch + 1) : PatchNumber;
    if (!LeadingNumber(PatchNumber, patch)) return std::string();
    Integer h = FindEntry(kInsPatchNames, ListName);
    if (h < 0) return std::string();
    for (Integer i = h + 1; i < EntryEnd(h); ++i) {
        const std::string& l = Lines[size_t(i)];
        Integer n = 0;
        // Compared as numbers, so PatchNumber may be a display text: "5-Strings" finds the line
        // "5=...".
        if (l.find('=') != std::string::npos && LeadingNumber(l, n) && n == patch)
            return std::to_string(patch) + "-" + After(l, '=');
    }
    return std::string();
}

void TInstrFile::GetNamedList(const std::string& Section, const std::string& Name,
                              std::vector<std::string>& List) const
{
    List.clear();
    // Decided before the lookup, so the result is empty even if the file holds note names under
    // this name.
    if (Section == kInsNoteNames && Name == kGeneralMidi) return;
    if (Name == "0..127") {
        for (int n = -24; n <= 127; ++n) List.push_back(std::to_string(n));
        return;
    }
    Integer h = FindEntry(Section, Name);
    if (h < 0) return;
    for (Integer i = h + 1; i < Integer(Lines.size()); ++i) {
        const std::string& l = Lines[size_t(i)];
        if (Starts(l, "[") || Starts(l, ";")) break;
        if (l.empty() || Starts(l, ".")) continue;
        size_t eq = l.find('=');
        // Lines without a key in front of "=" cannot be list items and are passed over.
        if (eq == std::string::npos || eq == 0) continue;
        std::string key = l.substr(0, eq);
        if (key == "BasedOn") continue;
        List.push_back(key + "=" + l.substr(eq + 1));
    }
}

// Key is matched as the start of a line, so "Patch" asks for a patch line of any bank, whereas
// "RPN" does not match "NRPN=".
bool TInstrFile::InstrumentHasKey(const std::string& Instrument, const std::string& Key) const
{
    Integer h = FindInstrument(Instrument);
    if (h < 0) return false;
    for (Integer i = h + 1; i < EntryEnd(h); ++i)
        if (Starts(Lines[size_t(i)], Key)) return true;
    return false;
}

// Reads inside the instrument's own entry only: an instrument without the
// key must not take the value of the instrument after it.
std::string TInstrFile::ReadInstrumentValue(const std::string& Instrument, const std::string& Key) const
{
    Integer h = FindInstrument(Instrument);
    if (h < 0) return std::string();
    for (Integer i = h + 1; i < EntryEnd(h); ++i) {
        const std::string& l = Lines[size_t(i)];
        if (Starts(l, ";") || Starts(l, "[") || Starts(l, ".")) break;
        if (Starts(l, Key)) {
            // The search begins behind the key, so the value is what follows the first "=" after
            // it; further "=" signs stay part of the value.
            size_t eq = l.find('=', Key.size());
            return eq == std::string::npos ? std::string() : l.substr(eq + 1);
        }
    }
    return std::string();
}

std::string TInstrFile::GetPatchBankName(const std::string& Instrument, const std::string& Bank) const
{
    // The closing bracket is part of the key, so bank 1 does not match the line of bank 12.
    return ReadInstrumentValue(Instrument, "Patch[" + Bank + "]");
}

// Chooses the note name list for a bank and patch by falling back step by step: the exact pair,
// the bank with any patch, any bank with the patch, then "*,*", and at last Diatonic. With
// Key[0,*]=A and Key[*,5]=B, bank 0 patch 5 gives A, bank 1 patch 5 gives B, and bank 1 patch 6
// gives Diatonic. Without UseDefault just the exact pair counts.
std::string TInstrFile::GetKeyNamesName(const std::string& Instrument, const std::string& BankText,
                                        const std::string& PatchText, bool UseDefault) const
{
    std::string bank = InsBankKey(BankText), patch = PatchKey(PatchText);
    Integer h = FindInstrument(Instrument);
    bool anyKey = false;
    std::string exact, bankFallback, patchFallback, general;
    // Kept apart from the text because an exact line may name an empty list, and that still has to
    // win over the fallbacks.
    bool haveExact = false;
    if (h >= 0) {
        for (Integer i = h + 1; i < EntryEnd(h); ++i) {
            const std::string& l = Lines[size_t(i)];
            if (!Starts(l, "Key[")) continue;
            anyKey = true;
            size_t comma = l.find(',', 4), close = l.find(']', 4);
            if (comma == std::string::npos || close == std::string::npos || comma > close) continue;
            std::string b = l.substr(4, comma - 4), p = l.substr(comma + 1, close - comma - 1);
            std::string list = close + 2 <= l.size() ? l.substr(close + 2) : std::string();
            // Tested first, so when the caller asks for "*" itself, the line with "*" counts as
            // the exact one.
            if (b == bank && p == patch) {
                exact = list;
                haveExact = true;
            } else if (b == bank && p == "*") {
                bankFallback = list;
            } else if (b == "*" && p == patch) {
                patchFallback = list;
            } else if (b == "*" && p == "*") {
                general = list;
            }
        }
    }
    if (!anyKey) return UseDefault ? kDiatonic : std::string();
    if (haveExact) return exact;
    if (!UseDefault) return std::string();
    if (!bankFallback.empty()) return bankFallback;
    if (!patchFallback.empty()) return patchFallback;
    if (!general.empty()) return general;
    return kDiatonic;
}

// Replaces the lines of an existing entry and leaves its header. List is inserted as it is, so its
// lines must not be empty or begin with "[", "." or ";", because EntryEnd would end the entry
// there.
bool TInstrFile::PutNamedList(const std::string& Section, const std::string& Name,
                              const std::vector<std::string>& List)
{
    Integer s = FindLineStarting(Section);
    Integer h = -1;
    for (Integer i = s + 1; i < Integer(Lines.size()); ++i) {
        const std::string& l = Lines[size_t(i)];
        if (Starts(l, ";") || Starts(l, ".")) return false;
        if (Starts(l, "[") && HeaderName(l) == Name) {
            h = i;
            break;
        }
    }
    if (h < 0) return false;
    // The erase stops before the line that ends the entry, so the separating empty line survives.
    Lines.erase(Lines.begin() + h + 1, Lines.begin() + EntryEnd(h));
    Lines.insert(Lines.begin() + h + 1, List.begin(), List.end());
    return true;
}

bool TInstrFile::AddEntry(const std::string& Section, const std::string& Name)
{
    Integer s = FindLineStarting(Section);
    if (s >= Integer(Lines.size())) return false;
    Integer c = s + 1;
    while (c < Integer(Lines.size()) && !Starts(Lines[size_t(c)], ";")) ++c;
    // Before the line that precedes the comment (the empty line that ends
    // the section), never above the section's own header.
    Integer at = std::max(c - 1, s + 1);
    Lines.insert(Lines.begin() + at, {"", "[" + Name + "]", ""});
    return true;
}

bool TInstrFile::AddNamedList(const std::string& Section, const std::string& Name,
                              const std::vector<std::string>& List)
{
    // PutNamedList fills existing entries only, so the header has to be made first.
    return AddEntry(Section, Name) && PutNamedList(Section, Name, List);
}

// Removes the header and the content; the empty line that ended the entry stays behind.
bool TInstrFile::DeleteEntry(const std::string& Section, const std::string& Name)
{
    Integer h = FindEntry(Section, Name);
    if (h < 0) return false;
    Lines.erase(Lines.begin() + h, Lines.begin() + EntryEnd(h));
    return true;
}

// Changes the header line alone. Instrument lines that refer to the entry by its old name, such as
// "Patch[*]=Name", are left as they are.
bool TInstrFile::RenameEntry(const std::string& Section, const std::string& OldName, const std::string& NewName)
{
    Integer h = FindEntry(Section, OldName);
    if (h < 0) return false;
    Lines[size_t(h)] = "[" + NewName + "]";
    return true;
}

// Goes in directly before the next comment line, or at the end of all lines when there is none,
// which is the case in the skeleton. The entry needs no empty line after it, since EntryEnd also
// stops at a comment and at the end.
bool TInstrFile::AddInstrument(const std::string& Name)
{
    Integer s = FindLineStarting(kInsInstruments);
    if (s >= Integer(Lines.size())) return false;
    Integer c = s + 1;
    while (c < Integer(Lines.size()) && !Starts(Lines[size_t(c)], ";")) ++c;
    Lines.insert(Lines.begin() + c, {"", "[" + Name + "]"});
    return true;
}

bool TInstrFile::DeleteInstrument(const std::string& Name) { return DeleteEntry(kInsInstruments, Name); }

bool TInstrFile::CopyInstrument(const std::string& Name, const std::string& NewName)
{
    Integer h = FindInstrument(Name);
    if (h < 0) return false;
    Integer e = EntryEnd(h);
    // Right after the copied instrument's last line, as an empty line and
    // the new entry: the line that ended the original (an empty line, the
    // next header, or the end) now ends the copy, so both stay whole.
    std::vector<std::string> copy = {"", "[" + NewName + "]"};
    // Gathered in a separate vector because a vector must not insert a range of its own elements
    // into itself.
    copy.insert(copy.end(), Lines.begin() + h + 1, Lines.begin() + e);
    Lines.insert(Lines.begin() + e, copy.begin(), copy.end());
    return true;
}

bool TInstrFile::RenameInstrument(const std::string& OldName, const std::string& NewName)
{
    return RenameEntry(kInsInstruments, OldName, NewName);
}

// Changes an existing value only; false tells the caller that the line is not there, and
// InsertInstrumentValue can then add it. Key matches as a line start, so it should be the complete
// text before the "=".
bool TInstrFile::WriteInstrumentValue(const std::string& Instrument, const std::string& Key,
                                      const std::string& Value)
{
    Integer h = FindInstrument(Instrument);
    if (h < 0) return false;
    for (Integer i = h + 1; i < EntryEnd(h); ++i)
        if (Starts(Lines[size_t(i)], Key)) {
            Lines[size_t(i)] = Key + "=" + Value;
            return true;
        }
    return false;
}

// Removes the first matching line and stops, so the shifted positions behind it are not used
// again.
bool TInstrFile::DeleteInstrumentValue(const std::string& Instrument, const std::string& Key)
{
    Integer h = FindInstrument(Instrument);
    if (h < 0) return false;
    for (Integer i = h + 1; i < EntryEnd(h); ++i)
        if (Starts(Lines[size_t(i)], Key)) {
            Lines.erase(Lines.begin() + i);
            return true;
        }
    return false;
}

// Keeps the value lines at the top of the entry in the fixed order of the table. The loop steps
// over the lines that belong before Key: inserting "NRPN" below "Control=" and "RPN=" passes both
// and lands third. A key outside the table goes after all four. An existing line with the same key
// is not looked for.
bool TInstrFile::InsertInstrumentValue(const std::string& Instrument, const std::string& Key,
                                       const std::string& Value)
{
    static const char* const order[] = {"BankSelMethod", "Control", "RPN", "NRPN"};
    Integer h = FindInstrument(Instrument);
    if (h < 0) return false;
    Integer at = h + 1;
    for (const char* k : order) {
        if (Key == k) break;
        if (at < Integer(Lines.size()) && Starts(Lines[size_t(at)], std::string(k) + "=")) ++at;
    }
    Lines.insert(Lines.begin() + at, Key + "=" + Value);
    return true;
}

// Numbers the entries but reads nothing; the instrument names stay empty until Load or SetFileName
// is called.
TPortMapFile::TPortMapFile() : FFileName(SystemDir + "Config/envPortMap.env")
{
    for (int p = 1; p <= kPortMapPorts; ++p)
        for (int c = 1; c <= kPortMapChannels; ++c) {
            TPortMapEntry& e = FEntries[IndexOf(p, c)];
            e.Port = static_cast<SmallInt>(p);
            e.Channel = static_cast<Byte>(c);
        }
}

// Maps any input to a valid position, row by row: port 2, channel 3 gives kPortMapChannels + 2. An
// impossible port becomes port 1, while a channel is moved to the nearer end of its range.
int TPortMapFile::IndexOf(Integer Port, Integer Channel)
{
    if (Port < 1 || Port > kPortMapPorts) Port = 1;
    if (Channel < 1) Channel = 1;
    if (Channel > kPortMapChannels) Channel = kPortMapChannels;
    return (Port - 1) * kPortMapChannels + (Channel - 1);
}

// Loads at once, which replaces the names in memory, including changes not yet saved.
void TPortMapFile::SetFileName(const std::string& FileName)
{
    FFileName = FileName;
    Load();
}

void TPortMapFile::Load()
{
    // The defaults go to the file first and are then read back below, so both cases share one
    // path. If they cannot be written, the reads find no keys and the names come out empty.
    if (!FileExists(FFileName)) WriteDefaults();
    TIniFile ini(FFileName);
    for (int p = 1; p <= kPortMapPorts; ++p)
        for (int c = 1; c <= kPortMapChannels; ++c) {
            TPortMapEntry& e = FEntries[IndexOf(p, c)];
            e.Port = static_cast<SmallInt>(p);
            e.Channel = static_cast<Byte>(c);
            // Keys have the form port/channel, so port 2, channel 10 is "2/10".
            e.Instrument = ini.ReadString("PORTMAP", std::to_string(p) + "/" + std::to_string(c), "");
            if (e.Instrument.size() > kPortMapInstrumentMax) e.Instrument.resize(kPortMapInstrumentMax);
        }
}

bool TPortMapFile::Save() const
{
    TIniFile ini(FFileName);
    // One batch for all the keys; otherwise each WriteString would rewrite the whole file.
    ini.BeginUpdate();
    for (int p = 1; p <= kPortMapPorts; ++p)
        for (int c = 1; c <= kPortMapChannels; ++c)
            ini.WriteString("PORTMAP", std::to_string(p) + "/" + std::to_string(c),
                            FEntries[IndexOf(p, c)].Instrument);
    return ini.EndUpdate();
}

// Writes to the file alone and leaves the entries in memory untouched, which is why it can be
// const.
bool TPortMapFile::WriteDefaults() const
{
    TIniFile ini(FFileName);
    ini.BeginUpdate();
    for (int p = 1; p <= kPortMapPorts; ++p)
        for (int c = 1; c <= kPortMapChannels; ++c)
            ini.WriteString("PORTMAP", std::to_string(p) + "/" + std::to_string(c), "General Midi");
    return ini.EndUpdate();
}

const ShortString& TPortMapFile::Instrument(Integer Port, Integer Channel) const
{
    return FEntries[IndexOf(Port, Channel)].Instrument;
}

void TPortMapFile::SetInstrument(Integer Port, Integer Channel, const ShortString& Name)
{
    // Cut to the same length as in Load, so the name in memory matches what a later load gives.
    FEntries[IndexOf(Port, Channel)].Instrument = Name.substr(0, kPortMapInstrumentMax);
}

// Finds where the Patch and Key lines may start. The value lines are accepted in any order, but
// the first other line ends the run, even if more value lines follow it.
Integer TInstrFile::AfterValueLines(Integer Header) const
{
    Integer i = Header + 1;
    while (i < Integer(Lines.size())) {
        const std::string& l = Lines[size_t(i)];
        if (!Starts(l, "BankSelMethod=") && !Starts(l, "Control=") && !Starts(l, "RPN=") && !Starts(l, "NRPN="))
            break;
        ++i;
    }
    return i;
}

// Changes the list of a bank that already has a line. An instrument without any Patch line gets
// this one as its first; if it has Patch lines but none for this bank, the result is false, and
// AddPatchBankLine is the method that adds one.
bool TInstrFile::SetPatchBankLine(const std::string& Instrument, const std::string& Bank,
                                  const std::string& ListName)
{
    Integer h = FindInstrument(Instrument);
    if (h < 0) return false;
    const std::string line = "Patch[" + Bank + "]=" + ListName;
    if (!InstrumentHasKey(Instrument, "Patch")) {
        Lines.insert(Lines.begin() + AfterValueLines(h), line);
        return true;
    }
    const std::string key = "Patch[" + Bank + "]";
    for (Integer i = h + 1; i < EntryEnd(h); ++i)
        if (Starts(Lines[size_t(i)], key + "=")) {
            Lines[size_t(i)] = line;
            return true;
        }
    return false;
}

// Inserts in ascending bank order without looking for an existing line of the same bank. With
// banks 0 and 5 present, bank 3 goes before 5 and bank 9 after it.
bool TInstrFile::AddPatchBankLine(const std::string& Instrument, const std::string& Bank,
                                  const std::string& ListName)
{
    Integer h = FindInstrument(Instrument);
    if (h < 0) return false;
    const std::string line = "Patch[" + Bank + "]=" + ListName;
    Integer bank = 0;
    bool numbered = Bank != "*" && LeadingNumber(Bank, bank);
    Integer lastNumbered = -1, end = EntryEnd(h);
    // end can be computed once, because an insert in this loop returns right away.
    for (Integer i = h + 1; i < end; ++i) {
        Integer b = 0;
        if (!NumberedPatchBank(Lines[size_t(i)], b)) continue;
        if (numbered && b > bank) {
            Lines.insert(Lines.begin() + i, line);
            return true;
        }
        lastNumbered = i;
    }
    if (lastNumbered >= 0 && numbered) {
        Lines.insert(Lines.begin() + lastNumbered + 1, line);
        return true;
    }
    if (!numbered) {
        // The all-banks line follows the numbered ones.
        Integer at = lastNumbered >= 0 ? lastNumbered + 1 : AfterValueLines(h);
        Lines.insert(Lines.begin() + at, line);
        return true;
    }
    // This is the first numbered bank; placed directly after the value lines, it stands ahead of a
    // "Patch[*]" line.
    Lines.insert(Lines.begin() + AfterValueLines(h), line);
    return true;
}

// Clears a bank out of the instrument: its Patch line and its Key and Drum lines for any patch.
// "ALL" removes the lines written with "*", not those of the numbered banks. The result tells
// whether something was removed.
bool TInstrFile::RemoveBankLines(const std::string& Instrument, const std::string& BankText)
{
    Integer h = FindInstrument(Instrument);
    std::string bank = InsBankKey(BankText);
    if (h < 0 || bank.empty()) return false;
    bool removed = false;
    // The end is computed again on each pass because an erase shortens the entry.
    for (Integer i = h + 1; i < EntryEnd(h);) {
        const std::string& l = Lines[size_t(i)];
        std::string b, p;
        bool match = Starts(l, "Patch[" + bank + "]") ||
                     ((SplitKeyLine(l, "Key[", b, p) || SplitKeyLine(l, "Drum[", b, p)) && b == bank);
        if (match) {
            // i stays where it is, since the next line has moved into this position.
            Lines.erase(Lines.begin() + i);
            removed = true;
        } else {
            ++i;
        }
    }
    return removed;
}

// Replaces the line of the same bank and patch, or inserts one so that Key lines stay sorted by
// bank and then patch, with "*" first. Among Key[*,*], Key[0,5] and Key[1,*], a new Key[0,7]
// passes the first two and goes before the third. The scan stops at the first greater key, so it
// relies on the lines already being in order.
bool TInstrFile::SetKeyNamesLine(const std::string& Instrument, const std::string& BankText,
                                 const std::string& PatchText, const std::string& ListName)
{
    Integer h = FindInstrument(Instrument);
    std::string bank = InsBankKey(BankText), patch = PatchKey(PatchText);
    // A text from which no bank or patch can be read would otherwise produce a line like
    // "Key[,5]=".
    if (h < 0 || bank.empty() || patch.empty()) return false;
    const std::string line = "Key[" + bank + "," + patch + "]=" + ListName;
    Integer end = EntryEnd(h), firstDrum = -1, lastKey = -1;
    for (Integer i = h + 1; i < end; ++i) {
        const std::string& l = Lines[size_t(i)];
        std::string b, p;
        if (SplitKeyLine(l, "Key[", b, p)) {
            if (b == bank && p == patch) {
                Lines[size_t(i)] = line;
                return true;
            }
            Integer rb = KeyRank(b), rp = KeyRank(p), nb = KeyRank(bank), np = KeyRank(patch);
            if (rb > nb || (rb == nb && rp > np)) {
                Lines.insert(Lines.begin() + i, line);
                return true;
            }
            lastKey = i;
        } else if (Starts(l, "Drum[") && firstDrum < 0) {
            firstDrum = i;
        }
    }
    // After the last Key line, else before the Drum lines, else at the end
    // of the entry: Key lines stay ahead of the Drum lines.
    Integer at = lastKey >= 0 ? lastKey + 1 : (firstDrum >= 0 ? firstDrum : end);
    Lines.insert(Lines.begin() + at, line);
    return true;
}
