/*
 * Starts new songs, blank or from a template, and edits a song's settings through dialogs plugged
 * in as hooks. The setters fill function-local statics; with no dialog set, a new song is blank
 * and the settings call returns false. NewFromTemplate loads the chosen template as an ordinary
 * project and then strips its file identity, or falls back to NewSong when loading fails. The rack
 * and sampler clearing run from NewSong, and the sampler's also from project loading.
 */
#include "sequencer/project/newsong.h"
#include "foundation/base/hookregistry.h"

#include <algorithm>
#include <filesystem>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "rack/rack/synthconfig.h"
#include "sampler/model/sampler.h"
#include "sequencer/project/projectfile.h"
#include "sequencer/song/sequencer.h"

const char* const kBlankSongMarker = "fUntitled";

namespace {

// As a function-local static the hook is built on the first call, so code running during static
// initialisation can reach it whatever the order of the source files.
TNewSongDialogHook& NewSongDialog() {
  static TNewSongDialogHook hook;
  return hook;
}

TProjSettingsDialogHook& ProjSettingsDialog() {
  static TProjSettingsDialogHook hook;
  return hook;
}

// Matched without regard to case, as the desktop's file names may be.
bool HasExtension(const std::filesystem::path& p, const char* ext) {
  std::string e = p.extension().string();
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return e == ext;
}

}  // namespace

void SetNewSongDialogHook(TNewSongDialogHook hook) { NewSongDialog() = std::move(hook); }
VORNA_REGISTER_HOOK("SetNewSongDialogHook", Program, NewSongDialog());
void SetProjSettingsDialogHook(TProjSettingsDialogHook hook) { ProjSettingsDialog() = std::move(hook); }
VORNA_REGISTER_HOOK("SetProjSettingsDialogHook", Program, ProjSettingsDialog());
TProjSettingsDialogHook ProjSettingsDialogHook() { return ProjSettingsDialog(); }

std::string TemplatesFolder() { return (AppDir.empty() ? GetAppDir() : AppDir) + "Templates/"; }

std::vector<std::string> ListTemplateFiles() {
  std::vector<std::string> result;
  std::error_code ec;
  const std::filesystem::path folder(TemplatesFolder());
  if (!std::filesystem::is_directory(folder, ec)) return result;
  for (const char* ext : {".cmc", ".cmw"}) {
    std::vector<std::string> group;
    // increment(ec) puts a failure in ec instead of throwing; the loop then ends and the names
    // found so far are kept.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file(ec) && HasExtension(it->path(), ext)) group.push_back(it->path().filename().string());
    std::sort(group.begin(), group.end());
    result.insert(result.end(), group.begin(), group.end());
  }
  return result;
}

// False means that the user cancelled the dialog. A missing folder or an unreadable template still
// ends in a blank song and true.
bool TSequencer::NewFromTemplate(bool ask) {
  const TNewSongDialogHook dialog = NewSongDialog();
  if (!ask || !dialog) {
    NewSong();
    return true;
  }
  const std::string folder = TemplatesFolder();
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    ShowErrorMessage("The templates folder \"" + folder + "\" does not exist . A blank project is made .");
    NewSong();
    return true;
  }
  std::string chosen;
  if (!dialog(ListTemplateFiles(), chosen)) return false;
  if (chosen.empty() || chosen == kBlankSongMarker) {
    NewSong();
    return true;
  }
  // LoadProject shows why a template could not be read and leaves the song
  // as it was; the user still gets the new project asked for.
  if (!LoadProject(folder + chosen)) {
    NewSong();
    return true;
  }
  // LoadProject has just stored the template's path as the song's file name and cleared FUntitled.
  // Both are put back so the song counts as new and not as the template file.
  FFileName = "Untitled";
  FUntitled = true;
  FModified = false;
  FEditingTime = 0;
  FCreationTime = FStartMark = FSavedTime = ProjectNow();
  return true;
}

void TSequencer::ClearRackOnNewSong() {
  // Without the application object its defaults (both on) apply.
  if (!FSynthMaster || (VornaApp && !VornaApp->xClearSynthOnNewSong)) return;
  if (VornaApp) VornaApp->SuspendEngineForLoad();
  FSynthMaster->ApplyConfig(TSynthConfig());
  if (VornaApp) VornaApp->ResumeEngineAfterLoad();
}

void TSequencer::ClearSamplerOnNewSong() {
  if (FSampler && (!VornaApp || VornaApp->xClearWTOnNewSong)) FSampler->ClearAllBanks();
}

bool TSequencer::ProjectSettingsDialog() {
  const TProjSettingsDialogHook dialog = ProjSettingsDialog();
  if (!dialog) return false;
  TProjSettings edited = FProjSettings;
  if (!dialog(this, edited)) return false;
  // Taken before the assignment below, after which the old count is gone and the bar list could
  // not be seen to need resizing.
  const Integer oldBars = FProjSettings.NumBars;
  // Recording refuses edits: the settings stay as they were.
  if (!BeginEdit()) {
    EndEdit();
    return false;
  }
  FProjSettings = edited;
  if (FProjSettings.NumBars != oldBars) SetBarCount(FProjSettings.NumBars);
  TracksChanged();
  EndEdit();
  return true;
}
