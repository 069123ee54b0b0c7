/*
 * Registers a factory for each instrument card built on the subtractive templates, under the text
 * name of that factory, and reports whether every registration succeeded.
 */
#include "instruments/templatecards/templatecards.h"

#include "instruments/templatecards/kqfmsynth6.h"
#include "instruments/templatecards/qnfmsynth.h"
#include "instruments/templatecards/qnfmsynth2.h"
#include "instruments/templatecards/yvsynth.h"
#include "instruments/templatecards/zqpsynth.h"
#include "rack/rack/cardregistry.h"

bool RegisterTemplateBasedCards() {
  static const struct {
    const char* Entry;
    TToneCellHandle (*Factory)();
  } kFactories[] = {
      {"NewCardForQNFMSynth2", &NewCardForQNFMSynth2}, {"NewCardForQNFMSynth", &NewCardForQNFMSynth},
      {"NewCardForKQFMSynth6", &NewCardForKQFMSynth6}, {"NewCardForYVSynth", &NewCardForYVSynth},
      {"NewCardForZQPSynth1", &NewCardForZQPSynth1},   {"NewCardForZQPSynth2", &NewCardForZQPSynth2},
      {"NewCardForZQPSynth3", &NewCardForZQPSynth3},   {"NewCardForZQPSynth6", &NewCardForZQPSynth6},
      {"NewCardForFuzzSynth", &NewCardForFuzzSynth},
  };
  bool Ok = true;
  // The call stands before "&& Ok", so one refused entry does not keep the later ones from being
  // registered, yet the result stays false.
  for (const auto& F : kFactories) Ok = RegisterToneCellFactory(F.Entry, F.Factory) && Ok;
  return Ok;
}
