// An engine client whose audio-input table lists two ports, for tests of
// the rack's audio input without a sound card.
#pragma once

#include "engine/engineclient.h"
#include "engine/enginetypes.h"

struct TwoPortClient {
  TSoundEnginePortEntry Entries[2]{};
  TSoundEnginePortTable In{2, Entries, nullptr, 0, 0, 0};
  TWaveFormat OutFormat{};
  TSoundEnginePortTable Out{0, nullptr, &OutFormat, 0, 0, 0};
  TSoundEnginePortTable None{};
  TSoundEnginePortTables Tables{&In, &Out, &None, &None};
  TSoundEngineClient Client;
  TwoPortClient() {
    MakePCMFormat(2, 44100, 16, OutFormat);
    Client.PortTables = &Tables;
  }
};
