#include "app/mainwindow.h"

#include <QApplication>
#include <QInputDialog>

#include "app/engineconnect.h"
#include "engine/engineclient.h"
#include "foundation/app/audioimages.h"
#include "foundation/app/vornaapp.h"
#include "foundation/ui/colorsdialog.h"
#include "foundation/ui/qnforms.h"
#include "sampler/ui/samplerdlgs.h"
#include "studio/ui/edittools/edittoollaunchers.h"
#include "studio/ui/edittools/studiodialoginstall.h"
#include "studio/ui/mainform/vornamainform.h"
#include "studio/ui/projectdialogs.h"
#include "studio/ui/projectwindowfactory.h"

QMainWindow* CreateStudioMainWindow()
{
  MainFormHooks().ShowEngineSetup = [] { SoundEngineShowSetup(&EngineClient); };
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
  // The colour dialog's change reaches every project window as 1560.
  SetColorsChangedHook([] {
    if (VozivArudide) VozivArudide->ColorsChanged();
  });
  InstallProjectWindowFactory();
}
