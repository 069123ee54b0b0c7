// Every dialog and window the program opens shows its texts whole at the
// default font: no label, button, line edit, combo box, tab, column header
// or caption whose text is cut or wider than the room its widget gives it.
// Each window is opened as the program opens it, with a song's or a card's
// values in it where it shows them, every tab page in turn; a picture of
// each lands in build/screenshots/textfit_<name>.png.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/engineconnect.h"
#include "app/seams.h"
#include "app/wiring.h"
#include "designer/tcdesignhost.h"
#include "designer/ui/designerwindow.h"
#include "designer/ui/panel/paneldialogs.h"
#include "designer/ui/panel/panelwindow.h"
#include "designer/ui/structure/kqcolorsdialog.h"
#include "designer/ui/structure/kqstructuredlg.h"
#include "effects/ui/filterdesigner.h"
#include "app/tests/help/enginedialogcases.h"
#include "engine/drivers/listaudiodriver.h"
#include "engine/soundengine.h"
#include "engine/ui/audiosetup.h"
#include "engine/ui/enginesetup.h"
#include "engine/ui/mixersdlg.h"
#include "engine/ui/oscilloscope.h"
#include "engine/ui/streamtodisk.h"
#include "foundation/app/vornaapp.h"
#include "foundation/ui/colorsdialog.h"
#include "foundation/ui/controls/formatdialogs.h"
#include "foundation/ui/controls/progressbox.h"
#include "foundation/ui/help/helpwindow.h"
#include "foundation/ui/qnforms.h"
#include "foundation/ui/seldir.h"
#include "foundation/ui/tests/textfitcheck.h"
#include "modular/custom/kqcustom.h"
#include "modular/kqfactory.h"
#include "modular/kqmaster.h"
#include "modular/kqlist.h"
#include "modular/panel/kqguicontrol.h"
#include "rack/cardevents.h"
#include "rack/rack/cardregistry.h"
#include "rack/rack/synth.h"
#include "rack/ui/cardwindow.h"
#include "rack/ui/cpuusage.h"
#include "rack/ui/rackdialogs.h"
#include "rack/ui/rackwindow.h"
#include "rack/ui/rackwindows.h"
#include "rack/ui/tonecellpanel.h"
#include "rack/ui/tonecellprops.h"
#include "rack/ui/writetotrack.h"
#include "sampler/model/sampler.h"
#include "sampler/ui/samplerdlgs.h"
#include "sampler/ui/samplerwindow.h"
#include "sequencer/project/soundfonts.h"
#include "sequencer/song/audiorepository.h"
#include "sequencer/song/sequencer.h"
#include "studio/projects/project.h"
#include "studio/projects/projecthooks.h"
#include "studio/projects/projectlist.h"
#include "studio/ui/arrangement/sequencerwindow.h"
#include "studio/ui/edittools/edittooldialogs.h"
#include "studio/ui/edittools/toolsdialog.h"
#include "studio/ui/eventtable/eventtable.h"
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
#include "studio/ui/songdialogs/seqglobals.h"
#include "studio/ui/songdialogs/sysxdialogs.h"
#include "studio/ui/views/trackeditor.h"
#include "waveeditor/ui/audiofileformatdlg.h"
#include "waveeditor/ui/encoderoptions.h"
#include "waveeditor/ui/exportformatdlg.h"
#include "waveeditor/ui/exporttoaudiodlg.h"
#include "waveeditor/ui/songexport.h"
#include "waveeditor/ui/wavedialogs.h"
#include "waveeditor/ui/wavepages.h"
#include "waveeditor/ui/waveedmain.h"

