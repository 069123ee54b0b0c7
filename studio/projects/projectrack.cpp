// The rack's and the sampler's side of a song project.
#include "engine/engineclient.h"
#include "engine/soundengine.h"
#include "rack/rack/synth.h"
#include "sampler/model/sampler.h"
#include "sequencer/song/sequencer.h"
#include "studio/projects/project.h"

void TRackDeleter::operator()(TSynth* Rack) const { delete Rack; }
void TSamplerDeleter::operator()(TSampler* Sampler) const { delete Sampler; }

void TCustomVornaProject::CreateRackAndSampler(TSoundEngineClient* Client)
{
  FSampler.reset(new TSampler());
  FRack.reset(new TSynth(Client, FSequencer.get(), FSampler.get()));
  // The rack renders at the rate of the engine's audio output.
  if (Client && Client->Engine && Client->Engine->AudioDriver())
    if (const TWaveFormat* f = Client->Engine->AudioDriver()->GetOutputFormat(); f && f->nSamplesPerSec > 0)
      FRack->SetSampleRate(static_cast<Integer>(f->nSamplesPerSec));
  TSynth* rack = FRack.get();
  FSampler->SetRack(rack, [rack](Integer Code, intptr_t P1, intptr_t P2, intptr_t P3, intptr_t P4) {
    rack->BroadcastMessage(Code, P1, P2, P3, P4);
  });
  // The song and the rack know each other; the song reaches the sampler.
  FSequencer->SetSynthMaster(rack);
  FSequencer->SetSampler(FSampler.get());
  // Once per project, here and nowhere else.
  FRack->Initialize();
}

bool TCustomVornaProject::RackModified() const { return CardsModified() || FSampler->IsModified(); }
bool TCustomVornaProject::CardsModified() const { return FRack->AnyCardModified(); }

bool TCustomVornaProject::RackCloseQuery() const { return FRack->CloseQuery(); }

void TCustomVornaProject::NotifyRack(Integer Code)
{
  switch (Code) {
    case 1550: FRack->SyncSampleRate(); break;
    case 1560: FRack->ApplyCPUGuardSettings(); break;
    default: break;
  }
}

void TCustomVornaProject::DetachRack()
{
  if (FRack) FRack->SetSequencer(nullptr);
}
