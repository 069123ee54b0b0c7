// Cost per voice-sample of each subtractive synthesizer template at its
// default settings, with every voice sounding.
#include "bench/templatevoices.h"
#include "instruments/templates/instrtemplates.h"

// items/s is voice-samples per second.
BENCHMARK_TEMPLATE(BM_TemplateVoices, NewCardForKQSynth1)->Name("KQSynth1/voice_samples");
BENCHMARK_TEMPLATE(BM_TemplateVoices, NewCardForKQSynth2)->Name("KQSynth2/voice_samples");
BENCHMARK_TEMPLATE(BM_TemplateVoices, NewCardForKQSynth3)->Name("KQSynth3/voice_samples");
BENCHMARK_TEMPLATE(BM_TemplateVoices, NewCardForKQSynth6)->Name("KQSynth6/voice_samples");
