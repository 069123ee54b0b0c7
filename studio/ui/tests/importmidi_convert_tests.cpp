// "Convert Midi File" as the user works it: the settings it shows, keeps
// and restores, the bank checks that keep it open, the browse buttons, and
// the project window's import putting the song onto sampler cards that
// export it.
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <filesystem>
#include <fstream>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnfileutils.h"
#include "rack/rack/synth.h"
#include "sampler/files/samplerdialogs.h"
#include "sampler/model/sampler.h"
#include "instruments/sampler1/instrsamplercard1.h"
#include "sequencer/export/audioexport.h"
#include "sequencer/midifile/midiconvert.h"
#include "sequencer/tests/midiconvert_fixture.h"
#include "studio/projects/project.h"
#include "studio/projects/projectlist.h"
#include "studio/ui/project/projectwindow.h"
#include "studio/ui/projectwindowfactory.h"
#include "studio/ui/songdialogs/importmididialog.h"
#include "studio/ui/tests/songdialogs_fixture.h"

namespace {

using namespace convertfixture;

class ConvertDialogTest : public SongDialogFixture {
 protected:
  // The options outlive a test, so they are set to the defaults here and again in TearDown. The
  // folder carries the test's name, which keeps the files of different tests apart.
  void SetUp() override {
    SongDialogFixture::SetUp();
    SaveMidiConvertOptions(DefaultMidiConvertOptions());
    dir = ::testing::TempDir() + "/convert_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(dir);
    font = Write("tiny gm.sf2", GeneralMidiFont());
    // A system without a General MIDI font unless a test gives it one.
    savedFontFolder = SystemSoundFontFolder();
    // The folder does hold a font, but as "tiny gm.sf2". The lookup wants "default-GM.sf2", so
    // nothing is found until a test writes a file of that name.
    SystemSoundFontFolder() = dir;
  }
  // Puts back what outlives the fixture: the options, the file hook, which may refer to a test's
  // local variables, and the font folder. Removing the folder with an error code keeps a failed
  // removal from throwing.
  void TearDown() override {
    SaveMidiConvertOptions(DefaultMidiConvertOptions());
    SamplerDialogs().OpenFile = nullptr;
    SystemSoundFontFolder() = savedFontFolder;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    SongDialogFixture::TearDown();
  }
  // The stream is a temporary that is closed within the statement, so the file is complete when
  // its path is returned.
  std::string Write(const std::string& name, const std::vector<Byte>& bytes) {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }
  static void SetText(QDialog* d, const char* edit, const std::string& text) {
    Find<QLineEdit>(d, edit)->setText(QString::fromStdString(text));
  }
  static std::string Text(QDialog* d, const char* edit) { return Find<QLineEdit>(d, edit)->text().toStdString(); }
  // Runs the dialog with its settings, as the import does.
  bool Run() {
    // Each run makes a new form and loads the stored settings into it. What a second run shows has
    // therefore passed through the store and is not left over from the first form.
    TfrmImportMidiFile form;
    form.LoadSettings();
    return ExecSongDialog(&form) == QDialog::Accepted;
  }

