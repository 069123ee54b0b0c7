// The export dialogs worked as a user works them: controls found by their
// names, keys and clicks, the records and "exportformat.fmt" checked after.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "sequencer/song/sequencer.h"
#include "waveeditor/export/audioformat.h"
#include "waveeditor/export/encoderbindings.h"
#include "waveeditor/ui/tests/childshot.h"
#include "waveeditor/ui/audiofileformatdlg.h"
#include "waveeditor/ui/encoderoptions.h"
#include "waveeditor/ui/exportformatdlg.h"
#include "waveeditor/ui/exporttoaudiodlg.h"

namespace fs = std::filesystem;

namespace {

// Drives modal dialogs from inside their own event loops. A test first queues its work with
// OnModal, then calls the blocking function that runs the dialog, and checks the return value and
// the changed record once the queued work has closed it. That order matters: work queued after the
// call would not run while the dialog waits. The fixture gives each of its tests a fresh home
// folder and collects error texts and confirmation questions, so a test can count them and choose
// the answer. The screenshot test stands apart and starts this program a second time.
QApplication* App() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
  // Offscreen is only a fallback. The child run of the screenshot test sets "xcb" in its
  // environment, and that value has to win.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps references to argc and argv for its whole life, so these are static and not
  // locals of this call.
  static int argc = 1;
  static char name[] = "waveeditor_ui_tests";
  static char* argv[] = {name, nullptr};
  return new QApplication(argc, argv);
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A missing control
// is reported by name and null is returned, so the caller decides whether to go on, as Click does.
template <class T>
T* Find(QWidget* w, const char* name) {
  T* c = w->findChild<T*>(name);
  EXPECT_NE(c, nullptr) << name;
  return c;
}

// Picks an entry of a combo box with the keyboard, as a user does.
void Choose(QComboBox* c, const QString& text) {
  int target = c->findText(text);
  ASSERT_GE(target, 0) << text.toStdString();
  c->setFocus();
  // Home goes to the first entry, so Down alone can reach the target. The list passes through the
  // entries in between, and the dialog sees each of those as a choice too.
  QTest::keyClick(c, Qt::Key_Home);
  // A refused entry can send the list back; give up after one pass.
  for (int k = 0; k < c->count() && c->currentIndex() < target; ++k) QTest::keyClick(c, Qt::Key_Down);
}

void Click(QWidget* w, const char* name) {
  auto* b = Find<QAbstractButton>(w, name);
  if (!b) return;
  // Check boxes and radio buttons take clicks on their mark and caption only.
  bool mark = qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b);
  // A null QPoint makes QTest click the centre of the widget. On a wide check box the centre can
  // lie beyond the caption, so the click goes 6 pixels from the left edge at half height.
  QTest::mouseClick(b, Qt::LeftButton, {}, mark ? QPoint(6, b->height() / 2) : QPoint());
}

// Runs `work` on the modal dialog that the launcher opens.
void OnModal(std::function<void(QWidget*)> work) {
  // The zero timer fires once an event loop runs, which is the dialog's own. The work is captured
  // by copy because OnModal has returned by then; whatever the work itself captures by reference
  // must live until the dialog closes.
  QTimer::singleShot(0, [work] {
    QWidget* w = QApplication::activeModalWidget();
    ASSERT_NE(w, nullptr);
    work(w);
  });
}

class ExportDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    char tmpl[] = "/tmp/vorna-expdlg-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    home = tmpl;
    ::setenv("VORNA_HOME", home.c_str(), 1);
    // Runs after VORNA_HOME is set and before SystemDir is read, so that fmtFile is built from the
    // folders set up for this test.
    ASSERT_TRUE(InitializeBaseFolders());
    fmtFile = SystemDir + kExportFormatFileName;
    SetErrorMessageHandler([this](const std::string& t) { errors.push_back(t); });
    SetConfirmationHandler([this](const std::string& t) {
      questions.push_back(t);
      return answer;
    });
    InstallExportFormatDialogs();
  }
  // Also runs after a failed ASSERT in the test body. Both handlers capture the fixture and must
  // be gone before it is destroyed. The LAME switch outlives a single test, so it is set back for
  // the tests that follow.
  void TearDown() override {
    SetErrorMessageHandler(nullptr);
    SetConfirmationHandler(nullptr);
    SetLameLoaded(true);
    fs::remove_all(home);
  }
  std::string home, fmtFile;
  std::vector<std::string> errors, questions;
  // Read at each question, so a test can change it between two clicks. False refuses.
  bool answer = false;
};

}  // namespace

