/*
 * Gives each song project a plain window that shows the song's file name and keeps the
 * notifications it receives; the window holds the project by reference, so the project must
 * outlive it.
 */
#include "studio/ui/projectwindowfactory.h"

#include <QLabel>
#include <QVBoxLayout>

#include "foundation/ui/qnforms.h"

TStandInProjectWindow::TStandInProjectWindow(TVornaProject& Project) : FProject(Project)
{
  setObjectName("AForm_Main");
  resize(640, 400);
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(this);
  label->setObjectName("lblSong");
  layout->addWidget(label);
  SongChanged();
}

void TStandInProjectWindow::BringToFront()
{
  show();
  raise();
  activateWindow();
}

void TStandInProjectWindow::HandleNotification(const TQNMessage& Message) { Notifications.push_back(Message); }

void TStandInProjectWindow::SongChanged()
{
  QString name = AnsiToQString(FProject.GetFilename());
  setWindowTitle(name);
  // The label is looked up by object name, so this string must match the constructor's; otherwise
  // only the title changes.
  if (auto* l = findChild<QLabel*>("lblSong")) l->setText(name);
}

std::unique_ptr<TProjectWindow> CreateProjectWindow(TVornaProject& Project)
{
  return std::make_unique<TStandInProjectWindow>(Project);
}

void InstallProjectWindowFactory() { SetProjectWindowFactory(&CreateProjectWindow); }
