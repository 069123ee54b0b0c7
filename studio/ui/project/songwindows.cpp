#include "studio/ui/project/songwindows.h"

#include "sequencer/song/sequencer.h"
#include "studio/projects/project.h"
#include "studio/projects/projecthooks.h"
#include "studio/ui/edittools/edittoollaunchers.h"
#include "studio/ui/mainform/vornamainform.h"
#include "studio/ui/project/projectwindow.h"
#include "studio/ui/songdialogs/aboutdialogs.h"
#include "studio/ui/songdialogs/markersdialog.h"
#include "studio/ui/songdialogs/metronomedialogs.h"
#include "studio/ui/songdialogs/projectinfodialog.h"
#include "studio/ui/songdialogs/seqglobals.h"
#include "foundation/ui/help/helpwindow.h"

void BindSongWindows(TAForm_Main& Window) {
  TSequencer* Song = Window.Sequencer();
  if (!Song) return;
  TAForm_Main* W = &Window;
  Window.SetCommand("actMarkers", [Song, W] { return ShowMarkersDialog(Song, W); });
  Window.SetCommand("actMetronome", [Song, W] { return ExecuteMetronomeDialog(Song, W); });
  Window.SetCommand("actGlobals", [Song, W] { return ShowGlobalsWindow(Song, W) != nullptr; });
  Window.SetCommand("actBeatCalculator", [Song, W] { return ShowBeatCalculator(Song, W) != nullptr; });
  Window.SetCommand("actProjInfo", [Song, W] { return ProjectInfoDialog(Song, W); });
  Window.SetCommand("actRandomSequence", [Song] { return Song->RandomSequenceDialog(); });
  Window.SetCommand("actMail", [] { return TAForm_VozivArudide::OpenMailTo(kContactEmail); });
  Window.SetCommand("actHomepage", [] { return TAForm_VozivArudide::OpenWebAddress(kWebAddress); });
  Window.SetCommand("actHelpContents", [] { return ShowHelpContents(); });
  if (!ProjectInfoMailTo) ProjectInfoMailTo = &TAForm_VozivArudide::OpenMailTo;
  if (!ProjectInfoWebAddress) ProjectInfoWebAddress = &TAForm_VozivArudide::OpenWebAddress;

  // The song's questions: the timebase has its own dialog (with its
  // warning that the change cannot be undone); any other number, such as
  // the destination of "Create Copy Of Track", the number question.
  Song->SetAskIntegerHook([](const std::string& Caption, const std::string& Prompt, Integer& Value) {
    if (Caption == "Timebase") {
      Integer Chosen = Value;
      if (!ExecuteTimebaseDialog(Value, Chosen)) return false;
      Value = Chosen;
      return true;
    }
    return AskIntegerValueDialog(Caption, Prompt, Value, Value);
  });
  Song->SetCountInHook([Song, W](TMetronome* Metronome, Integer TPQN, Single MsPerTick) {
    return RunCountIn(Song, Metronome, TPQN, MsPerTick, W);
  });
}

void BindSongWindows(TAForm_Main& Window, TVornaProject& Project) {
  BindSongWindows(Window);
  TVornaProject* P = &Project;
  // A new or opened song replaces this one once its changes are saved or
  // let go.
  Window.SetCommand("actFileNew", [P] { return P->CloseQuery() && P->NewSong(true); });
  Window.SetCommand("actFileOpen", [P] {
    if (!P->CloseQuery()) return false;
    const std::string Path = ProjectDialogs().AskOpenProjectFile ? ProjectDialogs().AskOpenProjectFile() : std::string();
    return !Path.empty() && P->LoadFromFile(Path);
  });
}
