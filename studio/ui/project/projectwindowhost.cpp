// The project window as a song project of the project list has it.
#include <QMenu>

#include "engine/engineclient.h"
#include "rack/ui/rackwindows.h"
#include "engine/enginetypes.h"
#include "sequencer/song/sequencer.h"
#include "studio/projects/projectlist.h"
#include "studio/ui/edittools/studiodialoginstall.h"
#include "studio/ui/mainform/vornamainform.h"
#include "studio/ui/project/editcommands.h"
#include "studio/ui/project/projectcommands.h"
#include "studio/ui/project/projectmidiinput.h"
#include "studio/ui/project/projectwindow.h"
#include "studio/ui/project/samplercommands.h"
#include "studio/ui/project/songdialogbindings.h"
#include "studio/ui/project/songwindows.h"

namespace {

// Answers the window's host calls by passing them to the project, to the list that holds it and to
// the main form. The list, the main form and the engine client may each be null; a call that needs
// one tests it first and then does nothing, or returns false or an empty list.
class TVornaProjectHost : public TProjectHost {
 public:
  explicit TVornaProjectHost(TVornaProject& Project) : FProject(Project) {}
  bool Save() override { return FProject.Save(); }
  bool SaveAs() override { return FProject.SaveAs(); }
  void SetActive() override {
    if (FProject.Projects()) FProject.Projects()->SetActiveProject(FProject.ProjectHandle());
  }
  void FillProjectsMenu(QMenu* Menu) override {
    if (VozivArudide) VozivArudide->FillProjectsMenu(Menu);
  }
  void RefreshMainWindow() override {
    if (VozivArudide) VozivArudide->RefreshMainWindow();
  }
  void ShowMainWindow() override {
    if (!VozivArudide) return;
    VozivArudide->show();
    VozivArudide->raise();
    VozivArudide->activateWindow();
  }
  std::vector<std::string> SongHistory() override {
    return FProject.Projects() ? FProject.Projects()->History().xFiles : std::vector<std::string>{};
  }
  void AddToSongHistory(const std::string& FileName) override {
    if (FProject.Projects()) FProject.Projects()->History().AddItem(FileName);
  }
  bool AudioInputAvailable() override {
    // The chain is tested from left to right, so a null client or table gives false before Count
    // is read; an input table with Count 0 gives false too.
    TSoundEngineClient* C = Client();
    return C && C->PortTables && C->PortTables->AudioIn && C->PortTables->AudioIn->Count > 0;
  }
  void PauseEngineClient() override {
    if (TSoundEngineClient* C = Client()) SoundEnginePauseClient(C);
  }
  void ResumeEngineClient() override {
    if (TSoundEngineClient* C = Client()) SoundEngineResumeClient(C);
  }

 private:
  // Looked up on each call instead of being stored, so pause and resume reach the client the list
  // has at that moment.
  TSoundEngineClient* Client() const { return FProject.Projects() ? FProject.Projects()->EngineClient() : nullptr; }
  // Only a reference: the project must outlive this host, and so the window that holds it.
  TVornaProject& FProject;
};

// The window keeps its host.
class TProjectMainWindow : public TAForm_Main {
 public:
  explicit TProjectMainWindow(TVornaProject& Project) : FHost(Project), FRack(Project.Rack()) {
    SetHost(&FHost);
    // Must come before the binding calls below, because InstallSamplerCommands and BindSongWindows
    // read the song back through Window.Sequencer().
    SetProjectObjects(Project.Sequencer(), Project.Rack(), Project.Sampler(),
                      Project.Projects() ? Project.Projects()->EngineClient() : nullptr);
    SetProjectIndex(Project.ProjectHandle());
    SetMidiInputDecoder(MakeMidiMessageDecoder());
    // Closing goes through the project list.
    SetAskOnClose(false);
    // The rack and card windows live in this window; the "Synth" command
    // shows the rack.
    if (FRack) InstallRackWindows(FRack, Project.Sequencer(), this);
    if (Project.Sequencer()) BindProjectCommands(*this, TCommandBinder::Host, &Project);
    InstallSamplerCommands(*this, Project.Sampler());
    BindSongDialogs(*this, Project);
    InstallEditCommands(*this);
    BindSongWindows(*this, Project);
    BindStudioDialogs(*this);
  }
  ~TProjectMainWindow() override {
    // The song's questions were answered by this window's dialogs.
    if (TSequencer* Song = Sequencer()) {
      // BindSongWindows gave the song a count-in hook that holds a raw pointer to this window.
      // Without clearing it, a song that lives longer than the window would call into a destroyed
      // one.
      Song->SetAskIntegerHook(nullptr);
      Song->SetCountInHook(nullptr);
    }
    // The windows go before the song they show.
    if (FRack) RemoveRackWindows(FRack);
  }

 private:
  TVornaProjectHost FHost;
  // Kept for the destructor, so that the rack windows are removed from the same rack they were
  // installed on.
  TSynth* FRack = nullptr;
};

}  // namespace

// Goes through the project and its sequencer without a test, so both must be set when the command
// runs.
bool ProjectHostCommands::ExportToAudio(const TCommandContext& C) { return C.Project->Sequencer()->ExportToAudio(); }

std::unique_ptr<TAForm_Main> CreateProjectMainWindow(TVornaProject& Project) {
  auto W = std::make_unique<TProjectMainWindow>(Project);
  // Runs after the constructor has returned, when the host, the project objects and the command
  // bindings are already in place.
  W->InitializeForm();
  return W;
}