namespace {

// The findings of one window on every page of its tab widgets, each line
// led by the window's name.
std::vector<std::string> ClippedOnEveryPage(QWidget* W, const std::string& Name) {
  // Findings stay in the order they were met. The page is part of each line, so only repeats on
  // the same page are dropped: a text twice cut on one page gives one line, while a text outside
  // the tabs is listed again for each page it is cut on.
  std::vector<std::string> Out;
  auto Take = [&](const std::string& Where) {
    // For a window named AForm_X with a page titled "Sound", a finding reads: AForm_X page
    // "Sound": followed by what ClippedTexts said. Findings from the first pass, before any page
    // is turned, carry no page part.
    for (const std::string& L : textfit::ClippedTexts(W)) {
      const std::string Line = Name + Where + ": " + L;
      if (std::find(Out.begin(), Out.end(), Line) == Out.end()) Out.push_back(Line);
    }
  };
  // Pending layout and resize events have to run before measuring, or the widgets would still have
  // the sizes they had before their layouts took effect.
  QApplication::processEvents();
  Take("");
  // The search goes down through all levels, so tab widgets nested in pages are found too. One
  // that lies on a page not in front is hidden and is skipped; what it shows is measured when the
  // outer widget turns to that page.
  for (QTabWidget* Pages : W->findChildren<QTabWidget*>()) {
    if (!Pages->isVisibleTo(W)) continue;
    const int Was = Pages->currentIndex();
    for (int i = 0; i < Pages->count(); ++i) {
      // The page in front at the start was already measured by the first Take, and a disabled page
      // is one the user cannot turn to.
      if (i == Was || !Pages->isTabEnabled(i)) continue;
      // A page may be laid out only once it is shown, so the events run between the turn and the
      // measuring.
      Pages->setCurrentIndex(i);
      QApplication::processEvents();
      Take(" page \"" + textfit::Plain(Pages->tabText(i)).toStdString() + "\"");
    }
    // Turning back matters twice: the visibility test for the tab widgets still to come depends on
    // which page is in front, and Check takes its picture afterwards, which should show the window
    // on the page it opened with.
    Pages->setCurrentIndex(Was);
  }
  return Out;
}

// One window to check. Name leads its findings and forms its picture's file name, so it should
// differ from the other names in use. Make runs only when the case's turn comes and must return a
// new widget that nothing else deletes, because CheckAll takes ownership of it.
struct TWindowCase {
  std::string Name;
  std::function<QWidget*()> Make;
};

// Shared ground of the tests below. Check only collects into Findings and TearDown judges them in
// one go, so a window with cut texts does not stop the ones after it from being checked.
// Googletest builds a new fixture object for each test, so Song and Findings start fresh each
// time.
class WindowTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests look cards up by factory and library name, so the registration comes before any
    // test body. It runs again for each test in the process and has to bear that.
    RegisterBuiltinCards();
    Song.NewSong();
  }

  // Shows the window, checks it and keeps its picture.
  void Check(QWidget* W, const std::string& Name) {
    // Shown without a nested event loop, so the call returns at once and the texts can be measured
    // in the visible window. For a dialog that CheckModal found already open, this changes
    // nothing.
    W->show();
    QApplication::processEvents();
    for (const std::string& L : ClippedOnEveryPage(W, Name)) Findings.push_back(L);
    // The picture is kept whether or not anything was found, as a help for judging a finding. The
    // name AForm_Fade, for example, gives textfit_AForm_Fade.png; two windows checked under one
    // name would share that file name.
    textfit::KeepPicture(W, VORNA_BUILD_DIR, QString::fromStdString("textfit_" + Name + ".png"));
  }

  void CheckAll(const std::vector<TWindowCase>& Cases) {
    for (const TWindowCase& C : Cases) {
      // The window is destroyed at the end of each round, before the next Make runs, so the cases
      // do not see each other's windows.
      std::unique_ptr<QWidget> W(C.Make());
      // A fatal assertion in a helper leaves only the helper: the remaining cases are skipped and
      // the test is marked failed, but the calling test goes on after its CheckAll call.
      ASSERT_NE(W, nullptr) << C.Name;
      Check(W.get(), C.Name);
    }
  }

  // Runs Open and checks every modal dialog it brings up, closing each
  // (Cancel, or OK where asked) once checked; answers the first one's
  // object name. Findings name the dialog after Prefix.
  std::string CheckModal(const std::function<void()>& Open, bool Accept = false, const std::string& Prefix = "") {
    // Open usually blocks in the dialog's own event loop until the dialog is closed, so the work
    // is done from a timer that fires inside that loop. Names collects the dialogs in the order
    // they came up.
    std::vector<std::string> Names;
    QTimer Poll;
    Poll.setInterval(10);
    // The lambda holds references to locals of this method. That holds because Poll is declared
    // after Names and so is destroyed first, taking the connection with it.
    QObject::connect(&Poll, &QTimer::timeout, [&] {
      // Null until a modal window is up, and also for a modal widget that is not a QDialog; in
      // both cases this tick does nothing and the next one looks again.
      auto* D = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!D || D->property("textfitChecked").toBool()) return;
      // Set before Check, not after it: Check runs the event loop, so the timer can fire again
      // while the dialog is still being measured, and without the mark the same dialog would be
      // checked inside its own check.
      D->setProperty("textfitChecked", true);
      // The stand-by name keeps a dialog without an object name apart from no dialog at all, which
      // the caller sees as an empty string.
      Names.push_back(D->objectName().isEmpty() ? "(unnamed)" : D->objectName().toStdString());
      Check(D, Prefix + Names.back());
      // The same answer goes to each dialog that Open brings up, so with Accept a chain of dialogs
      // is followed by OK from one to the next. Closing the dialog ends its event loop and lets
      // Open go on.
      if (Accept)
        D->accept();
      else
        D->reject();
    });
    Poll.start();
    // Returns once the last dialog it waits for is closed. If it opens none, the timer may not
    // fire at all and the answer is an empty string.
    Open();
    Poll.stop();
    return Names.empty() ? std::string() : Names.front();
  }

  // Runs after a failed or skipped test body too, so whatever was found up to that point is still
  // reported.
  void TearDown() override { EXPECT_TRUE(Findings.empty()) << textfit::Joined(Findings); }

  // Handed to many dialogs by address. It outlives them, since CheckAll deletes its windows before
  // the test body ends.
  TSequencer Song;
  std::vector<std::string> Findings;
};

