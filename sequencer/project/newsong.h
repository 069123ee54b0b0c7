// New songs from the templates folder, the rack and sampler clearing that
// goes with a new or opened song, and the project settings dialog's seam.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/base/qnprojsettings.h"

class TSequencer;

// The marker the New Project dialog gives for the blank song.
extern const char* const kBlankSongMarker;

// AppDir + "Templates/".
std::string TemplatesFolder();
// The templates' file names (without folder): every "*.cmc", then every
// "*.cmw", each group by name. Empty when the folder is missing.
std::vector<std::string> ListTemplateFiles();

// The New Project dialog: given the template file names, true on OK with
// Chosen the chosen file name or kBlankSongMarker.
using TNewSongDialogHook = std::function<bool(const std::vector<std::string>& templates, std::string& chosen)>;
void SetNewSongDialogHook(TNewSongDialogHook hook);

// The project settings dialog over a copy of the song's record; true on OK
// with the copy holding the new values.
using TProjSettingsDialogHook = std::function<bool(TSequencer* sequencer, TProjSettings& settings)>;
void SetProjSettingsDialogHook(TProjSettingsDialogHook hook);
TProjSettingsDialogHook ProjSettingsDialogHook();
