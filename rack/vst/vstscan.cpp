/*
 * Finds the VST 2 libraries in the plug-in folders and tells for each its name, whether it is a
 * synth, or why it cannot be used. Finding out means loading the library and running its code, so
 * the answers are cached by path and reused while the file's size and write time stay the same. A
 * scan collects and sorts the files of each folder, takes an entry from the cache or from a probe,
 * and then fills in the fields that depend on the folder. The cache is shared and is reached under
 * its lock.
 */
#include "rack/vst/vstscan.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "foundation/app/searchpaths.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnsysutils.h"
#include "platform/dynlib/dynlib.h"
#include "rack/rack/cardfiles.h"
#include "platform/vst2/vst2abi.h"
#include "rack/vst/vstcrash.h"
#include "rack/vst/vstplugin.h"

namespace {

namespace fs = std::filesystem;

// Effect category of a synth, as plug-ins report it for effGetPlugCategory.
constexpr int32_t kOpGetCategory = 35;
constexpr intptr_t kCategorySynth = 2;
// Bundle folders ("Name.vst/") hold their library one level down.
constexpr int kMaxDepth = 2;

// Size and time must both be equal for a hit. An older file put back in place also differs, and so
// is probed again.
struct TCached {
  uintmax_t Size = 0;
  fs::file_time_type Time;
  TVSTScanEntry Entry;
};

std::mutex GCacheLock;
std::map<std::string, TCached> GCache;

bool IsLibraryName(const fs::path& P) {
  std::string E = P.extension().string();
  for (char& C : E)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C + 32);
  return E == ".so" || E == ".dll";
}

// With kMaxDepth at 2, a library in the folder itself or in a direct subfolder is found, one two
// folders down is not. A folder that cannot be opened adds nothing and raises no exception. The
// increment sets Ec anew, so a failed query on one entry does not end the walk.
void Collect(const fs::path& Dir, int Depth, std::vector<fs::path>& Out) {
  std::error_code Ec;
  for (fs::directory_iterator It(Dir, Ec), End; !Ec && It != End; It.increment(Ec)) {
    const fs::path P = It->path();
    if (It->is_directory(Ec)) {
      if (Depth + 1 < kMaxDepth) Collect(P, Depth + 1, Out);
    } else if (IsLibraryName(P) && It->is_regular_file(Ec)) {
      Out.push_back(P);
    }
  }
}

std::string Refused(const std::string& Path, const std::string& Why) {
  return "The file \"" + Path + "\" in the VST folders is not a usable VST 2 plug-in: " + Why + ".";
}

}  // namespace

TVSTScanEntry ProbeVSTPlugin(const std::string& Path) {
  TVSTScanEntry R;
  R.Path = Path;
  R.Name = fs::path(Path).stem().string();
  // One that brought the program down is not looked at again; it is
  // listed for the user to try.
  if (VSTPluginCrashedBefore(Path)) {
    R.Crashed = true;
    return R;
  }
  // Made before the library loads and destroyed on return, so its lifetime covers the load, every
  // call into the plug-in and the unload.
  TVSTLoadMarker Marker(Path);
  std::string Why;
  TDynLibHandle H = LoadDynLib(Path, Why);
  if (!H) {
    R.Refusal = Refused(Path, Why);
    return R;
  }
  auto Main = reinterpret_cast<vst2::TEntry>(GetDynLibSymbol(H, vst2::kEntryMain));
  if (!Main) {
    FreeDynLib(H);
    R.Refusal = Refused(Path, "it exports no \"main\"");
    return R;
  }
  vst2::TEffect* E = nullptr;
  {
    TVSTFpuGuard G;
    E = Main(&VSTHostCallback);
  }
  const TVSTLoadResult Check = CheckEffectRecord(E, Why);
  if (Check != TVSTLoadResult::Loaded) {
    // An effect whose record holds up is closed; one that does not is not
    // called again.
    if (Check == TVSTLoadResult::NoOutputs) {
      TVSTFpuGuard G;
      E->Dispatcher(E, vst2::effClose, 0, 0, nullptr, 0);
    }
    FreeDynLib(H);
    R.Refusal = Refused(Path, Why);
    return R;
  }
  {
    TVSTFpuGuard G;
    E->Dispatcher(E, vst2::effOpen, 0, 0, nullptr, 0);
    std::vector<char> Name(TVSTPlugin::kTextBufferSize, 0);
    if (E->Dispatcher(E, vst2::effGetEffectName, 0, 0, Name.data(), 0)) {
      // The last byte is forced to zero whatever the plug-in wrote, and at most 255 characters are
      // kept. A blank name leaves the file's stem in place.
      Name.back() = 0;
      std::string N(Name.data(), strnlen(Name.data(), TVSTPlugin::kMaxNameLength));
      N = Trim(N);
      if (!N.empty()) R.Name = N;
    }
    // The category is asked for only when the flag is not set; either one is enough.
    R.IsSynth = (E->Flags & vst2::kFlagIsSynth) != 0 ||
                E->Dispatcher(E, kOpGetCategory, 0, 0, nullptr, 0) == kCategorySynth;
    // The effect's code lives in the library, so it must be closed before the library is freed.
    E->Dispatcher(E, vst2::effClose, 0, 0, nullptr, 0);
  }
  FreeDynLib(H);
  return R;
}

std::vector<TVSTScanEntry> ScanVSTPlugins() {
  std::vector<TVSTScanEntry> Out;
  std::vector<std::string> Seen;
  for (const std::string& Folder : VSTPluginFolders()) {
    std::vector<fs::path> Files;
    Collect(fs::path(Folder), 0, Files);
    // Directory order is unspecified. Sorting within each folder gives a stable list and keeps the
    // order of the folders.
    std::sort(Files.begin(), Files.end());
    for (const fs::path& F : Files) {
      const std::string Path = F.string();
      std::error_code Ec;
      // Size and time are taken before the probe: if the file is replaced meanwhile, the cached
      // stamp is the old one and the next scan probes it again.
      const uintmax_t Size = fs::file_size(F, Ec);
      const fs::file_time_type Time = fs::last_write_time(F, Ec);
      TVSTScanEntry E;
      bool Fresh = true;
      {
        // The lock covers the lookup alone. Probing runs without it, so a slow plug-in does not
        // hold up other users of the cache.
        std::lock_guard<std::mutex> G(GCacheLock);
        auto It = GCache.find(Path);
        if (It != GCache.end() && It->second.Size == Size && It->second.Time == Time) {
          E = It->second.Entry;
          Fresh = false;
        }
      }
      if (Fresh) {
        E = ProbeVSTPlugin(Path);
        // Looked at afresh once the user tried it again.
        if (!E.Crashed) {
          std::lock_guard<std::mutex> G(GCacheLock);
          // Refusals are cached too, which spares loading an unusable library on each scan. The
          // copy is made before the fields below are set, so those are worked out per scan.
          GCache[Path] = {Size, Time, E};
        }
      }
      // True only in the scan that probed the file; a refusal from the cache keeps its text but is
      // not new.
      E.NewRefusal = Fresh && !E.Refusal.empty();
      E.Folder = Folder;
      E.Relative = fs::relative(F, Folder, Ec).string();
      if (E.Relative.empty()) E.Relative = F.filename().string();
      E.Path = Path;
      Out.push_back(std::move(E));
    }
  }
  return Out;
}

// The next scan probes the libraries afresh, so known refusals count as new once more.
void ClearVSTScanCache() {
  std::lock_guard<std::mutex> G(GCacheLock);
  GCache.clear();
}
