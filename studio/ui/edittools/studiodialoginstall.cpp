/*
 * Connects the dialogs to the places that open them. InstallStudioDialogs fills hooks that belong
 * to no window, while BindStudioDialogs gives one window commands that capture its synth, song or
 * sampler as raw pointers, so those objects must outlive the commands.
 */
#include "studio/ui/edittools/studiodialoginstall.h"

#include <QAction>

#include "rack/rack/synth.h"
#include "sampler/model/sampler.h"
#include "sequencer/song/sequencer.h"
#include "studio/ui/edittools/toolsdialog.h"
#include "studio/ui/mainform/vornamainform.h"
#include "studio/ui/project/projectwindow.h"
#include "studio/ui/songdialogs/harmonydialogs.h"
#include "studio/ui/songdialogs/instrdialog.h"
#include "studio/ui/songdialogs/keyboardform.h"
#include "studio/ui/songdialogs/limiterdialog.h"
#include "studio/ui/songdialogs/repositorydialogs.h"

void InstallStudioDialogs() {
  SetLimiterTableEditors({[](TNoteTable& T) { return ExecuteNoteTableDialog(T); },
                          [](TChordSequence& C) { return ExecuteChordSequenceDialog(C); }});
  MainFormHooks().CustomizeTools = [] { return ExecuteToolsDialog(); };
  SetSynthSettingsDialogProc(&ExecuteSynthSettingsDialog);
  MainFormHooks().ShowInstrumentDefinitions = [] { return ExecuteInstrumentDefinitionsDialog(); };
}

void BindStudioDialogs(TAForm_Main& Window) {
  TAForm_Main* W = &Window;
  // The window keeps the keyboard once it finds it; closing frees it.
  W->SetCommand("actKeyboard", [W] {
    auto* K = new TAForm_Keyboard(W->Sequencer(), W);
    // "Sampler Instruments" plays on this project's sampler while its
    // keyboard is open.
    if (TSampler* Sampler = W->Sampler()) {
      // SamplerPreview is a single slot shared by the keyboards. Its function holds a raw sampler
      // pointer, so the destroyed signal empties the slot; otherwise it would go on reaching the
      // sampler after the keyboard is gone.
      TAForm_Keyboard::SamplerPreview() = [Sampler](Integer Note, bool On) { Sampler->PreviewNote(Note, On); };
      QObject::connect(K, &QObject::destroyed, [] { TAForm_Keyboard::SamplerPreview() = nullptr; });
    }
    K->show();
    K->raise();
    K->activateWindow();
    return true;
  });
  if (TSynth* Rack = W->Synth()) W->SetCommand("actSynthSettings", [Rack] { return Rack->SettingsDialog(); });
  TSequencer* Song = W->Sequencer();
  // The remaining commands capture the song, so without one they stay unbound and the SoundFonts
  // action is not made visible here.
  if (!Song) return;
  // The window marks the song changed when the command answers true.
  W->SetCommand("actAudioRepository", [Song] { return ExecuteAudioFilesDialog(Song->AudioFiles()); });
  W->SetCommand("actSoundFonts", [W, Song] {
    // The editor reports changes through the callback, which marks the song modified itself. The
    // command therefore answers false: merely opening the editor changes nothing.
    ShowSoundFontsEditor(Song->SoundFonts(), [Song] { Song->SetModified(true); }, W);
    return false;
  });
  if (QAction* A = W->Action("actSoundFonts")) A->setVisible(true);
}
