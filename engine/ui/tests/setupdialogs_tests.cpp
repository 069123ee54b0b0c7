// The setup dialogs as a user works them: by objectName, with the engine's
// suspension around every write and its notifications.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

#include "engine/ui/audiosetup.h"
#include "engine/ui/enginesetup.h"
#include "engine/ui/tests/engineui_testsupport.h"
#include "foundation/ui/controls/audioedit.h"
#include "platform/wavedev/wavedev.h"

namespace enginetest {
namespace {

// A missing child is recorded as a failure and null is returned, since a fatal assertion can't be
// used in a function that returns a value. Callers that use the result unchecked rely on the name
// being right.
template <class T>
T* Find(QWidget* w, const char* name) {
  T* c = w->findChild<T*>(name);
  EXPECT_NE(c, nullptr) << name;
  return c;
}

// The tests don't execute the dialogs, so result() stays at Rejected until a click on OK accepts.
void Click(QWidget* w, const char* name) {
  QPushButton* b = Find<QPushButton>(w, name);
  if (b) QTest::mouseClick(b, Qt::LeftButton);
}

// Signals OnChange by hand after setting the value, so the dialog's dependent fields and readouts
// react as they would to typing.
void SetField(QWidget* w, const char* name, int v) {
  TAudioEdit* e = Find<TAudioEdit>(w, name);
  if (!e) return;
  e->SetValue(v);
  emit e->OnChange(e);
}

// Replaces the whole selection, so an empty list leaves nothing selected. Each row must exist,
// because item() gives null beyond the last one.
void Pick(QListWidget* l, std::initializer_list<int> rows) {
  l->clearSelection();
  for (int r : rows) l->item(r)->setSelected(true);
}

using SetupDialogs = EngineUiTest;

TEST_F(SetupDialogs, MmeOkWritesBothListsUnderASuspension) {
  StartEngine();
  TKQListAudioDriver* d = ListDriver();
  ASSERT_NE(d, nullptr);
  // Set before the dialog is built, which loads its fields from the driver. The input page holds
  // Latency Offset to Buffers - 3 once it reaches that: with 8 buffers the limit is 5 and the 4
  // stands, with 5 buffers the limit is 2 and the 4 becomes 2.
  d->InputDevices()->SetBufferCount(8);
  d->InputDevices()->SetLatencyBuffers(4);
  TAForm_MMESetup dlg(d);
  EXPECT_EQ(dlg.windowTitle(), "Audio Devices Setup");
  EXPECT_EQ(dlg.Pages()->currentIndex(), 0);
  auto* out = Find<QListWidget>(&dlg, "WaveOutLB");
  ASSERT_EQ(out->count(), 3);
  EXPECT_EQ(out->item(1)->text(), "speakers");
  auto* rate = Find<QComboBox>(&dlg, "cbOutputRate");
  EXPECT_EQ(rate->count(), 15);
  EXPECT_EQ(rate->itemText(10), "66150");
  EXPECT_EQ(rate->currentText(), "44100");
  EXPECT_FALSE(Find<QComboBox>(&dlg, "cbOutputBits")->isEnabled());

  Pick(out, {2});
  SetField(&dlg, "aeBufCount", 16);
  // An odd size tells the typed value from the written one: the readouts below still count with
  // 1001, while OK stores 1002.
  SetField(&dlg, "aeBufSize", 1001);
  // Under the input page's rule 15 would drop to 16 - 3 = 13, so a 15 that stays shows that the
  // rule isn't applied here.
  SetField(&dlg, "aeLatencyBuffers", 15);  // no rule on the output page
  EXPECT_EQ(Find<TAudioEdit>(&dlg, "aeLatencyBuffers")->IntValue(), 15);
  rate->setCurrentText("48000");
  // The input page: lowering Buffers to 5 with Latency Offset 4 gives 2;
  // raising it to 10 keeps 2.
  SetField(&dlg, "aeInBufCount", 5);
  EXPECT_EQ(Find<TAudioEdit>(&dlg, "aeInLatencyBuffers")->IntValue(), 2);
  // The limit is now 10 - 3 = 7, but a raised limit doesn't bring the earlier 4 back.
  SetField(&dlg, "aeInBufCount", 10);
  EXPECT_EQ(Find<TAudioEdit>(&dlg, "aeInLatencyBuffers")->IntValue(), 2);
  Pick(Find<QListWidget>(&dlg, "WaveInLB"), {0});
  Find<QComboBox>(&dlg, "cbInputChannels")->setCurrentText("Stereo");
  Find<QComboBox>(&dlg, "cbInputBits")->setCurrentText("8");
  // Readouts from the fields as they stand: round(1001 / (48 x 2) x 15) ms.
  EXPECT_EQ(Find<QLabel>(&dlg, "lblLatency")->text(), "Latency :- 156 ms");
  // 1001 x 16 buffers = 16016 samples, and at 2 bytes for each 16-bit sample 32032 bytes.
  EXPECT_EQ(Find<QLabel>(&dlg, "lblTotalLength")->text(), "Total Length :- 16016");
  EXPECT_EQ(Find<QLabel>(&dlg, "lblTotalSize")->text(), "Total Size :- 0,032,032 bytes");

  Click(&dlg, "btnOk");
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  TKQAudioDevices* o = d->OutputDevices();
  EXPECT_FALSE(o->Device(1)->Selected());
  EXPECT_TRUE(o->Device(2)->Selected());
  EXPECT_EQ(o->BufferCount(), 16);
  EXPECT_EQ(o->BufferLength(), 1002);  // raised to even
  EXPECT_EQ(o->LatencyBuffers(), 15);
  EXPECT_EQ(o->GetFormat()->nSamplesPerSec, 48000u);
  // 48000 frames x 2 channels x 2 bytes = 192000, so the derived field has to follow the new rate.
  EXPECT_EQ(o->GetFormat()->nAvgBytesPerSec, 192000u);
  TKQAudioDevices* i = d->InputDevices();
  EXPECT_TRUE(i->Device(0)->Selected());
  EXPECT_EQ(i->GetFormat()->nChannels, 2);
  EXPECT_EQ(i->GetFormat()->wBitsPerSample, 8);
  // Both lists are written inside one suspension: a single set of three notes, with the change
  // reported before the engine resumes.
  EXPECT_EQ(NoteCodes(), (std::vector<Integer>{kSENotifySuspended, kSENotifyDriverChanged,
                                               kSENotifyResumed}));
}

TEST_F(SetupDialogs, MmeOkRefusesAChosenDeviceWithoutARate) {
  StartEngine();
  TKQListAudioDriver* d = ListDriver();
  d->OutputDevices()->SetFormat(2, 12345, 16);  // not in the offered list
  TAForm_MMESetup dlg(d);
  // A rate missing from the combo leaves it without a current entry, which is the state OK has to
  // refuse once a device is chosen.
  EXPECT_EQ(Find<QComboBox>(&dlg, "cbOutputRate")->currentIndex(), -1);
  Pick(Find<QListWidget>(&dlg, "WaveOutLB"), {0});
  // Starting on another page makes the jump to page 0 visible; without this the page check would
  // pass even if the refusal moved nothing.
  dlg.Pages()->setCurrentIndex(2);
  Click(&dlg, "btnOk");
  EXPECT_EQ(gInfos, std::vector<std::string>{"No wave-out samplerate selected ."});
  EXPECT_EQ(dlg.Pages()->currentIndex(), 0);
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  // The refusal comes before the suspension, so clients hear nothing of a rejected OK.
  EXPECT_TRUE(gNotes.empty());
  // No input device chosen: the question, answered No, shows the input page.
  Find<QComboBox>(&dlg, "cbOutputRate")->setCurrentText("44100");
  // gAnswer is the reply the test gives to questions. With the rate now valid, OK gets past the
  // output check and reaches the one for input devices.
  gAnswer = false;
  Click(&dlg, "btnOk");
  EXPECT_EQ(gQuestions, std::vector<std::string>{"No wave-in devices selected . Continue ?"});
  EXPECT_EQ(dlg.Pages()->currentIndex(), 1);
  EXPECT_NE(dlg.result(), QDialog::Accepted);
}

TEST_F(SetupDialogs, DirectSoundDialogOffersItsRatesAndAsksForDevices) {
  StartEngine();
  TKQListAudioDriver* d = ListDriver();
  d->OutputDevices()->SetBufferCount(100);
  d->OutputDevices()->SetLatencyBuffers(99);
  TAForm_DirectSound dlg(d);
  EXPECT_EQ(dlg.windowTitle(), "Audio Ring Buffers Setup");
  auto* rate = Find<QComboBox>(&dlg, "cbxOutputRate");
  ASSERT_EQ(rate->count(), 5);
  EXPECT_EQ(rate->itemText(4), "96000");
  // The rule holds on the output page too: 99 >= 100 - 3 gives 97.
  EXPECT_EQ(Find<TAudioEdit>(&dlg, "aeLatencyBuffers")->IntValue(), 97);
  // The stored length 8192 is beyond the field's 1..100.
  EXPECT_EQ(Find<QLabel>(&dlg, "lblBufferLength")->text(), "Length (samples) :- 10000");
  Pick(Find<QListWidget>(&dlg, "lbOutput"), {});
  gAnswer = false;
  Click(&dlg, "btnOk");
  EXPECT_EQ(gQuestions, std::vector<std::string>{"No output device selected ! Continue anyway ?"});
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  // The same dialog is used again: the refused OK left it open with its fields intact, and Yes now
  // lets it through with no output selected.
  gAnswer = true;
  gQuestions.clear();
  Find<QComboBox>(&dlg, "cbInBitrate")->setCurrentText("32");
  Click(&dlg, "btnOk");
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(d->InputDevices()->GetFormat()->wBitsPerSample, 32);
  // One set of three notes after two clicks also shows that the first, refused OK suspended
  // nothing.
  EXPECT_EQ(NoteCodes(), (std::vector<Integer>{kSENotifySuspended, kSENotifyDriverChanged,
                                               kSENotifyResumed}));
}

TEST_F(SetupDialogs, MidiSetupWritesTheSelectionAndTellsTheClients) {
  TKQSoundEngine* e = StartEngine();
  TAForm_MidiSetup dlg(e->MidiDriver());
  auto* outs = Find<QListWidget>(&dlg, "MidiOutLB");
  ASSERT_EQ(outs->count(), 2);
  Pick(outs, {1});
  // Leaving the inputs empty provokes the one question that is counted below; the output page has
  // a selection and asks nothing.
  Pick(Find<QListWidget>(&dlg, "MidiInLB"), {});
  gAnswer = true;
  Click(&dlg, "btnOk");
  EXPECT_EQ(gQuestions.size(), 1u);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_TRUE(e->MidiDriver()->OutputList()->Device(1)->Selected());
  EXPECT_FALSE(e->MidiDriver()->OutputList()->Device(0)->Selected());
  // The client's own port table has to follow the selection: one of the two outputs remains.
  EXPECT_EQ(fClient.PortTables->MidiOut->Count, 1);
  // MIDI changes are announced as a restart, where the audio dialogs announce a changed driver.
  EXPECT_EQ(NoteCodes(), (std::vector<Integer>{kSENotifySuspended, kSENotifyRestarted,
                                               kSENotifyResumed}));
}

// Dither depth is kept in thousandths, so 2500 reads 2.50 and 125 gives an amplitude of 0.125. The
// audio check box is inverted: checked means audio is off, so the test starts with audio disabled
// and unchecks it to enable it.
TEST_F(SetupDialogs, OptionsLoadAndWriteTheEngineSettings) {
  TKQSoundEngine* e = StartEngine();
  e->SetDitherDepth(2500);
  e->SetAudioEnabled(false);
  TAForm_EngineOptions dlg(e);
  EXPECT_EQ(Find<QLabel>(&dlg, "lblDitherDepth")->text(), "2.50");
  EXPECT_TRUE(Find<QCheckBox>(&dlg, "cbxAudioEnabled")->isChecked());  // "Disable All Audio"
  Find<QSlider>(&dlg, "tbDitherDepth")->setValue(125);
  // 0.125 lies exactly between two results; the label is expected to round the half up, where
  // rounding to even would show 0.12.
  EXPECT_EQ(Find<QLabel>(&dlg, "lblDitherDepth")->text(), "0.13");
  Find<QCheckBox>(&dlg, "cbxAudioEnabled")->setChecked(false);
  Find<QCheckBox>(&dlg, "cbxQuantizeData")->setChecked(true);
  SetField(&dlg, "aeTimerInterval", 7);
  Click(&dlg, "btnOk");
  EXPECT_EQ(e->DitherDepth(), 125);
  EXPECT_FLOAT_EQ(e->DitherAmplitude(), 0.125f);
  EXPECT_TRUE(e->AudioEnabled());
  EXPECT_TRUE(e->Quantize());
  EXPECT_EQ(e->MidiResolution(), 7);
}

TEST_F(SetupDialogs, TheDriverChoiceSwitchesAtOnceAndOkAsksWithoutAnOutput) {
  TKQSoundEngine* e = StartEngine();
  TAForm_SoundSetup dlg(e);
  auto* combo = Find<QComboBox>(&dlg, "cbxAudioDriver");
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_EQ(Find<QLabel>(&dlg, "lblVersion")->text(), "Zedor Adirid 1.1");
  combo->setCurrentIndex(1);
  // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the test has
  // to emit it.
  emit combo->activated(1);
  EXPECT_EQ(e->DriverIndex(), kAudioDriverDirectSound);
  // Checked before OK is pressed, which proves that the choice itself switches the driver.
  EXPECT_EQ(NoteCodes(), (std::vector<Integer>{kSENotifySuspended, kSENotifyDriverChanged,
                                               kSENotifyResumed}));
  // The new driver's lists have nothing selected: OK asks first.
  gAnswer = false;
  Click(&dlg, "btnOk");
  ASSERT_EQ(gQuestions.size(), 1u);
  // rfind with position 0 tests only how the message starts and leaves the rest of its wording
  // free.
  EXPECT_EQ(gQuestions[0].rfind("At least one audio output and input device should be selected .", 0), 0u);
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  // The driver is fetched anew because the switch changed it. Selecting one output is enough to
  // silence the question, although its text mentions input as well.
  ListDriver()->OutputDevices()->Device(0)->SetSelected(true);
  gQuestions.clear();
  Click(&dlg, "btnOk");
  EXPECT_TRUE(gQuestions.empty());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(SetupDialogs, ANullDriverShowsNoDriverChoice) {
  TKQSoundEngine* e = StartEngine();
  e->SetDriverIndex(kAudioDriverNull);
  TAForm_SoundSetup dlg(e);
  // The null driver has no entry in the combo, so nothing is current.
  EXPECT_EQ(Find<QComboBox>(&dlg, "cbxAudioDriver")->currentIndex(), -1);
}

// The first start through the real dialog: the user presses OK and hears
// the default output.
TEST_F(SetupDialogs, AFirstStartNeedsOnlyOkForSound) {
  // With the real dialogs installed, StartEngine blocks inside a modal dialog. The timer must
  // already be running by then: it fires in the dialog's own event loop and presses OK from there.
  InstallEngineDialogs();
  bool seen = false;
  QString selected;
  QTimer t;
  t.setInterval(20);
  QObject::connect(&t, &QTimer::timeout, [&] {
    // Before the dialog is up, or while another modal window is active, the cast gives null and
    // the next timeout tries again.
    auto* d = qobject_cast<TAForm_SoundSetup*>(QApplication::activeModalWidget());
    if (!d) return;
    seen = true;
    QTest::mouseClick(d->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
  });
  t.start();
  TKQSoundEngine* e = StartEngine();
  t.stop();
  // Removed before the fatal assertions below, so a failure can't leave the real dialogs installed
  // for later tests.
  RemoveEngineDialogs();
  // Without this a start that showed no dialog at all could pass.
  EXPECT_TRUE(seen);
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->HeldOnNullDriver());
  TKQListAudioDriver* d = ListDriver();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->OutputDevices()->Device(1)->Selected());  // the system's default
  EXPECT_TRUE(e->MidiDriver()->OutputList()->Device(0)->Selected());
  EXPECT_TRUE(gQuestions.empty());  // nothing to confirm
}

// Every caption of the setup dialogs names what a Linux user has (the audio
// servers), not the Windows facilities the drivers stand in for.
TEST_F(SetupDialogs, CaptionsNameNoWindowsFacility) {
  StartEngine();
  TKQListAudioDriver* d = ListDriver();
  ASSERT_NE(d, nullptr);
  TAForm_SoundSetup setup(SoundEngine());
  TAForm_MMESetup mme(d);
  TAForm_DirectSound ds(d);
  // The three pointers have different types, so the list's type is spelled out; a bare braced list
  // couldn't be deduced.
  for (QWidget* dlg : std::initializer_list<QWidget*>{&setup, &mme, &ds}) {
    QStringList texts{dlg->windowTitle()};
    // findChildren searches the whole tree, so texts on tab pages that aren't current are
    // collected too.
    for (QLabel* l : dlg->findChildren<QLabel*>()) texts << l->text();
    for (QAbstractButton* b : dlg->findChildren<QAbstractButton*>()) texts << b->text();
    for (QComboBox* c : dlg->findChildren<QComboBox*>())
      for (int i = 0; i < c->count(); ++i) texts << c->itemText(i);
    for (QTabWidget* t : dlg->findChildren<QTabWidget*>())
      for (int i = 0; i < t->count(); ++i) texts << t->tabText(i);
    for (QWidget* w : dlg->findChildren<QWidget*>()) texts << w->toolTip();
    // The comparison is case-sensitive, which is why two spellings of one word are in the list.
    for (const QString& t : texts)
      for (const char* word : {"Windows", "DirectSound", "Directsound", "DirectX", "MME", "Explorer"})
        EXPECT_FALSE(t.contains(QLatin1String(word))) << dlg->objectName().toStdString() << ": " << t.toStdString();
  }
  // The driver choice names the servers this build reaches.
  auto* drivers = Find<QComboBox>(&setup, "cbxAudioDriver");
  ASSERT_GE(drivers->count(), 2);
  EXPECT_TRUE(drivers->itemText(0).contains(QString::fromStdString(AudioServerApiNames())));
}

}  // namespace
}  // namespace enginetest
