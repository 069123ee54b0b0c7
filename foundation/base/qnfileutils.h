// File-name parts, folder listing, deleting by mask and the folder picker
// hook. Paths read from stored files may use backslashes and any letter
// case: NormalizeSeparators and ResolvePathNoCase turn them into real paths.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/base/qntypes.h"

// Shows the folder picker at Dir with Mask in its file list. On OK Dir is the
// chosen folder (no trailing "/") and the result is True. Goes through the
// handler that the ui installs; without one the result is False.
bool BrowseForDirectory(std::string& Dir, const std::string& Mask);
using TBrowseForDirectoryHandler = std::function<bool(std::string& Dir, const std::string& Mask)>;
void SetBrowseForDirectoryHandler(TBrowseForDirectoryHandler Handler);

// The extension without its dot, at most 3 characters.
void ExtractExtNoDot(const std::string& FileName, std::string& Ext);
// The name without folder and extension; an empty FileName leaves Name.
void ExtractNameNoExt(const std::string& FileName, std::string& Name);
// Appends the names (without folder) of all entries, files and folders, that
// match the pattern's last part ("*" and "?", any letter case).
void ListFilesByMask(std::vector<std::string>& List, const std::string& Mask);
// Deletes every file in Dir that matches Mask (folders are left alone).
void DeleteFilesByMask(const std::string& Dir, const std::string& Mask);

// Backslashes become "/".
std::string NormalizeSeparators(const std::string& Path);
// The path as it exists on disk: separators normalised, then each missing
// part looked up without regard to case. Unchanged (normalised) when
// nothing matches.
std::string ResolvePathNoCase(const std::string& Path);
// Folder part with its trailing "/", name part, extension with its dot.
std::string ExtractFilePath(const std::string& FileName);
std::string ExtractFileName(const std::string& FileName);
std::string ExtractFileExt(const std::string& FileName);
std::string ChangeFileExt(const std::string& FileName, const std::string& Ext);
std::string IncludeTrailingPathDelimiter(const std::string& Dir);
std::string ExcludeTrailingPathDelimiter(const std::string& Dir);
bool FileExists(const std::string& FileName);
bool DirectoryExists(const std::string& Dir);
// With parents; true when it exists afterwards.
bool ForceDirectories(const std::string& Dir);
