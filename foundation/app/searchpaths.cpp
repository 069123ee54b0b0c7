/*
 * Keeps one folder list per file kind, loads and saves the lists as text files below SystemDir,
 * and searches them when a file has to be located. A table indexed by the kind number supplies
 * display name, file mask and list file, so its rows must stay in the order of the enum values.
 * Loading takes in only folders that exist; the editing methods then change the lists in memory,
 * and SaveToConfig has to run for the changes to last. Access to a single kind's list goes through
 * GetPathList, where null stands for an unknown kind.
 */
#include "foundation/app/searchpaths.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "foundation/app/inifile.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "foundation/base/qnsysutils.h"

namespace {

struct TKindInfo {
    const char* Name;
    const char* Mask;
    const char* File;
};

const TKindInfo kKinds[kSearchPathKinds] = {
    {"Audio file", "*.wav", "Config/envWavePath.pth"},
    {"Sampler bank", "*.wtb", "Config/envWaveBankPath.pth"},
    {"VST Instr", "*.dll", "Config/envVstPath.pth"},
    {"VST FX", "*.dll", "Config/envVstFXPath.pth"},
    {"TCD Instr", "*.tcd", "Config/envTCDInstrPath.pth"},
    {"TCD FX", "*.tcd", "Config/envTCDFXPath.pth"},
    {"Synth Instr", "*.dll", "Config/envSynthGenPath.pth"},
    {"Synth FX", "*.dll", "Config/envSynthEffectPath.pth"},
    {"Soundfont", "*.sf2", "Config/envSoundFontPath.pth"},
};

// The orders in which the lists are read and written; kept as they always
// were, although each list has its own file.
const Byte kLoadOrder[] = {pkVSTInstr, pkVSTFX, pkTCDInstr, pkTCDFX, pkSynthInstr,
                           pkSynthFX, pkSamplerBank, pkAudioFile, pkSoundFont};
// Needs each kind once: SaveToConfig walks this array, so a kind left out would not reach its
// file.
const Byte kSaveOrder[] = {pkVSTInstr, pkVSTFX, pkTCDInstr, pkTCDFX, pkSoundFont,
                           pkSamplerBank, pkAudioFile, pkSynthInstr, pkSynthFX};

bool ValidKind(Byte Kind) { return Kind < kSearchPathKinds; }

bool ListHolds(const TStringList& List, const std::string& Folder)
{
    for (const std::string& s : List)
        if (SameText(s, Folder)) return true;
    return false;
}

}  // namespace

std::vector<std::string> DefaultVSTFolders()
{
    std::vector<std::string> out;
    // Trimming comes before the duplicate test, so "/usr/lib/vst/" from VST_PATH and the fixed
    // "/usr/lib/vst" give one entry, at the earlier place.
    auto add = [&out](std::string dir) {
        dir = ExcludeTrailingPathDelimiter(dir);
        if (dir.empty() || dir[0] != '/') return;  // relative entries would follow the working folder
        for (const std::string& s : out)
            if (s == dir) return;
        out.push_back(dir);
    };
    if (const char* env = std::getenv("VST_PATH")) {
        std::stringstream list(env);
        // A value such as "/a::/b" yields an empty middle piece, which add drops.
        for (std::string dir; std::getline(list, dir, ':');) add(dir);
    }
    // An empty HOME would give "/.vst", which is absolute and would pass the test in add.
    if (const char* home = std::getenv("HOME"); home && *home) add(std::string(home) + "/.vst");
    add("/usr/local/lib/vst");
    add("/usr/lib/vst");
#if defined(__x86_64__)
    add("/usr/lib/x86_64-linux-gnu/vst");
#elif defined(__aarch64__)
    add("/usr/lib/aarch64-linux-gnu/vst");
#elif defined(__i386__)
    add("/usr/lib/i386-linux-gnu/vst");
#endif
    return out;
}

std::string SearchPathListFile(Byte Kind)
{
    return ValidKind(Kind) ? kKinds[Kind].File : "";
}

void TPaths::ClearAll()
{
    for (TStringList& l : FLists) l.clear();
}

void TPaths::LoadFromConfig()
{
    ClearAll();
    // Each distinct line is looked up on disk once, however often the
    // lists repeat it: the folder it names, or empty when there is none.
    std::unordered_map<std::string, std::string> found;
    for (Byte k : kLoadOrder) {
        std::ifstream in(SystemDir + kKinds[k].File, std::ios::binary);
        if (!in) continue;
        std::string line;
        while (std::getline(in, line)) {
            // SaveToConfig ends lines with CR LF and getline removes the LF alone; a CR left on
            // would become part of the folder name.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // A new line enters the map with an empty answer, which stays when the lookup fails,
            // so a missing folder is not looked up again either.
            auto [at, fresh] = found.try_emplace(line);
            if (fresh) {
                // Lists written on another system may use backslashes and a
                // different letter case than the folder on disk.
                std::string folder = ExcludeTrailingPathDelimiter(ResolvePathNoCase(line));
                if (!folder.empty() && DirectoryExists(folder)) at->second = std::move(folder);
            }
            // Folders that are gone are left out.
            if (!at->second.empty()) FLists[k].push_back(at->second);
        }
    }
}

