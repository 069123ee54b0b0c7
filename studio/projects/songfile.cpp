// The song-file operations as this program has them: project files through
// the song's project file, MIDI files through the song's import, sample
// banks through the sampler's bank files. Designs open as projects of
// their own (designproject.cpp).
#include "foundation/base/qnfileutils.h"
#include "foundation/base/hookregistry.h"
#include "foundation/base/qnmessages.h"
#include "sampler/files/bankfiles.h"
#include "sampler/model/sampler.h"
#include "sequencer/song/sequencer.h"
#include "studio/projects/project.h"
#include "studio/projects/projecthooks.h"

namespace {

// A bank file opened from outside goes into the first free slot.
bool OpenBankInSampler(TVornaProject& Project, const std::string& Path)
{
  TSampler* Sampler = Project.Sampler();
  if (!Sampler) return false;
  for (Integer Slot = 0; Slot < kSamplerBankSlots; ++Slot)
    if (!Sampler->BankAt(Slot)) return LoadBankFile(*Sampler, Slot, Path, false);
  ShowErrorMessage("Cannot open \"" + ExtractFileName(Path) + "\" : every sampler bank slot is in use .");
  return false;
}

TSongFileOps BuiltInOps()
{
  TSongFileOps ops;
  // Both show their own messages; a damaged file changes nothing.
  ops.Load = [](TVornaProject& Project, const std::string& Path) { return Project.Sequencer()->LoadProject(Path); };
  ops.Save = [](TVornaProject& Project, const std::string& Path) { return Project.Sequencer()->SaveProject(Path); };
  // Shows its own message; a damaged file changes nothing.
  ops.ImportMidi = [](TVornaProject& Project, const std::string& Path) {
    return Project.Sequencer()->ImportMidiFile(Path);
  };
  // With AskTemplate the user picks the blank song or a template; Cancel
  // keeps the song.
  ops.NewSong = [](TVornaProject& Project, bool AskTemplate) {
    if (!Project.Sequencer()->NewFromTemplate(AskTemplate)) return false;
    Project.Sequencer()->SetFileName("Untitled1.cmc");
    Project.Sequencer()->SetModified(false);
    Project.SetUntitled(true);
    return true;
  };
  ops.LoadSampleBank = [](TVornaProject& Project, const std::string& Path) { return OpenBankInSampler(Project, Path); };
  // The song's own export: its dialog, its progress window and its errors.
  ops.ExportAudio = [](TVornaProject& Project) { Project.Sequencer()->ExportToAudio(); };
  return ops;
}

}  // namespace

TSongFileOps& SongFileOps()
{
  static TSongFileOps ops = BuiltInOps();
  return ops;
}

void ResetSongFileOps() { SongFileOps() = BuiltInOps(); }

TProjectDialogs& ProjectDialogs()
{
  static TProjectDialogs d = [] {
    TProjectDialogs x;
    x.AskSaveChanges = [](const std::string&) { return TSaveAnswer::Cancel; };
    x.AskSaveFileName = [](const std::string&) { return std::string(); };
    x.AskOpenProjectFile = [] { return std::string(); };
    x.AskMidiFile = [] { return std::string(); };
    x.ShowInfo = [](const std::string& Text) { ShowErrorMessage(Text); };
    return x;
  }();
  return d;
}
VORNA_REGISTER_HOOK("ProjectDialogs.AskSaveChanges", Program, ProjectDialogs().AskSaveChanges);
VORNA_REGISTER_HOOK("ProjectDialogs.AskSaveFileName", Program, ProjectDialogs().AskSaveFileName);
VORNA_REGISTER_HOOK("ProjectDialogs.AskOpenProjectFile", Program, ProjectDialogs().AskOpenProjectFile);
VORNA_REGISTER_HOOK("ProjectDialogs.AskMidiFile", Program, ProjectDialogs().AskMidiFile);
VORNA_REGISTER_HOOK("ProjectDialogs.ShowInfo", Program, ProjectDialogs().ShowInfo);
