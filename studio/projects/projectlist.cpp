/*
 * Owns the open projects and routes files to them: the extension picks the opener, and a song file
 * already open is brought forward instead. Projects from song and MIDI files are built aside and
 * join the list once read, while new songs, sample banks, designs and the wave project join first
 * and are taken off again when their work fails. A project's handle is its index in the vector, so
 * adding and closing end in ListChanged, which renumbers the handles and then tells the listener.
 * The file history is read on construction and written back on destruction.
 */
#include "studio/projects/projectlist.h"

#include <filesystem>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "foundation/base/qnsysutils.h"
#include "studio/projects/designproject.h"
#include "studio/projects/project.h"
#include "studio/projects/projecthooks.h"
#include "studio/projects/waveproject.h"

TProjectList* ProjectList = nullptr;

const char* const kNoWaveEditorText = "The wave editor is not available in this program .";

std::string UnknownFileTypeText(const std::string& Path)
{
  std::string ext = ExtractFileExt(Path);
  if (ext.empty()) return "Cannot open \"" + ExtractFileName(Path) + "\" : the file has no extension .";
  // The extension keeps its dot and its case here: "Take.XYZ" gives: Cannot open "Take.XYZ" :
  // unknown file type ".XYZ" .
  return "Cannot open \"" + ExtractFileName(Path) + "\" : unknown file type \"" + ext + "\" .";
}

TProjectList::TProjectList(TSoundEngineClient* EngineClient) : FEngineClient(EngineClient)
{
  FHistory.LoadFromFile(HistoryFileName());
}

TProjectList::~TProjectList()
{
  // Projects hold a pointer to this list, so they are freed while its members are still alive. No
  // project is asked about unsaved changes here; that happens in CloseAll.
  Clear();
  FHistory.SaveToFile(HistoryFileName());
  // The global is cleared only when it names this list, so destroying a second list leaves it
  // alone.
  if (ProjectList == this) ProjectList = nullptr;
}

std::string TProjectList::HistoryFileName() { return SystemDir + "Config/envSongHistory.env"; }

void TProjectList::Log(const char* Text) const
{
  if (VornaApp) VornaApp->Log(Text);
}

TProject* TProjectList::GetProject(Integer Index) const
{
  // An index outside the list gives null, which the close and save methods turn into false.
  return Index >= 0 && Index < Count() ? FProjects[static_cast<size_t>(Index)].get() : nullptr;
}

void TProjectList::SetActiveProject(Integer Index)
{
  FActive = Index;
  if (OnActiveProjectChanged) OnActiveProjectChanged(this);
}

bool TProjectList::AnyPlaying() const
{
  for (const auto& p : FProjects)
    if (p->GetPlaying()) return true;
  return false;
}

void TProjectList::NotifyAll(const TQNMessage& Message)
{
  // A project may not close while it is told, but copy the list anyway so
  // a handler that opens one does not upset the walk.
  std::vector<TProject*> all;
  for (const auto& p : FProjects) all.push_back(p.get());
  // A project opened by a handler during this walk does not get the message.
  for (TProject* p : all) p->Notify(Message);
}

void TProjectList::Clear()
{
  while (!FProjects.empty()) FProjects.pop_back();
}

std::unique_ptr<TVornaProject> TProjectList::MakeSongProject() { return std::make_unique<TVornaProject>(this); }

void TProjectList::Add(std::unique_ptr<TProject> Project)
{
  FProjects.push_back(std::move(Project));
  // The handle is the new last index: the third project gets 2. The active index and the listener
  // are left alone until ShowLastAdded, so RemoveLast can undo this step without telling anyone.
  FProjects.back()->SetProjectHandle(Count() - 1);
}

void TProjectList::RemoveLast() { FProjects.pop_back(); }

void TProjectList::ShowLastAdded()
{
  // Set before ListChanged, so the listener already finds the new project active.
  FActive = Count() - 1;
  FProjects.back()->BringToFront();
  ListChanged();
}

bool TProjectList::OpenInNewSong(bool Initialize, const std::function<bool(TVornaProject&)>& Open)
{
  Add(MakeSongProject());
  auto* p = static_cast<TVornaProject*>(FProjects.back().get());
  // The order matters: Open works on the song NewSong has prepared, and is not run when NewSong
  // returns false. A null Open means the new song is all that is wanted.
  if (!p->NewSong(Initialize) || (Open && !Open(*p))) {
    RemoveLast();
    return false;
  }
  ShowLastAdded();
  return true;
}

