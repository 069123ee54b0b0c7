/*
 * Connects the program's one client to the sound engine and disconnects it again. The application
 * object's engine requests go through a handler that is set after a successful connect and cleared
 * before the disconnect.
 */
#include "app/engineconnect.h"

#include "app/wiring.h"

#include "engine/devices/systemdrivers.h"
#include "engine/engineclient.h"
#include "engine/soundengine.h"
#include "engine/ui/enginesetup.h"
#include "foundation/app/vornaapp.h"
#include "studio/ui/mainform/vornamainform.h"

TSoundEngineClient EngineClient;

void EngineNotifyCallback(TQNMessage* Notification)
{
    // The main window hands every notification to all projects.
    if (Notification) EngineNotifyToMainWindow(*Notification);
}

int ConnectEngine()
{
    InstallEngineWiring();
    Integer rc = ConnectSoundEngine(&EngineClient, &EngineNotifyCallback);
    if (rc != 0) return rc;
    SetEngineRequestHandler([](Integer Msg) { SoundEngineSendRequest(&EngineClient, Msg, 0); });
    return 0;
}

void DisconnectEngine()
{
    // The handler goes first, so no request reaches the client while it is being disconnected.
    SetEngineRequestHandler(nullptr);
    DisconnectSoundEngine(&EngineClient);
    RemoveEngineWiring();
}
