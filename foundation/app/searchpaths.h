// The nine folder lists in which the program looks for files of one kind
// each. Kept as one text file per kind in the Config folder; folders are
// stored without a trailing "/".
#pragma once

#include <string>
#include <vector>

#include "foundation/base/qntypes.h"

enum TSearchPathKind : Byte {
    pkAudioFile = 0,
    pkSamplerBank = 1,
    pkVSTInstr = 2,
    pkVSTFX = 3,
    pkTCDInstr = 4,
    pkTCDFX = 5,
    pkSynthInstr = 6,
    pkSynthFX = 7,
    pkSoundFont = 8,
};
constexpr int kSearchPathKinds = 9;

using TStringList = std::vector<std::string>;

// The folders in which Linux hosts look for VST 2 plug-ins, in order: each
// folder of $VST_PATH (separated by ':'), ~/.vst, /usr/local/lib/vst,
// /usr/lib/vst and the distribution's multiarch lib folder. Folders that do
// not exist are listed too.
std::vector<std::string> DefaultVSTFolders();

// List file of a kind below SystemDir ("Config/envWavePath.pth"); empty for a
// value outside 0..8.
std::string SearchPathListFile(Byte Kind);

class TPaths {
public:
    TPaths() = default;

    void ClearAll();
    // Loads every list whose file exists (missing files leave the list
    // empty), then drops folders that no longer exist.
    void LoadFromConfig();
    // Writes all nine list files, empty ones too. False when one could not be
    // written.
    bool SaveToConfig() const;

    // The kind's list; the top bit of the kind is ignored; nullptr outside 0..8.
    TStringList* GetPathList(Byte Kind);
    const TStringList* GetPathList(Byte Kind) const;
    void CopyPathsTo(Byte Kind, TStringList& Strings) const;
    void GetFileMask(Byte Kind, std::string& Mask) const;
    void GetKindName(Byte Kind, std::string& Name) const;

    // Lets the user pick a folder and appends it unless it is listed already
    // (compared without regard to case), which shows an error instead.
    // True in every case; the caller refreshes its display from the list.
    bool AddPathDialog(Byte Kind);
    // Appends Folder unless the list holds it already (without regard to
    // case); true when it was added.
    bool AddPath(Byte Kind, const std::string& Folder);
    bool DeletePath(Byte Kind, Integer Index);
    void RemoveMissingFolders();
    void Assign(const TPaths& Source);

    // Looks for the file part of FileName in the kind's folders in order, then
    // in the program folder, asking the user about each one found (see
    // ConfirmFoundFile). On an accepted candidate FileName becomes it.
    bool LocateFile(Byte Kind, std::string& FileName) const;

private:
    TStringList FLists[kSearchPathKinds];
};

// False when the file does not exist; otherwise asks whether to use it.
bool ConfirmFoundFile(const std::string& FileName);