bool TProjectList::NewProject() { return OpenInNewSong(true, nullptr); }

bool TProjectList::NewWaveProject()
{
  return WithWaveProject([](TWaveProject& w) { return w.NewDocument(); });
}

bool TProjectList::OpenProjectDialog()
{
  Log("PROJLIST : BEFORE OPEN");
  std::string path = ProjectDialogs().AskOpenProjectFile();
  bool ok = false;
  if (!path.empty()) {
    ok = OpenFile(path);
    if (ok) {
      Log("PROJLIST : OPEN OK!");
      // The folder is remembered only after a successful open, so a cancelled or failed one keeps
      // the earlier folder.
      if (VornaApp) VornaApp->WriteIniString("PATHS", "PROJECTS", ExtractFilePath(path));
    }
  }
  Log("PROJLIST : END OF OPEN");
  return ok;
}

namespace {

// Both name one existing file (links and relative names included).
bool SameFile(const std::string& A, const std::string& B)
{
  std::error_code ec;
  // With the error code passed in, a path that cannot be examined compares as different instead of
  // throwing.
  return !A.empty() && !B.empty() && std::filesystem::equivalent(A, B, ec);
}

}  // namespace

Integer TProjectList::IndexOfFile(const std::string& Path) const
{
  for (Integer i = 0; i < Count(); ++i) {
    TProject* p = GetProject(i);
    // WAV files are not looked up here: they all go to the one wave project through OpenWave.
    if (p->IsWaveProject()) continue;
    // An untitled song's name is only proposed: no file of its own yet.
    if (auto* song = dynamic_cast<TCustomVornaProject*>(p); song && song->Untitled()) continue;
    if (SameFile(p->GetFilename(), Path)) return i;
  }
  return -1;
}

bool TProjectList::OpenFile(const std::string& Path)
{
  // Lower case, so "SONG.CMC" takes the same branch as "song.cmc".
  const std::string ext = LowerCase(ExtractFileExt(Path));
  // A file that is open already is brought forward: a second live copy of
  // it would lose one set of edits at the next save.
  if (ext == ".cmc" || ext == ".cmw" || ext == ".tcd")
    if (const Integer open = IndexOfFile(Path); open >= 0) {
      FActive = open;
      GetProject(open)->BringToFront();
      ListChanged();
      FHistory.AddItem(Path);
      FHistory.Changed();
      return true;
    }
  if (ext == ".cmc" || ext == ".cmw") {
    Log("PROJLIST : OPENPROJECT START");
    bool ok = OpenVornaProject(Path);
    if (ok) Log("PROJLIST : OPENPROJECT OK");
    return ok;
  }
  if (ext == ".mid" || ext == ".midi" || ext == ".rmi" || ext == ".riff") return OpenMidiFile(Path);
  if (ext == ".wav") return OpenWave(Path);
  if (ext == ".wbf") return OpenSampleBank(Path);
  if (ext == ".tcd") return OpenDesign(Path);
  ShowErrorMessage(UnknownFileTypeText(Path));
  return false;
}

bool TProjectList::OpenVornaProject(const std::string& Path)
{
  Log("PROJLIST : OPENVORNAPROJECT BEGIN");
  // Held outside the list until the file is read: each failing return frees the project, and
  // neither the list, the active index nor the history has changed.
  std::unique_ptr<TVornaProject> p = MakeSongProject();
  Log("PROJLIST : CREATED PROJ OBJECT");
  if (!FileExists(Path)) {
    ShowErrorMessage("Cannot open \"" + Path + "\" : the file does not exist .");
    Log("PROJLIST : OPENVORNAPROJECT FAILED");
    return false;
  }
  if (!p->LoadFromFile(Path)) {
    Log("PROJLIST : OPENVORNAPROJECT FAILED");
    return false;
  }
  Add(std::move(p));
  ShowLastAdded();
  FHistory.AddItem(Path);
  FHistory.Changed();
  Log("PROJLIST : OPENVORNAROJECT ALL OK");
  return true;
}