// A song with a few markers, a title and a track: what the song's
// dialogs show.
void FillSong(TSequencer& S) {
  // Three records give the marker list several rows with texts of different lengths, where an
  // empty list would have no row text to measure.
  AddMarkerRecord(0, "Intro", S.Markers());
  AddMarkerRecord(960, "Verse", S.Markers());
  AddMarkerRecord(2880, "Chorus", S.Markers());
  S.SongInfo()[0] = "Night Drive";
  S.SongInfo()[1] = "2";
  S.SongInfo()[2] = "A. Composer";
  S.Tracks()->AddTrack(1);
}

// The windows shown now: the top-level ones and those inside a
// workspace, without menus and tips.
std::vector<QWidget*> ShownWindows() {
  // Used in pairs, before and after a menu entry is triggered, to tell which windows the entry
  // brought up. The order of the result has no meaning for that.
  std::vector<QWidget*> Out;
  for (QWidget* W : QApplication::topLevelWidgets()) {
    // Popups and tips come and go by themselves and would otherwise be taken for windows an entry
    // had opened.
    if (!W->isVisible() || W->windowType() == Qt::Popup || W->windowType() == Qt::ToolTip) continue;
    Out.push_back(W);
    // Windows inside a workspace are child widgets and do not appear among the top-level ones. The
    // inner widget is listed instead of its frame, so that the caller gets the form itself and its
    // object name.
    for (QMdiSubWindow* Sub : W->findChildren<QMdiSubWindow*>())
      if (Sub->isVisible() && Sub->widget()) Out.push_back(Sub->widget());
  }
  return Out;
}

// Builds a module by its class name from the factory table. The caller owns the new object. The
// answer is null when the class is not in the table or its entry has no Create function, which the
// callers assert against.
TKQBAse* ModuleOfClass(const char* ClassName) {
  for (const TKQModuleType& T : KQModuleTypes())
    if (std::string(T.ClassName) == ClassName && T.Create) return T.Create();
  return nullptr;
}

TEST_F(WindowTexts, FoundationMonitorSamplerAndFilterWindows) {
  // Cases that only call a constructor show the form as built. The others first fill in a format,
  // a folder or a watched name, since texts set later can need more room than those the form
  // starts with.
  CheckAll({
      {"AForm_ConvertFormat",
       [] {
         auto* D = new TAForm_ConvertFormat;
         D->InitFromFormat();
         return D;
       }},
      {"AForm_GetFormatEx",
       [] {
         auto* D = new TAForm_GetFormatEx;
         D->InitFromFormat();
         return D;
       }},
      {"AForm_Colors", [] { return new TAForm_Colors(*VornaApp->Colors); }},
      {"AForm_SelDir",
       [] {
         auto* D = new TAForm_SelDir;
         D->Setup("/usr/share/sounds", "*.wav");
         return D;
       }},
      {"AForm_VornaSplash", [] { return new TAForm_VornaSplash; }},
      {"frmBankInstruments", [] { return new TfrmBankInstruments; }},
      {"frmImportSF2", [] { return new TfrmImportSF2; }},
      {"AForm_Samples", [] { return new TAForm_Samples; }},
      {"frmOscilloscope1",
       [] {
         auto* W = new TfrmOscilloscope1;
         W->InitView();
         W->SetWatched("Yamaha Grand Piano Reverb", 1);
         return W;
       }},
      {"AForm_StreamToDisk",
       [] {
         auto* W = new TAForm_StreamToDisk;
         TWaveFormat F;
         MakePCMFormat(2, 44100, 16, F);
         W->InitView(F);
         W->SetWatched("Yamaha Grand Piano Reverb", 1);
         return W;
       }},
      {"AForm_WorkInfo", [] { return new TAForm_WorkInfo; }},
      {"AForm_AboutMixers", [] { return new TAForm_AboutMixers; }},
      {"AForm_Mixers", [] { return new TAForm_Mixers; }},
      {"AForm_FilterDesigner", [] { return new TAForm_FilterDesigner; }},
  });
  // The box hands out its widget through Window() and is itself a local object here, so it goes
  // straight to Check; CheckAll would delete the widget.
  TProgressBox Box;
  Box.SetText("Rendering Night Drive");
  Box.SetPosition(0.42f);
  Box.Show();
  Check(Box.Window(), "AForm_Progress");
  // Both steps are asserted: that the help call reports success and that a current help window
  // then exists, before it is passed on as a pointer.
  ASSERT_TRUE(ShowHelp(kHelpContents));
  ASSERT_NE(CurrentHelpWindow(), nullptr);
  Check(CurrentHelpWindow(), "HelpWindow");
  // The help window is reached through a global accessor and belongs to no case, so it is deleted
  // here to keep it from staying open during later tests.
  delete CurrentHelpWindow();
}

