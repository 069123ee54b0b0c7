/*
 * Creates and frees what the program needs around its main window: a notifier through which the
 * GUI event loop serves the open-command socket, and a splash window held by a guarded pointer. It
 * also passes on the registration of the built-in cards and the shell start-up steps.
 */
#include "app/seams.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>

#include "foundation/app/ddeserver.h"
#include "foundation/app/vornaapp.h"
#include "foundation/app/vornaregistry.h"
#include "foundation/ui/qnforms.h"
#include "designer/ui/designcards.h"
#include "effects/effectcards.h"
#include "effects/ui/filterdesigner.h"
#include "instruments/instrumentcards.h"
#include "physmodels/physmodelcards.h"

namespace {
QSocketNotifier* gServerNotifier = nullptr;
QPointer<TAForm_VornaSplash> gSplash;
}  // namespace

void CreateFileServer()
{
  CreateDDEFileServer();
  if (DDEFileServer->Listening()) {
    // Commands are read on the GUI thread when the socket has a caller.
    gServerNotifier = new QSocketNotifier(DDEFileServer->Fd(), QSocketNotifier::Read);
    QObject::connect(gServerNotifier, &QSocketNotifier::activated, [] {
      if (DDEFileServer) DDEFileServer->Poll();
    });
  }
}

void FreeFileServer()
{
  // The notifier goes before the server whose descriptor it watches.
  delete gServerNotifier;
  gServerNotifier = nullptr;
  FreeDDEFileServer();
}

void ShowSplash()
{
  if (gSplash) return;
  gSplash = new TAForm_VornaSplash();
  gSplash->show();
  // The message loop is not running yet, so the splash gets its paint events here.
  QApplication::processEvents();
}

// QPointer turns null once the splash is deleted, so a second call does nothing.
void FreeSplash() { delete gSplash.data(); }

void InstallShellStartup() { SetShellStartupHandler(&ShellStartupSteps); }

void RegisterBuiltinCards() {
  RegisterInstrumentCards();
  RegisterPhysModelCards();
  RegisterEffectCards();
  // The "FilterDesign" card's menu command opens its window.
  InstallFilterDesignerWindow();
  RegisterDesignCards();
}
