// The instrument definitions ("Config/envInstr.Ins") and the port map
// ("Config/envPortMap.env") that the application object owns for the
// sequencer: the instrument file describes external MIDI instruments by
// named lists of patch, note, controller, RPN and NRPN names; the port map
// names one instrument per output port and channel.
#pragma once

#include <string>
#include <vector>

#include "foundation/base/qntypes.h"

// Section names of the instrument file, in the order of the default file.
extern const char* const kInsPatchNames;       // ".Patch Names"
extern const char* const kInsNoteNames;        // ".Note Names"
extern const char* const kInsControllerNames;  // ".Controller Names"
extern const char* const kInsRPNNames;         // ".RPN Names"
extern const char* const kInsNRPNNames;        // ".NRPN Names"
extern const char* const kInsInstruments;      // ".Instrument Definitions"
// The built-in instrument and list name, and the pseudo lists that are
// never stored as entries.
extern const char* const kGeneralMidi;         // "General Midi"
extern const char* const kGeneralMidiDrums;    // "General Midi Drums"
extern const char* const kDiatonic;            // "Diatonic": no note-name list applies

// A line editor over the instrument definitions text: queries scan the lines,
// changes insert, replace or delete lines, and the file is written back line
// for line, so comments and lines of any other form survive. Indexes are
// line indexes; -1 means not found.
class TInstrFile {
public:
    TInstrFile() = default;

    // When the file does not exist, first writes the empty skeleton there.
    // Then the lines are read and the built-in General Midi entries added.
    // A file that cannot be read, or that lacks one of the six sections, is
    // refused: false, LastError() tells why, and the lines stay as they were.
    bool LoadFromFile(const std::string& FileName);
    bool SaveToFile(const std::string& FileName) const;
    bool WriteSkeleton(const std::string& FileName);
    // The lines of the default file without touching any file: the skeleton
    // and the built-in General Midi entries.
    void LoadDefaults();
    // Adds whichever built-in General Midi entries are missing; false when a
    // section to hold one is missing (the lines may then be partly extended).
    bool EnsureGeneralMidi();
    const std::string& LastError() const { return FLastError; }
    // Lines of the last load that are not of the file's forms, each as
    // "line N: why: text" (N counting from 1). They stay in the file as they
    // are; every other definition loads. Empty for a sound file.
    const std::vector<std::string>& Damage() const { return FDamage; }
    // One message for the user about the last load: why it was refused, or
    // which lines were not understood; empty when it loaded cleanly.
    std::string LoadMessage(const std::string& FileName) const;

    // ---- Lookups ----
    // Index of the first line beginning with Text; the line count when none.
    Integer FindLineStarting(const std::string& Text) const;
    void GetEntryNames(const std::string& Section, std::vector<std::string>& Names) const;
    // The one comparison that ignores case.
    bool EntryExists(const std::string& Section, const std::string& Name) const;
    Integer FindEntry(const std::string& Section, const std::string& Name) const;
    Integer FindInstrument(const std::string& Name) const;
    // Bank texts ("ALL - list" first, then "bank - list").
    void GetPatchBanks(const std::string& Instrument, std::vector<std::string>& Banks) const;
    // Patch texts "n-name" of a ".Patch Names" list, or plain numbers for the
    // pseudo lists "0..127" and "1..128".
    void GetBankPatchNames(const std::string& ListName, std::vector<std::string>& Patches) const;
    // "n-name" of one patch; empty when the list names none.
    std::string GetPatchName(const std::string& ListName, const std::string& PatchNumber) const;
    // The key=value lines of an entry ("BasedOn" left out).
    void GetNamedList(const std::string& Section, const std::string& Name,
                      std::vector<std::string>& List) const;
    bool InstrumentHasKey(const std::string& Instrument, const std::string& Key) const;
    std::string ReadInstrumentValue(const std::string& Instrument, const std::string& Key) const;
    // Bank as written inside the brackets: a number or "*".
    std::string GetPatchBankName(const std::string& Instrument, const std::string& Bank) const;
    // The note-name list for a bank text and a patch text.
    std::string GetKeyNamesName(const std::string& Instrument, const std::string& BankText,
                                const std::string& PatchText, bool UseDefault) const;

    // ---- Changes ----
    bool PutNamedList(const std::string& Section, const std::string& Name,
                      const std::vector<std::string>& List);
    bool AddEntry(const std::string& Section, const std::string& Name);
    bool AddNamedList(const std::string& Section, const std::string& Name,
                      const std::vector<std::string>& List);
    bool DeleteEntry(const std::string& Section, const std::string& Name);
    bool RenameEntry(const std::string& Section, const std::string& OldName, const std::string& NewName);
    bool AddInstrument(const std::string& Name);
    bool DeleteInstrument(const std::string& Name);
    bool CopyInstrument(const std::string& Name, const std::string& NewName);
    bool RenameInstrument(const std::string& OldName, const std::string& NewName);
    bool WriteInstrumentValue(const std::string& Instrument, const std::string& Key, const std::string& Value);
    bool DeleteInstrumentValue(const std::string& Instrument, const std::string& Key);
    bool InsertInstrumentValue(const std::string& Instrument, const std::string& Key, const std::string& Value);
    // Bank as written inside the brackets: a number or "*".
    bool SetPatchBankLine(const std::string& Instrument, const std::string& Bank, const std::string& ListName);
    bool AddPatchBankLine(const std::string& Instrument, const std::string& Bank, const std::string& ListName);
    // Deletes the Patch, Key and Drum lines of a bank text.
    bool RemoveBankLines(const std::string& Instrument, const std::string& BankText);
    bool SetKeyNamesLine(const std::string& Instrument, const std::string& BankText,
                         const std::string& PatchText, const std::string& ListName);

    std::vector<std::string> Lines;

private:
    // First line after the entry's header that ends it (an empty line, the
    // next header, section name or section comment, or the end of the list).
    Integer EntryEnd(Integer Header) const;
    // First line after the header and the value lines that follow it.
    Integer AfterValueLines(Integer Header) const;
    std::string FLastError;
    std::vector<std::string> FDamage;
};

// The application's load of its definitions: a file that is refused leaves
// the built-in defaults in use (the file itself is kept as it is, so nothing
// is lost before the user mends it). Message tells the user what was wrong;
// empty when the file loaded cleanly.
void LoadInstrumentDefinitions(TInstrFile& Ins, const std::string& FileName, std::string& Message);

// "*" for a bank text beginning with "ALL", else the number before its first
// "-"; empty when the text holds no number.
std::string InsBankKey(const std::string& BankText);

constexpr int kPortMapPorts = 16;
constexpr int kPortMapChannels = 16;
constexpr size_t kPortMapInstrumentMax = 128;

struct TPortMapEntry {
    SmallInt Port = 0;
    Byte Channel = 0;
    ShortString Instrument;
};

class TPortMapFile {
public:
    // The file name is SystemDir + "Config/envPortMap.env"; nothing is loaded.
    TPortMapFile();

    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& FileName);  // and Load
    void Load();
    bool Save() const;
    bool WriteDefaults() const;

    // Port and channel 1..16; a port outside that range counts as port 1.
    const ShortString& Instrument(Integer Port, Integer Channel) const;
    void SetInstrument(Integer Port, Integer Channel, const ShortString& Name);
    const TPortMapEntry& Entry(Integer Index) const { return FEntries[Index]; }

private:
    static int IndexOf(Integer Port, Integer Channel);
    std::string FFileName;
    TPortMapEntry FEntries[kPortMapPorts * kPortMapChannels];
};
