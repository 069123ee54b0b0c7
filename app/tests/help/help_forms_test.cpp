// Every Help button and Help menu item of the program's forms is enabled
// and opens the page of its form's help context, worked as the user works
// them (by objectName, with mouse clicks and menu triggers). The contexts
// met on the way are checked to have pages of their own.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/engineconnect.h"
#include "app/seams.h"
#include "app/tests/help/enginedialogcases.h"
#include "app/tests/help/helptestsupport.h"
#include "designer/tcdesignhost.h"
#include "designer/ui/designerwindow.h"
#include "designer/ui/panel/paneldialogs.h"
#include "designer/ui/structure/kqcolorsdialog.h"
#include "effects/ui/filterdesigner.h"
#include "engine/drivers/listaudiodriver.h"
#include "engine/soundengine.h"
#include "engine/ui/audiosetup.h"
#include "engine/ui/enginesetup.h"
#include "engine/ui/oscilloscope.h"
#include "engine/ui/streamtodisk.h"
#include "foundation/app/vornaapp.h"
#include "foundation/app/vornacolors.h"
#include "foundation/ui/colorsdialog.h"
#include "foundation/ui/controls/formatdialogs.h"
#include "foundation/ui/help/helpwindow.h"
#include "foundation/ui/qnforms.h"
#include "modular/kqfactory.h"
#include "modular/kqlist.h"
#include "modular/panel/kqguicontrol.h"
#include "rack/cardevents.h"
#include "rack/rack/cardregistry.h"
#include "rack/rack/synth.h"
#include "rack/ui/cardwindow.h"
#include "rack/ui/cpuusage.h"
#include "rack/ui/rackwindow.h"
#include "rack/ui/rackwindows.h"
#include "rack/ui/tonecellpanel.h"
#include "rack/ui/tonecellprops.h"
#include "sampler/model/sampler.h"
#include "sampler/ui/samplerdlgs.h"
#include "sampler/ui/samplerwindow.h"
#include "sequencer/song/audiorepository.h"
#include "sequencer/song/sequencer.h"
#include "studio/projects/project.h"
#include "studio/projects/projecthooks.h"
#include "studio/projects/projectlist.h"
#include "studio/ui/edittools/edittooldialogs.h"
#include "studio/ui/eventtable/eventtable.h"
#include "studio/ui/edittools/toolsdialog.h"
#include "studio/ui/mainform/vornamainform.h"
#include "studio/ui/options/newsongdialog.h"
#include "studio/ui/options/optionsdialog.h"
#include "studio/ui/options/projsettingsdialog.h"
#include "studio/ui/project/projectwindow.h"
#include "studio/ui/projectwindowfactory.h"
#include "studio/ui/songdialogs/aboutdialogs.h"
#include "studio/ui/songdialogs/harmonydialogs.h"
#include "studio/ui/songdialogs/importmididialog.h"
#include "studio/ui/songdialogs/instrdialog.h"
#include "studio/ui/songdialogs/keyboardform.h"
#include "studio/ui/songdialogs/limiterdialog.h"
#include "studio/ui/songdialogs/markersdialog.h"
#include "studio/ui/songdialogs/meterkeydialogs.h"
#include "studio/ui/songdialogs/metronomedialogs.h"
#include "studio/ui/songdialogs/notevalues.h"
#include "studio/ui/songdialogs/projectinfodialog.h"
#include "studio/ui/songdialogs/quantizedialogs.h"
#include "studio/ui/songdialogs/randomizedialog.h"
#include "studio/ui/songdialogs/repositorydialogs.h"
#include "studio/ui/songdialogs/sysxdialogs.h"
#include "studio/ui/views/trackeditor.h"
#include "waveeditor/ui/audiofileformatdlg.h"
#include "waveeditor/ui/encoderoptions.h"
#include "waveeditor/ui/exportformatdlg.h"
#include "waveeditor/ui/exporttoaudiodlg.h"
#include "waveeditor/ui/wavedialogs.h"
#include "waveeditor/ui/waveedmain.h"

