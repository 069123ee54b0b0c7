#include "rack/rack/cardfiles.h"

#include <algorithm>
#include <filesystem>

#include "foundation/app/searchpaths.h"
#include "foundation/app/vornaapp.h"
#include "platform/dynlib/dynlib.h"
#include "platform/vst2/vst2abi.h"
#include "rack/rack/cardlibrary.h"
#include "rack/tonecell.h"
#include "rack/vst/vstcrash.h"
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
      for (const std::string& F : *L)
        if (std::find(Out.begin(), Out.end(), F) == Out.end()) Out.push_back(F);
  return Out;
}

bool VSTPluginAllowed(const std::string& Path) {
  return !Path.empty() && PathInsideFolders(Path, VSTPluginFolders());
}

std::string ResolveVSTPlugin(const std::string& Name) {
  return ResolveCardLibrary(Name, VSTPluginFolders());
}

Word ClassifyCardFile(const std::string& Path) {
  std::string Why;
  return ClassifyCardFile(Path, Why);
}

Word ClassifyCardFile(const std::string& Path, std::string& Why) {
  Why.clear();
  std::error_code Ec;
  if (Path.empty() || !std::filesystem::is_regular_file(Path, Ec)) {
    Why = "it does not exist";
    return kNotRecognised;
  }
  if (LowerExt(Path) == ".tcd") return Recognised(kCardFileDesign);
  std::vector<std::string> Folders = CardLibraryFolders();
  for (const std::string& F : VSTPluginFolders()) Folders.push_back(F);
  if (!PathInsideFolders(Path, Folders)) {
    Why = "it lies outside the card and VST search folders";
    return kNotRecognised;
  }
  // Loading runs the library's code: a crash in it is remembered.
  TVSTLoadMarker Marker(Path);
  TDynLibHandle H = LoadDynLib(Path, Why);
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
    // A pointer the entry answered is looked at only once it is known to
    // point at memory of the program.
    const TVSTLoadResult Check = CheckEffectRecord(E, Why);
    if (Check == TVSTLoadResult::Loaded || Check == TVSTLoadResult::NoOutputs) {
      Result = Recognised(kCardFileVST);
      Why.clear();
      // A plug-in frees its effect on close; the host card makes its own.
      TVSTFpuGuard G;
      E->Dispatcher(E, vst2::effClose, 0, 0, nullptr, 0);
    } else if (Check == TVSTLoadResult::Unusable &&
               AddressRangeMapped(E, sizeof(vst2::TEffect), TMapAccess::Read) &&
               E->Magic == vst2::kEffectMagic) {
      // A VST effect the host cannot take: the host card says why.
      Result = Recognised(kCardFileVST);
    }
  } else {
    Why = "it is neither a card library nor a VST 2 plug-in (it exports no \"main\")";
  }
  FreeDynLib(H);
  return Result;
}

std::string VSTPluginFileFor(const std::string& Name) {
  std::string Why;
  return VSTPluginFileFor(Name, Why);
}

std::string VSTPluginFileFor(const std::string& Name, std::string& Message) {
  Message.clear();
  std::string P = ResolveCardLibrary(Name, CardLibraryFolders());
  if (P.empty()) P = ResolveVSTPlugin(Name);
  if (P.empty()) return {};
  const bool InCardFolders = PathInsideFolders(P, CardLibraryFolders());
  // A plug-in that ended the program when it last loaded is not run again
  // by itself.
  if (!InCardFolders && VSTPluginCrashedBefore(P)) {
    Message = VSTCrashedText(P);
    return {};
  }
  std::string Why;
  const Word C = ClassifyCardFile(P, Why);
  if (CardFileRecognised(C) && CardFileKind(C) == kCardFileVST) return P;
  // A file of the VST folders that is no plug-in: the card-library loader
  // would only say it lies outside its folders.
  if (!InCardFolders && VSTPluginAllowed(P) && !CardFileRecognised(C))
    Message = "The file \"" + P + "\" is not a usable VST 2 plug-in and was not loaded: " +
              (Why.empty() ? std::string("it is not a VST 2 plug-in") : Why) + ".";
  return {};
}
