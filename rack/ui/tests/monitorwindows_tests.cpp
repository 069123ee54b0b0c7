// The rack's output monitors opened from the master card's menu or from a
// link's menu and fed by the rack's render: the oscilloscope shows the
// output, the stream to disk writes what the watched port rendered.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <cstring>
#include <fstream>

#include "engine/ui/oscilloscope.h"
#include "foundation/app/vornaapp.h"
#include "engine/ui/streamtodisk.h"
#include "foundation/ui/controls/audioedit.h"
#include "rack/ui/monitorwindows.h"
#include "rack/ui/tests/rackui_testsupport.h"

namespace rackui {
namespace {

class MonitorWindowsTest : public RackUiTest {
 protected:
  // The rack's slices reach the scope; a frame comes once 200 ms passed.
  bool RenderUntilDrawn(TfrmOscilloscope1* Scope) {
    for (int i = 0; i < 100; ++i) {
      Render(20);
      QTest::qWait(5);
      if (Scope->DrawPending()) return true;
    }
    return false;
  }
};

TEST_F(MonitorWindowsTest, TheMasterMenuOpensTheOscilloscopeOverTheOutput) {
  TAForm_Synth* W = OpenRackWindow();
  const Integer Src = AddCardAt("KQREVERB1LIB.DLL", 40, 40);
  fRack->Connect(Src, 0, MasterID(*fRack), 0);
  RightClick(PanelOfID(MasterID(*fRack)), QPoint(10, 4));
  ClickMenuItem(W->pmToneCells, Item(W->pmToneCells, "miOscilloscope1"));
  auto* Scope = dynamic_cast<TfrmOscilloscope1*>(fRack->OutputMonitor(0));
  ASSERT_NE(Scope, nullptr);
  EXPECT_TRUE(Scope->isVisible());
  EXPECT_TRUE(Scope->windowTitle().endsWith(" , Master Output"));
  EXPECT_TRUE(RenderUntilDrawn(Scope));
  Scope->close();
  EXPECT_EQ(fRack->OutputMonitor(0), nullptr);
}

TEST_F(MonitorWindowsTest, TheStreamWritesWhatTheRackRenderedWithTheClipCount) {
  TAForm_Synth* W = OpenRackWindow();
  const Integer Src = AddCardAt("KQREVERB1LIB.DLL", 40, 40);
  fRack->Connect(Src, 0, MasterID(*fRack), 0);
  Source(*fRack, Src)->Left = 12.0f;  // beyond full scale once through the gains
  RightClick(PanelOfID(MasterID(*fRack)), QPoint(10, 4));
  ClickMenuItem(W->pmToneCells, Item(W->pmToneCells, "miStreamToDisk1"));
  auto* S = dynamic_cast<TAForm_StreamToDisk*>(fRack->OutputMonitor(1));
  ASSERT_NE(S, nullptr);
  const std::string File = (fHome / "rack.wav").string();
  S->findChild<QLineEdit*>("edtStreamFile")->setText(QString::fromStdString(File));
  S->findChild<TAudioEdit*>("aeBufSize")->SetValue(880);
  QTest::mouseClick(S->findChild<QPushButton*>("btnControl"), Qt::LeftButton);
  ASSERT_TRUE(S->Streaming());
  // The card window refuses to close the rack meanwhile.
  EXPECT_FALSE(RackWindowsOf(fRack.get())->StreamToDiskCloseQuery());
  // 41 slices of 88 values: the buffer of 880 goes out when the next
  // slice would reach its end, with 792 values, four times.
  std::vector<Single> Sent;
  std::vector<Single> Buf(88);
  for (int i = 0; i < 41; ++i) {
    TSoundEngineAudioBlock R{Buf.data(), 88, 88 * 4, nullptr, 0};
    fRack->RenderBuffer(R);
    Sent.insert(Sent.end(), Buf.begin(), Buf.end());
  }
  QTest::mouseClick(S->findChild<QPushButton*>("btnControl"), Qt::LeftButton);
  ASSERT_FALSE(S->Streaming());
  std::ifstream In(File, std::ios::binary);
  std::vector<Byte> B(std::istreambuf_iterator<char>(In), {});
  ASSERT_EQ(B.size(), 44u + 4u * 792u * 2u);
  EXPECT_EQ(B[34], 16);
  Integer Clipped = 0;
  for (size_t i = 0; i < 4 * 792; ++i) {
    const double X = double(Sent[i]) * 4096.0;
    if (X > 32767 || X < -32768) ++Clipped;
    const int Want = int(std::max(-32768.0, std::min(32767.0, std::nearbyint(X))));
    SmallInt V;
    std::memcpy(&V, B.data() + 44 + 2 * i, 2);
    ASSERT_EQ(V, Want) << i;
  }
  EXPECT_GT(Clipped, 0);
  // The clip count covers every value converted, the last unwritten ones too.
  Integer All = 0;
  for (Single V : Sent) All += std::fabs(double(V) * 4096.0) > 32767.5;
  EXPECT_EQ(S->Streamer().Clipped(), All);
  S->close();
  EXPECT_EQ(fRack->OutputMonitor(1), nullptr);
}

// A card with a second output port linked from it to the master: the link
// menu's monitors watch that port.
class LinkMonitorsTest : public MonitorWindowsTest {
 protected:
  TAForm_Synth* OpenWithLink() {
    TAForm_Synth* W = OpenRackWindow();
    fSrc = AddCardAt("KQREVERB1LIB.DLL", 40, 40);
    {
      TAppLockGuard G;
      Source(*fRack, fSrc)->FOutputCount = 2;
      Source(*fRack, fSrc)->CreatePorts();
    }
    fRack->Connect(fSrc, 1, MasterID(*fRack), 0);
    W->RebuildLinks();
    const TLinkHitRecord* Hit = nullptr;
    for (int y = 0; y < W->pbSynth->height() && !Hit; ++y)
      for (int x = 0; x < W->pbSynth->width() && !Hit; ++x) Hit = fRack->FindLinkAt(x, y);
    EXPECT_NE(Hit, nullptr);
    if (Hit) fHead = QPoint((Hit->Left + Hit->Right) / 2, (Hit->Top + Hit->Bottom) / 2);
    return W;
  }
  void LinkMenu(TAForm_Synth* W, const char* Name) {
    RightClick(W->pbSynth, fHead);
    ASSERT_TRUE(W->pmHotSpots->isVisible());
    ClickMenuItem(W->pmHotSpots, Item(W->pmHotSpots, Name));
  }
  Integer fSrc = 0;
  QPoint fHead;
};

TEST_F(LinkMonitorsTest, TheLinkMenuScopesTheSourcePort) {
  TAForm_Synth* W = OpenWithLink();
  EXPECT_EQ(Item(W->pmHotSpots, "miLinkOscilloscope")->statusTip(),
            "Displays oscilloscope for connection source channel audio");
  LinkMenu(W, "miLinkOscilloscope");
  auto* Scope = dynamic_cast<TfrmOscilloscope1*>(fRack->OutputMonitor(0));
  ASSERT_NE(Scope, nullptr);
  EXPECT_TRUE(Scope->isVisible());
  EXPECT_EQ(Scope->windowTitle(),
            QString::fromStdString("Oscilloscope - " + Source(*fRack, fSrc)->FName + " , Output channel 2"));
  EXPECT_EQ(fRack->MonitorCard(0), Source(*fRack, fSrc));
  EXPECT_TRUE(RenderUntilDrawn(Scope));
  Scope->close();
  EXPECT_EQ(fRack->OutputMonitor(0), nullptr);
}

TEST_F(LinkMonitorsTest, TheLinkStreamWritesThatPortAndASecondStreamIsRefused) {
  TAForm_Synth* W = OpenWithLink();
  LinkMenu(W, "miLinkStreamToDisk");
  auto* S = dynamic_cast<TAForm_StreamToDisk*>(fRack->OutputMonitor(1));
  ASSERT_NE(S, nullptr);
  EXPECT_TRUE(S->windowTitle().endsWith(" , Output channel 2"));
  const std::string File = (fHome / "link.wav").string();
  S->findChild<QLineEdit*>("edtStreamFile")->setText(QString::fromStdString(File));
  S->findChild<TAudioEdit*>("aeBufSize")->SetValue(880);
  QTest::mouseClick(S->findChild<QPushButton*>("btnControl"), Qt::LeftButton);
  ASSERT_TRUE(S->Streaming());
  LinkMenu(W, "miLinkStreamToDisk");
  EXPECT_EQ(gInfos, std::vector<std::string>{"Cannot start streaming during streaming !"});
  Render(41);
  QTest::mouseClick(S->findChild<QPushButton*>("btnControl"), Qt::LeftButton);
  ASSERT_FALSE(S->Streaming());
  std::ifstream In(File, std::ios::binary);
  std::vector<Byte> B(std::istreambuf_iterator<char>(In), {});
  ASSERT_GT(B.size(), 44u + 4u * 792u);
  // The port's own frame, 0.75 and -0.5, at the stream's scale of 4096 to
  // full 16-bit: no master gains, pan or volume.
  for (size_t i = 0; i < 792; i += 2) {
    SmallInt L, R;
    std::memcpy(&L, B.data() + 44 + 2 * i, 2);
    std::memcpy(&R, B.data() + 46 + 2 * i, 2);
    ASSERT_EQ(L, 3072) << i;
    ASSERT_EQ(R, -2048) << i;
  }
  S->close();
}

}  // namespace
}  // namespace rackui
