// The program's main window and the ui side of the lower layers' hooks.
#pragma once

#include <QMainWindow>

// The studio's main window, bound to the program's engine client.
QMainWindow* CreateStudioMainWindow();

// The ui side of the application object's and the projects' hooks (text
// input box, pictures, project dialogs, the project window factory).
void InstallApplicationUiHandlers();
