// A rack configuration (.tcf) loaded into a live rack of real cards (the
// master and Sampler1), rendered, loaded over and then emptied card by
// card: whatever the file holds, the rack it leaves must render and free
// cleanly.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/enginetypes.h"
#include "foundation/app/vornaapp.h"
#include "foundation/fuzz/fuzzsupport.h"
#include "instruments/sampler1/instrsamplercard1.h"
#include "rack/rack/synth.h"
#include "sampler/model/sampler.h"

namespace {

TSampler* gSampler = nullptr;

void Render(TSynth& Rack) {
  std::vector<Single> Data(88, 0.0f);
  TSoundEngineAudioBlock B{Data.data(), 88, 88 * 4, nullptr, 0};
  Rack.RenderBuffer(B);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  RegisterSampler1Card();
  gSampler = new TSampler;
  gSampler->NewBank(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Path = vornafuzz::HomeDir() + "/fuzz.tcf";
  vornafuzz::WriteBytes(Path, Data, Size);
  auto Rack = std::make_unique<TSynth>(nullptr, nullptr, gSampler);
  gSampler->SetRack(Rack.get(), [&Rack](Integer Code, intptr_t, intptr_t, intptr_t, intptr_t) {
    Rack->BroadcastMessage(Code);
  });
  Rack->Initialize();
  if (Rack->LoadConfigFile(Path)) {
    Render(*Rack);
    // A second load frees every card of the first.
    Rack->LoadConfigFile(Path);
    Render(*Rack);
    while (Rack->CardCount() > 0) {
      TToneCell* C = Rack->CardOfSlot(Rack->CardCount() - 1);
      if (!C || !Rack->DeleteCard(C->FCardID)) break;
      Render(*Rack);
    }
  }
  gSampler->SetRack(nullptr, nullptr);
  Rack.reset();
  return 0;
}