TEST_F(ExportDialogsTest, BladeEncOptionsLoadAndStore) {
  TBladeEncConfig c;
  c.SampleRate = 22050;  // not offered: shows 44100
  c.Bitrate = 100;       // not offered: shows 128
  // Mode 3 is shown as "Mono"; choosing "Dual Channel" below stores 2.
  c.Mode = 3;
  OnModal([](QWidget* d) {
    EXPECT_EQ(d->windowTitle(), "BladeEnc MP3 Encoder Options");
    EXPECT_EQ(Find<QComboBox>(d, "cbxSamplerate")->currentText(), "44100");
    EXPECT_EQ(Find<QComboBox>(d, "cbxBitrates")->currentText(), "128");
    EXPECT_EQ(Find<QComboBox>(d, "cbxChannels")->currentText(), "Mono");
    EXPECT_TRUE(Find<QLabel>(d, "lblDLLVersion")->text().startsWith("DLL Version : 3."));
    Choose(Find<QComboBox>(d, "cbxChannels"), "Dual Channel");
    Choose(Find<QComboBox>(d, "cbxBitrates"), "192");
    Click(d, "cbCRC");
    Click(d, "btnOk");
  });
  ASSERT_TRUE(ExecuteBladeEncOptionsDialog(c));
  // Nobody touched the rate, yet OK stores what the list showed: the 22050 that is not offered has
  // become 44100.
  EXPECT_EQ(c.SampleRate, 44100u);
  EXPECT_EQ(c.Bitrate, 192);
  EXPECT_EQ(c.Mode, 2);
  EXPECT_EQ(c.CRC, 1);  // this dialog writes 1, not -1
  EXPECT_EQ(c.Private, 0);

  // The bitrate is moved to 32 before Cancel, so comparing with this copy shows that the dialog
  // edits its controls and not the record.
  TBladeEncConfig before = c;
  OnModal([](QWidget* d) {
    Choose(Find<QComboBox>(d, "cbxBitrates"), "32");
    Click(d, "btnCancel");
  });
  EXPECT_FALSE(ExecuteBladeEncOptionsDialog(c));
  EXPECT_EQ(c, before);
}

TEST_F(ExportDialogsTest, LameOptionsLoadAndStore) {
  TLameConfig c;
  c.Mode = 7;  // outside the list: kept
  OnModal([](QWidget* d) {
    EXPECT_EQ(Find<QComboBox>(d, "cbResampleRate")->currentText(), "default");
    EXPECT_EQ(Find<QComboBox>(d, "cbMaxBitRate")->currentText(), "320");
    EXPECT_EQ(Find<QComboBox>(d, "cbVBRQuality")->currentText(), "2");
    // Mode 7 has no entry, so nothing is selected. OK with no selection leaves the 7 in place,
    // unlike the BladeEnc lists, which fall back to an offered value.
    EXPECT_EQ(Find<QComboBox>(d, "cbMode")->currentIndex(), -1);
    Choose(Find<QComboBox>(d, "cbResampleRate"), "22050");
    Choose(Find<QComboBox>(d, "cbQuality"), "High");
    Click(d, "cbVBR");
    Click(d, "cbOriginal");
    Click(d, "btnOk");
  });
  ASSERT_TRUE(ExecuteLameOptionsDialog(c));
  EXPECT_EQ(c.ReSampleRate, 22050u);
  EXPECT_EQ(c.Mode, 7);
  EXPECT_EQ(c.Preset, 2);
  EXPECT_EQ(c.EnableVBR, -1);  // LAME flags are -1
  EXPECT_EQ(c.Original, -1);
  EXPECT_EQ(c.WriteVBRHeader, 0);

  // The second run starts from the record the first one left, with 22050 and mode 7. "default" is
  // stored as rate 0, and a real choice now replaces the 7.
  OnModal([](QWidget* d) {
    Choose(Find<QComboBox>(d, "cbResampleRate"), "default");
    Choose(Find<QComboBox>(d, "cbMode"), "JOINT STEREO");
    Click(d, "btnOk");
  });
  ASSERT_TRUE(ExecuteLameOptionsDialog(c));
  EXPECT_EQ(c.ReSampleRate, 0u);
  EXPECT_EQ(c.Mode, 1);
}

