// Ini file: "[Section]" headers and "Key=Value" lines, looked up without
// regard to case. The whole file is held in memory; every write goes to disk
// at once (unless a batch is open), through a temporary file renamed over the
// old one, so a crash never leaves a half-written file behind. Numbers are
// read and written with "." as the decimal separator whatever the locale.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/base/qntypes.h"

class TIniFile {
public:
    explicit TIniFile(std::string fileName);
    ~TIniFile();

    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const std::string& FileName() const { return FFileName; }

    // Reads the file again from disk, dropping what is held in memory.
    void Reload();

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def) const;
    // A missing key or a text that is not a whole 32-bit number gives def.
    Integer ReadInteger(const std::string& section, const std::string& key, Integer def) const;
    // True for any integer other than 0; a non-number gives def.
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    // Only "." is a decimal separator; a text that is not a number gives def.
    double ReadFloat(const std::string& section, const std::string& key, double def) const;

    // Each write flushes the file (see BeginUpdate). They return false when
    // the file could not be written; the value is kept in memory regardless.
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool WriteInteger(const std::string& section, const std::string& key, Integer value);
    bool WriteBool(const std::string& section, const std::string& key, bool value);  // "1" / "0"
    // Shortest text that reads back as the same double (1.0 is "1").
    bool WriteFloat(const std::string& section, const std::string& key, double value);
    // Shortest text that reads back as the same 32-bit float (0.1f is "0.1").
    bool WriteSingle(const std::string& section, const std::string& key, Single value);

    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    // Key names of a section in file order.
    std::vector<std::string> ReadSection(const std::string& section) const;
    std::vector<std::string> ReadSections() const;
    bool EraseSection(const std::string& section);
    bool DeleteKey(const std::string& section, const std::string& key);

    // Between BeginUpdate and the matching EndUpdate writes stay in memory;
    // EndUpdate flushes once. Nestable.
    void BeginUpdate();
    bool EndUpdate();

    // Writes the whole file now (temporary file + rename).
    bool UpdateFile();
    const std::string& LastError() const { return FLastError; }

private:
    struct TLine {
        std::string Key;  // empty for a comment or blank line kept as it was
        std::string Value;
        std::string Raw;
    };
    struct TSection {
        std::string Name;
        std::vector<TLine> Lines;
        // Upper-cased key -> index in Lines, so that reading a file and
        // looking keys up stay linear in its size.
        std::unordered_map<std::string, size_t> KeyIndex;
        void IndexKeys();
    };

    const TSection* FindSection(const std::string& name) const;
    TSection* FindSection(const std::string& name);
    TSection& AddSection(const std::string& name);
    void IndexSections();
    const TLine* FindKey(const std::string& section, const std::string& key) const;
    bool SetValue(const std::string& section, const std::string& key, const std::string& value);
    bool Changed();

    std::string FFileName;
    std::vector<std::string> FPreamble;  // lines before the first section
    std::vector<TSection> FSections;
    std::unordered_map<std::string, size_t> FSectionIndex;  // upper-cased name -> index
    int FUpdateCount = 0;
    bool FDirty = false;
    std::string FLastError;
};

// Number texts shared by the ini file and its users: locale-free, "." only.
bool IniTextToInteger(const std::string& text, Integer& value);
bool IniTextToFloat(const std::string& text, double& value);
std::string IniFloatToText(double value);
std::string IniSingleToText(Single value);

// Writes data to path through a temporary file beside it that is renamed
// over the target once complete. Returns false (and an error text) on failure;
// the old file is then left as it was.
bool WriteFileAtomically(const std::string& path, const std::string& data, std::string* error = nullptr);