namespace {

// Run before a click or trigger, so that a help window found afterwards is one the click opened.
// Without an open window the delete does nothing. The second step carries out pending deleteLater
// calls, which would otherwise wait for an event loop.
void CloseHelp() {
  delete CurrentHelpWindow();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Takes out the mnemonic marks and outer blanks, so "&Help" compares equal to "Help".
QString Plain(QString Text) { return Text.remove('&').trimmed(); }

// The text must be exactly "Help" after cleaning; "Help..." does not match. Buttons without an
// objectName are passed over, since failures are reported by that name.
bool IsHelpButton(const QAbstractButton* B) { return Plain(B->text()) == "Help" && !B->objectName().isEmpty(); }

// Help menu entries that are no help pages: the about box and the ways to
// reach the author.
bool IsHelpEntry(const QAction* A) {
  const QString T = Plain(A->text());
  // Separators and submenu titles open nothing themselves, so they are left out too. The two
  // prefix tests catch whole families of entries, and the "mail" test ignores case, so "E-Mail"
  // and "Send mail" both drop out.
  return !A->isSeparator() && !A->menu() && !T.startsWith("About") && T != "Contact" && !T.startsWith("Go to") &&
         T != "Homepage" && !T.contains("mail", Qt::CaseInsensitive);
}

// Gathers entries from two places: the direct actions of menus titled "Help", then named actions
// whose own text is "Help". An action can be found both ways, so the second pass looks it up in
// Out first; otherwise it would be triggered and counted twice.
std::vector<QAction*> HelpMenuEntries(QWidget* Form) {
  std::vector<QAction*> Out;
  for (QMenu* M : Form->findChildren<QMenu*>())
    if (Plain(M->title()) == "Help")
      for (QAction* A : M->actions())
        if (IsHelpEntry(A)) Out.push_back(A);
  // Help entries of a tool bar (the designer's "Help" button).
  for (QAction* A : Form->findChildren<QAction*>())
    if (Plain(A->text()) == "Help" && !A->objectName().isEmpty() && !A->menu() &&
        std::find(Out.begin(), Out.end(), A) == Out.end())
      Out.push_back(A);
  return Out;
}

// Make is a factory and not a finished widget, so Walk can build a form when its turn comes and
// destroy it before the next one.
struct TFormCase {
  const char* Name;
  std::function<QWidget*()> Make;
};

// Contexts the walk met: each test checks its forms passed the ones they
// name.
std::set<Integer>& MetContexts() {
  // One set serves the whole process and is not emptied between tests, so contexts add up over a
  // run.
  static std::set<Integer> S;
  return S;
}

// Works every Help button and Help menu item of Form; answers how many.
int WalkHelp(QWidget* Form, const std::string& Name) {
  // A form must be shown before simulated mouse clicks can work its buttons as a user would.
  Form->show();
  const Integer Want = HelpContextOf(Form);
  int Count = 0;
  // ASSERT_NE returns from this lambda alone: when no help window opened, the failure is recorded,
  // Count stays as it was and the walk goes on with the next button or entry.
  auto Check = [&](const std::string& What) {
    SCOPED_TRACE(Name + ": " + What);
    THelpWindow* W = CurrentHelpWindow();
    ASSERT_NE(W, nullptr) << "no help window opened";
    EXPECT_TRUE(W->isVisible());
    // The context is taken from the window that opened, not from the form, so the set records what
    // was really shown.
    MetContexts().insert(W->Context());
    ExpectPageOpensAt(W->Context());
    CloseHelp();
    ++Count;
  };
  // The search is recursive, so buttons on nested panels and tab pages are found as well.
  for (QAbstractButton* B : Form->findChildren<QAbstractButton*>()) {
    if (!IsHelpButton(B)) continue;
    EXPECT_TRUE(B->isEnabled()) << Name << " " << B->objectName().toStdString() << " is disabled";
    CloseHelp();
    // The button may sit in another top-level window owned by Form, which Form->show() does not
    // bring up.
    B->window()->show();
    QTest::mouseClick(B, Qt::LeftButton);
    // The expected context is looked up from the button itself, which may give another topic than
    // the form as a whole. The null test only guards the comparison; Check reports a missing
    // window.
    if (CurrentHelpWindow()) EXPECT_EQ(CurrentHelpWindow()->Context(), HelpContextOf(B));
    Check(B->objectName().toStdString());
  }
  for (QAction* A : HelpMenuEntries(Form)) {
    EXPECT_TRUE(A->isEnabled()) << Name << " " << A->text().toStdString() << " is disabled";
    CloseHelp();
    // A disabled action ignores trigger(), so it fails twice: once for being disabled and once in
    // Check for the missing window.
    A->trigger();
    // A form whose context is 0 or less names no topic to compare with; Check still requires that
    // the page shown exists.
    if (CurrentHelpWindow() && Want > 0) EXPECT_EQ(CurrentHelpWindow()->Context(), Want);
    Check(A->text().toStdString());
  }
  // Counts the buttons and entries that really opened a help window, so 0 means either that none
  // were found or that none worked.
  return Count;
}

// Gives each test a new song and the registered cards. Walk takes a list of form factories and,
// for each, builds the form, works its help through WalkHelp and destroys it; the test then looks
// in MetContexts() for the numbers it names.
class HelpForms : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterBuiltinCards();
    Song.NewSong();
  }
  // Runs even when a failed ASSERT ended the test early, so no help window is left over for the
  // next test.
  void TearDown() override { CloseHelp(); }
  void Walk(const std::vector<TFormCase>& Cases) {
    for (const TFormCase& C : Cases) {
      // The form is owned here and dies at the end of the turn. A null form ends Walk at once,
      // leaving out the later cases, but the test body continues with its context checks.
      std::unique_ptr<QWidget> Form(C.Make());
      ASSERT_NE(Form, nullptr) << C.Name;
      EXPECT_GT(WalkHelp(Form.get(), C.Name), 0) << C.Name << " has no Help button or menu item";
      // The help window is closed while the form still exists, because the form is destroyed right
      // after this.
      CloseHelp();
    }
  }
  // Forms borrow this song by pointer. They are destroyed inside Walk, so the song outlives them.
  TSequencer Song;
};