TEST_F(ExportDialogsTest, OggVorbisOptionsLoadAndStore) {
  TVorbisEncSettings s;
  OnModal([](QWidget* d) {
    EXPECT_EQ(Find<QComboBox>(d, "cbQuality")->currentText(), "0.4");
    EXPECT_EQ(Find<QComboBox>(d, "cbChannels")->currentText(), "STEREO");
    Choose(Find<QComboBox>(d, "cbChannels"), "MONO");
    Choose(Find<QComboBox>(d, "cbSamplerate"), "22050");
    Choose(Find<QComboBox>(d, "cbQuality"), "0.9");
    Click(d, "btnOk");
  });
  ASSERT_TRUE(ExecuteOggVorbisOptionsDialog(s));
  // The record holds the number of channels, not the position in the list.
  EXPECT_EQ(s.Channels, 1u);
  EXPECT_EQ(s.SampleRate, 22050u);
  EXPECT_FLOAT_EQ(s.Quality, 0.9f);

  s.Quality = 0.0f;  // "0.0" is not listed: the first entry
  OnModal([](QWidget* d) {
    EXPECT_EQ(Find<QComboBox>(d, "cbQuality")->currentText(), "0.1");
    Click(d, "btnCancel");
  });
  EXPECT_FALSE(ExecuteOggVorbisOptionsDialog(s));
}

TEST_F(ExportDialogsTest, AudioFileFormatDialog) {
  TWaveFormat f;
  // 8 bits has no radio button of its own, so neither the 16 nor the 32 button is checked when the
  // dialog opens.
  MakePCMFormat(1, 32075, 8, f);
  OnModal([](QWidget* d) {
    EXPECT_EQ(d->windowTitle(), "Audio File Format");
    EXPECT_EQ(Find<QComboBox>(d, "cbxSamplerate")->currentText(), "32075");
    EXPECT_FALSE(Find<QRadioButton>(d, "rbBits16")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>(d, "rbBits32")->isChecked());
    Choose(Find<QComboBox>(d, "cbxChannels"), "Stereo");
    Click(d, "btnOk");
  });
  ASSERT_TRUE(ExecuteAudioFileFormatDialog(f));
  EXPECT_EQ(f.wBitsPerSample, 8);  // no bits chosen: kept
  EXPECT_EQ(f.nChannels, 2);
  // Recomputed from the new channel count: 2 channels of 1 byte each make 2.
  EXPECT_EQ(f.nBlockAlign, 2);

  f.nSamplesPerSec = 12345;
  OnModal([this](QWidget* d) {
    auto* rate = Find<QComboBox>(d, "cbxSamplerate");
    EXPECT_EQ(rate->currentIndex(), -1);
    // Not a number: an error, and the dialog stays.
    rate->lineEdit()->setText("fast");
    Click(d, "btnOk");
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(errors.size(), 1u);
    // Emptied first, so that the typed keys make exactly "24000" and are not added to "fast".
    rate->lineEdit()->setText("");
    QTest::keyClicks(rate->lineEdit(), "24000");
    Click(d, "rbBits32");
    Click(d, "btnOk");
  });
  ASSERT_TRUE(ExecuteAudioFileFormatDialog(f));
  EXPECT_EQ(f.nSamplesPerSec, 24000u);
  EXPECT_EQ(f.wBitsPerSample, 32);
  // 2 channels of 4 bytes make 8 bytes a frame, so 192000 bytes a second.
  EXPECT_EQ(f.nAvgBytesPerSec, 24000u * 8);
}

