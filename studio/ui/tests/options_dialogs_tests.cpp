// The application options, New Project and Project Settings dialogs as a
// user works them: templates make new projects, the clear settings are
// kept, every project setting changes what the song does and travels with
// the project file, and the options reach the rack's path menus, the
// windows' colours and the desktop's file types.
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <filesystem>
#include <fstream>

#include "foundation/app/vornaapp.h"
#include "foundation/app/vornacolors.h"
#include "foundation/app/vornaregistry.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnstreams.h"
#include "foundation/base/qnsystem.h"
#include "foundation/ui/colorsdialog.h"
#include "foundation/ui/controls/qngraphics.h"
#include "foundation/ui/qnforms.h"
#include "platform/shell/shellassoc.h"
#include "rack/rack/synth.h"
#include "rack/ui/rackwindow.h"
#include "rack/ui/rackwindows.h"
#include "sampler/model/sampler.h"
#include "sequencer/project/newsong.h"
#include "sequencer/song/songseams.h"
#include "studio/projects/project.h"
#include "studio/projects/projectlist.h"
#include "studio/ui/mainform/vornamainform.h"
#include "studio/ui/options/optionsdialog.h"
#include "studio/ui/options/optionsinstall.h"
#include "studio/ui/options/projsettingsdialog.h"
#include "studio/ui/project/projectwindow.h"
#include "studio/ui/projectwindowfactory.h"
#include "studio/ui/tests/songdialogs_fixture.h"

namespace {

namespace fs = std::filesystem;

// WriteTemplate puts one card of this kind into the rack, which is why CardsOf gives 1 for a
// project made from a template.
constexpr const char* kTemplateCard = "ZQPSAMPLERCARDLIB.DLL";

// What a sent short message is (port, bytes) for the thru checks.
struct OptionsSentEngine : TSequencerEngine {
  std::vector<std::pair<Integer, Cardinal>> sent;
  void SendShortMidi(Integer port, Cardinal message) override { sent.emplace_back(port, message); }
};

// Runs the real project windows, song files and option dialogs. A test queues its reply with
// Answer before the step that opens the dialog, because that step does not return until the dialog
// has closed. The application settings are global and the paths are also stored in the
// configuration, so SetUp notes or clears them and TearDown puts things back for the next test.
class OptionsDialogs : public SongDialogFixture {
 protected:
  void SetUp() override {
    SongDialogFixture::SetUp();
    ResetSongFileOps();
    InstallProjectWindowFactory();
    InstallOptionsDialogs();
    // A song or bank this test changed is let go when a new one replaces it.
    savedDialogs_ = ProjectDialogs();
    ProjectDialogs().AskSaveChanges = [](const std::string&) { return TSaveAnswer::No; };
    const TCustomVornaApplication& A = *VornaApp;
    // The values fill saved_ by position, so their order must match the members of the struct
    // below. Four of them are bools side by side, and the compiler would not notice a swap.
    saved_ = {A.xClearSynthOnNewSong, A.xClearWTOnNewSong, A.xAssociateFiles, A.xATMID,
              A.GridSize, A.NumUndos, A.CPUOverloadRatio};
    templates_ = TemplatesFolder();
    // Starts from an empty folder, since the tests compare the complete list of templates and not
    // just the ones they wrote.
    fs::remove_all(templates_);
    fs::create_directories(templates_);
    // Cleared in memory and in the configuration: the path tests count entries, and one of them
    // reads the stored list back with an object of its own.
    VornaApp->Paths->ClearAll();
    VornaApp->Paths->SaveToConfig();
  }
  void TearDown() override {
    SetNewSongDialogHook(nullptr);
    SetProjSettingsDialogHook(nullptr);
    MainFormHooks().ShowApplicationOptions = nullptr;
    SetBrowseForDirectoryHandler(nullptr);
    ProjectDialogs() = savedDialogs_;
    std::error_code ec;
    // The error_code form does not throw, which matters because one test has already removed this
    // folder itself.
    fs::remove_all(templates_, ec);
    // Project defaults stored by a test would otherwise be picked up by new songs in later tests.
    fs::remove(SystemDir + "Config/envProjSettings.env", ec);
    VornaApp->Paths->ClearAll();
    VornaApp->Paths->SaveToConfig();
    RestoreSettings();
    SongDialogFixture::TearDown();
  }
  // The switches and numbers these tests change go back.
  void RestoreSettings() {
    TCustomVornaApplication& A = *VornaApp;
    A.xClearSynthOnNewSong = saved_.xClearSynthOnNewSong;
    A.xClearWTOnNewSong = saved_.xClearWTOnNewSong;
    A.xAssociateFiles = saved_.xAssociateFiles;
    A.xATMID = saved_.xATMID;
    A.GridSize = saved_.GridSize;
    A.NumUndos = saved_.NumUndos;
    A.CPUOverloadRatio = saved_.CPUOverloadRatio;
    // The desktop's file types follow the switches, so they are brought in line again once the old
    // values are back.
    UpdateFileAssociations(A);
  }
  // A template of two tracks, a tempo change and one card in its rack.
  void WriteTemplate(const std::string& Name) {
    // Rack is declared before T so that it is destroyed after it; T holds a pointer to the rack.
    TSynth Rack;
    TSequencer T;
    T.SetSynthMaster(&Rack);
    T.NewSong();
    ASSERT_TRUE(Rack.AddCard(kTemplateCard, 20, 20, Rack.NextCardID(), false));
    T.Tracks()->AddTrack(1)->SetName("Bass");
    T.Tracks()->AddTrack(2)->SetName("Drums");
    // The event at tick 480 with the value 14000 is what the New Project test looks for in the
    // song made from this template.
    ASSERT_TRUE(T.AddTempoEvent(480, 14000));
    std::string error;
    ASSERT_TRUE(T.SaveToFile(templates_ + Name, true, &error)) << error;
    // The song lets go of the rack before the two go out of scope.
    T.SetSynthMaster(nullptr);
  }
  static QStringList Rows(QListWidget* L) {
    QStringList R;
    for (int i = 0; i < L->count(); ++i) R << L->item(i)->text();
    return R;
  }
  // Picks the row with Text in the New Project list and confirms.
  void AnswerTemplate(const QString& Text) {
    // Text is captured by value because the answer runs later, when the dialog is up and the
    // caller's argument may be gone.
    Answer([Text](QDialog* d) {
      auto* L = Find<QListWidget>(d, "lbSongs");
      const auto Items = L->findItems(Text, Qt::MatchExactly);
      // Exactly one row may match, or the test would pick a template it did not mean.
      ASSERT_EQ(Items.size(), 1) << Text.toStdString();
      L->setCurrentItem(Items[0]);
      Click(d, "btnOk");
    });
  }
  // Counts the cards a user would see as added: empty slots, the hidden slot and the master card
  // are left out. A blank project therefore gives 0 and one made from a test template gives 1.
  static Integer CardsOf(TVornaProject* P) {
    Integer N = 0;
    for (Integer i = 0; i < P->Rack()->CardCount(); ++i)
      if (TToneCellSlot* S = P->Rack()->SlotAt(i); S && S != P->Rack()->HiddenSlot() &&
                                                      CardOf(S->Card) != P->Rack()->MasterCard())
        ++N;
    return N;
  }
  static TAForm_Main* WindowOf(TVornaProject* P) { return dynamic_cast<TAForm_Main*>(P->MainForm()); }
  // Returns null when the project was not made, as after a Cancel. A project that was made is the
  // last in the list, so it is fetched by Count() - 1. When the template list will come up, the
  // answer has to be queued before this call.
  TVornaProject* NewProject(TProjectList& List) {
    if (!List.NewProject()) return nullptr;
    return dynamic_cast<TVornaProject*>(List.GetProject(List.Count() - 1));
  }

