/*
 * Runs the commands for the song's small windows, its files and the help, and answers the
 * questions the song itself asks. Most commands take the song from the window, while FileNew and
 * FileOpen work on the project, so they are bound only by the overload that receives one. Binding
 * also puts two hooks on the song, through which it later opens the number and count-in dialogs.
 */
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

namespace SongWindowCommands {
bool Markers(const TCommandContext& C) { return ShowMarkersDialog(C.Window->Sequencer(), C.Window); }
bool Metronome(const TCommandContext& C) { return ExecuteMetronomeDialog(C.Window->Sequencer(), C.Window); }
// The result is a window pointer; non-null counts as success.
bool Globals(const TCommandContext& C) { return ShowGlobalsWindow(C.Window->Sequencer(), C.Window) != nullptr; }
bool BeatCalculator(const TCommandContext& C) {
  return ShowBeatCalculator(C.Window->Sequencer(), C.Window) != nullptr;
}
bool ProjInfo(const TCommandContext& C) { return ProjectInfoDialog(C.Window->Sequencer(), C.Window); }
bool RandomSequence(const TCommandContext& C) {
  TSequencer* Song = C.Window->Sequencer();
  return Song && Song->RandomSequenceDialog();
}
bool Mail(const TCommandContext&) { return TAForm_VozivArudide::OpenMailTo(kContactEmail); }
bool Homepage(const TCommandContext&) { return TAForm_VozivArudide::OpenWebAddress(kWebAddress); }
bool HelpContents(const TCommandContext&) { return ShowHelpContents(); }

// A new or opened song replaces this one once its changes are saved or let
// go.
bool FileNew(const TCommandContext& C) { return C.Project->CloseQuery() && C.Project->NewSong(true); }
bool FileOpen(const TCommandContext& C) {
  // Asked before the file dialog, so a refusal leaves the present song untouched and no file is
  // requested.
  if (!C.Project->CloseQuery()) return false;
  // The dialog hook may be unset; the path is then empty, as after a cancel, and nothing is
  // loaded.
  const std::string Path = ProjectDialogs().AskOpenProjectFile ? ProjectDialogs().AskOpenProjectFile() : std::string();
  return !Path.empty() && C.Project->LoadFromFile(Path);
}
}  // namespace SongWindowCommands

void BindSongWindows(TAForm_Main& Window) {
  TSequencer* Song = Window.Sequencer();
  if (!Song) return;
  TAForm_Main* W = &Window;
  BindProjectCommands(Window, TCommandBinder::SongWindows);
  // These two hooks are shared by all windows, so they are filled only while empty and one set
  // earlier stays in force.
  if (!ProjectInfoMailTo) ProjectInfoMailTo = &TAForm_VozivArudide::OpenMailTo;
  if (!ProjectInfoWebAddress) ProjectInfoWebAddress = &TAForm_VozivArudide::OpenWebAddress;

  // The song's questions: the timebase has its own dialog (with its
  // warning that the change cannot be undone); any other number, such as
  // the destination of "Create Copy Of Track", the number question.
  Song->SetAskIntegerHook([](const std::string& Caption, const std::string& Prompt, Integer& Value) {
    // The caption text is the key that picks the dialog: changing it where the song asks would
    // send the timebase to the plain number question.
    if (Caption == "Timebase") {
      // The dialog writes to a copy, so Value keeps its old number when the dialog is refused.
      Integer Chosen = Value;
      if (!ExecuteTimebaseDialog(Value, Chosen)) return false;
      Value = Chosen;
      return true;
    }
    return AskIntegerValueDialog(Caption, Prompt, Value, Value);
  });
  // Holds raw pointers to the song and the window, so the hook must be cleared before the window
  // is destroyed.
  Song->SetCountInHook([Song, W](TMetronome* Metronome, Integer TPQN, Single MsPerTick) {
    return RunCountIn(Song, Metronome, TPQN, MsPerTick, W);
  });
}

void BindSongWindows(TAForm_Main& Window, TVornaProject& Project) {
  BindSongWindows(Window);
  BindProjectCommands(Window, TCommandBinder::SongFiles, &Project);
}
