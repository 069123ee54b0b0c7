// The project window's "Sampler" command: it shows the project's sampler
// window, which holds the bank, SoundFont, wave and wavetable commands.
#pragma once

#include "studio/ui/project/projectcommands.h"

namespace SamplerCommands {
bool EditSampler(const TCommandContext& C);
}  // namespace SamplerCommands

// Binds the window's "actEditSampler" to the sampler window of Sampler
// (made on first use inside the project window) and lets the sampler's
// own ShowEditor make it there.
void InstallSamplerCommands(TAForm_Main& Window, TSampler* Sampler);