TEST_F(WindowTexts, WaveEditorWindows) {
  // One dialog class serves three cases, told apart by Mode 0, 1 and 2. Mode is set before
  // SetupForMode so that the set-up sees the wanted value, and each mode gets its own case name
  // and picture.
  auto Scale = [](Byte Mode) {
    auto* D = new TAForm_Scale;
    D->Mode = Mode;
    D->SetupForMode();
    return D;
  };
  CheckAll({
      {"AForm_Fade", [] { return new TAForm_Fade; }},
      {"AForm_Scale_quantize", [&] { return Scale(0); }},
      {"AForm_Scale_scale", [&] { return Scale(1); }},
      {"AForm_Scale_noise", [&] { return Scale(2); }},
      {"AForm_AboutEditor", [] { return new TAForm_AboutEditor; }},
      {"AForm_MP3FormatOptions", [] { return new TAForm_MP3FormatOptions; }},
      {"AForm_LameOptions",
       [] {
         auto* D = new TAForm_LameOptions;
         D->LoadFromConfig();
         return D;
       }},
      {"AForm_OggVorbis",
       [] {
         auto* D = new TAForm_OggVorbis;
         D->LoadFromSettings();
         return D;
       }},
      {"AForm_ExportFormat", [] { return new TAForm_ExportFormat; }},
      {"AForm_AcmFormatChooser", [] { return new TAForm_AcmFormatChooser; }},
      {"AForm_AudioFileFormat",
       [] {
         auto* D = new TAForm_AudioFileFormat;
         D->Initialize();
         return D;
       }},
      {"AForm_ExportToAudioFile",
       [] {
         auto* D = new TAForm_ExportToAudioFile;
         D->Setup();
         return D;
       }},
      {"AForm_ExportProgress",
       [this] {
         auto* D = new TAForm_ExportProgress;
         D->SetRange(4800, &Song, "PCM 44100 Hz, 16 Bit, Stereo");
         return D;
       }},
      {"AForm_WaveEditor",
       [] {
         // With a file nobody here wrote open in it.
         auto* W = new TAForm_WaveEditor;
         W->InitializeForm();
         const char* File = "/usr/share/sounds/alsa/Front_Center.wav";
         // On a machine without this sound file the editor is still checked, only with no file
         // opened. EXPECT is used because a fatal assertion needs a function returning void, and
         // this lambda returns the window.
         if (std::filesystem::exists(File)) EXPECT_TRUE(W->Pages->OpenFile(File));
         return W;
       }},
  });
}