  std::string dir, font, savedFontFolder;
};

// A fresh data folder has no default banks: the dialog proposes the system's
// General MIDI SoundFont for each missing one and leaves a bank that exists.
TEST_F(ConvertDialogTest, MissingDefaultBanksGiveWayToTheSystemsGeneralMidiFont) {
  // A subfolder is used so that the font can have the name the lookup expects without touching the
  // fixture's own folder.
  const std::string system = dir + "/sf2";
  std::filesystem::create_directories(system);
  const std::string gm = system + "/default-GM.sf2";
  std::filesystem::copy_file(font, gm);
  SystemSoundFontFolder() = system;
  // Answer sets what will be done with the next dialog. It has to come before Run, which does not
  // return until that dialog is closed.
  Answer([&](QDialog* d) {
    EXPECT_EQ(Text(d, "edtInstrBank"), gm);
    EXPECT_EQ(Text(d, "edtDrumBank"), gm);
    // Only the percussion bank is replaced, so the saved options show that a proposed path and a
    // chosen path are stored side by side.
    SetText(d, "edtDrumBank", font);
    Click(d, "btnOk");
  });
  ASSERT_TRUE(Run());
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(LoadMidiConvertOptions().InstrBank, gm);
  EXPECT_EQ(LoadMidiConvertOptions().DrumBank, font);
  // "Defaults" proposes the font again for the banks that do not exist.
  Answer([&](QDialog* d) {
    Click(d, "btnDefaults");
    // The percussion box held the other font, taken from the saved options. "Defaults" first goes
    // back to the default banks, finds them missing and then proposes the system's font for both.
    EXPECT_EQ(Text(d, "edtInstrBank"), gm);
    EXPECT_EQ(Text(d, "edtDrumBank"), gm);
    Click(d, "btnCancel");
  });
  EXPECT_FALSE(Run());
}

// The machine's own alternative, where the system has one.
TEST_F(ConvertDialogTest, TheSystemsOwnGeneralMidiFontIsFound) {
  SystemSoundFontFolder() = "/usr/share/sounds/sf2";
  // Skipping leaves the test at once, but TearDown still runs and restores the font folder.
  if (!std::filesystem::exists("/usr/share/sounds/sf2/default-GM.sf2")) GTEST_SKIP() << "no default-GM.sf2";
  EXPECT_EQ(SystemGMSoundFont(), "/usr/share/sounds/sf2/default-GM.sf2");
  // The default instrument bank does not exist here, so the usable options name the system's font
  // in its place.
  TMidiConvertOptions o = WithUsableBanks(DefaultMidiConvertOptions());
  EXPECT_EQ(o.InstrBank, SystemGMSoundFont());
}

TEST_F(ConvertDialogTest, ShowsChecksAndKeepsItsSettings) {
  const TMidiConvertOptions defaults = DefaultMidiConvertOptions();
  EXPECT_EQ(ExtractFileName(defaults.InstrBank), "GMInstr1.wbf");
  EXPECT_EQ(ExtractFileName(defaults.DrumBank), "Drums Basic.wbf");
  // This file is never created, so any bank box that holds its path must be refused on OK.
  const std::string missing = dir + "/missing.wbf";
  Answer([&](QDialog* d) {
    EXPECT_EQ(d->objectName(), "frmImportMidiFile");
    EXPECT_EQ(d->windowTitle(), "Convert Midi File");
    EXPECT_EQ(Text(d, "edtInstrBank"), defaults.InstrBank);
    EXPECT_EQ(Text(d, "edtDrumBank"), defaults.DrumBank);
    EXPECT_EQ(Find<QSpinBox>(d, "seDrumChannel")->value(), 10);
    EXPECT_TRUE(Find<QCheckBox>(d, "cbConnect")->isChecked());
    for (const char* box : {"cbKeepMidi", "cbIncludeBlank", "cbSearchPatches"})
      EXPECT_FALSE(Find<QCheckBox>(d, box)->isChecked()) << box;
    // Missing banks keep the dialog open with their message.
    SetText(d, "edtInstrBank", missing);
    // The first OK fails on the instrument bank. Once that is put right, the second fails on the
    // percussion bank, so the messages must arrive in that order, one for each press.
    Click(d, "btnOk");
    SetText(d, "edtInstrBank", font);
    SetText(d, "edtDrumBank", missing);
    Click(d, "btnOk");
    EXPECT_TRUE(d->isVisible());
    SetText(d, "edtDrumBank", font);
    // Each control is moved away from its default, so that a setting that was not stored would
    // show. Tick flips a box: cbConnect goes off, the other two go on.
    Find<QSpinBox>(d, "seDrumChannel")->setValue(9);
    Tick(Find<QCheckBox>(d, "cbConnect"));
    Tick(Find<QCheckBox>(d, "cbIncludeBlank"));
    Tick(Find<QCheckBox>(d, "cbSearchPatches"));
    Click(d, "btnOk");
  });
  ASSERT_TRUE(Run());
  EXPECT_EQ(errors, (std::vector<std::string>{kInvalidInstrumentBankText, kInvalidPercussionBankText}));
  // The values are given by position, so they follow the order of the fields in
  // TMidiConvertOptions. A new or moved field there has to be followed here.
  TMidiConvertOptions saved{font, font, false, 9, false, true, true};
  EXPECT_EQ(LoadMidiConvertOptions(), saved);

  // Cancel after changes keeps the settings; "Defaults" fills the controls.
  Answer([&](QDialog* d) {
    EXPECT_EQ(Find<QSpinBox>(d, "seDrumChannel")->value(), 9);
    // The button changes the controls and nothing else. The stored options change on OK, so Cancel
    // must leave the channel at 9 although the box showed 10.
    Click(d, "btnDefaults");
    EXPECT_EQ(Text(d, "edtInstrBank"), defaults.InstrBank);
    EXPECT_EQ(Find<QSpinBox>(d, "seDrumChannel")->value(), 10);
    EXPECT_TRUE(Find<QCheckBox>(d, "cbConnect")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(d, "cbSearchPatches")->isChecked());
    Click(d, "btnCancel");
  });
  EXPECT_FALSE(Run());
  EXPECT_EQ(LoadMidiConvertOptions(), saved);

  // Kept as is: no bank is looked at.
  errors.clear();
  Answer([&](QDialog* d) {
    // The same path was refused earlier in this test. With cbKeepMidi ticked the banks are not
    // needed, so OK closes the dialog without a message.
    SetText(d, "edtInstrBank", missing);
    Tick(Find<QCheckBox>(d, "cbKeepMidi"));
    Click(d, "btnOk");
  });
  ASSERT_TRUE(Run());
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(LoadMidiConvertOptions().KeepMidi);
}

TEST_F(ConvertDialogTest, TheBrowseButtonsChooseBankFilesAndRememberTheFolder) {
  std::vector<TSamplerFileDialog> asked;
  SamplerDialogs().OpenFile = [&](const TSamplerFileDialog& d) {
    // A copy is kept, as the request is only lent to the hook for the length of the call.
    asked.push_back(d);
    return font;
  };
  Answer([&](QDialog* d) {
    Click(d, "btnDrumBank");
    // Each button fills its own box: after the percussion button the instrument box still holds
    // its old path.
    EXPECT_EQ(Text(d, "edtDrumBank"), font);
    EXPECT_NE(Text(d, "edtInstrBank"), font);
    Click(d, "btnInstrBank");
    EXPECT_EQ(Text(d, "edtInstrBank"), font);
    Click(d, "btnCancel");
  });
  // Cancel drops the chosen banks but not the folder, which is stored when a file is chosen.
  EXPECT_FALSE(Run());
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].Title, "Sampler Bank Directory");
  ShortString remembered;
  VornaApp->ReadIniString("PATHS", "SAMPLER", "", remembered);
  // Both sides are compared without a trailing separator, because the stored folder may end in one
  // and dir does not.
  EXPECT_EQ(ExcludeTrailingPathDelimiter(remembered), dir);
  // The second request already starts in the folder of the first choice, within the same dialog.
  EXPECT_EQ(ExcludeTrailingPathDelimiter(asked[1].Folder), dir);
}

