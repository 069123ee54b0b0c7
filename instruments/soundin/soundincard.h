// The "SoundIn" card: brings the sound card's audio input into the rack.
// Every block it reads one block of the rack's audio-input ports (one port,
// or all of them summed), scales it by its gain and offers it as its output.
// It has no voices and ignores notes.
#pragma once

#include <vector>

#include "rack/tonecellbase.h"

constexpr const char* kSoundInLibraryName = "KQSOUNDINCARD1LIB.DLL";

class TSoundInCard : public TToneCellBase {
 public:
  TSoundInCard();

  Single FInputGain = 1.0f;
  std::vector<Single> FBlock;  // interleaved stereo, one block

  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  bool ProcessBlock() override;
  void RenderBlock() override;
  Integer GetParameterText(Integer ControllerKind, Integer ControllerNumber, Integer Raw,
                           TCardText& Text) override;
  Integer DefineParameters() override;
  void SetupParameters() override;
  void ParameterChanged(Integer Index) override;
};

TToneCellHandle NewCardForSoundIn();
bool RegisterSoundInCard();
