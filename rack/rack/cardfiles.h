// What kind of card a file makes, and where VST plug-ins may come from.
// Telling a card library from a plug-in means loading it, which runs its
// code: only files inside the card or VST search folders are loaded for
// that; a plug-in is hosted only from the VST folders.
#pragma once

#include <string>
#include <vector>

#include "foundation/base/qntypes.h"

// High byte of ClassifyCardFile's answer.
constexpr Byte kCardFileLibrary = 0;
constexpr Byte kCardFileVST = 1;
constexpr Byte kCardFileDesign = 5;
constexpr Byte kCardFileUnknown = 255;

// Low byte 1 when the file was recognised, else 0; high byte the kind
// above. A ".tcd" file is a design without being opened; a library outside
// the card and VST folders is not loaded and not recognised.
Word ClassifyCardFile(const std::string& Path);
// The same, with why a file was not recognised in Why ("it is empty"). A
// VST effect that cannot be hosted is recognised, its reason kept in Why.
Word ClassifyCardFile(const std::string& Path, std::string& Why);
inline bool CardFileRecognised(Word Class) { return (Class & 0xFF) == 1; }
inline Byte CardFileKind(Word Class) { return static_cast<Byte>(Class >> 8); }

// The "VST Instr" and "VST FX" folders of the search paths, each once, in
// list order (instruments' folders first); empty without an application
// object.
std::vector<std::string> VSTPluginFolders();
bool VSTPluginAllowed(const std::string& Path);
// The plug-in file Name stands for in the VST folders (a bare name is
// looked for in each folder, without regard to case when the exact name is
// missing); empty when there is none.
std::string ResolveVSTPlugin(const std::string& Name);
// The plug-in file Name stands for when it is one (looked for in the card
// folders, then the VST folders); empty for anything else.
std::string VSTPluginFileFor(const std::string& Name);
// The same; for a file of the VST folders that is no plug-in, the message
// that names it and says why goes into Message.
std::string VSTPluginFileFor(const std::string& Name, std::string& Message);
