// The song-file operations as this program has them. Reading and writing
// project files, MIDI import, sample banks and designs come with the
// sequencer's project file and the sampler's and designer's files; until
// those are in the program each says so instead of pretending.
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmessages.h"
#include "sequencer/song/sequencer.h"
#include "studio/projects/project.h"
#include "studio/projects/projecthooks.h"

namespace {

bool NotYet(const std::string& What, const std::string& Path)
{
  ShowErrorMessage("Cannot open \"" + ExtractFileName(Path) + "\" : " + What + " are not supported yet .");
  return false;
}

TSongFileOps BuiltInOps()
{
  TSongFileOps ops;
  ops.Load = [](TVornaProject&, const std::string& Path) { return NotYet("project files", Path); };
  ops.Save = [](TVornaProject&, const std::string& Path) {
    ShowErrorMessage("Cannot save \"" + ExtractFileName(Path) + "\" : project files are not supported yet .");
    return false;
  };
  ops.ImportMidi = [](TVornaProject&, const std::string& Path) { return NotYet("MIDI files", Path); };
  ops.NewSong = [](TVornaProject& Project, bool) {
    Project.Sequencer()->ClearSong();
    Project.Sequencer()->SetFileName("Untitled1.cmc");
    Project.Sequencer()->SetModified(false);
    Project.SetUntitled(true);
    return true;
  };
  ops.LoadSampleBank = [](TVornaProject&, const std::string& Path) { return NotYet("sample bank files", Path); };
  ops.LoadDesign = [](TVornaProject&, const std::string& Path) { return NotYet("design files", Path); };
  ops.SaveModifiedBanks = [](TVornaProject&) { return true; };
  ops.ExportAudio = [](TVornaProject&) { ShowErrorMessage("Audio export is not supported yet ."); };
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
