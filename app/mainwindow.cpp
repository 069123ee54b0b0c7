#include "app/mainwindow.h"

#include <QCloseEvent>

#include "foundation/app/vornaapp.h"

TStandInMainWindow::TStandInMainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("AForm_VozivArudide");
    setWindowTitle("Vorna KQ");
    resize(800, 600);
    if (VornaApp) VornaApp->Startup();
}

void TStandInMainWindow::closeEvent(QCloseEvent* event)
{
    if (VornaApp) VornaApp->SaveSettings();
    QMainWindow::closeEvent(event);
}

QMainWindow* CreateStudioMainWindow() { return new TStandInMainWindow(); }