  struct {
    bool xClearSynthOnNewSong, xClearWTOnNewSong, xAssociateFiles, xATMID;
    Integer GridSize;
    SmallInt NumUndos;
    Integer CPUOverloadRatio;
  } saved_{};
  TProjectDialogs savedDialogs_;
  std::string templates_;
};

// ---- New Project ----------------------------------------------------------------------

TEST_F(OptionsDialogs, NewProjectOffersTheTemplatesAndMakesAProjectFromOne) {
  // Groove is written before Ballad, so finding Ballad first in the list shows that the dialog
  // sorts by name and not by creation.
  WriteTemplate("Groove.cmc");
  WriteTemplate("Ballad.cmc");
  // A ".cmw" is listed after the ".cmc" files, by its name alone.
  WriteTemplate("Anthem.cmw");
  Answer([](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), "New Project");
    auto* L = Find<QListWidget>(d, "lbSongs");
    EXPECT_EQ(Rows(L), (QStringList{"Default - Blank Project", "Ballad", "Groove", "Anthem"}));
    EXPECT_EQ(L->currentRow(), 0);
    // Row 0 is the blank project and row 1 is Ballad, so row 2 is Groove.
    L->setCurrentRow(2);
    Click(d, "btnOk");
  });
  TProjectList List(nullptr);
  TVornaProject* P = NewProject(List);
  ASSERT_NE(P, nullptr);
  EXPECT_TRUE(errors.empty()) << errors[0];
  TSequencer* S = P->Sequencer();
  ASSERT_EQ(S->Tracks()->Count(), 2);
  EXPECT_EQ(S->Tracks()->GetTrack(0)->Name(), "Bass");
  EXPECT_EQ(S->Tracks()->GetTrack(1)->Name(), "Drums");
  bool Tempo = false;
  // Searches all tempo events instead of reading a fixed index, as the song may hold others
  // besides the one from the template.
  for (Integer i = 0; i < S->TempoList()->Count(); ++i)
    Tempo |= S->TempoList()->Event(i)->Time == 480 && S->TempoList()->Event(i)->Data1 == 14000;
  EXPECT_TRUE(Tempo);
  EXPECT_EQ(CardsOf(P), 1);
  // The template itself is never the song's file: saving asks for a name.
  EXPECT_TRUE(P->Untitled());
  // A song just made from a template counts as new: not changed, and with no editing time carried
  // over.
  EXPECT_FALSE(S->Modified());
  EXPECT_EQ(S->EditingTime(), 0);

  // The ".cmw" template comes from the same folder.
  AnswerTemplate("Anthem");
  ASSERT_TRUE(WindowOf(P)->Action("actFileNew")->isEnabled());
  WindowOf(P)->Action("actFileNew")->trigger();
  EXPECT_TRUE(errors.empty()) << errors[0];
  // S was fetched before the command and is still valid: the project keeps its sequencer, and only
  // the song inside it is replaced.
  EXPECT_EQ(S->Tracks()->Count(), 2);
  EXPECT_TRUE(P->Untitled());
}

