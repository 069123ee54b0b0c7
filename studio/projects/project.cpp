#include "studio/projects/project.h"

#include <tuple>

// The song's side of the projects; the rack's side is in projectrack.cpp.
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnfileutils.h"
#include "sampler/files/bankfiles.h"
#include "sampler/model/sampler.h"
#include "sequencer/engine/songengine.h"
#include "sequencer/song/sequencer.h"
#include "studio/projects/projecthooks.h"
#include "studio/projects/projectlist.h"
#include "studio/projects/savebatch.h"

const char* const kNotDuringPlaybackText = "Not during playback ...";

namespace {

TProjectWindowFactory gWindowFactory;

constexpr Integer kNotifyMidiPortsChanged = 1538;
constexpr Integer kNotifyAudioSetupChanged = 1550;
constexpr Integer kNotifyOptionsChanged = 1560;

}  // namespace

void SetProjectWindowFactory(TProjectWindowFactory Factory) { gWindowFactory = std::move(Factory); }

// ---- TProject ------------------------------------------------------------------

TProject::TProject(TProjectList* List) : FProjects(List) {}
TProject::~TProject() = default;

void TProject::SetProjectHandle(Integer Handle)
{
  FHandle = Handle;
  if (FMainForm) FMainForm->SetProjectHandle(Handle);
}

void TProject::BringToFront()
{
  if (FMainForm) FMainForm->BringToFront();
}

// ---- TCustomVornaProject -------------------------------------------------------------

TCustomVornaProject::TCustomVornaProject(TProjectList* List) : TProject(List)
{
  TSoundEngineClient* client = List ? List->EngineClient() : nullptr;
  FSequencer = std::make_unique<TSequencer>(this);
  FSongEngine = std::make_unique<TSongEngine>(client);
  FSequencer->SetEngine(FSongEngine.get());
  CreateRackAndSampler(client);
  if (VornaApp) FSequencer->SetMidiAdjust(VornaApp->xmidiadjust);
}

TCustomVornaProject::~TCustomVornaProject()
{
  DetachRack();
  FSequencer.reset();
  FRack.reset();
  FSampler.reset();
  FSongEngine.reset();
}

bool TCustomVornaProject::Untitled() const { return FSequencer->Untitled(); }
void TCustomVornaProject::SetUntitled(bool Value) { FSequencer->SetUntitled(Value); }

bool TCustomVornaProject::AnyModified() const
{
  return FSequencer->Modified() || RackModified();
}

bool TCustomVornaProject::GetPlaying() const { return FSequencer->Playing(); }
std::string TCustomVornaProject::GetFilename() const { return FSequencer->FileName(); }

void TCustomVornaProject::ExportAudio()
{
  if (auto* p = dynamic_cast<TVornaProject*>(this); p && SongFileOps().ExportAudio) SongFileOps().ExportAudio(*p);
}

void TCustomVornaProject::Notify(const TQNMessage& Message)
{
  switch (Message.Msg) {
    case kNotifyMidiPortsChanged: FSequencer->Tracks()->ResolveCards(); break;
    case kNotifyAudioSetupChanged: NotifyRack(Message.Msg); break;
    case kNotifyOptionsChanged:
      FSequencer->ApplyAppOptions();
      NotifyRack(Message.Msg);
      break;
    default: break;
  }
}

// ---- TVornaProject ------------------------------------------------------------------

TVornaProject::TVornaProject(TProjectList* List) : TCustomVornaProject(List)
{
  if (gWindowFactory) FMainForm = gWindowFactory(*this);
}

TVornaProject::~TVornaProject() { FMainForm.reset(); }

void TVornaProject::AfterSongChange()
{
  if (FMainForm) FMainForm->SongChanged();
}

bool TVornaProject::NewSong(bool AskTemplate)
{
  if (!SongFileOps().NewSong(*this, AskTemplate)) return false;
  SetUntitled(true);
  AfterSongChange();
  return true;
}

bool TVornaProject::LoadFromFile(const std::string& Path)
{
  // A save of the project with its banks that was killed is finished
  // first, so the project opens all old or all new.
  std::string message;
  const TSaveBatch::TRecovery found = TSaveBatch::Recover(Path, &message);
  if (found == TSaveBatch::TRecovery::Busy || found == TSaveBatch::TRecovery::Damaged ||
      found == TSaveBatch::TRecovery::Failed)
    ShowErrorMessage(message);
  if (!SongFileOps().Load(*this, Path)) return false;
  FSequencer->SetFileName(Path);
  FSequencer->SetModified(false);
  SetUntitled(false);
  AfterSongChange();
  return true;
}

bool TVornaProject::ImportMidiFile(const std::string& Path)
{
  std::string path = Path;
  if (path.empty()) path = ProjectDialogs().AskMidiFile();
  if (path.empty()) return false;
  if (!SongFileOps().ImportMidi(*this, path)) return false;
  // A song made from a MIDI file has no project file yet: saving it asks
  // for a name instead of writing beside the MIDI file unasked.
  FSequencer->SetFileName(ChangeFileExt(ExtractFileName(path), ".cmc"));
  SetUntitled(true);
  AfterSongChange();
  return true;
}

