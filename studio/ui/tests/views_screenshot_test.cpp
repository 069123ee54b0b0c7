#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>

#include "foundation/app/vornacolors.h"
#include "foundation/ui/controls/qngraphics.h"
#include "foundation/ui/tests/screenshotrun.h"
#include "studio/ui/tests/studiouitest.h"

namespace {

QRect ViewArea(const QString& Out, const char* Name) {
  QRegularExpression re(QString(Name) + " (\\d+) (\\d+) (\\d+) (\\d+)");
  auto m = re.match(Out);
  if (!m.hasMatch()) return QRect();
  return QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
}

int CountNear(const QImage& Img, const QRect& R, QColor C) {
  int n = 0;
  for (int y = R.top(); y <= R.bottom(); ++y)
    for (int x = R.left(); x <= R.right(); ++x) {
      QColor p = Img.pixelColor(x, y);
      if (std::abs(p.red() - C.red()) < 24 && std::abs(p.green() - C.green()) < 24 && std::abs(p.blue() - C.blue()) < 24)
        ++n;
    }
  return n;
}

}  // namespace

TEST(ViewsScreenshot, ThePianoRollAndAControllerLaneShowALoadedSong) {
  StudioTestApp();
  TScreenshotRun run;
  ASSERT_NO_FATAL_FAILURE(RunScreenshotHelper(VIEWS_SCREENSHOT_EXE, {"views_trackeditor.png"}, VORNA_BUILD_DIR, run));
  if (IsSkipped()) return;
  const QString& out = run.Output;
  EXPECT_TRUE(out.contains("notes 28 lane 101")) << out.toStdString();
  const QImage& img = run.Images[0];
  QRect notes = ViewArea(out, "notewindow"), lane = ViewArea(out, "ctrlwindow");
  ASSERT_FALSE(notes.isEmpty()) << out.toStdString();
  ASSERT_FALSE(lane.isEmpty()) << out.toStdString();
  EXPECT_GE(img.width(), 1000);
  // The notes of the melody in the note colour, the controller swell in the
  // same colour in the lane, and the rows' background around them.
  const QColor note = ToQColor(TColor(DefaultEnvColor(ecNote)));
  const QColor back = ToQColor(TColor(DefaultEnvColor(ecBackground)));
  EXPECT_GT(CountNear(img, notes, note), 500);
  EXPECT_GT(CountNear(img, notes, back), notes.width() * notes.height() / 4);
  EXPECT_GT(CountNear(img, lane, note), 500);
  // The lane rises to the middle of the range and falls again: its
  // lines are taller there than at the start (both outside the loop range,
  // which shows inverted).
  auto column = [&](int tick) {
    int x = lane.left() + int(tick * 0.8), top = lane.bottom();
    for (int y = lane.top(); y <= lane.bottom(); ++y)
      if (CountNear(img, QRect(x - 1, y, 3, 1), note) > 0) {
        top = y;
        break;
      }
    return lane.bottom() - top;
  };
  EXPECT_GT(column(1040), column(16) + 40);
}