bool TPaths::SaveToConfig() const
{
    bool ok = true;
    for (Byte k : kSaveOrder) {
        std::string text;
        for (const std::string& s : FLists[k]) text += s + "\r\n";
        // One failed file does not stop the others from being written.
        if (!WriteFileAtomically(SystemDir + kKinds[k].File, text)) ok = false;
    }
    return ok;
}

TStringList* TPaths::GetPathList(Byte Kind)
{
    // 0x82 becomes 2, the list of pkVSTInstr; 9 to 127 remain out of range and give nullptr.
    Kind &= 0x7F;
    return ValidKind(Kind) ? &FLists[Kind] : nullptr;
}

const TStringList* TPaths::GetPathList(Byte Kind) const
{
    Kind &= 0x7F;
    return ValidKind(Kind) ? &FLists[Kind] : nullptr;
}

void TPaths::CopyPathsTo(Byte Kind, TStringList& Strings) const
{
    // Cleared first so that an unknown kind gives an empty result; Strings must not be the kind's
    // own list, which this would empty.
    Strings.clear();
    if (const TStringList* l = GetPathList(Kind)) Strings = *l;
}

void TPaths::GetFileMask(Byte Kind, std::string& Mask) const
{
    Mask = ValidKind(Kind) ? kKinds[Kind].Mask : "*.dll";
}

void TPaths::GetKindName(Byte Kind, std::string& Name) const
{
    Name = ValidKind(Kind) ? kKinds[Kind].Name : "Unknown";
}

bool TPaths::AddPathDialog(Byte Kind)
{
    std::string mask;
    GetFileMask(Kind, mask);
    std::string dir = AppDir;
    if (!BrowseForDirectory(dir, mask)) return true;
    TStringList* l = GetPathList(Kind);
    if (!l) return true;
    // Brings the choice into the stored form, so that ListHolds compares like with like.
    dir = ExcludeTrailingPathDelimiter(dir);
    if (ListHolds(*l, dir))
        ShowErrorMessage("That directory is already being used as a file search path .");
    else
        l->push_back(dir);
    return true;
}

bool TPaths::AddPath(Byte Kind, const std::string& Folder)
{
    TStringList* l = GetPathList(Kind);
    if (!l || ListHolds(*l, Folder)) return false;
    l->push_back(Folder);
    return true;
}

bool TPaths::DeletePath(Byte Kind, Integer Index)
{
    TStringList* l = GetPathList(Kind);
    if (!l || Index < 0 || Index >= static_cast<Integer>(l->size())) return false;
    l->erase(l->begin() + Index);
    return true;
}

void TPaths::RemoveMissingFolders()
{
    for (TStringList& l : FLists) {
        TStringList kept;
        for (const std::string& s : l)
            if (!s.empty() && DirectoryExists(s)) kept.push_back(s);
        l.swap(kept);
    }
}

void TPaths::Assign(const TPaths& Source)
{
    // Without this test, ClearAll would empty the source before it is copied.
    if (&Source == this) return;
    ClearAll();
    for (int k = 0; k < kSearchPathKinds; ++k) FLists[k] = Source.FLists[k];
}

bool TPaths::LocateFile(Byte Kind, std::string& FileName) const
{
    std::string name = ExtractFileName(NormalizeSeparators(FileName));
    if (name.empty()) return false;
    // An unknown kind skips the lists, but the program folder below is still searched. A refused
    // candidate lets the search go on with the next folder.
    if (const TStringList* l = GetPathList(Kind)) {
        for (const std::string& folder : *l) {
            std::string candidate = ResolvePathNoCase(folder + "/" + name);
            if (ConfirmFoundFile(candidate)) {
                FileName = candidate;
                return true;
            }
        }
    }
    // AppDir is joined without a "/", so it has to end with one, unlike the listed folders.
    std::string candidate = ResolvePathNoCase(AppDir + name);
    if (ConfirmFoundFile(candidate)) {
        FileName = candidate;
        return true;
    }
    return false;
}

bool ConfirmFoundFile(const std::string& FileName)
{
    if (!FileExists(FileName)) return false;
    return ShowConfirmation("Found file \"" + FileName + "\" , " + " would you like to use it ?");
}
