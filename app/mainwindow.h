// The program's main window.
#pragma once

#include <QMainWindow>

// The studio's main window, bound to the program's engine client.
QMainWindow* CreateStudioMainWindow();

