// The "AudioCard": how the song's audio tracks sound. A synth track on this
// card is an audio track; each of its notes names an audio-repository entry
// by key (the high 16 bits of the note's value) and a voice streams that
// entry's WAV file. The card also mixes in the audio-input ports that the
// audio tracks using it name, so the input is heard through the rack.
#pragma once

#include <memory>
#include <vector>

#include "instruments/audiocard/audiovoice.h"
#include "rack/voices/synthbase.h"
#include "sequencer/names/cardnames.h"

constexpr const char* kAudioCardLibraryName = "KQAUDIOCARD1LIB.DLL";

class TAudioCardBase : public TToneCellSynthBase, public TAudioTrackSeek {
 public:
  enum : Integer {
    kGain = 4, kTune, kFine, kBendRange, kVoices, kXAmp, kSpeedCoarse, kSpeedFine, kInterpolate,
    kFadeMs, kUseNotePitch, kPitchShift, kGranFreq, kParamCount
  };

  TAudioCardBase();
  ~TAudioCardBase() override;

  Single FMasterGain = 1.0f;
  Single FFineAmount = 0;
  Single FTuneSum = 0;  // semitones, written into every voice
  Byte FUseNotePitch = 0;

  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  Integer GetParameterText(Integer ControllerKind, Integer ControllerNumber, Integer Raw,
                           TCardText& Text) override;
  TDSPXVoice* CreateVoice(Integer Index) override;
  void NoteOn(const TToneCellEvent& Event) override;
  void RetriggerVoice(Integer Index) override;
  bool GetApplyPitches() const { return FUseNotePitch != 0; }
  // Starts the note that the last note-on began OffsetMs into its file.
  void SeekFirstVoice(Integer OffsetMs) override;

  TDSPAudioVoice* AudioVoice(Integer I) const { return static_cast<TDSPAudioVoice*>(Voice(I)); }

 protected:
  // Applies one parameter to every voice that exists now.
  template <class F>
  void EachVoice(F&& Do) {
    for (TDSPXVoice* V : FVoices)
      if (V) Do(*static_cast<TDSPAudioVoice*>(V));
  }

  std::unique_ptr<TAudioFileStreamer> FStreamer;
  Integer FNextKey = 0;  // the audio-file key of the note being started
};

class TAudioCard : public TAudioCardBase {
 public:
  TAudioCard();

  std::vector<Single> FMix, FScratch;  // interleaved stereo, one block each

  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void SetupParameters() override;
  bool ProcessBlock() override;
  void RenderBlock() override;
};

TToneCellHandle NewCardForAudioCard();
bool RegisterAudioCard();