TEST_F(HelpForms, EveryFoundationSamplerAndMonitorFormsHelpOpensItsPage) {
  Walk({
      {"AForm_ConvertFormat", [] { return new TAForm_ConvertFormat; }},
      {"AForm_Colors", [] { return new TAForm_Colors(*VornaApp->Colors); }},
      {"frmBankInstruments", [] { return new TfrmBankInstruments; }},
      {"frmImportSF2", [] { return new TfrmImportSF2; }},
      {"AForm_Samples", [] { return new TAForm_Samples; }},
      {"frmOscilloscope1", [] { return new TfrmOscilloscope1; }},
  });
  // WalkHelp compares a page with the context the form itself gives, so a form with a wrong but
  // existing context would pass there. Naming the numbers catches that; 1285, for example, is what
  // the F1 test expects of TAForm_ConvertFormat.
  EXPECT_TRUE(MetContexts().count(1285) && MetContexts().count(1341) && MetContexts().count(1059) &&
              MetContexts().count(1073));
}

TEST_F(HelpForms, EveryWaveEditorFormsHelpOpensItsPage) {
  // One form class serves three cases. Mode has to be set before SetupForMode, which sets the form
  // up for that mode.
  auto Scale = [](Byte Mode) {
    auto* D = new TAForm_Scale;
    D->Mode = Mode;
    D->SetupForMode();
    return D;
  };
  Walk({
      {"AForm_Fade", [] { return new TAForm_Fade; }},
      {"AForm_Scale quantize", [&] { return Scale(0); }},
      {"AForm_Scale scale", [&] { return Scale(1); }},
      {"AForm_Scale noise", [&] { return Scale(2); }},
      {"AForm_MP3FormatOptions", [] { return new TAForm_MP3FormatOptions; }},
      {"AForm_LameOptions", [] { return new TAForm_LameOptions; }},
      {"AForm_OggVorbis", [] { return new TAForm_OggVorbis; }},
      {"AForm_ExportFormat", [] { return new TAForm_ExportFormat; }},
      {"AForm_AudioFileFormat", [] { return new TAForm_AudioFileFormat; }},
      {"AForm_ExportToAudioFile", [] { return new TAForm_ExportToAudioFile; }},
      {"AForm_WaveEditor", [] { return new TAForm_WaveEditor; }},
  });
  // Checked one by one, so a failure prints the number that is missing.
  for (Integer C : {1290, 1292, 1286, 1284}) EXPECT_TRUE(MetContexts().count(C)) << C;
}