TEST_F(OptionsDialogs, CancelAndNothingSelectedKeepTheSong) {
  WriteTemplate("Groove.cmc");
  AnswerTemplate("Groove");
  TProjectList List(nullptr);
  TVornaProject* P = NewProject(List);
  ASSERT_NE(P, nullptr);
  TSequencer* S = P->Sequencer();
  // A song with two tracks is needed first, so that the later checks can tell a kept song from a
  // blank one.
  ASSERT_EQ(S->Tracks()->Count(), 2);
  // OK without a row says so and stays open; Cancel then keeps the song.
  Answer([this](QDialog* d) {
    auto* L = Find<QListWidget>(d, "lbSongs");
    L->clearSelection();
    // Clearing the selection alone leaves a current row in a list widget, so the current row is
    // removed as well.
    L->setCurrentRow(-1);
    Click(d, "btnOk");
    // The check has to happen inside the answer, while the dialog is still open after the refused
    // OK.
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(errors, std::vector<std::string>{"Nothing selected!"});
    Click(d, "btnCancel");
  });
  WindowOf(P)->Action("actFileNew")->trigger();
  EXPECT_EQ(S->Tracks()->Count(), 2);
  EXPECT_EQ(CardsOf(P), 1);
  // A new project cancelled in its dialog is not made at all.
  Answer([](QDialog* d) { Click(d, "btnCancel"); });
  // Called on the list directly because a refusal is the expected result; the count stays at the
  // one project made above.
  EXPECT_FALSE(List.NewProject());
  EXPECT_EQ(List.Count(), 1);
}

TEST_F(OptionsDialogs, AMissingFolderOrADamagedTemplateGivesAMessageAndABlankProject) {
  WriteTemplate("Groove.cmc");
  // The text begins with the same letters as a real song file, so the failure has to be found in
  // what follows them.
  std::ofstream(templates_ + "Broken.cmc", std::ios::binary) << "QVKQSONG1.51 this is no project";
  AnswerTemplate("Groove");
  TProjectList List(nullptr);
  TVornaProject* P = NewProject(List);
  ASSERT_NE(P, nullptr);
  // The good template comes first, so that the 0 tracks after the damaged one prove the old song
  // was replaced.
  ASSERT_EQ(P->Sequencer()->Tracks()->Count(), 2);

  AnswerTemplate("Broken");
  WindowOf(P)->Action("actFileNew")->trigger();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Broken.cmc"), std::string::npos) << errors[0];
  EXPECT_EQ(P->Sequencer()->Tracks()->Count(), 0);
  EXPECT_TRUE(P->Untitled());

  errors.clear();
  fs::remove_all(templates_);
  // No answer is queued for this one: with the folder gone, a single message is followed by a
  // blank project.
  TVornaProject* Q = NewProject(List);
  ASSERT_NE(Q, nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Templates"), std::string::npos) << errors[0];
  EXPECT_EQ(Q->Sequencer()->Tracks()->Count(), 0);
}

// ---- Clear on new song ------------------------------------------------------------------

TEST_F(OptionsDialogs, TheClearSettingsOfTheOptionsDecideWhatANewSongKeeps) {
  WriteTemplate("Groove.cmc");
  // Runs the four combinations of the two switches, so a rack cleared by the sampler's switch, or
  // the reverse, would show.
  struct Case {
    bool ClearRack, ClearSampler;
  } Cases[] = {{true, true}, {false, false}, {true, false}, {false, true}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "rack " << C.ClearRack << " sampler " << C.ClearSampler);
    // The user sets both switches in the options dialog.
    Answer([C](QDialog* d) {
      for (auto [Name, On] : {std::pair{"cbxClearSynthOnNewSong", C.ClearRack}, {"cbxClearWTOnNewSong", C.ClearSampler}}) {
        QCheckBox* B = Find<QCheckBox>(d, Name);
        // Tick reverses a box, so it is used only where the present state differs from the wanted
        // one. The boxes still show what the previous case stored.
        if (B->isChecked() != On) Tick(B);
        EXPECT_EQ(B->isChecked(), On);
      }
      Click(d, "btnOk");
    });
    ASSERT_TRUE(MainFormHooks().ShowApplicationOptions());
    EXPECT_EQ(VornaApp->xClearSynthOnNewSong, C.ClearRack);
    EXPECT_EQ(VornaApp->xClearWTOnNewSong, C.ClearSampler);

    AnswerTemplate("Groove");
    // Made anew for each case, so no rack or bank is carried from one combination into the next.
    TProjectList List(nullptr);
    TVornaProject* P = NewProject(List);
    ASSERT_NE(P, nullptr);
    ASSERT_EQ(CardsOf(P), 1);
    // Bank 3 stands for the samples a user had loaded; whether it is still there afterwards tells
    // what the sampler switch did.
    ASSERT_TRUE(P->Sampler()->NewBank(3));
    ASSERT_NE(P->Sampler()->BankAt(3), nullptr);
    AnswerTemplate("Default - Blank Project");
    WindowOf(P)->Action("actFileNew")->trigger();
    EXPECT_EQ(P->Sequencer()->Tracks()->Count(), 0);
    // The blank project brings no cards of its own, so a 1 here can only be the card kept from
    // Groove.
    EXPECT_EQ(CardsOf(P), C.ClearRack ? 0 : 1);
    EXPECT_EQ(P->Sampler()->BankAt(3) == nullptr, C.ClearSampler);
    // Opening a song: its rack replaces the old one, and the old banks go
    // only with the sampler switch on.
    if (!P->Sampler()->BankAt(3)) ASSERT_TRUE(P->Sampler()->NewBank(3));
    ASSERT_TRUE(P->LoadFromFile(templates_ + "Groove.cmc"));
    // One card with either setting: had the loaded rack been added to a kept one, there would be
    // two.
    EXPECT_EQ(CardsOf(P), 1);
    EXPECT_EQ(P->Sampler()->BankAt(3) == nullptr, C.ClearSampler);
  }
}

