// The program's main window. Until the studio's own main window exists, a
// plain main window stands in for it; CreateStudioMainWindow is the one place
// where the studio window will be created instead.
#pragma once

#include <QMainWindow>

class QCloseEvent;

class TStandInMainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Runs the application's start-up steps, as the studio window does when
    // it is created.
    explicit TStandInMainWindow(QWidget* parent = nullptr);

protected:
    // Saves the settings, as the studio window's close handler does.
    void closeEvent(QCloseEvent* event) override;
};

QMainWindow* CreateStudioMainWindow();

// The ui side of the application object's hooks (the text input box).
void InstallApplicationUiHandlers();
