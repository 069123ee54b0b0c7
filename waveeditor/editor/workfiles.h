// Files this program made in the wave editor's temporary folder. Names are
// taken by creating the file exclusively, so two programs sharing the
// folder never pick the same one, and only the files listed here are
// removed when this program clears the folder.
#pragma once

#include <string>
#include <vector>

// Creates Folder + Prefix + n + Suffix for the lowest n from First up that
// does not exist yet, lists it and returns its name; "" when the folder is
// not writable.
std::string CreateWaveWorkFile(const std::string& Folder, const std::string& Prefix,
                               const std::string& Suffix, int First = 1);
void ListWaveWorkFile(const std::string& Path);
// Removes the file from disk and from the list.
void DeleteWaveWorkFile(const std::string& Path);
// Forgets the file without touching it (it was renamed away).
void ForgetWaveWorkFile(const std::string& Path);
std::vector<std::string> WaveWorkFiles();
// Deletes every listed file; files that cannot be deleted stay listed.
void DeleteAllWaveWorkFiles();