TEST_F(ConvertDialogTest, TheProjectWindowsImportPutsTheSongOntoSamplerCardsThatExportIt) {
  ResetSongFileOps();
  // The factory must be in place before NewProject, because it is what gives the project its
  // TAForm_Main window.
  InstallProjectWindowFactory();
  const std::string mid = Write("cards.mid", Song());
  {
    // The list lives in an inner block so that it closes its project while the factory and the
    // dialog hooks are still set. They are removed only after the block.
    TProjectList list(nullptr);
    ASSERT_TRUE(list.NewProject());
    auto* project = dynamic_cast<TVornaProject*>(list.GetProject(0));
    auto* w = dynamic_cast<TAForm_Main*>(project->MainForm());
    ASSERT_NE(w, nullptr);
    ProjectDialogs().AskMidiFile = [&mid] { return mid; };
    Answer([&](QDialog* d) {
      SetText(d, "edtInstrBank", font);
      SetText(d, "edtDrumBank", font);
      Click(d, "btnOk");
    });
    // The file question, the dialog and the conversion all run inside this call, so the results
    // can be checked right after it.
    w->Action("actImportMidiFile")->trigger();
    EXPECT_TRUE(errors.empty());
    TSequencer* s = project->Sequencer();
    ASSERT_EQ(s->Tracks()->Count(), 3);
    EXPECT_EQ(s->Tracks()->GetTrack(0)->TrackType(), ttSynth);
    EXPECT_EQ(s->Tracks()->GetTrack(1)->TrackType(), ttSynth);
    EXPECT_EQ(project->Rack()->CardCount(), 3);
    // The name comes from the test's own font, which shows that the bank chosen in the dialog was
    // loaded into the sampler.
    EXPECT_EQ(project->Sampler()->GetInstrumentName(0, 5), "Bright");

    // The cards are checked by ear, so to speak: the song is rendered to a stereo file of 16 bits
    // at 44100 Hz and the left channel is measured.
    TExportRequest r;
    r.FileName = dir + "/cards.wav";
    r.Format = MakePCMExportFormat(2, 44100, 16);
    r.LastTick = kExportLastTick;
    std::string error;
    ASSERT_TRUE(s->ExportToAudio(r, nullptr, &error)) << error;
    std::ifstream f(r.FileName, std::ios::binary);
    const std::vector<double> left = LeftChannel(std::vector<Byte>(std::istreambuf_iterator<char>(f), {}));
    for (const TSounding& t : ExpectedSound()) {
      // Seconds become sample positions: 0.5 s is sample 22050.
      const size_t from = size_t(t.From * 44100), to = size_t(t.To * 44100);
      // The level is checked beside the frequency, since a frequency measured in silence would
      // mean nothing. The pitch may be off by 8 percent: for 440 Hz that is about 35 Hz either
      // way.
      EXPECT_GT(Rms(left, from, to), 0.001) << t.From;
      EXPECT_NEAR(Frequency(left, from, to, 44100), t.Hz, t.Hz * 0.08) << t.From;
    }
    // The imported banks and cards are new: nothing asks on the way out.
    ProjectDialogs().AskSaveChanges = [](const std::string&) { return TSaveAnswer::No; };
  }
  SetProjectWindowFactory(nullptr);
  ProjectDialogs().AskSaveChanges = nullptr;
  ProjectDialogs().AskMidiFile = nullptr;
}

}  // namespace

