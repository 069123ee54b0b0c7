// The plug-ins of the VST folders as the insert menus show them: each
// library of the folders (and of bundle folders one level down) is looked
// at once, for its name and whether it is an instrument; a file the host
// cannot take is listed with the reason. A file is looked at again only
// when it changed.
#pragma once

#include <string>
#include <vector>

struct TVSTScanEntry {
  std::string Folder;    // the search folder it was found in
  std::string Relative;  // its path below that folder ("ProM.vst/ProM.so")
  std::string Path;      // Folder + "/" + Relative
  std::string Name;      // the name the plug-in gives, else the file's stem
  bool IsSynth = false;  // the synth flag or the synth category
  // Why the host cannot take it, naming the file; empty for a plug-in.
  std::string Refusal;
  // The refusal was not in an earlier scan's answer.
  bool NewRefusal = false;
  // It brought the program down when it was last loaded: not looked at,
  // listed in both menus under its file's name.
  bool Crashed = false;
};

// The plug-in libraries of the VST folders (VSTPluginFolders), by folder
// in that order and by file name within a folder.
std::vector<TVSTScanEntry> ScanVSTPlugins();
// What one library is, looked at now.
TVSTScanEntry ProbeVSTPlugin(const std::string& Path);
// Forgets what earlier scans found.
void ClearVSTScanCache();
