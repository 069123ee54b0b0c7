#include "studio/ui/project/songdialogbindings.h"

#include "sequencer/song/sequencer.h"
#include "studio/projects/project.h"
#include "studio/ui/project/projectwindow.h"
#include "studio/ui/songdialogs/importmididialog.h"
#include "studio/ui/songdialogs/meterkeydialogs.h"
#include "studio/ui/songdialogs/sysxdialogs.h"

void BindSongDialogs(TAForm_Main& Window, TVornaProject& Project) {
  TSequencer* Song = Project.Sequencer();
  if (!Song) return;
  Window.SetCommand("actMeterKey", [Song] { return ExecuteMeterKeyListDialog(Song); });
  // The first bar of the bar selection (bar indexes count from 0).
  Window.SetCommand("actActiveMeterKey", [Song] { return ExecuteMeterKeyDialog(Song->LeftBar() + 1, Song); });
  Window.SetCommand("actSysX", [Song] { return EditSysXBanksDialog(Song); });
  // The imported song replaces this project's song once its changes are
  // saved or let go; the project tells the window. Its tracks may then go
  // onto sampler cards ("Convert Midi File").
  Window.SetCommand("actImportMidiFile", [&Project] {
    if (!Project.CloseQuery() || !Project.ImportMidiFile(std::string())) return false;
    ImportMidiConvertDialog(Project);
    return true;
  });
  // A MIDI file opened from File > Open or the command line is offered the
  // same conversion.
  Window.SetCommand("ConvertMidiFile", [&Project] {
    ImportMidiConvertDialog(Project);
    return true;
  });
}