// ---- Project Settings ---------------------------------------------------------------------

TEST_F(OptionsDialogs, EveryProjectSettingIsStoredSavedAndReadBack) {
  TProjectList List(nullptr);
  // Confirms the dialog as it opens, with row 0 current, which gives a blank project.
  Answer([](QDialog* d) { Click(d, "btnOk"); });
  TVornaProject* P = NewProject(List);
  ASSERT_NE(P, nullptr);
  TSequencer* S = P->Sequencer();
  TAForm_Main* W = WindowOf(P);
  QAction* A = W->Action("actProjectOptions");
  ASSERT_TRUE(A->isEnabled());
  EXPECT_TRUE(A->property("disabledReason").toString().isEmpty());
  Answer([](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Project Settings");
    auto* F = qobject_cast<TAForm_ProjSettings*>(d);
    ASSERT_NE(F, nullptr);
    QStringList Pages;
    for (int i = 0; i < F->PageControl1->count(); ++i) Pages << F->PageControl1->tabText(i);
    EXPECT_EQ(Pages, (QStringList{"Midi", "Midi Sync", "Midi In", "Midi Clock", "Audio", "Synthesizer", "Other"}));
    F->rgMidiInMode->setCurrentIndex(2);
    // Tick reverses what the box shows by default, so the results differ: SendSync ends at 1
    // because it was off, while ChaseEvents and ResetControllers end at 0 because they were on.
    Tick(F->cbxSendSync);
    Tick(F->cbxSendStart);
    Tick(F->cbxSendSPP);
    F->seLocalDelay->setValue(250);
    F->seSyncPort->setValue(3);
    Tick(F->cbxChaseEvents);
    Tick(F->cbxResetControllers);
    Tick(F->cbxBroadcastMMC);
    // The largest value a signed 16-bit number can hold, checking that the unit passes through the
    // dialog and the file unharmed.
    F->seMMCUnit->setValue(32767);
    F->seFastForward->setValue(960);
    F->seRewind->setValue(240);
    F->seNumBars->setValue(300);
    F->rgAudioInMode->setCurrentIndex(2);
    // SMPTE is not there: it is kept as the engine's timer.
    F->rgClockSource->setCurrentIndex(2);
    F->rgSmpteFormat->setCurrentIndex(1);
    F->seSmpteOffset->setValue(-1234);
    F->seSPPOffset->setValue(-60);
    F->rgThru->setCurrentIndex(0);
    F->seThruPort->setValue(5);
    F->seThruChannel->setValue(9);
    F->seThruTranspose->setValue(-12);
    F->seThruVelocity->setValue(20);
    F->seResolution->setValue(4);
    Tick(F->cbxAudioOut);
    Tick(F->cbxChaseAudio);
    Tick(F->cbxAutoDurations);
    F->seEndBeats->setValue(16);
    Click(d, "btnOk");
  });
  // Put straight into the record before the dialog opens, because the dialog has no control for
  // it. A dialog that built a new record from its controls alone would lose it.
  S->ProjSettings().AudioInMap = {{1, 2, 3}, {4}};
  A->trigger();
  // A reference to the song's own record, so the checks below read what the dialog stored and not
  // a copy taken earlier.
  const TProjSettings& R = S->ProjSettings();
  EXPECT_EQ(R.MidiInMode, 2);
  EXPECT_EQ(R.SendSync, 1);
  EXPECT_EQ(R.SendStartNotContinue, 1);
  EXPECT_EQ(R.DelaySongPosition, 1);
  EXPECT_EQ(R.LocalDelay, 250);
  EXPECT_EQ(R.SyncOutPort, 3);
  EXPECT_EQ(R.ChaseEvents, 0);
  EXPECT_EQ(R.ResetControllers, 0);
  EXPECT_EQ(R.BroadcastMMC, 1);
  EXPECT_EQ(R.MMCUnit, 32767);
  EXPECT_EQ(R.FastForwardStep, 960);
  EXPECT_EQ(R.RewindStep, 240);
  EXPECT_EQ(R.NumBars, 300);
  EXPECT_EQ(R.AudioInMode, 2);
  EXPECT_EQ(R.ClockSource, 0);
  EXPECT_EQ(R.SmpteFormat, 1);
  EXPECT_EQ(R.SmpteOffset, -1234);
  EXPECT_EQ(R.SongPosOffset, -60);
  EXPECT_EQ(R.ThruMode, 0);
  EXPECT_EQ(R.ThruPort, 5);
  EXPECT_EQ(R.ThruChannel, 9);
  EXPECT_EQ(R.ThruTranspose, -12);
  EXPECT_EQ(R.ThruVelocity, 20);
  EXPECT_EQ(R.BufferResolution, 4);
  EXPECT_EQ(R.AudioOutEnabled, 0);
  EXPECT_EQ(R.ChaseAudio, 0);
  EXPECT_EQ(R.AutoNoteDurations, 1);
  EXPECT_EQ(R.StopAfterBeats, 16);
  // The map the dialog does not show is kept, not dropped.
  EXPECT_EQ(R.AudioInMap, (TAudioInMap{{1, 2, 3}, {4}}));
  // The bar count is the song's length now, and the song is changed.
  EXPECT_EQ(S->Bars()->Count(), 300);
  EXPECT_TRUE(S->Modified());

  const std::string Path = ::testing::TempDir() + "/projsettings_readback.cmc";
  std::string error;
  ASSERT_TRUE(S->SaveToFile(Path, true, &error)) << error;
  TSequencer Back;
  ASSERT_TRUE(Back.LoadFromFile(Path, &error)) << error;
  // Back is a bare sequencer without a project around it, so the test itself calls the step that
  // follows loading.
  Back.SongLoaded();
  // Field by field: both records written out are the same bytes.
  TMemoryStream Saved, Read;
  ASSERT_TRUE(WriteProjSettings(Saved, R));
  ASSERT_TRUE(WriteProjSettings(Read, Back.ProjSettings()));
  // Comparing the written bytes also covers fields that are not named in the checks above.
  EXPECT_EQ(Read.Data(), Saved.Data());
  // Read directly as well: a field the writer left out would be absent from both streams, and the
  // byte comparison would still pass.
  EXPECT_EQ(Back.ProjSettings().StopAfterBeats, 16);
  EXPECT_EQ(Back.Bars()->Count(), 300);
  fs::remove(Path);
}

