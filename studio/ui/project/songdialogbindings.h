// The song-data dialogs and the MIDI file import on a project window's
// actions.
#pragma once

#include "studio/ui/project/projectcommands.h"

namespace SongDialogCommands {
bool MeterKey(const TCommandContext& C);
bool ActiveMeterKey(const TCommandContext& C);
bool SysX(const TCommandContext& C);
bool ImportMidiFile(const TCommandContext& C);
bool ConvertMidiFile(const TCommandContext& C);
}  // namespace SongDialogCommands

void BindSongDialogs(TAForm_Main& Window, TVornaProject& Project);
