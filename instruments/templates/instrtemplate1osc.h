// The one-oscillator subtractive synthesizer "KQSynth1" and the machinery
// that its two-, three- and six-oscillator descendants share: every voice has
// N oscillators, two envelopes, three LFOs, two stereo filter sections and a
// stereo shaper; modulation (LFOs, glide, pitch contours, bend, cutoffs) is
// worked out once per block, envelopes, oscillators, shapers and filters run
// per sample.
//
// The parameter table follows one layout for any N (see TemplateSlot); the
// one-oscillator table is that layout with N = 1.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "rack/voices/synthbase.h"

// Card library file names the rack's loader maps onto the templates.
constexpr const char* kKQSynth1LibraryName = "KQSYNTH1LIB.DLL";

constexpr Integer kMaxTemplateOscillators = 6;

// What one parameter index of a template means.
enum class TTemplateRole : Byte {
  None,
  Gain, Tune, Fine, FirstEnv, Voices, Glide, BendRange,
  EnvAttack, EnvDecay, EnvSustain, EnvRelease,           // Sub: envelope 0..1
  Amount, Pan, Wave, OscTune, OscFine, Diatonic,         // Osc: 0..N-1
  FilterOn, FilterType, Cutoff, Q, Bandwidth,            // Sub: section 0..1
  CutoffEnv, CutoffLfo,                                  // Sub: section, Depth: env/LFO
  LfoFreq, LfoWave, LfoAmp, LfoReset,                    // Sub: LFO 0..2
  ShapeOn, ShapeAmt, ShapeType, ShapeRoute, ModMethod,
  PitchLfo, PitchEnv,                                    // Osc, Sub: LFO or envelope
  AttackStart, AttackEnd, AttackTime, ReleaseEnd, ReleaseTime,
  AmpLfo, EnvDepth,                                      // Osc, Sub: LFO or envelope
};

struct TTemplateSlot {
  TTemplateRole Role = TTemplateRole::None;
  Integer Osc = 0;    // oscillator, 0-based
  Integer Sub = 0;    // envelope, LFO or filter section, 0-based
  Integer Depth = 0;  // for the cutoff depths: envelope or LFO, 0-based
};

// The parameter count of an N-oscillator template: 56 + 21 N.
constexpr Integer TemplateParamCount(Integer N) { return 56 + 21 * N; }
// What index Index of an N-oscillator template means (None outside 4..55+21N).
TTemplateSlot TemplateSlot(Integer Index, Integer N);
// The index of a per-oscillator or per-source entry; the inverse of
// TemplateSlot for the roles that carry an oscillator.
Integer TemplateIndex(TTemplateRole Role, Integer N, Integer Osc = 0, Integer Sub = 0,
                      Integer Depth = 0);

class TTCInstr1Osc : public TTonecellSynth {
 public:
  TTCInstr1Osc();

  // Per-oscillator settings, derived from the parameters when they change.
  struct TOscSettings {
    Single Amount = 0.9f;
    Single PanLeft = 0.5f, PanRight = 0.5f;
    Single AmpLfoDepth[3] = {};
    Single PitchLfoDepth[3] = {};
    Single PitchEnvDepth[2] = {};
    Single EnvDepth[2] = {1.0f, 0.0f};
    Single AttackStart = 0, AttackEnd = 0;
    Single AttackSamples = 0, AttackStep = 0;
    Single ReleaseEnd = 0;
    Single ReleaseSamples = 0, ReleaseStep = 0;
  };

  // Card-level settings, shared by every oscillator.
  Single FMasterGain = 1.0f;
  Single FCardTune = 0;  // semitones
  Byte FFirstNoteEnvelopes = 0;
  Integer FGlideSamples = 0;
  Single FGlideStep = 0;
  Byte FFilterOn[2] = {};
  Single FCutoff[2] = {4096.0f, 4096.0f};
  Single FCutoffEnvDepth[2][2] = {};  // [section][envelope]
  Single FCutoffLfoDepth[2][3] = {};  // [section][LFO], Hz per LFO unit
  Byte FShapeOn = 0;
  SmallInt FShapeRoute = 0;           // 0 before filter 1, 1 between the filters
  Byte FModMethod = 1;                // 1 pitch in semitones, 0 in Hz
  std::array<TOscSettings, kMaxTemplateOscillators> FOsc;

  Integer OscillatorCount() const { return FOscCount; }

  // ---- Card operations ----
  Integer DefineParameters() override;
  void ParameterChanged(Integer Index) override;
  void KeyChanged() override;
  TDSPXVoice* CreateVoice(Integer Index) override;
  void DispatchParameter(Integer Index) override;
  void DefineSynthParameters() override;
  void RenderBlock() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;

  // The key signature of the current bar from the song position (sharps
  // positive, flats negative).
  Integer SongKey() const;

 protected:
  explicit TTCInstr1Osc(Integer OscCount);

  // The table differs a little between the templates: names and texts of a
  // few entries, display kinds and pan defaults.
  struct TTableStyle {
    const char* FirstEnvName;
    const char* FirstEnvDescription;
    const char* VoicesDescription;
    const char* GlideDescription;
    const char* ModMethodName;
    bool PitchLfoByLfo;        // "Modulate pitch by LFO1".. instead of "..with LFO"
    SmallInt PitchEnvKind;
    bool PitchEnvByEnvelope;   // "Pitch to ENV1 - .." instead of "Pitch to Envelope - .."
    SmallInt FirstAmpLfoKind;  // oscillator 1's amplitude LFO depths
    bool EnvDepthPerOsc;       // "OSCk Amplitude to ENVj" from oscillator StartOsc on
    Integer EnvDepthTextFrom;  // first oscillator (0-based) with its own text
    const Integer* PanDefaults;
  };
  void FillTemplateTable(const TTableStyle& Style);
  // Sets the transposer of oscillator Osc in every voice from its tune,
  // fine-tune and diatonic entries, and runs it once with the voice's note.
  void Retune(Integer Osc);

  // The template's render with a card's differences (templaterender.h):
  // cards built on a template call it from their RenderBlock.
  template <class THooks>
  void RenderWith(THooks& Hooks);
  template <Integer N, class THooks>
  void RenderVoices(THooks& Hooks);

  Integer FOscCount = 1;
  std::vector<Single> FMixBlock;  // interleaved stereo sum of the voices

 private:
  void DispatchLocked(const TTemplateSlot& Slot, Integer Value);
};

// The card's parameterless factory.
TToneCellHandle NewCardForKQSynth1();
