/*
 * Gives the project window its sampler editor and binds the command that shows it; without a
 * sampler nothing is bound, which EditSampler relies on.
 */
#include "studio/ui/project/samplercommands.h"

#include "sampler/model/sampler.h"
#include "sampler/ui/samplerwindow.h"
#include "studio/ui/project/projectwindow.h"

bool SamplerCommands::EditSampler(const TCommandContext& C) {
  C.Sampler->ShowEditor();
  return true;
}

void InstallSamplerCommands(TAForm_Main& Window, TSampler* Sampler) {
  if (Sampler == nullptr) return;
  InstallSamplerWindow(Sampler, Window.Sequencer(), &Window);
  BindProjectCommands(Window, TCommandBinder::Sampler, nullptr, Sampler);
}
