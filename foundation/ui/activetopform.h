// The top-level window that takes the application-wide shortcut keys: the
// main window, the project windows and the wave editor set themselves as it
// when they are shown or activated. A key pressed in any other window (a
// tool window, a card window, a designer kept on top) that nothing there
// takes is offered to its shortcuts. System commands (minimise, maximise,
// close) stay with each window: the window manager sends them there.
#pragma once

class QKeyEvent;
class QWidget;

// The window activated last of those tracked; nullptr when none is left.
QWidget* ActiveTopForm();
void SetActiveTopForm(QWidget* Window);
// Window becomes ActiveTopForm whenever it is shown or activated; it is
// forgotten when it is destroyed.
void TrackActiveTopForm(QWidget* Window);
// When ActiveTopForm exists and is enabled, and no modal window stands in
// its way: runs its enabled action whose shortcut is the key; true when
// one ran.
bool ActiveTopFormShortCut(const QKeyEvent& Key);
// The application-wide forwarding of unhandled keys to ActiveTopForm.
void InstallActiveTopFormShortcuts();
void RemoveActiveTopFormShortcuts();
