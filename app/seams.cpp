#include "app/seams.h"

#include "foundation/app/vornaapp.h"

void CreateFileServer() {}
void FreeFileServer() {}
void ShowSplash() {}
void FreeSplash() {}

void InstallShellStartup()
{
    SetShellStartupHandler([](TCustomVornaApplication&) {});
}