TEST_F(HelpForms, EverySongAndEditToolDialogsHelpOpensItsPage) {
  // A lambda cannot capture the member Song by name, so the cases copy this pointer instead.
  TSequencer* S = &Song;
  Walk({
      {"AForm_Options", [] { return new TAForm_Options; }},
      {"AForm_ProjSettings", [S] { return new TAForm_ProjSettings(S); }},
      {"AForm_NewSong", [] { return new TAForm_NewSong; }},
      {"AForm_ProjectInfo", [] { return new TAForm_ProjectInfo; }},
      {"frmImportMidiFile", [] { return new TfrmImportMidiFile; }},
      {"AForm_Randomize", [S] { return new TAForm_Randomize(S); }},
      {"AForm_NoteValues", [] { return new TAForm_NoteValues; }},
      {"AForm_Limiter", [] { return new TAForm_Limiter; }},
      {"AForm_ChordSequence", [] { return new TAForm_ChordSequence; }},
      {"AForm_NoteTable", [] { return new TAForm_NoteTable; }},
      {"AForm_Harmony", [] { return new TAForm_Harmony; }},
      {"AForm_Quantize", [] { return new TAForm_Quantize(120); }},
      {"AForm_RhythmQuantize", [] { return new TAForm_RhythmQuantize(120); }},
      {"AForm_Instr", [] { return new TAForm_Instr; }},
      {"AForm_Metronome", [] { return new TAForm_Metronome; }},
      {"AForm_MeterKeys", [] { return new TAForm_MeterKeys; }},
      {"AForm_MeterKeyList", [S] { return new TAForm_MeterKeyList(S); }},
      {"AForm_Snap", [] { return new TAForm_Snap(120); }},
      {"AForm_Marker", [] { return new TAForm_Marker; }},
      {"AForm_Markers", [] { return new TAForm_Markers; }},
      {"AForm_EditSysXBytes", [] { return new TAForm_EditSysXBytes; }},
      {"AForm_SysX", [S] { return new TAForm_SysX(S); }},
      {"AForm_Tools", [] { return new TAForm_Tools; }},
      {"AForm_BeatCalculator", [S] { return new TAForm_BeatCalculator(S); }},
      {"TAForm_Transpose", [] { return new TAForm_Transpose; }},
      {"TAForm_TimeShift", [] { return new TAForm_TimeShift; }},
      {"TAForm_LengthPct", [] { return new TAForm_LengthPct; }},
      {"TAForm_LengthFixed", [] { return new TAForm_LengthFixed; }},
      {"TAForm_ScaleVelocity", [] { return new TAForm_ScaleVelocity; }},
      {"TAForm_Paste", [] { return new TAForm_Paste; }},
      {"TAForm_DeleteOptions", [] { return new TAForm_DeleteOptions; }},
      {"TAForm_AddCtrl", [] { return new TAForm_AddCtrl; }},
      {"TAFormTimebase", [] { return new TAFormTimebase; }},
      {"TAForm_GetValue", [] { return new TAForm_GetValue; }},
      {"TAForm_GetTicks", [] { return new TAForm_GetTicks; }},
  });
  // These are 23 numbers for 35 forms: they must turn up, but the list is not the full set. The
  // remaining forms are still held to their own context by WalkHelp.
  for (Integer C : {1036, 1040, 1070, 1013, 1022, 1031, 1033, 1034, 1035, 1017, 1018, 1038, 1041, 1066, 1067, 1019,
                    1020, 1027, 1028, 1023, 1039, 1064, 1063})
    EXPECT_TRUE(MetContexts().count(C)) << C;
}

TEST_F(HelpForms, KeyboardSynthSettingsAndAudioFilesHelpOpenTheirPages) {
  // The rack, the settings and the file list are declared ahead of Walk because the dialogs are
  // built on them and must not outlive them.
  TSynth Rack;
  Rack.Initialize();
  TSynthSettings Settings;
  TAudioFilesList Files(&Song);
  TSequencer* S = &Song;
  Walk({
      {"AForm_Keyboard", [S] { return new TAForm_Keyboard(S, nullptr); }},
      {"AForm_ThreadPriority", [&] { return new TAForm_ThreadPriority(&Rack, Settings); }},
      {"AForm_AudioFiles", [&] { return new TAForm_AudioFiles(&Files); }},
      {"AForm_FilterDesigner", [] { return new TAForm_FilterDesigner; }},
  });
  for (Integer C : {1044, 1037, 1041}) EXPECT_TRUE(MetContexts().count(C)) << C;
}

TEST_F(HelpForms, DesignerDialogsHelpOpensTheirPages) {
  // A list with nothing added to it is enough, since the walk works nothing but the dialogs' help.
  TKQList List(nullptr);
  Walk({
      {"TAForm_TCDesignInfo", [] { return new TAForm_TCDesignInfo; }},
      {"TfrmControlOrders", [&] { return new TfrmControlOrders(List); }},
      {"TfrmTCDColors", [] { return new TfrmTCDColors(*VornaApp); }},
  });
  for (Integer C : {1265, 1315, 1205}) EXPECT_TRUE(MetContexts().count(C)) << C;
}

