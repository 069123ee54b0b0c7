// Opens a project window with a design card in its rack and the card's
// designer as an MDI child of it, on a real display, and saves the project
// window as a picture (the one argument). Prints "mdi" and the designer's
// frame geometry in the MDI area.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>

#include "designer/tcdesignhost.h"
#include "designer/ui/designcards.h"
#include "designer/ui/designerwindow.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnsystem.h"
#include "modular/kqlist.h"
#include "modular/kqmaster.h"
#include "rack/rack/cardregistry.h"
#include "rack/rack/synth.h"
#include "rack/ui/rackwindows.h"
#include "sequencer/song/sequencer.h"
#include "studio/ui/project/projectwindow.h"

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  if (argc < 2) return 2;
  QTemporaryDir Home;
  if (!Home.isValid()) return 3;
  ::setenv("VORNA_HOME", Home.path().toLocal8Bit().constData(), 1);
  InitializeBaseFolders();
  TVornaApplication Vorna;
  VornaApp = &Vorna;
  RegisterDesignCards();
  TSequencer Song;
  TSynth Rack;
  Rack.Initialize();
  auto* Win = new TAForm_Main;
  Win->SetProjectObjects(&Song, nullptr, nullptr);
  Win->SetAskOnClose(false);
  Win->InitializeForm();
  Win->resize(1100, 760);
  Win->show();
  if (!QTest::qWaitForWindowExposed(Win)) return 4;
  for (QMdiSubWindow* Sub : Win->MDIClient()->subWindowList()) Sub->showNormal();
  InstallRackWindows(&Rack, &Song, Win);
  if (!Rack.AddCard(kDesignCardLibrary, 20, 20, 2, false)) return 5;
  auto* Card = dynamic_cast<TToneCellDesignHost*>(CardOf(Rack.FindSlotByID(2)->Card));
  if (!Card) return 6;
  // A small design to look at: a sine at a constant pitch into the output.
  TKQList& L = *Card->Master().Design;
  TKQBAse* Out = L.AddProcessor(kTypeOutputChannelSum, 380, 60);
  TKQBAse* Sine = L.AddProcessor(92, 200, 60);
  TKQBAse* Pitch = L.AddProcessor(28, 30, 40);
  if (!Out || !Sine || !Pitch) return 7;
  Card->Master().BeginUpdate();
  Sine->ConnectInput(0, 0, Pitch);
  Out->ConnectInput(0, 0, Sine);
  Card->Master().Compile();
  Card->Master().EndUpdate();
  Card->ShowDesigner();
  auto* W = static_cast<TAForm_MasterStructureDlg*>(Card->Designer);
  if (!W) return 8;
  W->RefreshEditor();
  QTest::qWait(400);
  const QWidget* Frame = W->MDISubWindow();
  if (Frame)
    std::printf("mdi %d %d %d %d\n", Frame->x(), Frame->y(), Frame->width(), Frame->height());
  else
    std::printf("top-level\n");
  std::fflush(stdout);
  if (!Win->grab().save(argv[1])) return 9;
  Card->CloseDesignWindows();
  delete Win;
  RemoveRackWindows(&Rack);
  VornaApp = nullptr;
  return 0;
}
