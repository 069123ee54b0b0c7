/*
 * Fills three program hooks with lambdas that capture nothing and run the matching dialog,
 * parented to the window that is active when the hook is called, not at install time.
 */
#include "studio/ui/options/optionsinstall.h"

#include <QApplication>

#include "sequencer/project/newsong.h"
#include "studio/ui/mainform/vornamainform.h"
#include "studio/ui/options/newsongdialog.h"
#include "studio/ui/options/optionsdialog.h"
#include "studio/ui/options/projsettingsdialog.h"

void InstallOptionsDialogs() {
  MainFormHooks().ShowApplicationOptions = [] { return ExecuteOptionsDialog(QApplication::activeWindow()); };
  SetNewSongDialogHook([](const std::vector<std::string>& Templates, std::string& Chosen) {
    return ExecuteNewSongDialog(Templates, Chosen, QApplication::activeWindow());
  });
  SetProjSettingsDialogHook([](TSequencer* Sequencer, TProjSettings& Settings) {
    return ExecuteProjSettingsDialog(Sequencer, Settings, QApplication::activeWindow());
  });
}
