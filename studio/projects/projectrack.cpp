// The rack's and the sampler's side of a song project. Kept apart from the
// song's code (project.cpp): the song model declares its own view of the
// rack, which cannot stand beside the rack's declarations in one file.
#include "engine/engineclient.h"
#include "engine/soundengine.h"
#include "rack/rack/synth.h"
#include "sampler/model/sampler.h"
#include "studio/projects/project.h"

void TRackDeleter::operator()(TSynth* Rack) const { delete Rack; }
void TSamplerDeleter::operator()(TSampler* Sampler) const { delete Sampler; }

void TCustomVornaProject::CreateRackAndSampler(TSoundEngineClient* Client)
{
  FSampler.reset(new TSampler());
  FRack.reset(new TSynth(Client, nullptr, FSampler.get()));
  // The rack renders at the rate of the engine's audio output.
  if (Client && Client->Engine && Client->Engine->AudioDriver())
    if (const TWaveFormat* f = Client->Engine->AudioDriver()->GetOutputFormat(); f && f->nSamplesPerSec > 0)
      FRack->SetSampleRate(static_cast<Integer>(f->nSamplesPerSec));
  TSynth* rack = FRack.get();
  FSampler->SetRack(rack, [rack](Integer Code, intptr_t P1, intptr_t P2, intptr_t P3, intptr_t P4) {
    rack->BroadcastMessage(Code, P1, P2, P3, P4);
  });
  // Once per project, here and nowhere else.
  FRack->Initialize();
}

bool TCustomVornaProject::RackModified() const { return FRack->AnyCardModified() || FSampler->IsModified(); }

bool TCustomVornaProject::RackCloseQuery() const { return FRack->CloseQuery(); }

void TCustomVornaProject::NotifyRack(Integer Code)
{
  switch (Code) {
    case 1550: FRack->SyncSampleRate(); break;
    case 1560: FRack->ApplyCPUGuardSettings(); break;
    default: break;
  }
}