TEST_F(OptionsDialogs, CancelLeavesTheRecordEvenAfterLoadDefaultOrOriginal) {
  // 777 bars and thru mode 2 both differ from the built-in 500 and 1, so a value overwritten by
  // Original or Load Default would be noticed.
  song.ProjSettings().NumBars = 777;
  song.ProjSettings().ThruMode = 2;
  song.SetBarCount(777);
  const TProjSettings Before = song.ProjSettings();
  // The song here belongs to the fixture and not to a project window, so its settings call is led
  // straight to the dialog.
  SetProjSettingsDialogHook([](TSequencer* S, TProjSettings& R) { return ExecuteProjSettingsDialog(S, R); });
  Answer([](QDialog* d) {
    auto* F = qobject_cast<TAForm_ProjSettings*>(d);
    EXPECT_EQ(F->seNumBars->value(), 777);
    Click(d, "btnOriginal");
    EXPECT_EQ(F->seNumBars->value(), 500);
    EXPECT_EQ(F->rgThru->currentIndex(), 1);
    // Moves the value away from 500 first; otherwise Load Default could do nothing and the next
    // check would still pass. No default has been stored, so it gives the built-in 500.
    F->seNumBars->setValue(400);
    Click(d, "btnLoadDefault");
    EXPECT_EQ(F->seNumBars->value(), 500);
    Click(d, "btnCancel");
  });
  EXPECT_FALSE(song.ProjectSettingsDialog());
  // The two buttons and the typed 400 changed only the dialog's controls: the record still says
  // 777, and so does the song's real bar count below.
  EXPECT_EQ(song.ProjSettings().NumBars, Before.NumBars);
  EXPECT_EQ(song.ProjSettings().ThruMode, 2);
  EXPECT_EQ(song.Bars()->Count(), 777);
}

TEST_F(OptionsDialogs, SetAsDefaultIsWhatTheNextNewSongStartsWith) {
  SetProjSettingsDialogHook([](TSequencer* S, TProjSettings& R) { return ExecuteProjSettingsDialog(S, R); });
  Answer([](QDialog* d) {
    auto* F = qobject_cast<TAForm_ProjSettings*>(d);
    // 640 and thru mode 0 differ from the built-in values, so the next song can only have them
    // from the stored default.
    F->seNumBars->setValue(640);
    F->rgThru->setCurrentIndex(0);
    Click(d, "btnSetDefault");
    // Stored as the default only: this song keeps its own.
    Click(d, "btnCancel");
  });
  EXPECT_FALSE(song.ProjectSettingsDialog());
  EXPECT_EQ(song.ProjSettings().NumBars, 500);
  // A separate sequencer with no link to the first song: NewSong has to take the numbers from the
  // stored default.
  TSequencer Next;
  Next.NewSong();
  EXPECT_EQ(Next.ProjSettings().NumBars, 640);
  EXPECT_EQ(Next.ProjSettings().ThruMode, 0);
  EXPECT_EQ(Next.Bars()->Count(), 640);
}

