// View > Sampler on the project window shows the sampler window, and a
// second time brings the same window back rather than making another.
#include "projectwindow_testutil.h"

#include "sampler/model/sampler.h"
#include "sampler/ui/samplerwindow.h"
#include "studio/ui/project/samplercommands.h"

TEST_F(ProjectWindowTest, SamplerCommandShowsTheSamplerWindowOnce) {
  TSampler sampler;
  Open();
  InstallSamplerCommands(*win, &sampler);
  win->Action("actEditSampler")->trigger();
  PumpEvents();
  auto* w = win->findChild<TAForm_Sampler*>("AForm_Sampler");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_NE(w->findChild<QWidget*>("cbBanks"), nullptr);

  w->hide();
  win->Action("actEditSampler")->trigger();
  PumpEvents();
  EXPECT_EQ(win->findChildren<TAForm_Sampler*>().size(), 1);
  EXPECT_TRUE(w->isVisible());
}
