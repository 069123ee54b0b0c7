// The program's one sound-engine client.
#pragma once

#include "engine/enginetypes.h"

extern TSoundEngineClient EngineClient;
void EngineNotifyCallback(TQNMessage* Notification);
// Registers EngineClient (starting the engine on the first client) and routes
// the application object's engine requests through it; 0 on success.
int ConnectEngine();
void DisconnectEngine();