TEST_F(WindowTexts, SongAndEditToolDialogs) {
  // Done before CheckAll, because the Make functions read the song when they run and would
  // otherwise show an empty marker list and no title.
  FillSong(Song);
  TSequencer* S = &Song;
  CheckAll({
      {"AForm_Options",
       [] {
         auto* D = new TAForm_Options;
         D->Setup();
         return D;
       }},
      {"AForm_ProjSettings",
       [S] {
         auto* D = new TAForm_ProjSettings(S);
         D->ShowSettings(S->ProjSettings());
         return D;
       }},
      {"AForm_NewSong",
       [] {
         auto* D = new TAForm_NewSong;
         D->Setup({"Ballad.cmc", "Groove.cmc", "Anthem.cmw"});
         return D;
       }},
      {"AForm_ProjectInfo",
       [S] {
         auto* D = new TAForm_ProjectInfo;
         D->ShowInfo(S);
         return D;
       }},
      {"frmImportMidiFile",
       [] {
         auto* D = new TfrmImportMidiFile;
         TMidiConvertOptions O;
         // Only texts for the two bank fields here: a realistic path length is what matters for
         // the fit, and the case does not ask whether the file exists.
         O.InstrBank = O.DrumBank = "/usr/share/sounds/sf2/TimGM6mb.sf2";
         O.SearchPatches = true;
         D->ShowOptions(O);
         return D;
       }},
      {"AForm_Randomize", [S] { return new TAForm_Randomize(S); }},
      {"AForm_NoteValues", [] { return new TAForm_NoteValues; }},
      {"AForm_Limiter", [] { return new TAForm_Limiter; }},
      {"AForm_ChordSequence",
       [] {
         auto* D = new TAForm_ChordSequence;
         TChordPreset P;
         D->SetChordSequence(P);
         return D;
       }},
      {"AForm_NoteTable",
       [] {
         auto* D = new TAForm_NoteTable;
         D->ShowNoteChecks();
         return D;
       }},
      {"AForm_Harmony",
       [] {
         auto* D = new TAForm_Harmony;
         D->LoadControls(D->Working());
         return D;
       }},
      {"AForm_Quantize", [] { return new TAForm_Quantize(120); }},
      {"AForm_RhythmQuantize", [] { return new TAForm_RhythmQuantize(120); }},
      {"AForm_Instr",
       [] {
         auto* D = new TAForm_Instr;
         D->Setup({"Dummy MIDI Out A", "Dummy MIDI Out B"});
         return D;
       }},
      {"AForm_Metronome",
       [S] {
         auto* D = new TAForm_Metronome;
         D->ShowMetronome(*S->Metronome());
         return D;
       }},
      {"AForm_CountIn",
       [S] {
         auto* D = new TAForm_CountIn;
         D->Start(*S->Metronome(), 120, 5.0f, false);
         // The tick handler is called by hand, so the window is measured with the count under way
         // and without waiting for a real timer.
         D->TimerTick(700);
         return D;
       }},
      {"AForm_MeterKeys", [] { return new TAForm_MeterKeys; }},
      {"AForm_MeterKeyList", [S] { return new TAForm_MeterKeyList(S); }},
      {"AForm_Snap", [] { return new TAForm_Snap(120); }},
      {"AForm_Marker", [] { return new TAForm_Marker; }},
      {"AForm_Markers",
       [S] {
         auto* D = new TAForm_Markers;
         D->InitView(S);
         return D;
       }},
      {"AForm_EditSysXBytes", [] { return new TAForm_EditSysXBytes; }},
      {"AForm_SysX", [S] { return new TAForm_SysX(S); }},
      {"AForm_Tools",
       [] {
         auto* D = new TAForm_Tools;
         D->SetUp();
         return D;
       }},
      {"AForm_SeqGlobals",
       [S] {
         auto* D = new TAForm_SeqGlobals;
         D->SetSequencer(S);
         return D;
       }},
      {"AForm_BeatCalculator", [S] { return new TAForm_BeatCalculator(S); }},
      {"AForm_About", [] { return new TAForm_About; }},
      {"AForm_Images",
       [] {
         auto* D = new TAForm_Images;
         D->LoadAndShow();
         return D;
       }},
      {"AForm_Transpose", [] { return new TAForm_Transpose; }},
      {"AForm_TimeShift", [] { return new TAForm_TimeShift; }},
      {"AForm_LengthPct", [] { return new TAForm_LengthPct; }},
      {"AForm_LengthFixed", [] { return new TAForm_LengthFixed; }},
      {"AForm_ScaleVelocity", [] { return new TAForm_ScaleVelocity; }},
      {"AForm_Paste", [] { return new TAForm_Paste; }},
      {"AForm_DeleteOptions", [] { return new TAForm_DeleteOptions; }},
      {"AForm_AddCtrl", [] { return new TAForm_AddCtrl; }},
      {"AFormTimebase",
       [] {
         auto* D = new TAFormTimebase;
         D->SetCurrent(480);
         return D;
       }},
      {"AForm_GetValue", [] { return new TAForm_GetValue; }},
      {"AForm_GetTicks", [] { return new TAForm_GetTicks; }},
  });
}

TEST_F(WindowTexts, KeyboardSettingsAndRepositoryWindows) {
  // Rack, Fonts and the repository list are captured by reference in the cases below, so they have
  // to live until CheckAll at the end has deleted the last window.
  TSynth Rack;
  Rack.Initialize();
  TSoundFonts Fonts;
  // The bank is optional. Without the file, nothing is loaded and the window is checked with its
  // slots as they are.
  if (std::filesystem::exists("/usr/share/sounds/sf2/TimGM6mb.sf2"))
    Fonts.LoadBank(0, "/usr/share/sounds/sf2/TimGM6mb.sf2");
  TAudioFilesList& Files = *Song.AudioFiles();
  // The existence test comes first, so the file is added only where it is there. HaveWave is true
  // only if adding it worked as well, which the edit dialog further down relies on.
  const bool HaveWave = std::filesystem::exists("/usr/share/sounds/alsa/Front_Center.wav") &&
                        AddRepositoryFile(Files, 1, "/usr/share/sounds/alsa/Front_Center.wav");
  TSequencer* S = &Song;
  std::vector<TWindowCase> Cases = {
      {"AForm_Keyboard", [S] { return new TAForm_Keyboard(S, nullptr); }},
      {"AForm_ThreadPriority", [&] { return new TAForm_ThreadPriority(&Rack, Rack.Settings()); }},
      {"AForm_SoundFonts",
       [&] {
         auto* W = new TAForm_SoundFonts(&Fonts, nullptr);
         // CheckAll owns the window through a unique_ptr. With delete-on-close left on, closing
         // the window would delete it a second time.
         W->setAttribute(Qt::WA_DeleteOnClose, false);
         W->RefreshSlots();
         return W;
       }},
      {"AForm_AudioFiles", [&] { return new TAForm_AudioFiles(&Files); }},
      {"AForm_SelAudioFile", [&] { return new TAForm_SelAudioFile(&Files); }},
      {"AForm_WriteTrack",
       [] {
         auto* D = new TAForm_WriteTrack;
         D->lbTracks->addItems({"1: Drums", "2: Bass", "3: Yamaha Grand Piano"});
         return D;
       }},
  };
  // This dialog edits the repository entry numbered 1, which exists only if the file was added
  // above; otherwise the case is left out and the others still run.
  if (HaveWave) Cases.push_back({"AForm_EditAudioFile", [&] { return new TAForm_EditAudioFile(&Files, 1); }});
  CheckAll(Cases);
}

