#include "studio/ui/project/songdialogbindings.h"

#include "sequencer/song/sequencer.h"
#include "studio/projects/project.h"
#include "studio/ui/project/projectwindow.h"
#include "studio/ui/songdialogs/importmididialog.h"
#include "studio/ui/songdialogs/meterkeydialogs.h"
#include "studio/ui/songdialogs/sysxdialogs.h"

namespace SongDialogCommands {
bool MeterKey(const TCommandContext& C) { return ExecuteMeterKeyListDialog(C.Project->Sequencer()); }
// The first bar of the bar selection (bar indexes count from 0).
bool ActiveMeterKey(const TCommandContext& C) {
  TSequencer* Song = C.Project->Sequencer();
  return ExecuteMeterKeyDialog(Song->LeftBar() + 1, Song);
}
bool SysX(const TCommandContext& C) { return EditSysXBanksDialog(C.Project->Sequencer()); }
// The imported song replaces this project's song once its changes are saved
// or let go; the project tells the window. Its tracks may then go onto
// sampler cards ("Convert Midi File").
bool ImportMidiFile(const TCommandContext& C) {
  if (!C.Project->CloseQuery() || !C.Project->ImportMidiFile(std::string())) return false;
  ImportMidiConvertDialog(*C.Project);
  return true;
}
// A MIDI file opened from File > Open or the command line is offered the
// same conversion.
bool ConvertMidiFile(const TCommandContext& C) {
  ImportMidiConvertDialog(*C.Project);
  return true;
}
}  // namespace SongDialogCommands

void BindSongDialogs(TAForm_Main& Window, TVornaProject& Project) {
  if (Project.Sequencer()) BindProjectCommands(Window, TCommandBinder::SongDialogs, &Project);
}