TEST_F(ExportDialogsTest, FormatDialogRefusesAMissingEncoder) {
  TAudioFormat f;
  f.SetEncoderKind(ekVorbis);
  SetLameLoaded(false);
  OnModal([this](QWidget* d) {
    auto* style = Find<QComboBox>(d, "cbStyle");
    EXPECT_EQ(style->currentText(), "OGG VORBIS");
    EXPECT_EQ(Find<QListWidget>(d, "lbFormat")->item(0)->text(), "Format :- Ogg Vorbis");
    Choose(style, "LAME");
    EXPECT_EQ(errors.size(), 1u);
    // Refused: back to the encoder in use (the keys passed BLADEENC on the
    // way down).
    EXPECT_EQ(style->currentText(), "BLADEENC");
    Choose(style, "BLADEENC");
    EXPECT_TRUE(Find<QPlainTextEdit>(d, "moStyleInfo")->toPlainText().startsWith("BladeEnc MP3 Encoder"));
    Click(d, "btnOk");
  });
  ASSERT_TRUE(ExecuteExportFormatDialog(f));
  EXPECT_EQ(f.EncoderKind(), ekBladeEnc);
}

namespace {
// A song whose last event lies in bar 12 (4/4, 120 ticks per quarter).
struct TestSong {
  TSequencer s;
  TestSong() {
    TSequencerTrack* t = s.Tracks()->AddTrack(1);
    TEventRecord* e = NewEventRecord();
    // Bar 12 begins after 11 bars of 480 ticks, at 5280. 130 ticks further is beat 2, tick 10, so
    // the event lies at 5410.
    e->Time = 11 * 480 + 130;
    e->Kind = ekNoteOn;
    t->Events()->Add(e);
  }
};
}  // namespace

TEST_F(ExportDialogsTest, ExportDialogRangeFileNameAndStoredSettings) {
  TestSong song;
  TAudioFormat saved;
  saved.SetEncoderKind(ekLame);
  // Saved before the dialog opens: the dialog loads this file into format, which otherwise still
  // holds its defaults.
  ASSERT_TRUE(saved.SaveToFile(fmtFile));

  TAudioFormat format;
  TExportSettings settings;
  settings.Format = &format;
  settings.FileName = home + "/song.wav";
  OnModal([&](QWidget* d) {
    EXPECT_EQ(d->windowTitle(), "Export Project To Audio File");
    auto* file = Find<QLineEdit>(d, "edtFilename");
    // The stored kind 3 turns the proposed ".wav" into ".mp3".
    EXPECT_EQ(file->text().toStdString(), home + "/song.mp3");
    auto* lb = Find<QListWidget>(d, "lbFormat");
    EXPECT_EQ(lb->item(0)->text(), "Export style :- MP3 using L.A.M.E.");
    auto* end = Find<TExportTimeEdit>(d, "LoopEndEdit");
    // The proposed end lies five bars after bar 12, where the last event is.
    EXPECT_EQ(end->edtBar->value(), 17);
    auto* start = Find<TExportTimeEdit>(d, "LoopStartEdit");
    EXPECT_EQ(start->edtBar->value(), 1);

    // A user-typed upper-case MP3 with the BladeEnc kind is made ".mp3".
    format.SetEncoderKind(ekBladeEnc);
    // The edit corrects its name when it loses focus, and focus changes reach the widgets only in
    // an active window.
    d->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(d));
    file->setFocus();
    file->selectAll();
    QTest::keyClicks(file, QString::fromStdString(home + "/take.MP3"));
    QTest::keyClick(file, Qt::Key_Tab);
    EXPECT_EQ(file->text().toStdString(), home + "/take.mp3");
    // Changed directly in the record the dialog points to. The edit still shows ".mp3" until focus
    // leaves it again.
    format.SetEncoderKind(ekVorbis);
    file->setFocus();
    QTest::keyClick(file, Qt::Key_Tab);  // leaving the edit refreshes
    EXPECT_EQ(file->text().toStdString(), home + "/take.ogg");

    // Range: bar 2 beat 3 to bar 4.
    start->edtBar->setValue(2);
    start->edtBeat->setValue(3);
    start->edtTick->setValue(5);
    end->edtBar->setValue(4);
    end->edtBeat->setValue(1);
    end->edtTick->setValue(0);
    Click(d, "btnOk");
  });
  ASSERT_TRUE(ExecuteExportDialog(&song.s, settings));
  EXPECT_EQ(settings.FileName, home + "/take.ogg");
  // Bars and beats count from 1, ticks from 0: one whole bar (480), two whole beats (240) and 5
  // ticks make 725.
  EXPECT_EQ(settings.StartTick, 480 + 2 * 120 + 5);
  EXPECT_EQ(settings.EndTick, 3 * 480);
  // Read back from disk to show that OK replaced the LAME format saved at the start.
  TAudioFormat stored;
  ASSERT_TRUE(stored.LoadFromFile(fmtFile));
  EXPECT_EQ(stored.EncoderKind(), ekVorbis);
  EXPECT_TRUE(errors.empty());
}