TEST_F(WindowTexts, DesignerWindowsAndDialogs) {
  TKQList List(nullptr);
  CheckAll({
      {"AForm_TCDesignInfo", [] { return new TAForm_TCDesignInfo; }},
      {"AForm_TCDSettings", [] { return new TAForm_TCDSettings; }},
      {"frmControlOrders", [&] { return new TfrmControlOrders(List); }},
      {"frmTCDColors", [] { return new TfrmTCDColors(*VornaApp); }},
  });
  // The dialogs below work on the module itself, so it stays owned here until the test ends.
  std::unique_ptr<TKQBAse> Fader(ModuleOfClass("TKQFader"));
  auto* Control = dynamic_cast<TKQGuiControl*>(Fader.get());
  // A cast from null gives null, so this one assertion covers both a class missing from the table
  // and a module that is not a panel control.
  ASSERT_NE(Control, nullptr);
  std::unique_ptr<TKQBAse> Sine(ModuleOfClass("TKQSineOscillator"));
  ASSERT_NE(Sine, nullptr);
  // The returned object name proves which dialog came up. If none opened, the answer would be an
  // empty string and the comparison would fail, so a silent call does not pass as a good fit.
  EXPECT_EQ(CheckModal([&] { ShowPanelControlAppearance(*Control); }), "frmPanelControl");
  EXPECT_EQ(CheckModal([&] { ShowProcessorProperties(*Sine); }), "AForm_KQProperties");
  EXPECT_EQ(CheckModal([&] { EditPanelProperties(List); }), "frmKQPanelProperties");
  // The designer, opened as the design card's menu entry opens it, with
  // its panel.
  TToneCellFactory Factory = ToneCellFactory("NewCardForDesignHost");
  ASSERT_NE(Factory, nullptr);
  std::unique_ptr<TToneCell> Card(CardOf(Factory()));
  ASSERT_NE(Card, nullptr);
  // This card is not placed on a rack, so the test itself gives it a sample rate and its
  // parameters before sending the menu command that opens the designer.
  Card->SetSampleRate(44100, 1);
  Card->SetupParameters();
  Card->HandleMessage(kCardMsgMenuCommand1, 0, 0, 0, 0);
  auto* Host = dynamic_cast<TToneCellDesignHost*>(Card.get());
  ASSERT_NE(Host, nullptr);
  // A static_cast checks nothing at run time; the assertion after it catches only a designer that
  // was not created.
  auto* Designer = static_cast<TAForm_MasterStructureDlg*>(Host->Designer);
  ASSERT_NE(Designer, nullptr);
  Check(Designer, "AForm_MasterStructureDlg");
  Designer->ShowPanel();
  QApplication::processEvents();
  // ShowPanel is not asked for the window it opens, so the panel is looked for among the top-level
  // widgets by its type. It is passed to Check and not to CheckAll, as the test does not own it.
  for (QWidget* W : QApplication::topLevelWidgets())
    if (qobject_cast<TAForm_KQPanelDlg*>(W) && W->isVisible()) Check(W, "AForm_KQPanelDlg");
  // The window of a custom processor's inner design.
  auto* Custom = static_cast<TCustomSignalProcessor*>(
      Host->Master().Design->AddProcessor(kTypeCustomProcessor, 200, 100, "Custom Processor"));
  ASSERT_NE(Custom, nullptr);
  // The command opens the window, which is then looked up by the processor it belongs to. A null
  // answer means that the command opened none.
  Custom->RunCommand(kCustomCommandStructure);
  TAForm_KQStructureDlg* Inner = FindStructureWindow(*Custom);
  ASSERT_NE(Inner, nullptr);
  Check(Inner, "AForm_KQStructureDlg");
}

