// Cost per voice-sample of the cards built on the subtractive templates,
// beside the template each is built on.
#include "bench/templatevoices.h"
#include "instruments/templatecards/kqfmsynth6.h"
#include "instruments/templatecards/qnfmsynth.h"
#include "instruments/templatecards/qnfmsynth2.h"
#include "instruments/templatecards/yvsynth.h"
#include "instruments/templatecards/zqpsynth.h"
#include "instruments/templates/instrtemplates.h"

// items/s is voice-samples per second.
BENCHMARK_TEMPLATE(BM_TemplateVoices, NewCardForKQFMSynth6)->Name("KQFMSynth6/voice_samples");
// The factory is a template argument, so each registration times its own instantiation.
// BM_TemplateVoices casts the card to TTCInstr1Osc without a check, so a factory listed here must
// return a card of a class derived from it.
BENCHMARK_TEMPLATE(BM_TemplateVoices, NewCardForQNFMSynth)->Name("QNFMSynth/voice_samples");
BENCHMARK_TEMPLATE(BM_TemplateVoices, NewCardForQNFMSynth2)->Name("QNFMSynth2/voice_samples");
BENCHMARK_TEMPLATE(BM_TemplateVoices, NewCardForYVSynth)->Name("YVSynth/voice_samples");
BENCHMARK_TEMPLATE(BM_TemplateVoices, NewCardForZQPSynth1)->Name("ZQPSynth1/voice_samples");
BENCHMARK_TEMPLATE(BM_TemplateVoices, NewCardForZQPSynth2)->Name("ZQPSynth2/voice_samples");
// The item count multiplies by the card's own FVoiceCount, so rates compare between cards of
// different polyphony: at 4 voices, one block counts four times its block size.
BENCHMARK_TEMPLATE(BM_TemplateVoices, NewCardForZQPSynth3)->Name("ZQPSynth3/voice_samples");
BENCHMARK_TEMPLATE(BM_TemplateVoices, NewCardForZQPSynth6)->Name("ZQPSynth6/voice_samples");
BENCHMARK_TEMPLATE(BM_TemplateVoices, NewCardForFuzzSynth)->Name("FuzzSynth/voice_samples");
