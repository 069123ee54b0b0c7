/*
 * Moves sampler banks between the slots and their files, and stores the set of loaded banks with a
 * project or a wavetable configuration. The set has two forms: references, a slot and a path
 * reloaded through LoadBankFile, and embedded banks, a slot, a file name and the whole image for
 * ReadBank. Saving with a project first settles the file names in PlanBankSaves, then writes each
 * bank and lets BankSavedAs make that file its own. Modified and Untitled decide which banks are
 * saved or asked about; Marked serves LoadConfig in finding banks to free.
 */
#include "sampler/files/bankfiles.h"

#include <algorithm>
#include <cstring>

#include "foundation/app/searchpaths.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "sampler/files/bankfile.h"
#include "foundation/base/qnsysutils.h"
#include "sampler/files/samplerdialogs.h"

const char* const kWavetableTag = "WAVETABLEFILE";
const char* const kNotAWavetableText = "That is not a valid wavetable file !";

namespace {

TSamplerFileDialog BankDialog(const std::string& Title, const std::string& Name) {
  return {Title, "wbf|*.wbf", "wbf", Name, "SAMPLER", SamplerBanksFolder()};
}

// Looks at the signature only: a damaged bank with its signature intact still counts as one, while
// a file that cannot be opened does not.
bool IsBankFile(const std::string& Path) {
  TFileStream F(Path, fmOpenRead);
  std::string Sig;
  return F.IsOpen() && StreamReadSignature(F, Sig) && Sig == kSignatureSampleBank;
}

// The file by its name in the bank folders, then the program folder.
std::string FindBankFile(const std::string& Path) {
  // The stored folder is dropped, so a reference made on another machine can still be found: of
  // "D:/Sounds/Kit.wbf" only "Kit.wbf" is looked for.
  const std::string Name = ExtractFileName(NormalizeSeparators(Path));
  if (Name.empty()) return std::string();
  std::vector<std::string> Folders;
  if (VornaApp && VornaApp->Paths)
    if (const TStringList* L = VornaApp->Paths->GetPathList(pkSamplerBank)) Folders = *L;
  // Added last, so a bank of the same name in a configured folder wins. Folders is a copy, and the
  // path setup is not changed by this.
  Folders.push_back(AppDir);
  for (std::string Folder : Folders) {
    if (!Folder.empty() && Folder.back() != '/') Folder += '/';
    const std::string Candidate = ResolvePathNoCase(Folder + Name);
    if (FileExists(Candidate)) return Candidate;
  }
  return std::string();
}

bool SaveTo(TSampler& Sampler, Integer Bank, const std::string& Path) {
  // The image is completed in memory first; if WriteBank fails, a file already at Path has not
  // been touched.
  TMemoryStream Image;
  if (!WriteBank(Sampler, Image, Bank) || !Image.SaveToFile(Path)) {
    ShowErrorMessage("The sample bank could not be saved to \"" + Path + "\" .");
    return false;
  }
  return true;
}

}  // namespace

std::string BankOpenDialog() { return SamplerOpenFile(BankDialog("Select Bank to open ...", "*.wbf")); }

bool OpenBankDialog(TSampler& Sampler, Integer Bank) {
  if (!Sampler.IsValidBank(Bank)) return false;
  const std::string File = BankOpenDialog();
  return !File.empty() && LoadBankFile(Sampler, Bank, File, true);
}

// Tries the path as given, then the file's name in the bank folders, then the user's own choice.
// False means that nothing was loaded, be it by an error or by the user's answer.
bool LoadBankFile(TSampler& Sampler, Integer Bank, const std::string& Path, bool Ask) {
  if (!Sampler.IsValidBank(Bank)) return false;
  std::string Found = NormalizeSeparators(Path);
  if (!FileExists(Found)) Found = FindBankFile(Path);
  if (Found.empty()) {
    const std::string Name = ExtractFileName(NormalizeSeparators(Path));
    if (!ShowConfirmation("Samplerbank \"" + Name + "\" cannot be found . " +
                          "Either you do not have it on your disk , or it is not " +
                          "in a path specified in your paths setup . Would you like to try to find it yourself ?"))
      return false;
    Found = BankOpenDialog();
    if (Found.empty() || !FileExists(Found)) return false;
  }
  // Asked only once a file has been found, so nobody agrees to clear a bank for a file that is
  // missing. With Ask false, as for references, the slot is replaced without a question.
  if (Ask && Sampler.BankAt(Bank) != nullptr &&
      !ShowConfirmation("That bank is already in use , would you like to clear it and continue ?"))
    return false;
  TFileStream File(Found, fmOpenRead);
  if (!File.IsOpen()) {
    ShowErrorMessage("The sample bank \"" + Found + "\" cannot be opened .");
    return false;
  }
  // The bank gets the path where the file was found, not the one asked for, so later saves go to
  // the file that was really read.
  const bool Ok = ReadBank(Sampler, File, Bank, Found);
  Sampler.Changed();
  return Ok;
}

