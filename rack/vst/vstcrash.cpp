/*
 * Keeps two small text files in the Config folder below SystemDir: one names the plug-in that is
 * being loaded, the other lists those whose load ended the program. The guard's constructor writes
 * the first and its destructor removes it. Queries and new guards begin by moving a name left in
 * the first file into the list. Without a system folder the functions touch no file.
 */
#include "rack/vst/vstcrash.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <vector>

#include "foundation/app/inifile.h"
#include "foundation/base/qnsystem.h"

namespace {

// TakeInMarker takes no lock itself, so its callers hold this one across the whole reading and
// rewriting of both files. It is not recursive: nothing called under it may lock it again.
std::mutex GLock;

std::string MarkerFile() { return SystemDir.empty() ? std::string() : SystemDir + "Config/vstloading.txt"; }
std::string CrashedFile() { return SystemDir.empty() ? std::string() : SystemDir + "Config/vstcrashed.txt"; }

// A file that cannot be opened gives an empty list, just like an empty file, so the first run
// needs no special case.
std::vector<std::string> ReadLines(const std::string& File) {
  std::vector<std::string> Out;
  std::ifstream In(File, std::ios::binary);
  for (std::string L; std::getline(In, L);)
    if (!L.empty()) Out.push_back(L);
  return Out;
}

void WriteLines(const std::string& File, const std::vector<std::string>& Lines) {
  std::string Text;
  for (const std::string& L : Lines) Text += L + "\n";
  WriteFileAtomically(File, Text);
}

// A marker left by a run that ended inside a plug-in joins the list.
std::vector<std::string> TakeInMarker() {
  const std::string Marker = MarkerFile(), Crashed = CrashedFile();
  std::vector<std::string> List = ReadLines(Crashed);
  if (Marker.empty()) return List;
  const std::vector<std::string> Left = ReadLines(Marker);
  if (Left.empty()) return List;
  bool Changed = false;
  for (const std::string& P : Left) {
    bool Known = false;
    for (const std::string& Q : List) Known = Known || Q == P;
    if (!Known) {
      List.push_back(P);
      Changed = true;
    }
  }
  if (Changed) WriteLines(Crashed, List);
  // The marker goes only after the list was written. If the program ends between the two steps,
  // the next call finds the name already known and just removes the marker.
  std::remove(Marker.c_str());
  return List;
}

}  // namespace

TVSTLoadMarker::TVSTLoadMarker(const std::string& Path) {
  const std::string Marker = MarkerFile();
  if (Marker.empty()) return;
  std::lock_guard<std::mutex> G(GLock);
  // A marker of an earlier run is taken in before it is overwritten.
  TakeInMarker();
  const int Fd = open(Marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (Fd < 0) return;
  const std::string Line = Path + "\n";
  FWritten = write(Fd, Line.data(), Line.size()) == static_cast<ssize_t>(Line.size());
  // On the disk before the plug-in runs, so that it outlives a machine
  // that goes down with the program too.
  fdatasync(Fd);
  close(Fd);
}

TVSTLoadMarker::~TVSTLoadMarker() {
  if (!FWritten) return;
  std::lock_guard<std::mutex> G(GLock);
  std::remove(MarkerFile().c_str());
}

bool VSTPluginCrashedBefore(const std::string& Path) {
  if (SystemDir.empty()) return false;
  std::lock_guard<std::mutex> G(GLock);
  for (const std::string& P : TakeInMarker())
    if (P == Path) return true;
  return false;
}

void ForgetVSTCrash(const std::string& Path) {
  if (SystemDir.empty()) return;
  std::lock_guard<std::mutex> G(GLock);
  std::vector<std::string> List = TakeInMarker();
  std::vector<std::string> Kept;
  for (const std::string& P : List)
    if (P != Path) Kept.push_back(P);
  // The loop above can only drop names, so equal sizes mean that Path was not listed and the file
  // can stay as it is.
  if (Kept.size() != List.size()) WriteLines(CrashedFile(), Kept);
}

std::string VSTCrashedText(const std::string& Path) {
  return "The VST plug-in \"" + Path +
         "\" brought the studio down when it was last loaded. Its card is kept but not loaded; insert the "
         "plug-in again from the VST menu to try it once more.";
}
