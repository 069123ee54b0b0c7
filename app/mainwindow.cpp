/*
 * Builds the main window on the shared engine client; the caller deletes it.
 */
#include "app/mainwindow.h"

#include "app/engineconnect.h"
#include "studio/ui/mainform/vornamainform.h"

QMainWindow* CreateStudioMainWindow()
{
  return new TAForm_VozivArudide(&EngineClient);
}