namespace {

// Writes the bank to Path and makes Path its file; a bank the user named
// (Renamed) takes the file's name as its own.
bool SaveBankTo(TSampler& Sampler, Integer Bank, const std::string& Path, bool Renamed) {
  // The bank's state changes only after the file is written; after a failed save it is still
  // Modified and will be asked about again.
  if (!SaveTo(Sampler, Bank, Path)) return false;
  BankSavedAs(Sampler, {Bank, Path, Renamed});
  return true;
}

// A file at the path that is not a bank (a reference that never loaded)
// is never overwritten without the user naming it.
bool ForeignFileAt(const std::string& Path) { return FileExists(Path) && !IsBankFile(Path); }

}  // namespace

// False also covers a bank with nothing to save and a cancelled dialog, so callers that treat
// false as failure must check the flags first.
bool SaveBank(TSampler& Sampler, Integer Bank, bool SaveAs) {
  TSamplerBank* B = Sampler.BankAt(Bank);
  if (B == nullptr || (!B->Modified && !B->Untitled && !SaveAs)) return false;
  std::string Path = B->Path;
  const bool Rename = SaveAs || B->Untitled || ForeignFileAt(Path);
  if (Rename) {
    Path = SamplerSaveFile(BankDialog("Save Bank As ...", B->Path));
    if (Path.empty()) return false;
  }
  return SaveBankTo(Sampler, Bank, Path, Rename);
}

// An unmodified bank with a path answers false even when its file has gone, so a project save does
// not ask about it.
bool BankHasNoFile(const TSamplerBank& B) {
  return B.Untitled || (B.Modified && (!FileExists(NormalizeSeparators(B.Path)) || ForeignFileAt(B.Path)));
}

namespace {

// The files this save gives its banks, beside the banks' own: no two banks
// may end in one file.
struct TTakenFiles {
  const TSampler& Sampler;
  // A reference to the plan being built: entries that PlanBankSaves adds later count at once.
  const std::vector<TBankSave>& Plan;
  bool operator()(Integer Bank, const std::string& Path) const {
    // The bank itself is left out, since it may keep its own file.
    for (Integer I = 0; I < kSamplerBankSlots; ++I)
      if (const TSamplerBank* B = Sampler.BankAt(I); I != Bank && B && SameText(NormalizeSeparators(B->Path), Path))
        return true;
    for (const TBankSave& S : Plan)
      if (S.Bank != Bank && SameText(S.Path, Path)) return true;
    return false;
  }
};

// A name for the bank's file beside the project that no other bank has:
// two banks made from one SoundFont carry the same name, and accepting
// both proposals would write one over the other.
std::string DistinctBankFileName(const TTakenFiles& Taken, Integer Bank, const std::string& Folder,
                                 const std::string& Name) {
  // The bare name is tried too, because a bank's Path may hold a file name without a folder.
  auto Used = [&](const std::string& File) { return Taken(Bank, Folder + File) || Taken(Bank, File); };
  std::string File = Name + ".wbf";
  // With "Kit.wbf" and "Kit 2.wbf" taken the result is "Kit 3.wbf". The loop ends because the
  // banks and the plan hold a limited number of names.
  for (Integer N = 2; Used(File); ++N) File = Name + " " + std::to_string(N) + ".wbf";
  return File;
}

}  // namespace

