#include "app/mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QInputDialog>

#include "foundation/app/vornaapp.h"

TStandInMainWindow::TStandInMainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("AForm_VozivArudide");
    setWindowTitle("Vorna KQ");
    resize(800, 600);
    if (!VornaApp) return;
    VornaApp->Log("MAINFORM : CREATE BEGIN");
    VornaApp->Startup();
    VornaApp->ApplyFPUSettings();
    VornaApp->Log("MAINFORM : CREATE END");
}

void TStandInMainWindow::closeEvent(QCloseEvent* event)
{
    if (VornaApp) {
        VornaApp->Log("MAINFORM : CLOSE");
        VornaApp->SaveSettings();
    }
    QMainWindow::closeEvent(event);
}

QMainWindow* CreateStudioMainWindow() { return new TStandInMainWindow(); }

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
}
