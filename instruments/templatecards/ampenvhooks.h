// The voice gain the cards built on the templates share: the gain of both
// envelope depths ("Amp->Env1", "Amp->Env2"), times the note velocity and
// the master gain, in place of the template's master gain alone.
#pragma once

#include "instruments/templates/templaterender.h"

struct TAmpEnvHooks : TTemplateHooks {
  const Single* AmpEnvDepth = nullptr;  // the card's two depths
  // The envelope levels before the velocity scale instead of the outputs.
  bool LevelsBeforeVelocity = false;

  void Levels(const TDSPSynthVoice1& V, Single& Y1, Single& Y2) const {
    if (LevelsBeforeVelocity) {
      Y1 = V.FEnv1.FLevel;
      Y2 = V.FEnv2.FLevel;
    } else {
      TTemplateHooks::Levels(V, Y1, Y2);
    }
  }
  Single Gain(const TDSPSynthVoice1& V, Single Y1, Single Y2) const {
    Single G1, G2;
    TTonecellSynth::ModDepthGain(Y1, AmpEnvDepth[0], G1);
    TTonecellSynth::ModDepthGain(Y2, AmpEnvDepth[1], G2);
    return G1 * G2 * V.FVelocity * MasterGain;
  }
};
