// The open projects of the studio, the active one and the reopen history.
// Files open by their extension (letter case ignored); a failed open never
// leaves a project behind. The main window owns the one list for the whole
// run and binds its two events.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/app/fileshistory.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qntypes.h"

class TProject;
class TVornaProject;
class TWaveProject;
struct TSoundEngineClient;

class TProjectList {
 public:
  using TNotifyEvent = std::function<void(TProjectList* Sender)>;

  // Loads the history from its file.
  explicit TProjectList(TSoundEngineClient* EngineClient = nullptr);
  // Frees every project, then saves the history.
  ~TProjectList();
  TProjectList(const TProjectList&) = delete;
  TProjectList& operator=(const TProjectList&) = delete;

  TSoundEngineClient* EngineClient() const { return FEngineClient; }
  TAudioFilesHistory& History() { return FHistory; }
  static std::string HistoryFileName();

  Integer Count() const { return static_cast<Integer>(FProjects.size()); }
  TProject* GetProject(Integer Index) const;
  Integer ActiveProject() const { return FActive; }
  void SetActiveProject(Integer Index);
  bool AnyPlaying() const;
  bool CanOpenEngineSetup() const { return true; }

  TNotifyEvent OnChanged;
  TNotifyEvent OnActiveProjectChanged;

  // Every project's Notify, in list order.
  void NotifyAll(const TQNMessage& Message);
  void Clear();

  bool NewProject();
  bool NewWaveProject();
  bool OpenProjectDialog();
  bool OpenFile(const std::string& Path);
  // The project that has Path as its file (song projects with a file of
  // their own and designs), -1 when none.
  Integer IndexOfFile(const std::string& Path) const;
  bool OpenVornaProject(const std::string& Path);
  // An empty path lets the import dialog ask for the file.
  bool OpenMidiFile(const std::string& Path);
  bool OpenSampleBank(const std::string& Path);
  // A design (".tcd") becomes a design card in the rack of a new song
  // project, with its designer open; a design that does not read adds
  // nothing.
  bool OpenDesign(const std::string& Path);
  // The same through the "Open Tonecell Design" dialog.
  bool OpenDesignDialog();
  bool OpenWave(const std::string& Path);
  bool OpenWaveDialog();
  // The one wave project, or nullptr.
  TWaveProject* WaveProject() const;

  bool CloseProject(Integer Index);
  // Closes from index 0 on; false at the first refusal, leaving the rest.
  bool CloseAll();
  bool SaveProject(Integer Index);
  bool SaveProjectAs(Integer Index);
  // False at the first project that fails to save.
  bool SaveAll();

  void ListChanged();
  void Renumber();

 private:
  std::unique_ptr<TVornaProject> MakeSongProject();
  void Add(std::unique_ptr<TProject> Project);
  void RemoveLast();
  // The project added last becomes the active one and is shown.
  void ShowLastAdded();
  // Adds a project with a new song, then Open (when given) on it; a failure
  // removes the project again.
  bool OpenInNewSong(bool Initialize, const std::function<bool(TVornaProject&)>& Open);
  void Log(const char* Text) const;
  // Work on the wave project (made and added when there is none; removed
  // again when Work fails on a new one).
  bool WithWaveProject(const std::function<bool(TWaveProject&)>& Work);

  TSoundEngineClient* FEngineClient;
  std::vector<std::unique_ptr<TProject>> FProjects;
  TAudioFilesHistory FHistory;
  Integer FActive = -1;
};

// The main window's list, published to the project windows.
extern TProjectList* ProjectList;

// The message for a file the studio does not know how to open.
std::string UnknownFileTypeText(const std::string& Path);
extern const char* const kNoWaveEditorText;
