// The rack's output monitors opened from the master card's menu and fed by
// the rack's render: the oscilloscope shows the output, the stream to disk
// writes what the rack rendered.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <fstream>

#include "engine/ui/oscilloscope.h"
#include "engine/ui/streamtodisk.h"
#include "foundation/ui/controls/audioedit.h"
#include "rack/ui/monitorwindows.h"
#include "rack/ui/tests/rackui_testsupport.h"

namespace rackui {
namespace {

using MonitorWindowsTest = RackUiTest;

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
  // The rack's slices reach the scope; a frame comes once 200 ms passed.
  bool Drawn = false;
  for (int i = 0; i < 100 && !Drawn; ++i) {
    Render(20);
    QTest::qWait(5);
    Drawn = Scope->DrawPending();
  }
  EXPECT_TRUE(Drawn);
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

}  // namespace
}  // namespace rackui