TEST_F(OptionsDialogs, TheThruChoiceDecidesWhetherPlayedNotesGoOut) {
  OptionsSentEngine Engine;
  song.SetEngine(&Engine);
  TSequencerTrack* T = song.Tracks()->AddTrack(1);
  // The track's port is 2 and the dialog's thru port is 0, so the port in the sent message shows
  // which of them was used.
  T->SetPort(2);
  SetProjSettingsDialogHook([](TSequencer* S, TProjSettings& R) { return ExecuteProjSettingsDialog(S, R); });
  // Choice 0 sends nothing and choice 1 sends the note once, with the other thru values the same
  // in both cases.
  struct Case {
    int Thru;
    size_t Sent;
  } Cases[] = {{0, 0}, {1, 1}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Thru);
    Answer([C](QDialog* d) {
      auto* F = qobject_cast<TAForm_ProjSettings*>(d);
      F->rgThru->setCurrentIndex(C.Thru);
      F->seThruPort->setValue(0);
      F->seThruChannel->setValue(4);
      F->seThruTranspose->setValue(2);
      Click(d, "btnOk");
    });
    ASSERT_TRUE(song.ProjectSettingsDialog());
    // Drops whatever was sent before the note, so the size counts only this one input.
    Engine.sent.clear();
    TEventRecord E{};
    E.Kind = ekNoteOn;
    E.Data1 = 60;
    E.Data2 = 100;
    E.Channel = 1;
    song.HandleMidiInput(T, E);
    ASSERT_EQ(Engine.sent.size(), C.Sent);
    if (C.Sent) {
      // The track's port, the dialog's channel, two semitones up.
      EXPECT_EQ(Engine.sent[0].first, 2);
      // The low byte is the MIDI status: note on is 0x90 and channel 4 is stored as 3, giving
      // 0x93. The played event was on channel 1, which would have given 0x90. The next byte is the
      // note, 60 + 2 = 62.
      EXPECT_EQ(Engine.sent[0].second & 0xFF, 0x93u);
      EXPECT_EQ((Engine.sent[0].second >> 8) & 0xFF, 62u);
    }
  }
  // Engine is a local variable, so the song must drop its pointer before the test returns.
  song.SetEngine(nullptr);
}

// ---- Application Options ------------------------------------------------------------------

TEST_F(OptionsDialogs, AnAddedSearchPathIsListedByTheRacksPathMenus) {
  const fs::path Designs = fs::path(::testing::TempDir()) / "options_designs";
  fs::create_directories(Designs);
  std::ofstream(Designs / "Organ.tcd") << "x";
  SetBrowseForDirectoryHandler([&](std::string& Dir, const std::string&) {
    // The folder is handed over with a slash at its end, while the list must show it without one.
    Dir = Designs.string() + "/";
    return true;
  });
  Answer([&](QDialog* d) {
    auto* F = qobject_cast<TAForm_Options*>(d);
    ASSERT_NE(F, nullptr);
    EXPECT_EQ(d->windowTitle(), "Vorna KQ Environment");
    F->PageControl1->setCurrentIndex(2);
    auto* Kind = Find<QRadioButton>(d, "rbPathKind4");
    // A radio button reacts only to clicks on its circle and text. In a wide one the middle may
    // lie beyond them, so the click goes 6 pixels from the left edge.
    QTest::mouseClick(Kind, Qt::LeftButton, {}, QPoint(6, Kind->height() / 2));
    EXPECT_EQ(F->PathKind(), int(pkTCDInstr));
    Click(d, "btnAddPath");
    ASSERT_EQ(F->lbPaths->count(), 1);
    EXPECT_EQ(F->lbPaths->item(0)->text().toStdString(), Designs.string());
    // The same folder again is refused with a message and listed once.
    Click(d, "btnAddPath");
    EXPECT_EQ(F->lbPaths->count(), 1);
    EXPECT_EQ(errors.size(), 1u);
    Click(d, "btnOk");
  });
  ASSERT_TRUE(ExecuteOptionsDialog());
  // A rack and a bare frame with an MDI area are enough for the rack window; no project is needed
  // to look at its menus.
  TSynth Rack;
  TVornaForm Frame;
  Frame.setCentralWidget(new QMdiArea);
  TAForm_Synth* R = ShowRackWindowFor(&Rack, nullptr, &Frame);
  ASSERT_NE(R, nullptr);
  R->BuildPathMenus();
  QMenu* TCD = R->pmSynths->findChild<QMenu*>("miTCDInstr");
  ASSERT_NE(TCD, nullptr);
  EXPECT_EQ(TCD->menuAction()->statusTip().toStdString(), "Load a Tonecell Design Instrument");
  ASSERT_EQ(TCD->actions().size(), 1);
  // Each search path is a submenu of its own, and the designs in that folder are the items inside,
  // named without ".tcd".
  ASSERT_NE(TCD->actions()[0]->menu(), nullptr);
  EXPECT_EQ(TCD->actions()[0]->menu()->actions()[0]->text(), "Organ");

  // Delete... in a cancelled dialog takes nothing away.
  Answer([&](QDialog* d) {
    auto* F = qobject_cast<TAForm_Options*>(d);
    QTest::mouseClick(Find<QRadioButton>(d, "rbPathKind4"), Qt::LeftButton, {}, QPoint(6, 6));
    F->lbPaths->setCurrentRow(0);
    Click(d, "btnDeletePath");
    EXPECT_EQ(F->lbPaths->count(), 0);
    Click(d, "btnCancel");
  });
  EXPECT_FALSE(ExecuteOptionsDialog());
  // Read from the configuration into a new object, so the check sees what is stored and not what
  // VornaApp holds in memory.
  TPaths Stored;
  Stored.LoadFromConfig();
  EXPECT_EQ(Stored.GetPathList(pkTCDInstr)->size(), 1u);
  fs::remove_all(Designs);
}

