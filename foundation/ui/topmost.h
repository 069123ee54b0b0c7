// Windows that stay on top give way to modal dialogs: while a modal dialog
// is shown, every stay-on-top window of the program is lowered to a normal
// window so that it cannot cover the dialog's buttons, and it is raised to
// stay on top again when the last modal dialog closes.
#pragma once

class QWidget;

// Installs the application-wide watcher once; later calls do nothing.
// Call on the GUI thread after QApplication exists.
void InstallTopMostGuard();

// True while the watcher holds Window lowered for a modal dialog.
bool TopMostLoweredForModal(const QWidget* Window);
