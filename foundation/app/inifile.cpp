/*
 * Holds an ini file as a list of sections, each a list of lines, with hash indexes from folded
 * names to positions. Reload builds this model from disk, the read methods look values up through
 * the indexes, and the write methods go through SetValue to Changed, which writes the file or
 * leaves it marked dirty while a batch is open. Any edit that shifts positions has to rebuild the
 * index concerned. UpdateFile turns the model back into text and hands it to WriteFileAtomically,
 * which other code can also call directly.
 */
#include "foundation/app/inifile.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "foundation/base/qnstreams.h"

namespace {

// Folds ASCII letters only, whatever the locale; other bytes must match exactly. Folded uses the
// same rule, so the scans in EraseSection and DeleteKey agree with the index lookups.
bool SameText(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return false;
    }
    return true;
}

// The key of the lookup tables: case folded as SameText compares.
std::string Folded(const std::string& s)
{
    std::string f = s;
    for (char& c : f)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return f;
}

// The result points into the caller's characters and is valid while they live; Reload keeps its
// text buffer alive for the whole parse.
std::string_view TrimView(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return s.substr(b, e - b);
}

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return s.substr(b, e - b);
}

}  // namespace

// value is written on success only, so a caller can preset its default. "-12" and "$1F" (31) are
// accepted; "12a", "$" and an empty text are refused.
bool IniTextToInteger(const std::string& text, Integer& value)
{
    std::string t = Trim(text);
    if (t.empty()) return false;
    bool neg = false;
    size_t p = 0;
    if (t[p] == '-' || t[p] == '+') {
        neg = t[p] == '-';
        ++p;
    }
    int base = 10;
    // Hand-edited files may hold hex the way the old run-time library read it.
    if (p < t.size() && t[p] == '$') {
        base = 16;
        ++p;
    } else if (p + 1 < t.size() && t[p] == '0' && (t[p + 1] == 'x' || t[p + 1] == 'X')) {
        base = 16;
        p += 2;
    }
    if (p >= t.size()) return false;
    // Parsed in 64 bits, so that the digits of -2147483648 fit before the sign is applied and
    // larger numbers reach the range check below.
    int64_t v = 0;
    auto r = std::from_chars(t.data() + p, t.data() + t.size(), v, base);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
    if (neg) v = -v;
    // Applies to unsigned hex only: decimal 4294967295 fails the range check instead of wrapping.
    if (base == 16 && !neg && v > INT32_MAX && v <= static_cast<int64_t>(UINT32_MAX))
        v = static_cast<int32_t>(static_cast<uint32_t>(v));  // $FFFFFFFF is -1
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<Integer>(v);
    return true;
}

bool IniTextToFloat(const std::string& text, double& value)
{
    std::string t = Trim(text);
    if (t.empty()) return false;
    const char* b = t.data();
    // from_chars takes a minus sign but no plus sign.
    if (*b == '+') ++b;
    double v = 0;
    auto r = std::from_chars(b, t.data() + t.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
    // from_chars also reads "inf" and "nan" as numbers.
    if (!std::isfinite(v)) return false;
    value = v;
    return true;
}

std::string IniFloatToText(double value)
{
    char buf[64];
    // Without a precision to_chars gives the shortest text that reads back exactly, which for a
    // double is far below 64 characters, so there is no overflow to handle.
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string IniSingleToText(Single value)
{
    char buf[64];
    // The float overload matters: 0.1f widened to double would come out as 0.10000000149011612.
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

// Works in one of two ways: through an unnamed file that gets its name at the end, or, where that
// cannot be opened, through a named temporary file. In both the data is synced before it replaces
// the target, so the new name does not point at unwritten content.
bool WriteFileAtomically(const std::string& path, const std::string& data, std::string* error)
{
    // Reads errno for its text, which is why the failure paths below save errno before close and
    // unlink and restore it afterwards.
    auto fail = [&](const std::string& what) {
        if (error) *error = what + " " + path + ": " + std::strerror(errno);
        return false;
    };
    RemoveStaleTempFiles(path);
    // The process id keeps two processes that save the same file from sharing a temporary name.
    std::string tmp = path + ".tmp" + std::to_string(::getpid());
    // Unnamed while it is written, so a killed save leaves nothing behind;
    // named only for the rename.
    const int unnamed = OpenUnnamedBeside(path);
    int fd = unnamed >= 0 ? unnamed : ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail("cannot create");
    // There is no named file to remove on this route; the unlink after a write error then gets an
    // empty path and does nothing.
    if (unnamed >= 0) tmp.clear();
    size_t done = 0;
    while (done < data.size()) {
        // write may take fewer bytes than asked, so the loop continues from done until everything
        // is out.
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            errno = e;
            return fail("cannot write");
        }
        done += static_cast<size_t>(n);
    }
    if (unnamed >= 0) {
        const bool ok = ::fsync(fd) == 0 && PublishUnnamed(fd, path + ".tmp" + std::to_string(::getpid()), path);
        const int e = errno;
        ::close(fd);
        errno = e;
        return ok ? true : fail("cannot replace");
    }
    // A late write error can show up at fsync or close, so both must succeed before the old file
    // is replaced.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        errno = e;
        return fail("cannot write");
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        errno = e;
        return fail("cannot replace");
    }
    return true;
}

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) { Reload(); }