TEST_F(ExportDialogsTest, ExportDialogRefusalsAndCancel) {
  TestSong song;
  TAudioFormat format;
  TExportSettings settings;
  settings.Format = &format;
  settings.FileName = home + "/old.wav";
  // The file must exist, or OK would have nothing to ask about.
  std::ofstream(settings.FileName) << "x";

  OnModal([&](QWidget* d) {
    auto* file = Find<QLineEdit>(d, "edtFilename");
    file->setText("   ");
    Click(d, "btnOk");
    EXPECT_EQ(errors, std::vector<std::string>{"Must have a filename ..."});
    EXPECT_TRUE(d->isVisible());
    file->setText(QString::fromStdString(settings.FileName));
    answer = false;
    Click(d, "btnOk");
    // ASSERT and not EXPECT, because the next line reads the first element.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "That file already exists , do you want to overwrite it ?");
    EXPECT_TRUE(d->isVisible());
    // The format is changed in the dialog, then the export is cancelled.
    format.SetEncoderKind(ekVorbis);
    Click(d, "btnCancel");
  });
  EXPECT_FALSE(ExecuteExportDialog(&song.s, settings));
  // Cancel must not write the format file, even though the format was changed while the dialog was
  // open. The second run below shows that OK does write it.
  EXPECT_FALSE(fs::exists(fmtFile));
  EXPECT_EQ(settings.StartTick, 0);

  answer = true;
  OnModal([&](QWidget* d) { Click(d, "btnOk"); });
  EXPECT_TRUE(ExecuteExportDialog(&song.s, settings));
  EXPECT_TRUE(fs::exists(fmtFile));
}

