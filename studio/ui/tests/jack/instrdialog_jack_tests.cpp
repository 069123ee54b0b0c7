// Options > Midi Instruments against a running JACK server: with two JACK
// MIDI clients as the output devices, the port rows name them in turn.
// Skips when no server is given.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "engine/devices/mididevices.h"
#include "studio/ui/songdialogs/instrdialog.h"
#include "studio/ui/songdialogs/songdialog.h"
#include "studio/ui/tests/jack/studiojacktest.h"

namespace {

using jacktest::JackProbe;

class InstrDialogJack : public StudioJackTest {
 protected:
  void TearDown() override {
    SetSongDialogHook(nullptr);
    InstrumentDialogDevices = nullptr;
    StudioJackTest::TearDown();
  }
};

}  // namespace

TEST_F(InstrDialogJack, PortRowsNameTheTwoJackOutputDevices) {
  const std::string a = jacktest::UniqueName("vornainsa"), b = jacktest::UniqueName("vornainsb");
  JackProbe sinkA(a, JackProbe::MidiCapture, 64), sinkB(b, JackProbe::MidiCapture, 64);
  ASSERT_TRUE(sinkA.Ok() && sinkB.Ok());
  Open(a + ":in", "");
  // The second device joins the first.
  auto* Outs = SoundEngine()->MidiDriver()->OutputList();
  bool Found = false;
  for (Integer i = 0; i < Outs->DeviceCount(); ++i)
    if (Outs->Device(i)->GetName() == b + ":in") {
      Outs->Device(i)->SetSelected(true);
      Found = true;
    }
  ASSERT_TRUE(Found);
  SoundEngine()->BuildPortTables();
  InstrumentDialogDevices = [this] { return MidiOutputDeviceNames(&client); };
  QStringList Rows;
  SetSongDialogHook([&Rows](QDialog* D) {
    if (D->objectName() != "AForm_Instr") return;
    QTimer::singleShot(0, D, [D, &Rows] {
      auto* L = D->findChild<QListWidget*>("lbPort");
      for (int r : {0, 16, 32}) Rows << L->item(r)->text();
      D->findChild<QPushButton*>("btnCancel")->click();
    });
  });
  EXPECT_FALSE(ExecuteInstrumentDefinitionsDialog());
  ASSERT_EQ(Rows.size(), 3);
  EXPECT_EQ(Rows[0].toStdString(), "1 = " + a + ":in - 1");
  EXPECT_EQ(Rows[1].toStdString(), "2 = " + b + ":in - 1");
  EXPECT_EQ(Rows[2].toStdString(), "3 = " + a + ":in - 1");
}