namespace {

// File > Open (and the command line) reach a MIDI file through the project
// list: the new project offers the same conversion as Import > Midi File.
TEST_F(ConvertDialogTest, OpeningAMidiFileOffersTheConversionToo) {
  ResetSongFileOps();
  InstallProjectWindowFactory();
  const std::string mid = Write("opened.mid", Song());
  {
    // As in the import test, the list must be gone before the factory is taken out.
    TProjectList list(nullptr);
    // Counts the dialogs, because the checks inside the handler would say nothing if it never ran.
    int shown = 0;
    Answer([&](QDialog* d) {
      ++shown;
      EXPECT_EQ(d->objectName(), "frmImportMidiFile");
      SetText(d, "edtInstrBank", font);
      SetText(d, "edtDrumBank", font);
      Click(d, "btnOk");
    });
    ASSERT_TRUE(list.OpenFile(mid));
    EXPECT_EQ(shown, 1);
    // The opened file becomes the last project in the list.
    auto* project = dynamic_cast<TVornaProject*>(list.GetProject(list.Count() - 1));
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->Rack()->CardCount(), 3);
    EXPECT_TRUE(errors.empty());
    ProjectDialogs().AskSaveChanges = [](const std::string&) { return TSaveAnswer::No; };
  }
  SetProjectWindowFactory(nullptr);
  ProjectDialogs().AskSaveChanges = nullptr;
}

}  // namespace

