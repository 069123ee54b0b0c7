/*
 * Tests the progress box and the two wave format dialogs by calling them as a program would and
 * clicking their real buttons. The progress box stores each position but redraws only now and
 * then, and holds a modal lock from Show until it is destroyed. The dialogs work on a format owned
 * by the caller: SetWaveFormat hands over its address, InitFromFormat fills the lists from it, and
 * accepting the dialog writes the choice back through the same address.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "controls_testapp.h"
#include "foundation/base/qnmessages.h"
#include "foundation/ui/controls/formatdialogs.h"
#include "foundation/ui/controls/progressbox.h"

TEST(ControlsProgressBox, RefreshesOnTheTwentySecondCall) {
  ControlsTestApp();
  TProgressBox box;
  TAForm_Progress* w = box.Window();
  EXPECT_EQ(w->objectName(), "AForm_Progress");
  EXPECT_EQ(w->windowTitle(), "Working ...");
  EXPECT_EQ(w->ProgressBar1->maximum(), 10000);
  // 21 calls only store the position and count; title and bar still show their first state.
  for (int i = 0; i < 21; ++i) box.SetPosition(0.25f);
  EXPECT_EQ(w->windowTitle(), "Working ...");
  EXPECT_EQ(w->ProgressBar1->value(), 0);
  box.SetPosition(0.425f);
  EXPECT_EQ(w->windowTitle(), " :- 42.50 % done");
  // The bar runs to 10000, so a fraction of 0.425 is 4250 and two decimals of the percentage stay
  // visible.
  EXPECT_EQ(w->ProgressBar1->value(), 4250);
  // then every 21st call
  for (int i = 0; i < 20; ++i) box.SetPosition(0.5f);
  // Later rounds are one call shorter than the first: 20 calls leave the old value and the 21st
  // shows the new one.
  EXPECT_EQ(w->ProgressBar1->value(), 4250);
  box.SetPosition(0.5f);
  EXPECT_EQ(w->ProgressBar1->value(), 5000);
}

TEST(ControlsProgressBox, TextRefreshesAtOnce) {
  ControlsTestApp();
  TProgressBox box;
  box.SetPosition(0.5f);
  // Setting the text skips the counting and also shows the position stored by the call before,
  // which had not been drawn yet.
  box.SetText("Saving");
  EXPECT_EQ(box.Window()->windowTitle(), "Saving :- 50.00 % done");
  EXPECT_EQ(box.Window()->ProgressBar1->value(), 5000);
  box.SetUpdateInterval(0);
  box.SetPosition(0.1f);  // counter 1 > 0 after this call...
  box.SetPosition(0.2f);  // ...so the second call refreshes
  EXPECT_EQ(box.Window()->windowTitle(), "Saving :- 20.00 % done");
}

TEST(ControlsProgressBox, UserCannotCloseItAndCancelOnlyMarks) {
  ControlsTestApp();
  // Compared with a starting count and not with zero, so a lock held elsewhere would not upset the
  // test.
  int before = ModalLockCount();
  {
    // The inner block ends the box's life before the last check, since its destructor is what
    // releases the lock.
    TProgressBox box;
    box.SetText("Exporting");
    box.Show();
    EXPECT_EQ(ModalLockCount(), before + 1);
    TAForm_Progress* w = box.Window();
    ASSERT_TRUE(w->isVisible());
    // The modal lock must spare the box's own window, or its Cancel button could not be clicked.
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(w->close());
    // Escape neither hides the window nor counts as a cancel.
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(box.Cancelled());
    QTest::mouseClick(w->Button2, Qt::LeftButton);
    // The button only sets a flag. Work goes on until the caller asks Cancelled() and stops, and
    // the window stays up until the box is destroyed.
    EXPECT_TRUE(box.Cancelled());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Button2->text(), "Cancel");
    EXPECT_EQ(w->Button1->text(), "---");
  }
  EXPECT_EQ(ModalLockCount(), before);
}

TEST(ControlsProgressBox, FreedUnshownBoxLeavesTheLockAlone) {
  ControlsTestApp();
  // A box that was never shown has taken no lock, so destroying it must not release one; the count
  // would otherwise drop below its start.
  int before = ModalLockCount();
  { TProgressBox box; }
  EXPECT_EQ(ModalLockCount(), before);
}

namespace {

TWaveFormat Format(Cardinal rate, Word channels, Word bits) {
  TWaveFormat f;
  f.wFormatTag = 1;
  f.nSamplesPerSec = rate;
  f.nChannels = channels;
  f.wBitsPerSample = bits;
  // 77 matches no block size of the formats used here (16-bit stereo would be 4), so a
  // recalculated value would be noticed.
  f.nBlockAlign = 77;  // the dialogs never touch the other fields
  return f;
}

// Opens d on f and picks 96000 Hz, the second channel entry and the third size.
void OpenAndChoose(TAForm_GetFormatEx& d, TWaveFormat& f) {
  // The order matters: the lists are filled from the format, so it must be set first, and choices
  // made before InitFromFormat would be lost.
  d.SetWaveFormat(&f);
  d.InitFromFormat();
  d.show();
  d.cbSamplerate->setCurrentText("96000");
  d.cbChannels->setCurrentIndex(1);
  d.cbBitsize->setCurrentIndex(2);
}

QStringList Items(QComboBox* c) {
  QStringList l;
  for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
  return l;
}

}  // namespace

TEST(ControlsFormatDialogs, ListsAndPreselection) {
  ControlsTestApp();
  TWaveFormat f = Format(22050, 1, 8);
  TAForm_GetFormatEx d;
  EXPECT_EQ(d.windowTitle(), "Format");
  d.SetWaveFormat(&f);
  d.InitFromFormat();
  EXPECT_EQ(Items(d.cbSamplerate),
            QStringList({"11025", "16000", "22050", "32000", "32075", "34000", "38000", "44000",
                         "44100", "48000", "66150", "64000", "88200", "96000", "132300"}));
  EXPECT_EQ(Items(d.cbBitsize), QStringList({"8", "16", "32"}));
  EXPECT_EQ(Items(d.cbChannels), QStringList({"Mono", "Stereo"}));
  EXPECT_EQ(d.cbSamplerate->currentText(), "22050");
  EXPECT_EQ(d.cbChannels->currentText(), "Mono");
  EXPECT_EQ(d.cbBitsize->currentText(), "8");

  // 12345 Hz is not in the list and falls back to 44100, while 24 bits has no entry and leaves the
  // box without a selection.
  TWaveFormat odd = Format(12345, 2, 24);
  d.SetWaveFormat(&odd);
  d.InitFromFormat();
  EXPECT_EQ(d.cbSamplerate->currentText(), "44100");
  EXPECT_EQ(d.cbSamplerate->count(), 15);  // filled afresh, not appended
  EXPECT_EQ(d.cbChannels->currentText(), "Stereo");
  EXPECT_EQ(d.cbBitsize->currentIndex(), -1);
}

TEST(ControlsFormatDialogs, OkWritesTheChoiceCancelNothing) {
  ControlsTestApp();
  // Both blocks share this format: the cancelled dialog must leave it at 22050, 1 and 8, and the
  // accepted one then changes it.
  TWaveFormat f = Format(22050, 1, 8);
  {
    TAForm_GetFormatEx d;
    OpenAndChoose(d, f);
    QTest::mouseClick(d.btnCancel, Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(f.nSamplesPerSec, 22050u);
    EXPECT_EQ(f.nChannels, 1);
    EXPECT_EQ(f.wBitsPerSample, 8);
  }
  {
    TAForm_GetFormatEx d;
    OpenAndChoose(d, f);
    QTest::mouseClick(d.btnOk, Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(f.nSamplesPerSec, 96000u);
    EXPECT_EQ(f.nChannels, 2);
    EXPECT_EQ(f.wBitsPerSample, 32);
    EXPECT_EQ(f.nBlockAlign, 77);
    EXPECT_EQ(f.wFormatTag, 1);
  }
  // sizes and channel counts the lists do not hold stay as they were
  TWaveFormat odd = Format(48000, 6, 24);
  // With no size selected, OK must keep the 24 bits and not write an entry for index -1. The same
  // goes for 6 channels.
  TAForm_GetFormatEx d;
  d.SetWaveFormat(&odd);
  d.InitFromFormat();
  d.show();
  QTest::mouseClick(d.btnOk, Qt::LeftButton);
  EXPECT_EQ(odd.nChannels, 6);
  EXPECT_EQ(odd.wBitsPerSample, 24);
  EXPECT_EQ(odd.nSamplesPerSec, 48000u);
}

TEST(ControlsFormatDialogs, ConvertDialogShowsTheSource) {
  ControlsTestApp();
  TWaveFormat f = Format(48000, 2, 16);
  TAForm_ConvertFormat d;
  EXPECT_EQ(d.windowTitle(), "Convert Sample Type");
  EXPECT_EQ(d.objectName(), "AForm_ConvertFormat");
  d.SetWaveFormat(&f);
  d.InitFromFormat();
  EXPECT_EQ(d.lblFromFormat->text(), "48000 khz , 2 channels , at 16 bps");
  EXPECT_EQ(d.cbSamplerate->currentText(), "48000");
  EXPECT_EQ(d.cbBitsize->currentText(), "16");
  d.show();
  int helped = 0;
  // The handler is shared by the class and refers to a local variable, so it is cleared again
  // right after the click.
  TAForm_ConvertFormat::HelpHandler = [&](Integer ctx) { helped = ctx; };
  QTest::mouseClick(d.btnHelp, Qt::LeftButton);
  TAForm_ConvertFormat::HelpHandler = nullptr;
  EXPECT_EQ(helped, 1285);
  // Asking for help passes on a context number and leaves the dialog open.
  EXPECT_TRUE(d.isVisible());
  d.cbSamplerate->setCurrentText("11025");
  d.cbChannels->setCurrentIndex(0);
  QTest::mouseClick(d.Button1, Qt::LeftButton);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(f.nSamplesPerSec, 11025u);
  EXPECT_EQ(f.nChannels, 1);
  // The size was never touched, so the preselected 16 is written back unchanged.
  EXPECT_EQ(f.wBitsPerSample, 16);
}