TEST_F(OptionsDialogs, AColourPickedFromTheOptionsIsTheOneTheRackWindowUses) {
  InstallColorsDialog();
  // The colours are shared by the whole application, so this copy is kept and assigned back at the
  // end.
  const TVornaColors Before = *VornaApp->Colors;
  // The colour number keeps red in its lowest byte, so 0x0000FF is red and matches QColor(255, 0,
  // 0) in the checks below.
  const int Red = NamedColorIndex(0x0000FF);
  ASSERT_GE(Red, 0);
  // The colour dialog runs its own modal loop: it is answered once it shows.
  auto AnswerColors = [Red] {
    auto* C = qobject_cast<TAForm_Colors*>(QApplication::activeModalWidget());
    if (!C) return false;
    auto* Facets = C->findChild<QTableWidget*>("gridFacets");
    // Walks the rows until the wanted facet is selected, so the test does not depend on its place
    // in the table. If no row matches, the check after the loop fails.
    for (int Row = 0; Row < Facets->rowCount(); ++Row) {
      Facets->setCurrentCell(Row, 0);
      if (C->SelectedFacet() == ecSynthBackground) break;
    }
    EXPECT_EQ(C->SelectedFacet(), int(ecSynthBackground));
    C->SelectPaletteRow(Red);
    QTest::mouseClick(C->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    return true;
  };
  Answer([&](QDialog* d) {
    // Started before the click on btnColors, because that click does not return until the colour
    // dialog closes. The timer keeps firing inside that loop and tries every 20 ms until the
    // colour dialog is the active modal window.
    auto* Poll = new QTimer(d);
    QObject::connect(Poll, &QTimer::timeout, Poll, [=] {
      if (AnswerColors()) Poll->stop();
    });
    Poll->start(20);
    Click(d, "btnColors");
    Click(d, "btnOk");
  });
  ASSERT_TRUE(ExecuteOptionsDialog());
  EXPECT_EQ(EnvColor(ecSynthBackground), QColor(255, 0, 0));
  TSynth Rack;
  TVornaForm Frame;
  Frame.setCentralWidget(new QMdiArea);
  TAForm_Synth* R = ShowRackWindowFor(&Rack, nullptr, &Frame);
  ASSERT_NE(R, nullptr);
  R->UpdateDisplay();
  EXPECT_EQ(R->SBSynth->palette().color(QPalette::Window), QColor(255, 0, 0));
  VornaApp->Colors->Assign(Before);
}

TEST_F(OptionsDialogs, TheShellPageSetsTheFileAssociations) {
  struct Case {
    // The second case keeps the associations on and switches only ".mid" off. The first case
    // registered that type, so it must now be removed and not merely left alone.
    bool Associate, Mid;
  } Cases[] = {{true, true}, {true, false}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Associate << C.Mid);
    Answer([C](QDialog* d) {
      auto* F = qobject_cast<TAForm_Options*>(d);
      F->PageControl1->setCurrentIndex(4);
      if (F->cbxAssociateFiles->isChecked() != C.Associate) Tick(F->cbxAssociateFiles);
      // The group of file types follows the main switch at once, before OK is pressed.
      EXPECT_EQ(F->gbAssociate->isEnabled(), C.Associate);
      QCheckBox* Mid = Find<QCheckBox>(d, "cbxATMID");
      if (Mid->isChecked() != C.Mid) Tick(Mid);
      Click(d, "btnOk");
    });
    ASSERT_TRUE(ExecuteOptionsDialog());
    EXPECT_EQ(VornaApp->xATMID, C.Mid);
    EXPECT_EQ(IsFileTypeRegistered(".mid", "vornamiddoc"), C.Mid);
    EXPECT_TRUE(IsFileTypeRegistered(".cmc", "vornacmcdoc"));
  }
  // With the group switched off it is greyed, and Cancel stores nothing.
  Answer([](QDialog* d) {
    auto* F = qobject_cast<TAForm_Options*>(d);
    Tick(F->cbxAssociateFiles);
    EXPECT_FALSE(F->gbAssociate->isEnabled());
    Tick(Find<QCheckBox>(d, "cbxATMID"));
    Click(d, "btnCancel");
  });
  EXPECT_FALSE(ExecuteOptionsDialog());
  // The last case left the associations on and ".mid" off; those values must survive the two
  // clicks in the cancelled dialog.
  EXPECT_TRUE(VornaApp->xAssociateFiles);
  EXPECT_FALSE(VornaApp->xATMID);
}