bool TVornaProject::CloseQuery()
{
  if (FSequencer->Playing() || FSequencer->Recording()) {
    ProjectDialogs().ShowInfo(kNotDuringPlaybackText);
    return false;
  }
  if (!RackCloseQuery()) return false;
  if (!AnyModified()) return true;
  switch (ProjectDialogs().AskSaveChanges("Save changes to project - \"" + GetFilename() + "\" ?")) {
    case TSaveAnswer::Yes:
      // The sampler asks about its changed banks first, one by one; the
      // project then writes only the banks it could not name otherwise.
      if (!::CloseQuery(*FSampler)) return false;
      if (Untitled()) return SaveAs(TBankSaveKind::OnlyWithoutFile);
      return SaveTo(GetFilename(), TBankSaveKind::OnlyWithoutFile);
    // No leaves the marks alone: the song is still untitled and changed.
    case TSaveAnswer::No: return true;
    case TSaveAnswer::Cancel: break;
  }
  return false;
}

namespace {

// While the project file is written, every bank reads as saved, under the
// file it has once the save is done: the plan already holds every bank
// this save writes, and the project's writer must neither write a bank
// again nor one the user chose to keep unsaved.
class TBanksAsSaved {
 public:
  TBanksAsSaved(TSampler& Sampler, const std::vector<TBankSave>& Plan) : FSampler(Sampler)
  {
    TAppLockGuard guard;
    for (Integer slot = 0; slot < kSamplerBankSlots; ++slot)
      if (TSamplerBank* b = FSampler.BankAt(slot)) {
        FKept.emplace_back(slot, b->Path, b->Modified, b->Untitled);
        for (const TBankSave& bank : Plan)
          if (bank.Bank == slot) b->Path = bank.Path.substr(0, kShortStringMax);
        b->Modified = b->Untitled = 0;
      }
  }
  ~TBanksAsSaved()
  {
    TAppLockGuard guard;
    for (const auto& [slot, path, modified, untitled] : FKept)
      if (TSamplerBank* b = FSampler.BankAt(slot)) {
        b->Path = path;
        b->Modified = modified;
        b->Untitled = untitled;
      }
  }
  TBanksAsSaved(const TBanksAsSaved&) = delete;
  TBanksAsSaved& operator=(const TBanksAsSaved&) = delete;

 private:
  TSampler& FSampler;
  std::vector<std::tuple<Integer, ShortString, Byte, Byte>> FKept;
};

}  // namespace

bool TVornaProject::SaveTo(const std::string& Path, TBankSaveKind Banks)
{
  std::vector<TBankSave> plan;
  std::string error;
  // What a killed save of this project left is finished before this one
  // writes anything; another program's save under way is not disturbed.
  switch (TSaveBatch::Recover(Path, &error)) {
    case TSaveBatch::TRecovery::Busy:
      ShowErrorMessage("The project was not saved : " + error);
      return false;
    case TSaveBatch::TRecovery::Damaged:
    case TSaveBatch::TRecovery::Failed: ShowErrorMessage(error); break;
    default: break;
  }
  error.clear();
  if (!PlanBankSaves(*FSampler, Path, Banks, plan, &error)) {
    if (!error.empty()) ShowErrorMessage(error);
    return false;
  }
  if (plan.empty()) {
    // The project file alone: its writer replaces the old file only once
    // the new one is whole.
    TBanksAsSaved banks(*FSampler, plan);
    if (!SongFileOps().Save(*this, Path)) return false;
  } else {
    // The banks and the project go together: all written beside their
    // targets first, then all put in place, so a save that fails keeps the
    // old files, and one killed part way is found all old or all new when
    // the project is next opened or saved.
    TSaveBatch batch(Path);
    std::vector<std::string> staged;
    for (const TBankSave& bank : plan) staged.push_back(batch.Stage(bank.Path));
    const std::string project = batch.Stage(Path);
    if (!batch.Prepare(&error)) {
      ShowErrorMessage("The project was not saved : " + error);
      return false;
    }
    for (size_t i = 0; i < plan.size(); ++i)
      if (!WriteBankFile(*FSampler, plan[i].Bank, staged[i])) return false;
    bool written = false;
    {
      TBanksAsSaved banks(*FSampler, plan);
      written = SongFileOps().Save(*this, project);
    }
    if (!written) return false;
    if (!batch.Commit(&error)) {
      ShowErrorMessage("The project was not saved : " + error);
      return false;
    }
    for (const TBankSave& bank : plan) BankSavedAs(*FSampler, bank);
  }
  FSequencer->SetFileName(Path);
  FSequencer->SetModified(false);
  SetUntitled(false);
  return true;
}

bool TVornaProject::Save()
{
  if (Untitled()) return SaveAs();
  return SaveTo(GetFilename(), TBankSaveKind::AllChanged);
}

bool TVornaProject::SaveAs() { return SaveAs(TBankSaveKind::AllChanged); }

bool TVornaProject::SaveAs(TBankSaveKind Banks)
{
  std::string proposed = GetFilename();
  if (Untitled()) proposed = ExtractFileName(proposed);
  std::string path = ProjectDialogs().AskSaveFileName(proposed);
  if (path.empty()) return false;
  if (!SaveTo(path, Banks)) return false;
  if (FProjects) {
    FProjects->History().AddItem(path);
    FProjects->History().Changed();
  }
  return true;
}

void TVornaProject::Notify(const TQNMessage& Message)
{
  TCustomVornaProject::Notify(Message);
  if (FMainForm) FMainForm->HandleNotification(Message);
}

bool TVornaProject::OpenSampleBank(const std::string& Path) { return SongFileOps().LoadSampleBank(*this, Path); }

