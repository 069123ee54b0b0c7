// The sampler's life with files: bank files (".wbf") opened, found, saved
// and closed; the wavetable configuration (".wtf", which bank file sits in
// which slot); the references a ".cmc" project keeps and the whole banks a
// ".cmw" project embeds; the close questions of the project.
#pragma once

#include <string>
#include <vector>

#include "foundation/base/qnstreams.h"
#include "sampler/model/sampler.h"

extern const char* const kWavetableTag;  // "WAVETABLEFILE"
extern const char* const kNotAWavetableText;

// The "Select Bank to open ..." dialog; empty when cancelled.
std::string BankOpenDialog();
// The dialog, then LoadBankFile asking about a used slot.
bool OpenBankDialog(TSampler& Sampler, Integer Bank);
// Looks for a missing file by its name in the sampler-bank search folders
// and the program folder (and, when the user agrees, through the open
// dialog); with Ask a used slot is cleared only when the user agrees. The
// slot is replaced only by a bank that read completely.
bool LoadBankFile(TSampler& Sampler, Integer Bank, const std::string& Path, bool Ask);
// Saves a Modified or Untitled bank (or any used one with SaveAs) through a
// temporary file beside the target. An Untitled bank, SaveAs, or a path
// whose file is not a bank file goes through the "Save Bank As ..." dialog.
bool SaveBank(TSampler& Sampler, Integer Bank, bool SaveAs);
bool CloseQuery(TSampler& Sampler);
bool SaveModifiedBanks(TSampler& Sampler);
// A bank that exists only in memory: never saved (new, imported, converted),
// or changed and without its file.
bool BankHasNoFile(const TSamplerBank& Bank);
// Before a project that refers to its banks by file (".cmc") is written:
// each bank that has no file is saved, asking for its name in the
// project's folder; changed banks go to their own files. False when the
// user cancels (Error says why the project was not saved) or a bank could
// not be written (its message was shown).
bool SaveBanksForProject(TSampler& Sampler, const std::string& ProjectFile, std::string* Error = nullptr);

// One bank's part in a project's save: its slot, the file it goes to, and
// whether that file was named now (the bank takes the file's name).
struct TBankSave {
  Integer Bank = 0;
  std::string Path;
  bool Renamed = false;
};
enum class TBankSaveKind {
  AllChanged,     // every changed bank, and those without a file
  OnlyWithoutFile // only the banks the project could not refer to
};
// Where each bank the project's save must write goes, asking for the names
// of banks without a file (proposed beside the project, each its own);
// nothing is written. False when the user cancels or names another bank's
// file (Error says why).
bool PlanBankSaves(TSampler& Sampler, const std::string& ProjectFile, TBankSaveKind Kind, std::vector<TBankSave>& Plan,
                   std::string* Error);
// The bank's image to Path (through a temporary file beside it); its
// message is shown when that fails.
bool WriteBankFile(TSampler& Sampler, Integer Bank, const std::string& Path);
// After the file is in place: the bank has it as its own and is unchanged.
void BankSavedAs(TSampler& Sampler, const TBankSave& Save);
bool ConfirmSaveBanks(TSampler& Sampler);

// u16 count of used slots, then per slot u16 index and the path.
bool WriteBankReferences(const TSampler& Sampler, TStream& Stream);
// Loads what the references name (a used slot with the same path stays);
// every slot named is unmarked. True when the count is not 0.
bool ReadBankReferences(TSampler& Sampler, TStream& Stream);
// u32 count, then per used slot u16 index, the file name and the image.
bool WriteEmbeddedBanks(const TSampler& Sampler, TStream& Stream);
// The stored name of an embedded bank made a path inside the sampler-bank
// folder: folders, "..", and drive or root parts are dropped, so neither
// the read nor a later save can reach outside it.
std::string EmbeddedBankPath(const std::string& StoredName);
// Reads the embedded banks into the slots they name (all banks are freed
// first); false when the data are damaged.
bool ReadEmbeddedBanks(TSampler& Sampler, TStream& Stream);

// The configuration file: tag, version, references.
void WriteConfig(const TSampler& Sampler, TMemoryStream& Stream);
// Asks about modified banks, then replaces the slots by the file's; banks
// it does not name are freed. False when cancelled or not a configuration.
bool LoadConfig(TSampler& Sampler, const std::string& Path);
bool SaveConfigAs(TSampler& Sampler);
bool OpenConfig(TSampler& Sampler);