TEST_F(OptionsDialogs, NumbersAreKeptInRangeAndTheLastPageComesBack) {
  Answer([](QDialog* d) {
    auto* F = qobject_cast<TAForm_Options*>(d);
    // 99999 is cut to the upper limit of 16383, and the grid size of 0 set below comes back as 1.
    F->seNumUndos->setValue(99999);
    EXPECT_EQ(F->seNumUndos->value(), 16383);
    F->seGridSize->setValue(0);
    // The slider counts thousandths, so 5000 reads as 5.00.
    F->tbCPUOverloadRatio->setValue(5000);
    EXPECT_EQ(F->lblOverloadRatio->text(), "Ratio = 5.00 : 1 ( unsafe )");
    // 499 is shown rounded as 0.50 but is rated by its exact value: it is still "ultra safe",
    // while 500 is already "very safe".
    F->tbCPUOverloadRatio->setValue(499);
    EXPECT_EQ(F->lblOverloadRatio->text(), "Ratio = 0.50 : 1 ( ultra safe )");
    // Leaves the dialog on page 5, which the second run must open on.
    F->PageControl1->setCurrentIndex(5);
    Click(d, "btnOk");
  });
  ASSERT_TRUE(ExecuteOptionsDialog());
  EXPECT_EQ(VornaApp->NumUndos, 16383);
  EXPECT_EQ(VornaApp->GridSize, 1);
  EXPECT_EQ(VornaApp->CPUOverloadRatio, 499);
  Answer([](QDialog* d) {
    auto* F = qobject_cast<TAForm_Options*>(d);
    EXPECT_EQ(F->PageControl1->currentIndex(), 5);
    EXPECT_EQ(F->tbCPUOverloadRatio->value(), 499);
    Click(d, "btnCancel");
  });
  EXPECT_FALSE(ExecuteOptionsDialog());
  // Positions at the edges of the ratings: 1999 and 2000 fall on either side of one limit, 7999
  // and 8000 on either side of another. A comparison that is off by one step would change a word.
  struct Word {
    int Position;
    const char* Text;
  } Words[] = {{400, "ultra safe"}, {500, "very safe"}, {1999, "safe"}, {2000, "pushing CPU"},
               {7999, "unsafe"},    {8000, "total overload"}};
  for (const Word& W : Words) EXPECT_STREQ(OverloadRatioWord(W.Position * 0.001), W.Text) << W.Position;
}

TEST_F(OptionsDialogs, DefaultsShowTheBuiltInValuesAndCancelPutsTheOldOnesBack) {
  // What the start-up of later main windows reads stays as the tests set it.
  VornaApp->cpuRunTest = false;
  VornaApp->xAssociateFiles = false;
  // 99 has to differ from the built-in number of undos, or the check after Defaults would not show
  // a change.
  VornaApp->NumUndos = 99;
  VornaApp->xClearWTOnNewSong = false;
  Answer([](QDialog* d) {
    auto* F = qobject_cast<TAForm_Options*>(d);
    EXPECT_EQ(F->seNumUndos->value(), 99);
    Click(d, "btnDefaults");
    // Only the difference from 99 is checked, so the built-in number can change without breaking
    // this test.
    EXPECT_NE(F->seNumUndos->value(), 99);
    EXPECT_TRUE(Find<QCheckBox>(d, "cbxClearWTOnNewSong")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(d, "cbxRunTests")->isChecked());
    Click(d, "btnCancel");
  });
  EXPECT_FALSE(ExecuteOptionsDialog());
  // Defaults had altered what the dialog showed; after Cancel the application must still hold the
  // four values set at the start.
  EXPECT_EQ(VornaApp->NumUndos, 99);
  EXPECT_FALSE(VornaApp->xClearWTOnNewSong);
  EXPECT_FALSE(VornaApp->cpuRunTest);
  EXPECT_FALSE(VornaApp->xAssociateFiles);
}

TEST_F(OptionsDialogs, TheMainWindowOffersApplicationOptions) {
  TAForm_VozivArudide Main(nullptr);
  QAction* A = Main.findChild<QAction*>("Application1");
  ASSERT_NE(A, nullptr);
  EXPECT_TRUE(A->isEnabled());
  Answer([](QDialog* d) {
    // The object name proves that the menu item leads to the options dialog and not to some other
    // one.
    EXPECT_EQ(d->objectName(), "AForm_Options");
    Click(d, "btnCancel");
  });
  // Comes last because triggering does not return until the dialog has been answered, so the
  // answer must already be queued.
  A->trigger();
}

}  // namespace