// A card's window, its properties and the CPU usage window over a rack
// with a card (the rack window itself is checked in a project's window).
TEST_F(WindowTexts, RackWindows) {
  // Declared before Frame, so the frame goes first at the end of the test and the rack outlives
  // the windows that point to it.
  TSynth Rack;
  Rack.Initialize();
  TVornaForm Frame;
  // The workspace in which the rack's windows can open; the frame takes ownership of it.
  Frame.setCentralWidget(new QMdiArea);
  Frame.resize(1000, 700);
  Frame.show();
  TAForm_Synth* W = ShowRackWindowFor(&Rack, &Song, &Frame);
  ASSERT_NE(W, nullptr);
  // Taken before the card is added and passed along with it, so that the slot can be found again
  // by the same number.
  const Integer ID = Rack.NextCardID();
  ASSERT_TRUE(Rack.AddCard("KQSTRING1LIB.DLL", 40, 40, ID, false));
  TToneCellSlot* Slot = Rack.FindSlotByID(ID);
  ASSERT_NE(Slot, nullptr);
  auto* Panel = static_cast<TToneCellPanel*>(Slot->Panel);
  ASSERT_NE(Panel, nullptr);
  // The double click lands near the panel's top edge, 4 pixels down, and goes through the panel's
  // own mouse handling. The card window is then asked for from the rack's windows, which shows
  // that the click opened it.
  QTest::mouseDClick(Panel, Qt::LeftButton, {}, QPoint(20, 4));
  TAForm_ToneCell* CardWindow = RackWindowsOf(&Rack)->CardWindow();
  ASSERT_NE(CardWindow, nullptr);
  Check(CardWindow, "AForm_ToneCell");
  CheckAll({
      {"AForm_ToneCellProperties", [&] { return new TAForm_ToneCellProperties(CardOf(Slot->Card)); }},
      {"AForm_CPUUsage",
       [&] {
         auto* U = new TAForm_CPUUsage(&Rack);
         U->Setup();
         return U;
       }},
  });
  // The question for a song position (writing a card's output to a track).
  TSongTimeQuestion Start;
  Integer Tick = 0;
  // This dialog has no object name, so the placeholder from CheckModal is the expected answer; an
  // empty string would mean that no dialog appeared.
  EXPECT_EQ(CheckModal([&] { AskSongTime("Enter time ...", Start, Tick); }), "(unnamed)");
  // Done while the rack still exists, since both the rack and its windows are about to go out of
  // scope.
  RemoveRackWindows(&Rack);
}

// The window of every built-in card, each opened from its panel on the
// rack as the user opens it.
TEST_F(WindowTexts, EveryBuiltInCardsWindow) {
  TSynth Rack;
  Rack.Initialize();
  TVornaForm Frame;
  Frame.setCentralWidget(new QMdiArea);
  Frame.resize(1000, 700);
  Frame.show();
  ASSERT_NE(ShowRackWindowFor(&Rack, &Song, &Frame), nullptr);
  int Opened = 0;
  for (const TBuiltinCardEntry& E : BuiltinCardTable()) {
    // Table entries whose factory is not registered are passed over and do not count as opened.
    if (!ToneCellFactory(E.FactoryName)) continue;
    const Integer ID = Rack.NextCardID();
    if (!Rack.AddCard(E.LibraryName, 40, 40, ID, false)) {
      // Not fatal, so one card that cannot be added is reported by name and the rest of the table
      // is still checked.
      ADD_FAILURE() << E.LibraryName << " was not added";
      continue;
    }
    TToneCellSlot* Slot = Rack.FindSlotByID(ID);
    ASSERT_NE(Slot, nullptr) << E.LibraryName;
    auto* Panel = static_cast<TToneCellPanel*>(Slot->Panel);
    ASSERT_NE(Panel, nullptr) << E.LibraryName;
    QTest::mouseDClick(Panel, Qt::LeftButton, {}, QPoint(20, 4));
    TAForm_ToneCell* W = RackWindowsOf(&Rack)->CardWindow();
    ASSERT_NE(W, nullptr) << E.LibraryName;
    // The factory name makes each card's findings and picture distinct, although the windows are
    // all of one class.
    Check(W, std::string("AForm_ToneCell_") + E.FactoryName);
    // The card's About, from its panel's menu.
    QTest::mouseClick(Panel, Qt::RightButton, {}, QPoint(10, 4));
    QMenu* Menu = RackWindowsOf(&Rack)->RackWindow()->findChild<QMenu*>("pmToneCells");
    ASSERT_NE(Menu, nullptr);
    QAction* About = Menu->findChild<QAction*>("miAbout");
    ASSERT_NE(About, nullptr);
    // The click goes to the middle of the entry's own rectangle in the menu, as a user's would,
    // instead of triggering the action directly. The prefix keeps the About dialogs apart: for a
    // factory named X the findings are led by X_TAForm_AboutCard.
    EXPECT_EQ(CheckModal([&] { QTest::mouseClick(Menu, Qt::LeftButton, {}, Menu->actionGeometry(About).center()); },
                         false, std::string(E.FactoryName) + "_"),
              "TAForm_AboutCard")
        << E.LibraryName;
    // Put away explicitly so that no open popup is left over when the next card's panel is
    // clicked.
    Menu->hide();
    ++Opened;
    // Each card is removed before the next is added at the same place, 40, 40, so a click cannot
    // land on a card from an earlier round. Slot, Panel and W must not be used after this.
    Rack.DeleteCard(ID);
    QApplication::processEvents();
  }
  // Guards against an empty pass: if the table were empty or few factories were registered, the
  // loop would find nothing wrong simply because it checked almost nothing.
  EXPECT_GT(Opened, 50);
  RemoveRackWindows(&Rack);
}

