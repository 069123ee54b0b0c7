/*
 * Registers the card families one after another and folds their results into one flag, which ends
 * up true only if each registration succeeded.
 */
#include "instruments/instrumentcards.h"

#include "instruments/audiocard/audiocard.h"
#include "instruments/bsynth/bsynth.h"
#include "instruments/drums/drumcards.h"
#include "instruments/fm/fmsynth.h"
#include "instruments/hsynth/hsynth2.h"
#include "instruments/mono/monocards.h"
#include "instruments/sampler1/instrsamplercard1.h"
#include "instruments/sampler2/samplercard2.h"
#include "instruments/soundin/soundincard.h"
#include "instruments/templatecards/templatecards.h"
#include "instruments/strings/multistring.h"
#include "instruments/strings/stringcard.h"
#include "instruments/templates/instrtemplates.h"
#include "instruments/tube/tubecard.h"

bool RegisterInstrumentCards() {
  bool Ok = RegisterSampler1Card();
  // The call stands left of && so that it runs even when Ok is already false: one failed family
  // does not keep the later ones from registering. With Ok on the left, the first failure would
  // skip the rest.
  Ok = RegisterSampler2Cards() && Ok;
  Ok = RegisterTemplateCards() && Ok;
  Ok = RegisterSoundInCard() && Ok;
  Ok = RegisterAudioCard() && Ok;
  Ok = RegisterMonoCards() && Ok;
  Ok = RegisterDrumCards() && Ok;
  Ok = RegisterFMSynthCard() && Ok;
  Ok = RegisterTubeCard() && Ok;
  Ok = RegisterTemplateBasedCards() && Ok;
  Ok = RegisterStringCard() && Ok;
  Ok = RegisterMultistringCard() && Ok;
  Ok = RegisterHSynth2Card() && Ok;
  Ok = RegisterBSynthCard() && Ok;
  return Ok;
}