// F1 opens the help of the window that has the focus, also of the windows
// without a Help button.
TEST_F(HelpForms, F1OpensTheHelpOfTheFocusedWindow) {
  // The program installs the F1 handling in main(), which does not run here, so the test has to do
  // it.
  InstallHelpKey();
  TSynth Rack;
  Rack.Initialize();
  // The song windows are MDI children of a project window.
  TVornaForm Frame;
  Frame.setCentralWidget(new QMdiArea);
  Frame.show();
  // The expected contexts are written out as numbers, because these windows are checked through
  // the key and some have no Help button to ask.
  const std::vector<std::pair<Integer, std::function<QWidget*()>>> Cases = {
      {1061, [&] { return new TAForm_CPUUsage(&Rack); }},
      {1081, [] { return new TAForm_StreamToDisk; }},
      {1285, [] { return new TAForm_ConvertFormat; }},
      {1008, [&] { return new TAForm_TrackEditor(&Frame); }},
      {1011, [&] { return new TAForm_EventTable(&Frame); }},
      {1012, [&] { return new TAform_tempos(&Frame); }},
  };
  for (const auto& [Context, Make] : Cases) {
    SCOPED_TRACE(Context);
    // Some of these windows have Frame as their parent. Deleting a child takes it off its parent's
    // list, so Frame does not delete it a second time.
    std::unique_ptr<QWidget> Form(Make());
    Form->show();
    // Keyboard focus belongs to the active window, so the form is made active before a widget in
    // it is given the focus.
    QApplication::setActiveWindow(Form.get());
    // focusWidget() is null when no child has taken the focus; the form itself then gets the key.
    QWidget* Target = Form->focusWidget() ? Form->focusWidget() : Form.get();
    Target->setFocus();
    QTest::keyClick(Target, Qt::Key_F1);
    ASSERT_NE(CurrentHelpWindow(), nullptr);
    EXPECT_EQ(CurrentHelpWindow()->Context(), Context);
    ExpectPageOpensAt(Context);
    CloseHelp();
  }
}

// Help > Contents of the main window opens the contents page, whose links
// reach the pages.
TEST_F(HelpForms, MainWindowHelpContentsOpensTheContentsPage) {
  // Built without the engine client that the program passes in, as opening the contents page does
  // not depend on one. The form has no owner here and is deleted at the end.
  auto* Form = new TAForm_VozivArudide();
  Form->show();
  QAction* Contents = Form->findChild<QAction*>("Contents1");
  ASSERT_NE(Contents, nullptr);
  EXPECT_TRUE(Contents->isEnabled());
  Contents->trigger();
  THelpWindow* W = CurrentHelpWindow();
  ASSERT_NE(W, nullptr);
  EXPECT_EQ(W->objectName(), "HelpWindow");
  EXPECT_EQ(W->Context(), kHelpContents);
  EXPECT_EQ(W->Browser()->documentTitle(), "Contents");
  EXPECT_TRUE(ShownText().contains("Using the help"));
  EXPECT_EQ(QString::fromStdString(Form->HelpFile()), QString::fromStdString(HelpFolder() + "index.html"));
  delete Form;
}

}  // namespace

namespace {

// Runs Open and works the help of every modal dialog it brings up, closing
// each (Cancel) once done; answers the first dialog's name ("" when none
// came up).
std::string WalkModal(const std::function<void()>& Open) {
  std::vector<std::string> Names;
  QTimer Poll;
  Poll.setInterval(10);
  QObject::connect(&Poll, &QTimer::timeout, [&Names] {
    auto* D = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!D || D->property("helpWalked").toBool()) return;
    // Marked before the walk starts, because the walk may process events and let the timer fire
    // again while this dialog is still the active one; it would then be walked twice.
    D->setProperty("helpWalked", true);
    const std::string Name = D->objectName().toStdString();
    Names.push_back(Name);
    EXPECT_GT(WalkHelp(D, Name), 0) << Name << " has no Help button";
    D->reject();
  });
  // Must start before Open, which blocks as soon as a dialog is up.
  Poll.start();
  Open();
  Poll.stop();
  return Names.empty() ? std::string() : Names.front();
}

// Makes a new module that the caller owns, or returns null when the class is not in the catalogue
// or has no Create function.
TKQBAse* ModuleOfClass(const char* ClassName) {
  for (const TKQModuleType& T : KQModuleTypes())
    if (std::string(T.ClassName) == ClassName && T.Create) return T.Create();
  return nullptr;
}

}  // namespace