// The start window, and a project window with every window and dialog its
// View, Tools and Project menus open, each opened by its menu entry as the
// user opens it (a modal dialog is checked and cancelled).
TEST_F(WindowTexts, StartWindowProjectWindowAndWhatItsMenusOpen) {
  // The dialogs the program installs at start-up, as the menus reach them.
  InstallProgramWiring();
  {
    // In a block of its own, so the start window is gone before the project window opens.
    std::unique_ptr<TAForm_VozivArudide> Start(new TAForm_VozivArudide());
    Check(Start.get(), "AForm_VozivArudide");
  }
  // Confirmation questions are answered with no, and the save question below with No, without
  // showing anything, so that no question can hold up the test while the project closes.
  SetConfirmationHandler([](const std::string&) { return false; });
  ProjectDialogs().AskSaveChanges = [](const std::string&) { return TSaveAnswer::No; };
  // Has to be in place before NewProject, because the project's main form is expected to be the
  // window this factory makes.
  InstallProjectWindowFactory();
  {
    // The list lives in an inner block, so it is destroyed while the handlers above are still
    // installed; they are taken away only after the block.
    TProjectList List(nullptr);
    bool Made = false;
    // A new project asks for its song's template first.
    CheckModal([&] { Made = List.NewProject(); }, true);
    ASSERT_TRUE(Made);
    auto* Project = dynamic_cast<TVornaProject*>(List.GetProject(0));
    ASSERT_NE(Project, nullptr);
    auto* Window = dynamic_cast<TAForm_Main*>(Project->MainForm());
    ASSERT_NE(Window, nullptr);
    Window->resize(1000, 750);
    // The project has a song of its own. Filling the fixture's Song would change nothing in this
    // window.
    FillSong(*Window->Sequencer());
    Check(Window, "AForm_Main");
    // Entries that were disabled or opened nothing. They are gathered and judged together after
    // the loop, so that one failure message names them all.
    std::vector<std::string> Silent;
    for (const char* Name : {"actEditTrack", "actNewTrackEditor", "actEditTempos", "actEventTable",
                             "actEditSampler", "actEditSynth", "actCPU", "actGlobals", "actMetronome",
                             "actAudioRepository", "actMeterKey", "actSysX", "actMarkers", "actKeyboard",
                             "actBeatCalculator", "actTimebase", "actProjectOptions", "actProjInfo",
                             "actSynthSettings", "actRandomSequence", "actHarmony"}) {
      QAction* A = Window->findChild<QAction*>(Name);
      ASSERT_NE(A, nullptr) << Name;
      if (!A->isEnabled()) {
        Silent.push_back(std::string(Name) + " (disabled)");
        continue;
      }
      // Windows opened by earlier entries are left open, so the comparison starts anew for each
      // entry. An entry that only brought an already visible window to the front would count as
      // having opened nothing.
      const std::vector<QWidget*> Before = ShownWindows();
      // The trigger goes through CheckModal because an entry may open a modal dialog, which would
      // otherwise block here. For an entry that opens an ordinary window the answer is empty and
      // the comparison below finds it.
      const std::string Modal = CheckModal([A] { A->trigger(); });
      QApplication::processEvents();
      int Opened = Modal.empty() ? 0 : 1;
      // The list is built once, before the first pass of the loop, so windows that appear while
      // Check runs are not visited.
      for (QWidget* W : ShownWindows())
        if (std::find(Before.begin(), Before.end(), W) == Before.end()) {
          Check(W, W->objectName().toStdString());
          ++Opened;
        }
      if (!Opened) Silent.push_back(Name);
    }
    // Every entry opens a window or a dialog.
    EXPECT_TRUE(Silent.empty()) << ::testing::PrintToString(Silent);
  }
  // These are program-wide settings, so they are cleared again; otherwise later tests in the same
  // process would get this test's answers and factory.
  SetProjectWindowFactory(nullptr);
  ProjectDialogs().AskSaveChanges = nullptr;
  SetConfirmationHandler(nullptr);
}

// The engine's setup dialogs on the program's own engine client.
TEST_F(WindowTexts, EngineSetupDialogs) {
  // Starts at a value other than 0, which is the one the test takes as success, so a call that
  // assigned nothing would not look like a connection.
  int Connected = -1;
  // Wrapped in CheckModal because connecting may bring up a dialog; it is checked like the others
  // and cancelled, so the test does not wait for a user.
  CheckModal([&] { Connected = ConnectEngine(); });
  // A machine without an engine skips the rest. TearDown still runs, so cut texts in a dialog
  // shown while connecting are reported all the same.
  if (Connected != 0) GTEST_SKIP() << "no sound engine here";
  TKQSoundEngine* Engine = SoundEngine();
  ASSERT_NE(Engine, nullptr);
  std::vector<TWindowCase> Cases;
  // The cases come from a shared helper as pairs of a name and a maker, and are copied into the
  // form CheckAll takes.
  for (auto& [Name, Make] : EngineSetupDialogCases(Engine)) Cases.push_back({Name, Make});
  CheckAll(Cases);
  // Comes after CheckAll, which has deleted its dialogs by then, so none of them is left holding
  // the engine when the connection ends.
  DisconnectEngine();
}

}  // namespace