// Settles where banks go but writes nothing. On false the plan may already hold entries and must
// not be carried out. Error may be null, and it is not set in each case where false is returned.
bool PlanBankSaves(TSampler& Sampler, const std::string& ProjectFile, TBankSaveKind Kind, std::vector<TBankSave>& Plan,
                   std::string* Error) {
  Plan.clear();
  const std::string Folder = ExtractFilePath(ProjectFile);
  const TTakenFiles Taken{Sampler, Plan};
  for (Integer I = 0; I < kSamplerBankSlots; ++I) {
    const TSamplerBank* B = Sampler.BankAt(I);
    if (B == nullptr) continue;
    // A bank with its file reloads from it: changes go to that file, as
    // the project's save of modified banks does.
    if (!BankHasNoFile(*B)) {
      // With another Kind, a changed bank that has its file is left out of the plan and stays
      // Modified.
      if (B->Modified && Kind == TBankSaveKind::AllChanged) Plan.push_back({I, NormalizeSeparators(B->Path), false});
      continue;
    }
    // Proposed beside the project, under the bank's own name (an imported
    // SoundFont's, a converted song's) where it has one.
    std::string Name = Trim(B->Header.Name.Str());
    // A bank without a telling name of its own is proposed under the stem of its path.
    if (Name.empty() || Name == "Untitled") ExtractNameNoExt(ExtractFileName(NormalizeSeparators(B->Path)), Name);
    const std::string Path = NormalizeSeparators(SamplerSaveFile(
        {"Save Bank As ...", "wbf|*.wbf", "wbf", DistinctBankFileName(Taken, I, Folder, Name), "", Folder}));
    if (Path.empty()) {
      // A ".cmw" could carry the bank inside; the user chose not to go on.
      if (Error && !SameText(ExtractFileExt(ProjectFile), ".cmw"))
        *Error = "The project was not saved : sampler bank " + std::to_string(I) + " \"" + Name +
                 "\" has no file yet , and a .cmc project only refers to its banks by file . Save the bank , "
                 "or save the project as .cmw to carry its banks inside .";
      return false;
    }
    // The dialog only proposes the distinct name; the user can still pick another bank's file, so
    // the answer is checked again.
    if (Taken(I, Path)) {
      if (Error)
        *Error = "The project was not saved : \"" + Path + "\" is the file of another sampler bank of this project .";
      return false;
    }
    Plan.push_back({I, Path, true});
  }
  return true;
}

bool WriteBankFile(TSampler& Sampler, Integer Bank, const std::string& Path) { return SaveTo(Sampler, Bank, Path); }

void BankSavedAs(TSampler& Sampler, const TBankSave& Save) {
  TSamplerBank* B = Sampler.BankAt(Save.Bank);
  if (!B) return;
  std::string Name;
  ExtractNameNoExt(Save.Path, Name);
  {
    // The new name is worked out before the lock is taken, which keeps the locked part down to the
    // assignments.
    TAppLockGuard Guard;
    B->Path = Save.Path.substr(0, kShortStringMax);
    if (Save.Renamed) B->Header.Name.Assign(Name);
    B->Modified = 0;
    B->Untitled = 0;
  }
  --Sampler.FNextUntitled;
}

// Planning is finished for the whole set before the first write, so cancelling at the third bank
// leaves the first two unwritten. A write that fails stops the loop, and the banks saved before it
// stay saved.
bool SaveBanksForProject(TSampler& Sampler, const std::string& ProjectFile, std::string* Error) {
  std::vector<TBankSave> Plan;
  if (!PlanBankSaves(Sampler, ProjectFile, TBankSaveKind::AllChanged, Plan, Error)) return false;
  for (const TBankSave& S : Plan)
    if (!SaveBankTo(Sampler, S.Bank, S.Path, S.Renamed)) return false;
  return true;
}

namespace {

// Asks Text about a bank: Yes saves it, No leaves it (an Untitled one is
// freed when FreeUntitled), Cancel answers false.
bool AskToSave(TSampler& Sampler, Integer Bank, const std::string& Text, bool FreeUntitled) {
  switch (SamplerAskYesNoCancel(Text)) {
    case TSamplerChoice::Cancel:
      return false;
    case TSamplerChoice::Yes:
      SaveBank(Sampler, Bank, false);
      break;
    case TSamplerChoice::No:
      if (FreeUntitled && Sampler.BankAt(Bank)->Untitled) Sampler.FreeBank(Bank);
      break;
  }
  return true;
}

}  // namespace

bool CloseQuery(TSampler& Sampler) {
  for (Integer I = 0; I < kSamplerBankSlots; ++I) {
    // Fetched anew for each slot; AskToSave may free the bank, so B must not be used after that
    // call.
    const TSamplerBank* B = Sampler.BankAt(I);
    if (B == nullptr || (!B->Modified && !B->Untitled)) continue;
    if (!AskToSave(Sampler, I, "Save changes to sampler bank " + std::to_string(I) + " : " + B->Path + " ?", true))
      return false;
  }
  return true;
}

