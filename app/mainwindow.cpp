#include "app/mainwindow.h"

#include <QApplication>
#include <QInputDialog>

#include "app/engineconnect.h"
#include "engine/engineclient.h"
#include "engine/ui/mixersdlg.h"
#include "foundation/app/audioimages.h"
#include "foundation/app/vornaapp.h"
#include "foundation/ui/activetopform.h"
#include "foundation/ui/colorsdialog.h"
#include "foundation/ui/qnforms.h"
#include "sampler/ui/samplerdlgs.h"
#include "studio/ui/edittools/edittoollaunchers.h"
#include "studio/ui/edittools/studiodialoginstall.h"
#include "studio/ui/mainform/vornamainform.h"
#include "studio/ui/mainform/wavehost.h"
#include "studio/ui/options/optionsinstall.h"
#include "sampler/files/wavefile.h"
#include "sequencer/song/audiorepository.h"
#include "waveeditor/ui/waveedmain.h"
#include "waveeditor/ui/wavepages.h"
#include "studio/ui/projectdialogs.h"
#include "studio/ui/songdialogs/instrdialog.h"
#include "studio/ui/projectwindowfactory.h"

QMainWindow* CreateStudioMainWindow()
{
  MainFormHooks().ShowEngineSetup = [] { SoundEngineShowSetup(&EngineClient); };
  MainFormHooks().SetMixersWindow = [](bool Active) { Active ? CreateMixersWindow() : FreeMixersWindow(); };
  return new TAForm_VozivArudide(&EngineClient);
}

void InstallApplicationUiHandlers()
{
  SetInputQueryHandler([](const std::string& caption, const std::string& prompt, std::string& value) {
    bool ok = false;
    QString text = QInputDialog::getText(QApplication::activeWindow(), QString::fromStdString(caption),
                                         QString::fromStdString(prompt), QLineEdit::Normal,
                                         QString::fromStdString(value), &ok);
    if (ok) value = text.toStdString();
    return ok;
  });
  SetAudioImagesPictureFactory([] { return std::make_unique<TQNPicture>(); });
  InstallProjectDialogs();
  InstallEditToolDialogs();
  InstallColorsDialog();
  InstallSamplerDialogs();
  // Chord, note-table, harmonizer, tools and synthesizer dialogs.
  InstallStudioDialogs();
  // Application Options, New Project and Project Settings.
  InstallOptionsDialogs();
  // The colour dialog's change reaches every project window as 1560.
  SetColorsChangedHook([] {
    if (VozivArudide) VozivArudide->ColorsChanged();
  });
  InstallProjectWindowFactory();
  // The wave editor: the wave project's window, the sampler's and the
  // repository's modal editor, played through the program's engine client.
  InstallWaveEditorHost();
  SetWaveEditorEngineClient(&EngineClient);
  WaveEditorWindowHooks().ShowEngineSetup = [] { SoundEngineShowSetup(&EngineClient); };
  SetSamplerWaveEditor([](TQNAudioFileItems& Items) { return EditAudioFileItems(Items); });
  SetSamplerNewWaveEditor([](std::string& Path) {
    TWaveEditResult Result;
    if (!EditAudioFile(Result)) return false;
    Path = Result.Name;
    return true;
  });
  SetRepositoryWaveEditor([](TQNAudioFileItems& Items) { return EditAudioFileItems(Items); });
  // Keys that no other window takes go to the last active main, project or
  // wave editor window's shortcuts.
  InstallActiveTopFormShortcuts();
  // Options > Midi Instruments names its port rows after the output devices.
  InstrumentDialogDevices = [] { return MidiOutputDeviceNames(&EngineClient); };
}
