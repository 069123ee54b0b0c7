// The text-fit check finds each kind of cut text it looks for and passes the
// same widget given room; the helpers that size windows and fields from the
// font give that room.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "foundation/ui/tests/controls_testapp.h"
#include "foundation/ui/tests/textfitcheck.h"
#include "foundation/ui/textfit.h"

namespace {

const QString kLong = QStringLiteral("Filter Envelope Release Time");

struct TFitCase {
  const char* Name;
  // Makes a window holding one widget of the kind, narrowed (or shortened)
  // to Width pixels.
  std::function<QWidget*(int Width)> Make;
};

QWidget* Holder(QWidget* Child, int Width, int Height = 24) {
  auto* W = new QWidget;
  W->setObjectName("Holder");
  W->resize(900, 400);
  Child->setParent(W);
  Child->setGeometry(0, 0, Width, Height);
  return W;
}

TEST(TextFitCheck, FindsEachKindOfCutTextAndPassesItWithRoom) {
  ControlsTestApp();
  const std::vector<TFitCase> Cases = {
      {"label", [](int W) { return Holder(new QLabel(kLong), W); }},
      {"button", [](int W) { return Holder(new QPushButton(kLong), W); }},
      {"check box", [](int W) { return Holder(new QCheckBox(kLong), W); }},
      {"line edit", [](int W) { return Holder(new QLineEdit(kLong), W); }},
      {"group box", [](int W) { return Holder(new QGroupBox(kLong), W, 60); }},
      {"wrapped label",
       [](int W) {
         auto* L = new QLabel(kLong + " " + kLong + " " + kLong);
         L->setWordWrap(true);
         // As wide as the text's widest word, as tall as W / 4 lines.
         return Holder(L, 200, std::max(1, W / 4));
       }},
      {"tab",
       [](int W) {
         auto* T = new QTabWidget;
         T->addTab(new QWidget, kLong);
         T->setUsesScrollButtons(false);
         T->setElideMode(Qt::ElideRight);
         return Holder(T, W, 80);
       }},
      {"column header",
       [](int W) {
         auto* T = new QTableWidget(1, 1);
         T->setHorizontalHeaderLabels({kLong});
         T->setColumnWidth(0, W);
         return Holder(T, 600, 80);
       }},
      {"caption",
       [](int W) {
         auto* Window = new QWidget;
         Window->setWindowTitle(kLong);
         Window->resize(W, 100);
         return Window;
       }},
  };
  for (const TFitCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    for (const int Width : {60, 500}) {
      std::unique_ptr<QWidget> W(C.Make(Width));
      W->show();
      QApplication::processEvents();
      const std::vector<std::string> Found = textfit::ClippedTexts(W.get());
      if (Width == 60)
        EXPECT_FALSE(Found.empty()) << "a cut text was not found";
      else
        EXPECT_TRUE(Found.empty()) << textfit::Joined(Found);
    }
  }
}

TEST(TextFit, WidenToCaptionGivesTheCaptionRoomAndKeepsAWideWindow) {
  ControlsTestApp();
  QWidget Narrow;
  auto* L = new QVBoxLayout(&Narrow);
  L->addWidget(new QPushButton("OK"));
  Narrow.setWindowTitle("About System Mixers of the sound card");
  WidenToCaption(&Narrow);
  Narrow.show();
  QApplication::processEvents();
  EXPECT_TRUE(textfit::ClippedTexts(&Narrow).empty()) << textfit::Joined(textfit::ClippedTexts(&Narrow));
  // The height stays what the window asks for.
  EXPECT_EQ(Narrow.height(), Narrow.sizeHint().height());

  QWidget Wide;
  Wide.resize(700, 300);
  Wide.setWindowTitle("Short");
  WidenToCaption(&Wide);
  EXPECT_EQ(Wide.size(), QSize(700, 300));
}

TEST(TextFit, WidenToTextShowsTheWholeTextUpToTheLimit) {
  ControlsTestApp();
  QWidget W;
  auto* Row = new QHBoxLayout(&W);
  auto* Edit = new QLineEdit("/home/someone/.local/share/vorna/Streams/Night Drive take 3.wav");
  Edit->setObjectName("Edit");
  Row->addWidget(Edit);
  WidenToText(Edit, 2000);
  W.show();
  QApplication::processEvents();
  EXPECT_TRUE(textfit::ClippedTexts(&W).empty()) << textfit::Joined(textfit::ClippedTexts(&W));
  // A longer text than the limit allows keeps the limit: the edit scrolls.
  Edit->setText(Edit->text().repeated(20));
  WidenToText(Edit, 480);
  EXPECT_EQ(Edit->minimumWidth(), 480);
}

}  // namespace