namespace {

// Import > Midi File in a project whose song, rack and banks are changed:
// the project's save question comes first. Yes saves before the import, No
// lets the changes go, Cancel keeps all of it and imports nothing.
TEST_F(ConvertDialogTest, ImportAsksTheProjectsSaveQuestionFirst) {
  ResetSongFileOps();
  InstallProjectWindowFactory();
  const std::string mid = Write("asked.mid", Song());
  // Saved and Imported are the outcome expected for the answer. No case has Saved without
  // Imported, because saving is just a step on the way to the import.
  struct TCase {
    TSaveAnswer Answer;
    bool Saved, Imported;
  };
  for (const TCase& c : {TCase{TSaveAnswer::Cancel, false, false}, TCase{TSaveAnswer::No, false, true},
                         TCase{TSaveAnswer::Yes, true, true}}) {
    SCOPED_TRACE(int(c.Answer));
    TProjectList list(nullptr);
    ASSERT_TRUE(list.NewProject());
    auto* project = dynamic_cast<TVornaProject*>(list.GetProject(0));
    auto* w = dynamic_cast<TAForm_Main*>(project->MainForm());
    ASSERT_NE(w, nullptr);
    TSequencer* s = project->Sequencer();
    // Track 7 marks the old song. After an import it can no longer be found; after Cancel it must
    // still be there.
    s->Tracks()->AddTrack(7)->SetName("Edited");
    s->SetModified(true);
    const Integer cards = project->Rack()->CardCount();
    std::vector<std::string> questions, saved;
    int fileAsked = 0;
    ProjectDialogs().AskSaveChanges = [&](const std::string& t) {
      questions.push_back(t);
      return c.Answer;
    };
    // The project is still untitled, so a Yes has to ask for a file name before it can save.
    ProjectDialogs().AskSaveFileName = [&](const std::string&) { return dir + "/before import.cmc"; };
    // Records the path and reports success without writing a file. If it returned false, the Yes
    // case would no longer stand for a save that worked.
    SongFileOps().Save = [&](TVornaProject&, const std::string& path) {
      saved.push_back(path);
      return true;
    };
    ProjectDialogs().AskMidiFile = [&] {
      ++fileAsked;
      return mid;
    };
    // With Cancel no conversion dialog is expected, so no answer is prepared for one.
    if (c.Imported)
      Answer([](QDialog* d) {
        EXPECT_EQ(d->objectName(), "frmImportMidiFile");
        Click(d, "btnCancel");
      });
    w->Action("actImportMidiFile")->trigger();
    // Exactly one question per import, whatever the answer was.
    EXPECT_EQ(questions, (std::vector<std::string>{"Save changes to project - \"Untitled1.cmc\" ?"}));
    EXPECT_EQ(saved, c.Saved ? std::vector<std::string>{dir + "/before import.cmc"} : std::vector<std::string>{});
    // Cancel stops before the MIDI file is even asked for.
    EXPECT_EQ(fileAsked, c.Answer == TSaveAnswer::Cancel ? 0 : 1);
    // In the imported cases the conversion dialog is cancelled, yet the song has been replaced by
    // then. Cancelling it gives up the cards, not the import, which is why the card count below is
    // the same in all three cases.
    EXPECT_EQ(s->Tracks()->FindTrack(7) != nullptr, !c.Imported);
    EXPECT_EQ(project->Rack()->CardCount(), cards);
    if (!c.Imported) EXPECT_TRUE(s->Modified());
    // The first hook writes to questions, which is destroyed before list at the end of the pass
    // because it was declared later. The hook is replaced here so that closing the project cannot
    // reach a dead vector.
    ProjectDialogs().AskSaveChanges = [](const std::string&) { return TSaveAnswer::No; };
  }
  ResetSongFileOps();
  SetProjectWindowFactory(nullptr);
  ProjectDialogs().AskSaveChanges = nullptr;
  ProjectDialogs().AskSaveFileName = nullptr;
  ProjectDialogs().AskMidiFile = nullptr;
}

// A conversion that fails after the import leaves the rack and the banks
// as they were: only the song was replaced, as the user agreed.
TEST_F(ConvertDialogTest, AFailedConversionKeepsTheRackAndTheBanks) {
  ResetSongFileOps();
  InstallProjectWindowFactory();
  // Neither track holds a note: one has a tempo, the other a text. The file can be imported, but
  // there is nothing to put onto a card.
  smf::Track conductor, empty;
  conductor.Tempo(0, 500000).End();
  empty.Text(0, 3, "Silent").End();
  const std::string mid = Write("silent.mid", smf::File(1, 96, {conductor, empty}));
  {
    TProjectList list(nullptr);
    ASSERT_TRUE(list.NewProject());
    auto* project = dynamic_cast<TVornaProject*>(list.GetProject(0));
    auto* w = dynamic_cast<TAForm_Main*>(project->MainForm());
    ASSERT_NE(w, nullptr);
    TSynth* rack = project->Rack();
    // A card is added first, so that an unchanged count means the old rack was kept and not just
    // that it was empty.
    ASSERT_TRUE(rack->AddCard(kSampler1LibraryName, 1, 1, rack->NextCardID(), false));
    const Integer cards = rack->CardCount();
    ProjectDialogs().AskSaveChanges = [](const std::string&) { return TSaveAnswer::No; };
    ProjectDialogs().AskMidiFile = [&mid] { return mid; };
    Answer([&](QDialog* d) {
      SetText(d, "edtInstrBank", font);
      SetText(d, "edtDrumBank", font);
      Click(d, "btnOk");
    });
    w->Action("actImportMidiFile")->trigger();
    // The failure is reported once. The count and the empty bank 0 then show that neither new
    // cards nor the chosen font were left behind.
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(rack->CardCount(), cards);
    EXPECT_EQ(project->Sampler()->BankAt(0), nullptr);
  }
  SetProjectWindowFactory(nullptr);
  ProjectDialogs().AskSaveChanges = nullptr;
  ProjectDialogs().AskMidiFile = nullptr;
}

}  // namespace