TIniFile::~TIniFile()
{
    // Catches changes that are still unsaved, such as those of a batch left open or of a write
    // that failed earlier.
    if (FDirty) UpdateFile();
}

// A file that cannot be opened leaves an empty model, so a new ini file starts simply by writing
// to it. Unsaved changes are lost, because the dirty mark is cleared along with the data.
void TIniFile::Reload()
{
    FPreamble.clear();
    FSections.clear();
    FSectionIndex.clear();
    FDirty = false;
    std::ifstream in(FFileName, std::ios::binary);
    if (!in) return;
    // The whole file at once, its lines cut as views: a file of many short
    // lines costs a few copies per line, not a stream read and a dozen.
    std::ostringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    const std::string_view all(text);
    // SIZE_MAX stands for "no section yet"; lines read in that state go to the preamble.
    size_t cur = SIZE_MAX;
    for (size_t pos = 0; pos < all.size();) {
        const size_t nl = all.find('\n', pos);
        std::string_view line = all.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? all.size() : nl + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view t = TrimView(line);
        if (!t.empty() && t.front() == '[') {
            const size_t close = t.find(']');
            // "[ Main ] x" gives the name "Main". Without a closing bracket the rest of the line
            // is the name.
            const std::string name(TrimView(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
            auto it = FSectionIndex.find(Folded(name));
            // A section that appears twice continues the first one, so its lines are merged there
            // and the next write puts out a single header.
            cur = it != FSectionIndex.end() ? it->second : (AddSection(name), FSections.size() - 1);
            continue;
        }
        if (cur == SIZE_MAX) {
            FPreamble.emplace_back(line);
            continue;
        }
        TLine l;
        const size_t eq = t.find('=');
        // Comments, blank lines and lines without a key before "=" keep an empty Key, which makes
        // UpdateFile write them back from Raw.
        if (!t.empty() && t.front() != ';' && eq != std::string_view::npos && eq > 0) {
            l.Key = TrimView(t.substr(0, eq));
            l.Value = TrimView(t.substr(eq + 1));
        }
        // Taken anew for each line, since AddSection can move the sections in memory.
        TSection& s = FSections[cur];
        if (!l.Key.empty()) {
            // A repeated key: the first one is the one read, as the system
            // ini reader does; the later one is dropped at the next write.
            if (!s.KeyIndex.emplace(Folded(l.Key), s.Lines.size()).second) continue;
        }
        l.Raw = line;
        s.Lines.push_back(std::move(l));
    }
}

// Needed after an insert or erase in the middle, because the stored positions behind it have
// shifted. emplace keeps the first position of a repeated key.
void TIniFile::TSection::IndexKeys()
{
    KeyIndex.clear();
    for (size_t i = 0; i < Lines.size(); ++i)
        if (!Lines[i].Key.empty()) KeyIndex.emplace(Folded(Lines[i].Key), i);
}

void TIniFile::IndexSections()
{
    FSectionIndex.clear();
    for (size_t i = 0; i < FSections.size(); ++i) FSectionIndex.emplace(Folded(FSections[i].Name), i);
}

// The returned reference holds until FSections grows or shrinks again.
TIniFile::TSection& TIniFile::AddSection(const std::string& name)
{
    FSections.push_back({name, {}, {}});
    FSectionIndex.emplace(Folded(name), FSections.size() - 1);
    return FSections.back();
}

const TIniFile::TSection* TIniFile::FindSection(const std::string& name) const
{
    auto it = FSectionIndex.find(Folded(name));
    return it == FSectionIndex.end() ? nullptr : &FSections[it->second];
}

TIniFile::TSection* TIniFile::FindSection(const std::string& name)
{
    auto it = FSectionIndex.find(Folded(name));
    return it == FSectionIndex.end() ? nullptr : &FSections[it->second];
}

// Gives null for a missing section as well as for a missing key. The pointer is good until the
// section list or this section's lines change.
const TIniFile::TLine* TIniFile::FindKey(const std::string& section, const std::string& key) const
{
    const TSection* s = FindSection(section);
    if (!s) return nullptr;
    auto it = s->KeyIndex.find(Folded(key));
    return it == s->KeyIndex.end() ? nullptr : &s->Lines[it->second];
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const
{
    const TLine* l = FindKey(section, key);
    // A key that is present with nothing after "=" returns the empty text, not def.
    return l ? l->Value : def;
}

Integer TIniFile::ReadInteger(const std::string& section, const std::string& key, Integer def) const
{
    const TLine* l = FindKey(section, key);
    Integer v = def;
    if (l && IniTextToInteger(l->Value, v)) return v;
    return def;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const std::string& section, const std::string& key, double def) const
{
    const TLine* l = FindKey(section, key);
    double v = def;
    if (l && IniTextToFloat(l->Value, v)) return v;
    return def;
}

// Creates the section when it is missing. A repeated write of the same value still counts as a
// change and reaches the disk.
bool TIniFile::SetValue(const std::string& section, const std::string& key, const std::string& value)
{
    TSection* s = FindSection(section);
    if (!s) s = &AddSection(section);
    auto it = s->KeyIndex.find(Folded(key));
    if (it != s->KeyIndex.end()) {
        s->Lines[it->second].Value = value;
        return Changed();
    }
    // New keys go after the last key of the section, before trailing blanks.
    size_t at = s->Lines.size();
    while (at > 0 && s->Lines[at - 1].Key.empty() && Trim(s->Lines[at - 1].Raw).empty()) --at;
    // For the lines "A=1" and one blank, at is 1: the new key lands between them and the blank
    // keeps separating this section from the next.
    s->Lines.insert(s->Lines.begin() + static_cast<std::ptrdiff_t>(at), TLine{key, value, {}});
    // An appended line shifts nothing, so one index entry is enough; otherwise the positions
    // behind it are renumbered.
    if (at + 1 == s->Lines.size())
        s->KeyIndex.emplace(Folded(key), at);
    else
        s->IndexKeys();
    return Changed();
}

// Inside a batch true means the change was taken into memory; whether it could be written is known
// from EndUpdate.
bool TIniFile::Changed()
{
    FDirty = true;
    if (FUpdateCount > 0) return true;
    return UpdateFile();
}

bool TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    return SetValue(section, key, value);
}

bool TIniFile::WriteInteger(const std::string& section, const std::string& key, Integer value)
{
    return SetValue(section, key, std::to_string(value));
}

bool TIniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    return SetValue(section, key, value ? "1" : "0");
}

bool TIniFile::WriteFloat(const std::string& section, const std::string& key, double value)
{
    return SetValue(section, key, IniFloatToText(value));
}

bool TIniFile::WriteSingle(const std::string& section, const std::string& key, Single value)
{
    return SetValue(section, key, IniSingleToText(value));
}

bool TIniFile::SectionExists(const std::string& section) const { return FindSection(section) != nullptr; }

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const
{
    return FindKey(section, key) != nullptr;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const
{
    std::vector<std::string> keys;
    if (const TSection* s = FindSection(section))
        for (const TLine& l : s->Lines)
            if (!l.Key.empty()) keys.push_back(l.Key);
    return keys;
}

std::vector<std::string> TIniFile::ReadSections() const
{
    std::vector<std::string> names;
    for (const TSection& s : FSections) names.push_back(s.Name);
    return names;
}

// A section that does not exist counts as erased: the result is true and the file is not written.
bool TIniFile::EraseSection(const std::string& section)
{
    for (auto it = FSections.begin(); it != FSections.end(); ++it) {
        if (SameText(it->Name, section)) {
            FSections.erase(it);
            IndexSections();
            return Changed();
        }
    }
    return true;
}

bool TIniFile::DeleteKey(const std::string& section, const std::string& key)
{
    TSection* s = FindSection(section);
    if (!s) return true;
    for (auto it = s->Lines.begin(); it != s->Lines.end(); ++it) {
        if (!it->Key.empty() && SameText(it->Key, key)) {
            s->Lines.erase(it);
            // The lines after the erased one moved up by one.
            s->IndexKeys();
            return Changed();
        }
    }
    return true;
}

void TIniFile::BeginUpdate() { ++FUpdateCount; }

bool TIniFile::EndUpdate()
{
    // An EndUpdate without a BeginUpdate does not push the count below zero, which would upset
    // later batches.
    if (FUpdateCount > 0) --FUpdateCount;
    // The dirty mark survives a failed write, so this also retries an earlier one.
    if (FUpdateCount == 0 && FDirty) return UpdateFile();
    return true;
}

bool TIniFile::UpdateFile()
{
    std::ostringstream out;
    for (const std::string& l : FPreamble) out << l << '\n';
    // Tells whether the output already ends in a blank line, so that sections are separated
    // without adding one more blank at each save. An empty preamble counts as blank, which keeps
    // the first header at the top of the file.
    bool blankBefore = FPreamble.empty() || Trim(FPreamble.back()).empty();
    for (const TSection& s : FSections) {
        if (!blankBefore) out << '\n';
        out << '[' << s.Name << "]\n";
        blankBefore = !s.Lines.empty() && s.Lines.back().Key.empty() && Trim(s.Lines.back().Raw).empty();
        for (const TLine& l : s.Lines) {
            // Keyed lines are rebuilt from Key and Value, so "A = 1" is written as "A=1"; other
            // lines go out unchanged.
            if (l.Key.empty())
                out << l.Raw << '\n';
            else
                out << l.Key << '=' << l.Value << '\n';
        }
    }
    std::string err;
    // On failure FDirty stays set and the values stay in memory for another try.
    if (!WriteFileAtomically(FFileName, out.str(), &err)) {
        FLastError = err;
        return false;
    }
    FDirty = false;
    FLastError.clear();
    return true;
}