bool TProjectList::OpenMidiFile(const std::string& Path)
{
  std::unique_ptr<TVornaProject> p = MakeSongProject();
  // An empty path makes the import ask for a file; cancelling that drops the new project before it
  // reaches the list.
  if (!p->ImportMidiFile(Path)) return false;
  // Taken before the move, which leaves p null.
  TVornaProject* added = p.get();
  Add(std::move(p));
  ShowLastAdded();
  // Told last, when the window is already shown and the project has its handle.
  if (TProjectWindow* w = added->MainForm()) w->MidiFileOpened();
  return true;
}

bool TProjectList::OpenSampleBank(const std::string& Path)
{
  return OpenInNewSong(false, [&Path](TVornaProject& p) { return p.OpenSampleBank(Path); });
}

bool TProjectList::OpenDesign(const std::string& Path)
{
  // False skips the template question, as the song only serves to hold the design's card.
  return OpenInNewSong(false, [&Path](TVornaProject& p) { return OpenDesignInProject(p, Path); });
}

bool TProjectList::OpenDesignDialog()
{
  const std::string Path = AskDesignFileName();
  return !Path.empty() && OpenDesign(Path);
}

// ---- the wave project: the one wave editor window every WAV file opens in.

TWaveProject* TProjectList::WaveProject() const
{
  for (const auto& p : FProjects)
    if (p->IsWaveProject()) return static_cast<TWaveProject*>(p.get());
  return nullptr;
}

bool TProjectList::WithWaveProject(const std::function<bool(TWaveProject&)>& Work)
{
  // Checked before anything is added, so without a wave editor the list stays as it is.
  if (!HaveWaveEditorHost()) {
    ShowErrorMessage(kNoWaveEditorText);
    return false;
  }
  if (TWaveProject* w = WaveProject()) {
    if (!Work(*w)) return false;
    // The handle can serve as the active index because Renumber keeps the two equal.
    FActive = w->ProjectHandle();
    w->BringToFront();
    ListChanged();
    return true;
  }
  Add(std::make_unique<TWaveProject>(this));
  // The cast holds because Add has just put this wave project at the back.
  if (!Work(*static_cast<TWaveProject*>(FProjects.back().get()))) {
    RemoveLast();
    return false;
  }
  ShowLastAdded();
  return true;
}

bool TProjectList::OpenWave(const std::string& Path)
{
  return WithWaveProject([&Path](TWaveProject& w) { return w.OpenFile(Path); });
}

bool TProjectList::OpenWaveDialog()
{
  return WithWaveProject([](TWaveProject& w) { return w.OpenDialog(); });
}

bool TProjectList::CloseProject(Integer Index)
{
  TProject* p = GetProject(Index);
  // The project may refuse, for instance a playing song or a cancelled save question; it then
  // stays in the list.
  if (!p || !p->CloseQuery()) return false;
  FProjects.erase(FProjects.begin() + Index);
  ListChanged();
  return true;
}

bool TProjectList::CloseAll()
{
  // Closing index 0 moves the rest down, so the next project is again at 0. The first refusal ends
  // the loop, and those already closed stay closed: if the second of three refuses, two remain.
  while (Count() > 0)
    if (!CloseProject(0)) return false;
  return true;
}

bool TProjectList::SaveProject(Integer Index)
{
  TProject* p = GetProject(Index);
  return p && p->Save();
}

bool TProjectList::SaveProjectAs(Integer Index)
{
  TProject* p = GetProject(Index);
  return p && p->SaveAs();
}

bool TProjectList::SaveAll()
{
  // Stops at the first project that does not save; the ones before it remain saved.
  for (Integer i = 0; i < Count(); ++i)
    if (!GetProject(i)->Save()) return false;
  return true;
}

void TProjectList::ListChanged()
{
  // Runs before the listener is called, so it sees an active index within range and handles that
  // match the positions.
  Renumber();
  if (OnChanged) OnChanged(this);
}

void TProjectList::Renumber()
{
  // An empty list has -1 as its active index. Otherwise the index is pulled into range: with three
  // projects and 2 active, closing the last leaves a count of 2, and the active index becomes 1.
  if (Count() == 0)
    FActive = -1;
  else if (FActive >= Count())
    FActive = Count() - 1;
  else if (FActive < 0)
    FActive = 0;
  for (Integer i = 0; i < Count(); ++i) GetProject(i)->SetProjectHandle(i);
}