bool SaveModifiedBanks(TSampler& Sampler) {
  for (Integer I = 0; I < kSamplerBankSlots; ++I) {
    const TSamplerBank* B = Sampler.BankAt(I);
    // The flags are tested first because SaveBank answers false for a bank with nothing to save,
    // which would end the loop too early.
    if (B && (B->Modified || B->Untitled) && !SaveBank(Sampler, I, false)) return false;
  }
  return true;
}

// Untitled alone does not count here: only banks with changes are asked
// about.
bool ConfirmSaveBanks(TSampler& Sampler) {
  for (Integer I = 0; I < kSamplerBankSlots; ++I) {
    const TSamplerBank* B = Sampler.BankAt(I);
    // A No leaves the bank loaded even if it is Untitled, unlike in CloseQuery.
    if (B && B->Modified && !AskToSave(Sampler, I, "Save changes to " + B->Path + " ?", false)) return false;
  }
  return true;
}

// Stores a 16-bit count, then slot and path for each bank. The slots are gathered first because
// the count stands in front of them.
bool WriteBankReferences(const TSampler& Sampler, TStream& Stream) {
  std::vector<Integer> Used;
  for (Integer I = 0; I < kSamplerBankSlots; ++I)
    if (Sampler.BankAt(I)) Used.push_back(I);
  bool Ok = StreamWriteWord(Stream, static_cast<Word>(Used.size()));
  for (Integer I : Used)
    Ok = Ok && StreamWriteWord(Stream, static_cast<Word>(I)) && StreamWriteShortString(Stream, Sampler.BankAt(I)->Path);
  return Ok;
}

// Loads what the references name and passes over the result of each load, so one missing bank does
// not keep the rest from loading. An empty list also answers false.
bool ReadBankReferences(TSampler& Sampler, TStream& Stream) {
  Word Count = 0;
  if (!StreamReadWord(Stream, Count)) return false;
  // Each reference takes at least its slot and an empty string field.
  if (Int64(Count) * 4 > Stream.Remaining() || Count > kSamplerBankSlots) {
    ShowErrorMessage("The sample bank references are damaged .");
    return false;
  }
  for (Word N = 0; N < Count; ++N) {
    Word Slot = 0;
    ShortString Path;
    if (!StreamReadWord(Stream, Slot) || !StreamReadShortString(Stream, Path)) {
      ShowErrorMessage("The sample bank references are damaged .");
      return false;
    }
    if (Slot >= kSamplerBankSlots) continue;  // names no slot: passed over
    Path = NormalizeSeparators(Path);
    TSamplerBank* Held = Sampler.BankAt(Slot);
    // A bank already loaded from the same path is not read again, which keeps its unsaved changes.
    if (Held == nullptr || !SameText(Held->Path, Path)) LoadBankFile(Sampler, Slot, Path, false);
    // Looked up again, since LoadBankFile may have replaced the bank that Held points to.
    if (TSamplerBank* B = Sampler.BankAt(Slot)) B->Marked = 0;
  }
  return Count != 0;
}

// Stores a 32-bit count, then slot, file name and image for each bank. The folder is left out;
// EmbeddedBankPath supplies one on reading.
bool WriteEmbeddedBanks(const TSampler& Sampler, TStream& Stream) {
  std::vector<Integer> Used;
  for (Integer I = 0; I < kSamplerBankSlots; ++I)
    if (Sampler.BankAt(I)) Used.push_back(I);
  bool Ok = StreamWriteCardinal(Stream, static_cast<Cardinal>(Used.size()));
  for (Integer I : Used)
    Ok = Ok && StreamWriteWord(Stream, static_cast<Word>(I)) &&
         StreamWriteShortString(Stream, ExtractFileName(NormalizeSeparators(Sampler.BankAt(I)->Path))) &&
         WriteBank(Sampler, Stream, I);
  return Ok;
}