TEST_F(HelpForms, DesignerPanelDialogsHelpOpensTheirPages) {
  std::unique_ptr<TKQBAse> Fader(ModuleOfClass("TKQFader"));
  // A dynamic_cast of null gives null, so the one check below covers both a missing class and a
  // module that is no panel control.
  auto* Control = dynamic_cast<TKQGuiControl*>(Fader.get());
  ASSERT_NE(Control, nullptr);
  std::unique_ptr<TKQBAse> Sine(ModuleOfClass("TKQSineOscillator"));
  ASSERT_NE(Sine, nullptr);
  TKQList List(nullptr);
  // The returned name shows which dialog really came up; an empty one would mean that none did.
  EXPECT_EQ(WalkModal([&] { ShowPanelControlAppearance(*Control); }), "frmPanelControl");
  EXPECT_EQ(WalkModal([&] { ShowProcessorProperties(*Sine); }), "AForm_KQProperties");
  EXPECT_EQ(WalkModal([&] { EditPanelProperties(List); }), "frmKQPanelProperties");
  // The appearance dialog shows the topic of the control it edits.
  EXPECT_TRUE(MetContexts().count(Fader->HelpId));
  EXPECT_TRUE(MetContexts().count(1077));
  // A module's "Help..." in the structure editor asks the designer's help
  // hook for the module's context; the hook opens the help without set-up.
  ASSERT_TRUE(bool(DesignerWindowHooks().ShowHelp));
  DesignerWindowHooks().ShowHelp(Sine->HelpId);
  ASSERT_NE(CurrentHelpWindow(), nullptr);
  EXPECT_EQ(CurrentHelpWindow()->Context(), Sine->HelpId);
  // The page text is checked besides the number, which shows that the context leads to the right
  // topic.
  EXPECT_TRUE(ShownText().contains("Sine"));
}

// The engine's setup dialogs on the program's own engine client.
TEST_F(HelpForms, EngineSetupDialogsHelpOpensTheirPages) {
  // The first start asks for the devices in the engine's setup dialog.
  int Connected = -1;
  // Connecting runs inside WalkModal because the set-up dialog would otherwise wait for a user.
  // When no dialog comes up the walk does nothing, so the returned name is not checked.
  WalkModal([&] { Connected = ConnectEngine(); });
  // A machine without a usable engine skips the test instead of failing it.
  if (Connected != 0) GTEST_SKIP() << "no sound engine here";
  TKQSoundEngine* Engine = SoundEngine();
  ASSERT_NE(Engine, nullptr);
  // Null when the engine uses another kind of audio driver. EngineSetupDialogCases makes the same
  // cast and then leaves out the two device-list dialogs, so their contexts must not be demanded
  // below.
  auto* List = dynamic_cast<TKQListAudioDriver*>(Engine->AudioDriver());
  std::vector<TFormCase> Cases;
  for (auto& [Name, Make] : EngineSetupDialogCases(Engine)) Cases.push_back({Name, Make});
  Walk(Cases);
  // These two belong to the dialogs that are present with any driver. Contexts 1298 and 1297 are
  // demanded only with a list audio driver, and 1300 only with a MIDI driver.
  for (Integer C : {1309, 1354}) EXPECT_TRUE(MetContexts().count(C)) << C;
  if (List) EXPECT_TRUE(MetContexts().count(1298) && MetContexts().count(1297));
  if (Engine->MidiDriver()) EXPECT_TRUE(MetContexts().count(1300));
  // The dialogs walked depend on the machine, so the output tells which drivers a passing run
  // covered.
  std::printf("engine dialogs: audio %s, midi %s\n", List ? "yes" : "no", Engine->MidiDriver() ? "yes" : "no");
  // Comes last, since the dialogs were built on this engine and its drivers; Walk has destroyed
  // them by now.
  DisconnectEngine();
}

