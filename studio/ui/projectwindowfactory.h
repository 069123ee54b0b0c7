// The one place where a song project's window is made. The project window
// takes its sequencer, rack and sampler from the project
// (Project.Sequencer(), Project.Rack(), Project.Sampler()).
#pragma once

#include <memory>

#include <QWidget>

#include "studio/projects/project.h"

std::unique_ptr<TProjectWindow> CreateProjectWindow(TVornaProject& Project);
// Installs CreateProjectWindow as the projects' window factory.
void InstallProjectWindowFactory();

// A plain window standing in for the project window: its title is the
// song's file name and it keeps the notifications it was handed.
class TStandInProjectWindow : public QWidget, public TProjectWindow {
  Q_OBJECT
 public:
  explicit TStandInProjectWindow(TVornaProject& Project);
  void BringToFront() override;
  void HandleNotification(const TQNMessage& Message) override;
  void SetProjectHandle(Integer Handle) override { FHandle = Handle; }
  void SongChanged() override;

  TVornaProject& Project() const { return FProject; }
  Integer Handle() const { return FHandle; }
  std::vector<TQNMessage> Notifications;

 private:
  TVornaProject& FProject;
  Integer FHandle = -1;
};
