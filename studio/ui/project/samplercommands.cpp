#include "studio/ui/project/samplercommands.h"

#include "sampler/model/sampler.h"
#include "sampler/ui/samplerwindow.h"
#include "studio/ui/project/projectwindow.h"

void InstallSamplerCommands(TAForm_Main& Window, TSampler* Sampler) {
  if (Sampler == nullptr) return;
  InstallSamplerWindow(Sampler, Window.Sequencer(), &Window);
  Window.SetCommand("actEditSampler", [Sampler] {
    Sampler->ShowEditor();
    return true;
  });
}