TEST_F(ExportDialogsTest, ChangeFormatAfterLameResample) {
  TAudioFormat format;
  format.SetEncoderKind(ekLame);
  TExportSettings settings;
  settings.Format = &format;
  settings.FileName = home + "/a.wav";
  TAForm_ExportToAudioFile dlg;
  dlg.SetExportSettings(&settings);
  dlg.Setup();
  ASSERT_TRUE(format.SaveToFile(fmtFile));
  // Format dialog: Options ... opens the LAME options; resample 22050.
  OnModal([](QWidget* formatDlg) {
    // Queued before the click on "btnOptions", which does not return until the LAME dialog is
    // closed. By the time this work runs, the LAME dialog is the active modal one.
    OnModal([formatDlg](QWidget* lame) {
      Choose(Find<QComboBox>(lame, "cbResampleRate"), "22050");
      Click(lame, "btnOk");
      // The format dialog is still inside its "btnOptions" click here, so its own OK is queued
      // instead of clicked from within the LAME dialog's work.
      QTimer::singleShot(0, [formatDlg] { Click(formatDlg, "btnOk"); });
    });
    Click(formatDlg, "btnOptions");
  });
  Click(&dlg, "btnChangeFormat");
  EXPECT_EQ(format.Lame.SampleRate, 22050u);
  EXPECT_EQ(format.Lame.ReSampleRate, 22050u);

  // The other direction: with no resample rate set, closing the format dialog with OK fills it
  // from the sample rate, so 0 becomes 48000.
  format.Lame.SampleRate = 48000;
  format.Lame.ReSampleRate = 0;
  OnModal([](QWidget* formatDlg) { Click(formatDlg, "btnOk"); });
  Click(&dlg, "btnChangeFormat");
  EXPECT_EQ(format.Lame.ReSampleRate, 48000u);
  EXPECT_EQ(Find<QLineEdit>(&dlg, "edtFilename")->text().toStdString(), home + "/a.mp3");
}

// The dialog drawn on the Xvfb display by a second run of this program.
TEST(ExportScreenshot, ExportDialogOnARealDisplay) {
  // Only the child run has this variable. It takes this branch and returns early, so it does not
  // start a further child.
  if (const char* out = std::getenv("VORNA_EXPORT_SHOT")) {
    App();
    TAudioFormat format;
    TExportSettings settings;
    settings.Format = &format;
    settings.FileName = "/tmp/song.wav";
    TAForm_ExportToAudioFile dlg;
    dlg.SetExportSettings(&settings);
    dlg.Setup();
    dlg.show();
    QTest::qWait(200);
    ASSERT_TRUE(dlg.grab().toImage().save(out));
    return;
  }
  const char* display = std::getenv("VORNA_XVFB_DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "VORNA_XVFB_DISPLAY is not set";
  App();
  QImage img;
  // The filter selects this same test, and the variable name must match the one read at its top,
  // or the child would not take the drawing branch.
  ShootInChildRun(display, "VORNA_EXPORT_SHOT", "export_dialog.png", "ExportScreenshot.*", img);
  ASSERT_FALSE(img.isNull());
  EXPECT_GE(img.width(), 300);
  EXPECT_TRUE(PictureVaries(img));
}

TEST_F(ExportDialogsTest, SongExportChoiceCarriesTheSettings) {
  TestSong song;
  TAudioFormat stored;
  stored.SetEncoderKind(ekBladeEnc);
  stored.BladeEnc.Mode = 3;
  stored.BladeEnc.SampleRate = 32000;
  ASSERT_TRUE(stored.SaveToFile(fmtFile));
  TExportChoice choice;
  OnModal([](QWidget* d) { Click(d, "btnOk"); });
  ASSERT_TRUE(RunSongExportDialog(&song.s, home + "/tune.wav", choice));
  EXPECT_EQ(choice.FileName, home + "/tune.mp3");
  EXPECT_EQ(choice.Kind, ekBladeEnc);
  EXPECT_EQ(choice.Wave.nSamplesPerSec, 32000u);
  // Follows from mode 3, which is mono, just as the rate above comes from the stored BladeEnc
  // settings and not from a default.
  EXPECT_EQ(choice.Wave.nChannels, 1);
  EXPECT_EQ(choice.Description, "MP3 128 kb/s , 32000 hz , Mono");
  // Five bars past the event's own bar with its offset kept: 16 * 480 + 130 is tick 7810.
  EXPECT_EQ(choice.EndTick, 16 * 480 + 130);  // bar 17, the last event's beat and tick
  std::vector<Byte> image;
  stored.ToBytes(image);
  EXPECT_EQ(choice.Image, image);
}
