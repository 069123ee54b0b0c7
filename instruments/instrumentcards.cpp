#include "instruments/instrumentcards.h"

#include "instruments/audiocard/audiocard.h"
#include "instruments/drums/drumcards.h"
#include "instruments/fm/fmsynth.h"
#include "instruments/templatecards/kqfmsynth6.h"
#include "instruments/templatecards/qnfmsynth.h"
#include "instruments/templatecards/qnfmsynth2.h"
#include "instruments/templatecards/yvsynth.h"
#include "instruments/templatecards/zqpsynth.h"
#include "instruments/mono/monocards.h"
#include "instruments/sampler1/instrsamplercard1.h"
#include "instruments/sampler2/samplercard2.h"
#include "instruments/soundin/soundincard.h"
#include "instruments/templates/instrtemplates.h"
#include "instruments/tube/tubecard.h"

bool RegisterInstrumentCards() {
  bool Ok = RegisterSampler1Card();
  Ok = RegisterSampler2Cards() && Ok;
  Ok = RegisterTemplateCards() && Ok;
  Ok = RegisterSoundInCard() && Ok;
  Ok = RegisterAudioCard() && Ok;
  Ok = RegisterMonoCards() && Ok;
  Ok = RegisterDrumCards() && Ok;
  Ok = RegisterFMSynthCard() && Ok;
  Ok = RegisterTubeCard() && Ok;
  Ok = RegisterQNFMSynthCard() && Ok;
  Ok = RegisterKQFMSynth6Card() && Ok;
  Ok = RegisterQNFMSynth2Card() && Ok;
  Ok = RegisterYVSynthCard() && Ok;
  Ok = RegisterZQPSynthCards() && Ok;
  return Ok;
}
