#include "app/wiring.h"

#include <QApplication>
#include <QInputDialog>

#include "app/engineconnect.h"
#include "app/seams.h"
#include "engine/devices/systemdrivers.h"
#include "engine/engineclient.h"
#include "engine/ui/enginesetup.h"
#include "engine/ui/mixersdlg.h"
#include "foundation/app/audioimages.h"
#include "foundation/app/vornaapp.h"
#include "foundation/ui/activetopform.h"
#include "foundation/ui/colorsdialog.h"
#include "foundation/ui/qnforms.h"
#include "rack/ui/rackwindows.h"
#include "sampler/files/wavefile.h"
#include "sampler/ui/samplerdlgs.h"
#include "sequencer/song/audiorepository.h"
#include "studio/ui/edittools/edittoollaunchers.h"
#include "studio/ui/edittools/studiodialoginstall.h"
#include "studio/ui/mainform/vornamainform.h"
#include "studio/ui/mainform/wavehost.h"
#include "studio/ui/options/optionsinstall.h"
#include "studio/ui/projectdialogs.h"
#include "studio/ui/projectwindowfactory.h"
#include "studio/ui/songdialogs/instrdialog.h"
#include "waveeditor/ui/songexport.h"
#include "waveeditor/ui/wavedialogs.h"
#include "waveeditor/ui/waveedmain.h"
#include "waveeditor/ui/wavepages.h"

namespace {

// ---- Foundation: message boxes, input, pictures, colours, shortcuts --------
void InstallFoundationWiring()
{
  // Error and confirmation boxes, the modal lock and the folder chooser.
  InstallQtMessageHandlers();
  SetInputQueryHandler([](const std::string& caption, const std::string& prompt, std::string& value) {
    bool ok = false;
    QString text = QInputDialog::getText(QApplication::activeWindow(), QString::fromStdString(caption),
                                         QString::fromStdString(prompt), QLineEdit::Normal,
                                         QString::fromStdString(value), &ok);
    if (ok) value = text.toStdString();
    return ok;
  });
  SetAudioImagesPictureFactory([] { return std::make_unique<TQNPicture>(); });
  InstallColorsDialog();
  // Keys that no other window takes go to the last active main, project or
  // wave editor window's shortcuts.
  InstallActiveTopFormShortcuts();
  // Install information and file associations, run by the application's
  // start-up steps.
  InstallShellStartup();
}

// ---- Studio: project dialogs and windows, edit tools, options, main menu ---
void InstallStudioWiring()
{
  InstallProjectDialogs();
  InstallEditToolDialogs();
  // Chord, note-table, harmonizer, tools and synthesizer dialogs.
  InstallStudioDialogs();
  // Application Options, New Project and Project Settings.
  InstallOptionsDialogs();
  // The colour dialog's change reaches every project window as 1560.
  SetColorsChangedHook([] {
    if (VozivArudide) VozivArudide->ColorsChanged();
  });
  InstallProjectWindowFactory();
  // Options > Midi Instruments names its port rows after the output devices.
  InstrumentDialogDevices = [] { return MidiOutputDeviceNames(&EngineClient); };
  MainFormHooks().ShowEngineSetup = [] { SoundEngineShowSetup(&EngineClient); };
  MainFormHooks().SetMixersWindow = [](bool Active) { Active ? CreateMixersWindow() : FreeMixersWindow(); };
}

// ---- Rack ------------------------------------------------------------------
void InstallRackWiring()
{
  InstallRackFileDialogs();
}

// ---- Sampler ---------------------------------------------------------------
void InstallSamplerWiring()
{
  InstallSamplerDialogs();
  SetSamplerWaveEditor([](TQNAudioFileItems& Items) { return EditAudioFileItems(Items); });
  SetSamplerNewWaveEditor([](std::string& Path) {
    TWaveEditResult Result;
    if (!EditAudioFile(Result)) return false;
    Path = Result.Name;
    return true;
  });
}

// ---- Wave editor and export --------------------------------------------------
void InstallWaveEditorWiring()
{
  // The wave project's window, the sampler's and the repository's modal
  // editor, played through the program's engine client.
  InstallWaveEditorHost();
  SetWaveEditorEngineClient(&EngineClient);
  WaveEditorWindowHooks().ShowEngineSetup = [] { SoundEngineShowSetup(&EngineClient); };
  SetRepositoryWaveEditor([](TQNAudioFileItems& Items) { return EditAudioFileItems(Items); });
  // The export dialog and the encoders' writers.
  InstallSongExport();
  // Progress boxes and questions of the wave editor.
  InstallWaveEditorDialogs();
}

}  // namespace

void InstallProgramWiring()
{
  InstallFoundationWiring();
  InstallStudioWiring();
  InstallRackWiring();
  InstallSamplerWiring();
  InstallWaveEditorWiring();
}

void InstallEngineWiring()
{
  // The system's audio and MIDI devices; with none present the engine
  // falls back to its null driver and says so.
  InstallSystemSoundDrivers();
  InstallEngineDialogs();
}

void RemoveEngineWiring()
{
  RemoveEngineDialogs();
  RemoveSystemSoundDrivers();
}