// Keeps only the last part of the stored name, so the result lies directly in the banks folder:
// "C:kit.wbf" gives "kit.wbf" there, and ".." gives "Embedded.wbf".
std::string EmbeddedBankPath(const std::string& StoredName) {
  std::string Name = ExtractFileName(NormalizeSeparators(StoredName));
  // A drive letter of a Windows path ("C:name").
  if (const auto Colon = Name.rfind(':'); Colon != std::string::npos) Name = Name.substr(Colon + 1);
  if (Name.empty() || Name == "." || Name == "..") Name = "Embedded.wbf";
  std::string Folder = SamplerBanksFolder();
  if (!Folder.empty() && Folder.back() != '/') Folder += '/';
  return Folder + Name;
}

bool ReadEmbeddedBanks(TSampler& Sampler, TStream& Stream) {
  Cardinal Count = 0;
  if (!StreamReadCardinal(Stream, Count) || Count > Cardinal(kSamplerBankSlots)) return false;
  // The present banks are freed only after the count has proved plausible. A failure further down
  // does not bring them back, and banks read up to then stay.
  Sampler.FreeAllBanks();
  for (Cardinal N = 0; N < Count; ++N) {
    Word Slot = 0;
    ShortString Name;
    if (!StreamReadWord(Stream, Slot) || !StreamReadShortString(Stream, Name) || Slot >= kSamplerBankSlots)
      return false;
    // Relies on ReadBank leaving the stream right behind the image, where the next slot number
    // stands.
    if (!ReadBank(Sampler, Stream, Slot, EmbeddedBankPath(Name))) return false;
  }
  return true;
}

void WriteConfig(const TSampler& Sampler, TMemoryStream& Stream) {
  // Written without a terminating zero, just as LoadConfig reads it.
  StreamWriteBytes(Stream, kWavetableTag, std::strlen(kWavetableTag));
  StreamWriteVersion(Stream);
  WriteBankReferences(Sampler, Stream);
}

bool LoadConfig(TSampler& Sampler, const std::string& Path) {
  // Comes before the file is looked at; a Cancel leaves the banks and their slots as they are.
  if (!ConfirmSaveBanks(Sampler)) return false;
  TMemoryStream File;
  if (!FileExists(Path)) return false;
  if (!File.LoadFromFile(Path)) {
    ShowErrorMessage("The wavetable file \"" + Path + "\" cannot be read .");
    return false;
  }
  // The tag's 13 characters without a terminator, hence the comparison by memcmp.
  char Tag[13];
  std::string Version;
  if (!StreamReadBytes(File, Tag, sizeof Tag) || std::memcmp(Tag, kWavetableTag, sizeof Tag) != 0 ||
      !StreamReadVersion(File, Version)) {
    ShowErrorMessage(kNotAWavetableText);
    return false;
  }
  // Marks the loaded banks; ReadBankReferences clears the mark in the slots it goes through, and
  // what is still marked afterwards is freed. With slots 0, 1 and 5 in use and a file naming 0 and
  // 5, bank 1 goes. Freeing last lets a bank that both sets share stay loaded.
  for (Integer I = 0; I < kSamplerBankSlots; ++I)
    if (TSamplerBank* B = Sampler.BankAt(I)) B->Marked = 1;
  ReadBankReferences(Sampler, File);
  for (Integer I = 0; I < kSamplerBankSlots; ++I)
    if (const TSamplerBank* B = Sampler.BankAt(I); B && B->Marked) Sampler.FreeBank(I);
  return true;
}

bool SaveConfigAs(TSampler& Sampler) {
  const std::string Path = SamplerSaveFile(
      {"Save WaveTable Configuration As ...", "wtf|*.wtf", "wtf", "", "SAMPLERCONFIG", SamplerConfigFolder()});
  if (Path.empty()) return false;
  // Holds slots and paths only, not samples: changes to a bank are kept by saving the bank itself.
  TMemoryStream Config;
  WriteConfig(Sampler, Config);
  if (!Config.SaveToFile(Path)) {
    ShowErrorMessage("The wavetable configuration could not be saved to \"" + Path + "\" .");
    return false;
  }
  return true;
}

bool OpenConfig(TSampler& Sampler) {
  const std::string Path =
      SamplerOpenFile({"Open WaveTable File ...", "wtf|*.wtf", "wtf", "*.wtf", "SAMPLERCONFIG", SamplerConfigFolder()});
  if (Path.empty() || !LoadConfig(Sampler, Path)) return false;
  // LoadBankFile reports the banks it loads; this call also covers a configuration that did
  // nothing but free slots.
  Sampler.Changed();
  return true;
}
