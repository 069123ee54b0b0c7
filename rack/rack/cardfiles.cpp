#include "rack/rack/cardfiles.h"

#include <filesystem>

#include "foundation/app/searchpaths.h"
#include "foundation/app/vornaapp.h"
#include "platform/dynlib/dynlib.h"
#include "platform/vst2/vst2abi.h"
#include "rack/rack/cardlibrary.h"
#include "rack/tonecell.h"
#include "rack/vst/vstplugin.h"

namespace {

Word Recognised(Byte Kind) { return static_cast<Word>((Kind << 8) | 1); }
constexpr Word kNotRecognised = static_cast<Word>(kCardFileUnknown << 8);

std::string LowerExt(const std::string& Path) {
  const std::filesystem::path P(Path);
  std::string E = P.extension().string();
  for (char& C : E)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C + 32);
  return E;
}

}  // namespace

std::vector<std::string> VSTPluginFolders() {
  std::vector<std::string> Out;
  if (!VornaApp || !VornaApp->Paths) return Out;
  for (Byte Kind : {pkVSTInstr, pkVSTFX})
    if (const TStringList* L = VornaApp->Paths->GetPathList(Kind))
      for (const std::string& F : *L) Out.push_back(F);
  return Out;
}

bool VSTPluginAllowed(const std::string& Path) {
  return !Path.empty() && PathInsideFolders(Path, VSTPluginFolders());
}

std::string ResolveVSTPlugin(const std::string& Name) {
  return ResolveCardLibrary(Name, VSTPluginFolders());
}

Word ClassifyCardFile(const std::string& Path) {
  std::error_code Ec;
  if (Path.empty() || !std::filesystem::is_regular_file(Path, Ec)) return kNotRecognised;
  if (LowerExt(Path) == ".tcd") return Recognised(kCardFileDesign);
  std::vector<std::string> Folders = CardLibraryFolders();
  for (const std::string& F : VSTPluginFolders()) Folders.push_back(F);
  if (!PathInsideFolders(Path, Folders)) return kNotRecognised;
  std::string Error;
  TDynLibHandle H = LoadDynLib(Path, Error);
  if (!H) return kNotRecognised;
  Word Result = kNotRecognised;
  if (GetDynLibSymbol(H, kCardLibraryMark)) {
    Result = Recognised(kCardFileLibrary);
  } else if (auto Main = reinterpret_cast<vst2::TEntry>(GetDynLibSymbol(H, vst2::kEntryMain))) {
    vst2::TEffect* E = nullptr;
    {
      TVSTFpuGuard G;
      E = Main(&VSTHostCallback);
    }
    if (E && E->Magic == vst2::kEffectMagic) {
      Result = Recognised(kCardFileVST);
      // A plug-in frees its effect on close; the host card makes its own.
      if (E->Dispatcher) {
        TVSTFpuGuard G;
        E->Dispatcher(E, vst2::effClose, 0, 0, nullptr, 0);
      }
    }
  }
  FreeDynLib(H);
  return Result;
}

std::string VSTPluginFileFor(const std::string& Name) {
  std::string P = ResolveCardLibrary(Name, CardLibraryFolders());
  if (P.empty()) P = ResolveVSTPlugin(Name);
  if (P.empty()) return {};
  const Word C = ClassifyCardFile(P);
  return CardFileRecognised(C) && CardFileKind(C) == kCardFileVST ? P : std::string();
}