// A card's "Help ..." in the rack window's card menu opens that card's page.
TEST_F(HelpForms, CardMenuHelpOpensTheCardsPage) {
  TSynth Rack;
  Rack.Initialize();
  TVornaForm Frame;
  Frame.setCentralWidget(new QMdiArea);
  Frame.resize(900, 640);
  Frame.show();
  TAForm_Synth* W = ShowRackWindowFor(&Rack, &Song, &Frame);
  ASSERT_NE(W, nullptr);
  const Integer ID = Rack.NextCardID();
  ASSERT_TRUE(Rack.AddCard("KQSTRING1LIB.DLL", 40, 40, ID, false));
  // A null Slot stands for the rack's master card, whose slot the loop has to find first.
  struct TCase {
    TToneCellSlot* Slot;
    Integer Context;
  };
  const TCase Cases[] = {{Rack.FindSlotByID(ID), 1218}, {nullptr, 1264}};
  for (const TCase& C : Cases) {
    TToneCellSlot* S = C.Slot;
    // Tries the IDs from 0 to 999 and stops at the first slot whose card is the rack's master
    // card; if none matches, S stays null and the next check fails.
    if (!S)
      for (Integer i = 0; i < 1000 && !S; ++i)
        if (TToneCellSlot* X = Rack.FindSlotByID(i); X && CardOf(X->Card) == Rack.MasterCard()) S = X;
    ASSERT_NE(S, nullptr);
    auto* Panel = static_cast<TToneCellPanel*>(S->Panel);
    ASSERT_NE(Panel, nullptr);
    // Checked before the menu is used, so a wrong number in the card can be told from a menu that
    // passes on the wrong one.
    EXPECT_EQ(CardOf(S->Card)->FHelpContext, C.Context);
    // A right click near the panel's top left corner opens the card menu.
    QTest::mouseClick(Panel, Qt::RightButton, {}, QPoint(10, 4));
    QMenu* Menu = W->findChild<QMenu*>("pmToneCells");
    ASSERT_NE(Menu, nullptr);
    // The menu has to be on screen, because the entry is then clicked by its position.
    ASSERT_TRUE(Menu->isVisible());
    QAction* Help = Menu->findChild<QAction*>("miTCHelp");
    ASSERT_NE(Help, nullptr);
    EXPECT_TRUE(Help->isEnabled());
    // Clicks the middle of the entry's rectangle instead of calling trigger(), so the menu's own
    // mouse handling is tested too.
    QTest::mouseClick(Menu, Qt::LeftButton, {}, Menu->actionGeometry(Help).center());
    ASSERT_NE(CurrentHelpWindow(), nullptr);
    EXPECT_EQ(CurrentHelpWindow()->Context(), C.Context);
    ExpectPageOpensAt(C.Context);
    CloseHelp();
    // Closed here so the right click on the next card starts without an open menu.
    Menu->hide();
  }
  // The rack's windows go while Rack still exists; Rack is a local that ends with the test.
  RemoveRackWindows(&Rack);
}



// The start-up question about file associations has Help: it opens the
// question's page and leaves the question open for the answer.
TEST_F(HelpForms, AssociationQuestionsHelpOpensItsPageAndKeepsTheQuestion) {
  // Makes ShowConfirmation bring up a real message box, which the timer below can work.
  InstallQtMessageHandlers();
  bool HelpShown = false, StillAsked = false;
  QTimer Poll;
  Poll.setInterval(10);
  // Works in two steps. The first tick that finds the box clicks Help; after the help has opened
  // with context 1280, a later tick notes whether the box is still visible and answers No.
  QObject::connect(&Poll, &QTimer::timeout, [&] {
    auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!Box) return;
    if (!HelpShown) {
      auto* Help = Box->findChild<QAbstractButton*>("btnHelp");
      ASSERT_NE(Help, nullptr);
      QTest::mouseClick(Help, Qt::LeftButton);
      HelpShown = CurrentHelpWindow() && CurrentHelpWindow()->Context() == 1280;
      return;
    }
    StillAsked = Box->isVisible();
    QTest::mouseClick(Box->button(QMessageBox::No), Qt::LeftButton);
  });
  Poll.start();
  // Blocks until the timer has answered the box, so the three results are ready when it returns.
  const bool Yes = ShowConfirmation("Associate files with application so that you can open them from Explorer ?", 1280);
  Poll.stop();
  // The handlers are global, so they are taken out again for the tests that follow.
  SetConfirmationHandler(nullptr);
  SetErrorMessageHandler(nullptr);
  EXPECT_FALSE(Yes);
  EXPECT_TRUE(HelpShown);
  EXPECT_TRUE(StillAsked);
  ExpectPageOpensAt(1280);
}

// The designer window, opened as the design card's menu entry opens it:
// its tool bar's Help opens the designer's page.
TEST_F(HelpForms, DesignerWindowsHelpOpensTheDesignersPage) {
  TToneCellFactory Factory = ToneCellFactory("NewCardForDesignHost");
  ASSERT_NE(Factory, nullptr);
  // The factory returns a handle; CardOf gets the card behind it, which the test then owns.
  std::unique_ptr<TToneCell> Card(CardOf(Factory()));
  ASSERT_NE(Card, nullptr);
  // The card gets its sample rate and parameters before the menu command that opens its designer
  // window.
  Card->SetSampleRate(44100, 1);
  Card->SetupParameters();
  Card->HandleMessage(kCardMsgMenuCommand1, 0, 0, 0, 0);
  auto* Host = dynamic_cast<TToneCellDesignHost*>(Card.get());
  ASSERT_NE(Host, nullptr);
  // Set once the menu command has opened the window, so a null here means the command did nothing.
  auto* W = static_cast<QWidget*>(Host->Designer);
  ASSERT_NE(W, nullptr);
  EXPECT_GT(WalkHelp(W, "TAForm_MasterStructureDlg"), 0);
  EXPECT_TRUE(MetContexts().count(1205));
}

