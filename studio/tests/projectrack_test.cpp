// A song project's rack and sampler: joined, and the rack initialised once.
#include <gtest/gtest.h>

#include "rack/rack/synth.h"
#include "sampler/model/sampler.h"
#include "studio/projects/project.h"
#include "studio/projects/projectlist.h"

TEST(ProjectRack, RackAndSamplerAreJoinedAndTheRackInitialisedOnce)
{
  TProjectList list;
  TVornaProject p(&list);
  ASSERT_NE(p.Rack(), nullptr);
  ASSERT_NE(p.Sampler(), nullptr);
  EXPECT_EQ(p.Sampler()->FRack, p.Rack());
  // One hidden sampler card and one master card: one clear of the rack.
  EXPECT_NE(p.Rack()->HiddenSlot(), nullptr);
  EXPECT_NE(p.Rack()->MasterCard(), nullptr);
  EXPECT_EQ(p.Rack()->CardCount(), 1);
  EXPECT_FALSE(p.AnyModified());
  EXPECT_TRUE(p.CanExportAudio());
  EXPECT_EQ(p.MainForm(), nullptr);  // no window factory installed here
}