// A project window's Help > Contents opens the contents page too.
TEST_F(HelpForms, ProjectWindowHelpContentsOpensTheContentsPage) {
  // Canned answers: a question asked while the project list closes would otherwise wait for a
  // user.
  SetConfirmationHandler([](const std::string&) { return false; });
  ProjectDialogs().AskSaveChanges = [](const std::string&) { return TSaveAnswer::No; };
  // Has to be in place before NewProject, so that the project gets a real window as its main form.
  InstallProjectWindowFactory();
  {
    // List ends with this block, before the factory and the answers it may still need are taken
    // back.
    TProjectList List(nullptr);
    ASSERT_TRUE(List.NewProject());
    auto* Project = dynamic_cast<TVornaProject*>(List.GetProject(0));
    ASSERT_NE(Project, nullptr);
    auto* Window = dynamic_cast<TAForm_Main*>(Project->MainForm());
    ASSERT_NE(Window, nullptr);
    QAction* Contents = Window->findChild<QAction*>("actHelpContents");
    ASSERT_NE(Contents, nullptr);
    EXPECT_TRUE(Contents->isEnabled());
    Contents->trigger();
    ASSERT_NE(CurrentHelpWindow(), nullptr);
    EXPECT_EQ(CurrentHelpWindow()->Context(), kHelpContents);
    EXPECT_EQ(CurrentHelpWindow()->Browser()->documentTitle(), "Contents");
    CloseHelp();
  }
  SetProjectWindowFactory(nullptr);
  ProjectDialogs().AskSaveChanges = nullptr;
  SetConfirmationHandler(nullptr);
}

// The sampler window has no Help button: F1 opens its topic, and on a page
// of the zone editor the page's own topic.
TEST_F(HelpForms, F1OnTheSamplerAndItsZonePagesOpensTheirTopics) {
  InstallHelpKey();
  TSampler Sampler;
  TSynth Rack(nullptr, &Song, &Sampler);
  // The sampler reaches the rack's cards through this function. It holds a reference to Rack, so
  // it must be dropped before Rack is destroyed.
  Sampler.SetRack(&Rack, [&Rack](Integer Code, intptr_t P1, intptr_t P2, intptr_t P3, intptr_t P4) {
    Rack.BroadcastMessage(Code, P1, P2, P3, P4);
  });
  Song.SetSynthMaster(&Rack);
  Song.SetSampler(&Sampler);
  // Initialized after the rack, the sampler and the song have been linked to each other.
  Rack.Initialize();
  {
    TVornaForm Frame;
    Frame.setCentralWidget(new QMdiArea);
    Frame.show();
    TAForm_Sampler* W = ShowSamplerWindow(&Sampler, &Song, &Frame);
    ASSERT_NE(W, nullptr);
    QTest::keyClick(W, Qt::Key_F1);
    ASSERT_NE(CurrentHelpWindow(), nullptr);
    EXPECT_EQ(CurrentHelpWindow()->Context(), 1082);
    ExpectPageOpensAt(1082);
    CloseHelp();
    auto* Pages = W->findChild<QTabWidget*>("PG_InstrSample");
    ASSERT_NE(Pages, nullptr);
    // At least 11 pages share the nine topics expected below, so some pages must have a topic in
    // common.
    ASSERT_GT(Pages->count(), 10);
    std::set<Integer> Seen;
    for (int i = 0; i < Pages->count(); ++i) {
      QWidget* Page = Pages->widget(i);
      // The topic comes from a dynamic property of the page. A page without it gives 0, which is
      // not among the expected topics and so fails the final comparison.
      const Integer Want = Page->property("HelpContext").toInt();
      // The key goes straight to the page; its tab is not brought to the front first.
      QTest::keyClick(Page, Qt::Key_F1);
      ASSERT_NE(CurrentHelpWindow(), nullptr) << i;
      EXPECT_EQ(CurrentHelpWindow()->Context(), Want) << i;
      ExpectPageOpensAt(Want);
      Seen.insert(Want);
      CloseHelp();
    }
    // The sets must be equal, so a topic that is missing fails just as an unexpected one does.
    EXPECT_EQ(Seen, (std::set<Integer>{1343, 1344, 1345, 1346, 1347, 1348, 1349, 1350, 1351}));
    // The window goes while the sampler, the song and the frame it was opened with still exist.
    delete W;
  }
  // Song belongs to the fixture and outlives Rack and Sampler, so it must let go of both before
  // they are destroyed.
  Song.SetSynthMaster(nullptr);
  Song.SetSampler(nullptr);
  // Rack was declared after Sampler and is destroyed first; without this the sampler would still
  // hold a pointer and a function that refer to it.
  Sampler.SetRack(nullptr, nullptr);
}
