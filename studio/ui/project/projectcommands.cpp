// The project window's command table and the actions and menus built on it.
#include "studio/ui/project/projectcommands.h"

#include <QAction>
#include <QDockWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QToolButton>
#include <cstring>
#include <map>
#include <string>

#include "foundation/app/vornaapp.h"
#include "foundation/ui/controls/qnbuttons.h"
#include "sequencer/project/newsong.h"
#include "sequencer/song/sequencer.h"
#include "sequencer/song/songsettings.h"
#include "studio/ui/project/editcommands.h"
#include "studio/ui/project/projectrack.h"
#include "studio/ui/project/projectwindow.h"
#include "studio/ui/project/samplercommands.h"
#include "studio/ui/project/songdialogbindings.h"
#include "studio/ui/project/songwindows.h"
#include "studio/ui/project/viewcommands.h"
#include "studio/ui/songdialogs/aboutdialogs.h"

namespace {

// The edit bracket refuses while recording; the bracket is closed in every
// case so that the nesting stays balanced.
template <class F>
void InEditBracket(TSequencer* S, F Body) {
  bool Ok = S->BeginEdit();
  if (Ok) Body();
  S->EndEdit();
}

// The glyphs of the transport buttons (the image list's pictures).
QIcon TransportGlyph(const char* Name) {
  QPixmap P(16, 16);
  // A new pixmap has undefined pixels, so it is cleared first. A name that matches no branch below
  // gives a fully transparent icon.
  P.fill(Qt::transparent);
  QPainter G(&P);
  G.setRenderHint(QPainter::Antialiasing);
  G.setPen(Qt::NoPen);
  G.setBrush(QColor(32, 32, 32));
  // Draws a triangle 6 wide and 10 high whose left edge is at X; Right chooses the side of the
  // tip. Tri(false, 10) reaches from 10 to 16, the right edge of the picture, so a larger X would
  // be cut off.
  auto Tri = [&G](bool Right, int X) {
    QPolygon T;
    if (Right)
      T << QPoint(X, 3) << QPoint(X + 6, 8) << QPoint(X, 13);
    else
      T << QPoint(X + 6, 3) << QPoint(X, 8) << QPoint(X + 6, 13);
    G.drawPolygon(T);
  };
  QString N(Name);
  // The names compared here are the Ids of the table rows with cfGlyph, as AddAction passes
  // Row.Id. An Id renamed in the table has to be renamed here as well, or its button loses its
  // picture.
  if (N == "actRecord") {
    G.setBrush(QColor(200, 0, 0));
    G.drawEllipse(3, 3, 10, 10);
  } else if (N == "actPlay") {
    QPolygon T;
    T << QPoint(4, 2) << QPoint(13, 8) << QPoint(4, 14);
    G.setBrush(QColor(0, 128, 0));
    G.drawPolygon(T);
  } else if (N == "actFullRewind") {
    G.drawRect(2, 3, 2, 10);
    Tri(false, 5);
    Tri(false, 10);
  } else if (N == "actRewind") {
    Tri(false, 2);
    Tri(false, 8);
  } else if (N == "actFastForward") {
    Tri(true, 2);
    Tri(true, 8);
  } else if (N == "actStop") {
    G.drawRect(4, 4, 8, 8);
  } else if (N == "actPause") {
    G.drawRect(4, 3, 3, 10);
    G.drawRect(9, 3, 3, 10);
  }
  return QIcon(P);
}

// The song takes the settings on OK (the window then marks it changed);
// they travel with the project file.
bool ProjectOptionsCommand(const TCommandContext& C) {
  // A window without a song gives false, so nothing is reported as changed.
  TSequencer* Song = C.Window->Sequencer();
  return Song && Song->ProjectSettingsDialog();
}

}  // namespace

// The handlers the table names; they reach the window's own parts.
struct TProjectCommandTable {
  using W = TAForm_Main;

  // File.
  static void FileNew(W& Win) {
    // The row of this action has both a handler and a command. The menu item calls this handler,
    // which runs the command bound under the same name and uses its result; SongChanged is reached
    // only when the command answers true.
    Win.RunCommand("actFileNew", [&Win](bool Ok) {
      if (Ok) Win.SongChanged(false);
    });
  }
  static void FileSave(W& Win) { Win.FHost->Save(); }
  static void FileSaveAs(W& Win) { Win.FHost->SaveAs(); }
  static void FillReopen(W& Win) { Win.BuildSongReopenMenu(); }
  static void ImportMidiFile(W& Win) {
    // The engine client is paused for the whole import and resumed whatever the command did, since
    // its result is not looked at here. An early return between the two calls would leave the
    // engine paused.
    Win.FHost->PauseEngineClient();
    Win.RunCommand("actImportMidiFile");
    Win.FHost->ResumeEngineClient();
  }
  static void ExportToAudio(W& Win) {
    // No command of this window may start during the render.
    Win.setEnabled(false);
    Win.RunCommand("actExportToAudio");
    Win.setEnabled(true);
  }
  // close() sends a close event, which the window can still refuse; the handler does not end the
  // program itself.
  static void Exit(W& Win) { Win.close(); }

  // Edit.
  static void Undo(W& Win) {
    // Both parts are needed: the sequencer gives the edit bracket and the transport takes the step
    // back. When the bracket refuses, no step is undone and the menu is left as it is.
    if (!Win.FSequencer || !Win.FTransport) return;
    InEditBracket(Win.FSequencer, [&Win] {
      if (Win.FTransport->Undo()) Win.UpdateUndoMenu();
    });
  }
  static void Redo(W& Win) {
    if (!Win.FSequencer || !Win.FTransport) return;
    InEditBracket(Win.FSequencer, [&Win] {
      // The window is refreshed only when a step was really redone; with nothing to redo, or in a
      // refused bracket, it is not redrawn.
      if (Win.FTransport->Redo()) Win.RefreshAll();
    });
  }
  static void ClearUndos(W& Win) {
    if (Win.FTransport) Win.FTransport->ClearUndos();
    Win.UpdateUndoMenu();
  }
  // The active form may keep the clipboard commands (ForwardOrDo).
  static void Forwarded(W& Win, Integer Message, const char* Name) {
    // Two stages: the active form gets Message first, and only if it does not answer with 1 does
    // the command bound under Name work on the song. So Ctrl+X in a designer window can cut there
    // and leave the song alone. Name is kept as a pointer, so it has to be a string that outlives
    // the call, like the literals below.
    Win.ForwardOrDo(Message, [&Win, Name] { Win.RunCommand(Name); });
  }
  static void Cut(W& Win) { Forwarded(Win, kMsgCut, "actCut"); }
  static void Copy(W& Win) { Forwarded(Win, kMsgCopy, "actCopy"); }
  static void Paste(W& Win) { Forwarded(Win, kMsgPaste, "actPaste"); }
  static void DeleteSelection(W& Win) { Forwarded(Win, kMsgDeleteSelection, "actDeleteSelection"); }
  static void RandomSequence(W& Win) {
    if (!Win.FSequencer) return;
    // The command runs inside the bracket, so when the bracket refuses, the command is not started
    // at all. The refresh waits for the command to report true.
    InEditBracket(Win.FSequencer, [&Win] {
      Win.RunCommand("actRandomSequence", [&Win](bool Ok) {
        if (Ok) Win.RefreshAll();
      });
    });
  }
  static void NewDurationToSnap(W& Win) {
    if (Win.FSequencer) Win.FSequencer->StoreSnapInParams();
  }

  // View.
  static void ViewTransport(W& Win) {
    Win.pnlTransport->show();
    Win.pnlTransport->raise();
  }
  static void EditSynth(W& Win) { ProjectRack::ShowRack(Win.FSynth); }
  static void ViewMain(W& Win) { Win.FHost->ShowMainWindow(); }
  static void EditTrack(W& Win) { Win.ShowFirstTrackEditor(); }
  static void FillProjects(W& Win) {
    // This runs each time the View menu is about to show. Without the clear, every opening would
    // add the projects once more.
    Win.miProjects->clear();
    Win.FHost->FillProjectsMenu(Win.miProjects);
  }
  static void AudioRepository(W& Win) {
    Win.RunCommand("actAudioRepository", [&Win](bool Changed) {
      // A change in the repository marks the song as modified, so that it counts as unsaved. The
      // song is looked up inside the callback, after the command has finished.
      if (Changed && Win.FSequencer) Win.FSequencer->SetModified(true);
    });
  }
  static void Markers(W& Win) {
    Win.RunCommand("actMarkers", [&Win](bool Ok) {
      if (Ok) Win.RefreshAll();
    });
  }
  // The meter/key dialogs: on OK the bars are rebuilt and shown.
  static void MeterKeyCommand(W& Win, const char* Name) {
    Win.RunCommand(Name, [&Win](bool Ok) {
      // The song is checked after the dialog, not before it, so the dialog can also run in a
      // window that has none. The bars are rebuilt first because the label and the display are to
      // show the new ones.
      if (!Ok || !Win.FSequencer) return;
      Win.FSequencer->RebuildBarsUnderEdit();
      Win.UpdateMeterKeyLabel();
      Win.RefreshDisplay();
    });
  }
  static void MeterKey(W& Win) { MeterKeyCommand(Win, "actMeterKey"); }
  static void ActiveMeterKey(W& Win) { MeterKeyCommand(Win, "actActiveMeterKey"); }
  static void CPU(W& Win) { ProjectRack::ShowCPUUsage(Win.FSynth); }

  // Transport.
  static void Record(W& Win) {
    // Without a transport this handler and the ones down to Pause do nothing. The check marks are
    // not touched here: for rows with cfShowsTransport, AddAction connects UpdateTransportButtons,
    // which runs after the handler.
    if (Win.FTransport) Win.FTransport->ToggleRecord();
  }
  static void Play(W& Win) {
    if (Win.FTransport) Win.FTransport->Play();
  }
  static void FullRewind(W& Win) {
    if (Win.FTransport) Win.FTransport->StopAndRewind();
  }
  static void Rewind(W& Win) {
    if (Win.FTransport) Win.FTransport->Rewind();
  }
  static void FastForward(W& Win) {
    if (Win.FTransport) Win.FTransport->FastForward();
  }
  static void Stop(W& Win) {
    if (Win.FTransport) Win.FTransport->Stop();
  }
  static void Pause(W& Win) {
    if (Win.FTransport) Win.FTransport->TogglePause();
  }
  static void Reset(W& Win) { Win.ResetAudioMidi(); }
  static void AudioIn(W& Win) { Win.ToggleAudioIn(); }
  static void Loop(W& Win) { Win.ToggleLoop(); }

  // Options.
  static void Timebase(W& Win) {
    // ChangeTimebase reports whether it changed something; only then is the whole window redrawn.
    if (Win.FSequencer && Win.FSequencer->ChangeTimebase()) Win.RefreshAll();
  }
  static void ResetEditingParameters(W& Win) {
    // The defaults are written straight into the song's own parameters, so the former values are
    // gone afterwards.
    if (Win.FSequencer) InitEditParams(Win.FSequencer->EditParams());
  }

  // Window.
  static void TileVertical(W& Win) { Win.TileMDI(true); }
  static void TileHorz(W& Win) { Win.TileMDI(false); }
  static void Cascade(W& Win) { Win.FMdiArea->cascadeSubWindows(); }
  static void CloseChild(W& Win) {
    // With no active child nothing happens. The child gets a close event and may refuse it, for
    // instance to keep unsaved input.
    if (QWidget* C = Win.ActiveMDIChild()) C->close();
  }
  static void MinimizeAll(W& Win) { Win.WindowMinimizeAll(); }
  static void Rearrange(W& Win) { Win.FMdiArea->tileSubWindows(); }
  static void FillWindowItems(W& Win) { Win.BuildWindowMenu(); }

  // Tools and Help.
  static void Keyboard(W& Win) { Win.ShowKeyboard(); }
  static void About(W& Win) {
    // An about handler installed in the application object goes first; the built-in box serves
    // when there is no application object or no such handler.
    if (VornaApp && VornaApp->OnShowAbout)
      VornaApp->ShowAbout();
    else
      ShowAboutBox(&Win);
  }

  // The track editor's Track menu works on the song's current track.
  template <class F>
  static void OnCurrentTrack(W& Win, F Do) {
    // Do runs only when there is a song and the song has a current track, so the callers need no
    // checks of their own. The song-wide entries pass through here too and simply ignore the
    // track.
    if (!Win.FSequencer) return;
    if (TSequencerTrack* T = Win.FSequencer->Tracks()->CurrentTrack()) Do(Win.FSequencer, T);
  }
  static void Solo(W& Win) {
    // The song is asked to toggle by track number, while Mute below sets the state on the track
    // itself.
    OnCurrentTrack(Win, [](TSequencer* S, TSequencerTrack* T) { S->ToggleSolo(T->TrackNUmber()); });
  }
  static void Mute(W& Win) {
    // Any nonzero mute value counts as muted and becomes 0; 0 becomes 1.
    OnCurrentTrack(Win, [](TSequencer*, TSequencerTrack* T) { T->SetMute(T->Mute() ? 0 : 1); });
  }
  static void MuteAll(W& Win) {
    OnCurrentTrack(Win, [](TSequencer* S, TSequencerTrack*) { S->MuteAllTracks(1); });
  }
  static void UnMuteAll(W& Win) {
    OnCurrentTrack(Win, [](TSequencer* S, TSequencerTrack*) { S->MuteAllTracks(0); });
  }

  // The size is left open here and comes from the definition below. Code that loops over Rows or
  // makes a span of it must therefore stand after that definition.
  static const TProjectCommandRow Rows[];
  // Has to run before ConnectButtons, which looks up by name the actions made here.
  static void Build(W& Win);
  static void ConnectButtons(W& Win);
};

namespace {

using H = TProjectCommandTable;
using K = TCommandRowKind;
using B = TCommandBinder;
using EditCommands::SongEdit;
// As plain ints they can be joined with a key into the single number a row's Shortcut holds. Ctrl
// | Qt::Key_Z, for example, becomes the QKeySequence for Ctrl+Z in AddAction.
constexpr int Shift = int(Qt::SHIFT), Ctrl = int(Qt::CTRL), Alt = int(Qt::ALT);
// These buttons show the state of the transport. They are checkable so that they can look pressed,
// but the mark follows the transport, not the click. Rewind To Start has no state to show and so
// takes cfGlyph alone.
constexpr unsigned TransportButton = cfCheckable | cfShowsTransport | cfGlyph;

}  // namespace

// Menu order; within a menu, the order of its items. A bound action without
// a handler runs the command bound under its name.
const TProjectCommandRow TProjectCommandTable::Rows[] = {
    // File.
    {K::Menu, "miFile1", "", "", "&File", "", 0, nullptr, 0},
    {K::Action, "actFileNew", "&File", "File", "New", "Create new project file", 0, &H::FileNew, cfBound, B::SongFiles,
     &SongWindowCommands::FileNew},
    {K::Action, "actFileOpen", "&File", "File", "Open", "Open a project", 0, nullptr, cfBound, B::SongFiles,
     &SongWindowCommands::FileOpen},
    {K::Action, "actFileSave", "&File", "File", "Save", "Save changes to current project", 0, &H::FileSave, 0},
    {K::Action, "actFileSaveAs", "&File", "File", "Save As ...", "Save project under different name ...", 0,
     &H::FileSaveAs, 0},
    {K::Action, "actFileClose", "", "File", "Close", "Close project", 0, nullptr, 0, B::None, nullptr,
     "Projects are closed from the main window ."},
    {K::List, "miReopen", "&File", "", "Reopen", "", 0, &H::FillReopen, 0},
    {K::Menu, "", "&File", "", "Import", "", 0, nullptr, 0},
    {K::Action, "actImportMidiFile", "&File/Import", "File", "Midi File", "Import a midi file .", 0, &H::ImportMidiFile,
     0, B::SongDialogs, &SongDialogCommands::ImportMidiFile},
    {K::Menu, "", "&File", "", "Export", "", 0, nullptr, 0},
    {K::Action, "actExportToAudio", "&File/Export", "File", "To Audio File",
     "Saves the project as an audio file on the hard disk . Timing is perfect , and high samplerates do not "
     "matter .",
     0, &H::ExportToAudio, 0, B::Host, &ProjectHostCommands::ExportToAudio},
    {K::Action, "Print1", "&File", "File", "&Print...", "", 0, nullptr, cfHidden},
    {K::Action, "PrintSetup1", "&File", "File", "P&rint Setup...", "", 0, nullptr, cfHidden},
    {K::Separator, "", "&File", "", "", "", 0, nullptr, 0},
    {K::Action, "Exit1", "&File", "File", "Exit", "Exit the application", 0, &H::Exit, 0},

    // Edit: clipboard and undo.
    {K::Menu, "miEdit", "", "", "&Edit", "", 0, nullptr, 0},
    {K::Action, "actUndo", "&Edit", "SeqEdit", "Undo", "Undo Last Action", Ctrl | Qt::Key_Z, &H::Undo, 0},
    {K::Action, "actRedo", "&Edit", "SeqEdit", "Redo", "Redo Last Action", Ctrl | Qt::Key_A, &H::Redo, 0},
    {K::Action, "actClearUndos", "&Edit", "SeqEdit", "Clear Undos", "Clear list of undo commands", 0, &H::ClearUndos,
     0},
    {K::Separator, "", "&Edit", "", "", "", 0, nullptr, 0},
    {K::Action, "actCut", "&Edit", "SeqEdit", "Cut", "Cut all events in the current selection to the clipboard",
     Ctrl | Qt::Key_X, &H::Cut, 0, B::Edit, &SongEdit<&TSequencer::CutToClipboard, false>},
    {K::Action, "actCutLimited", "&Edit", "SeqEdit", "Cut Limited", "Cut selection to clipboard using event limiter",
     Shift | Ctrl | Qt::Key_X, nullptr, cfBound, B::Edit, &SongEdit<&TSequencer::CutToClipboard, true>},
    {K::Action, "actCopy", "&Edit", "SeqEdit", "Copy", "Copy selection to clipboard", Ctrl | Qt::Key_C, &H::Copy, 0,
     B::Edit, &SongEdit<&TSequencer::CopyToClipboardCmd, false>},
    {K::Action, "actCopyLimited", "&Edit", "SeqEdit", "Copy Limited", "Copy selection to clipboard using event limiter",
     Shift | Ctrl | Qt::Key_C, nullptr, cfBound, B::Edit, &SongEdit<&TSequencer::CopyToClipboardCmd, true>},
    {K::Action, "actPaste", "&Edit", "SeqEdit", "Paste", "Paste events", Ctrl | Qt::Key_V, &H::Paste, 0, B::Edit,
     &SongEdit<&TSequencer::PasteFromClipboard, -1>},
    {K::Action, "actPasteToOneTrack", "&Edit", "SeqEdit", "Paste To One Track", "Paste to one track", Ctrl | Qt::Key_W,
     nullptr, cfBound, B::Edit, &EditCommands::PasteToOneTrack},
    {K::Action, "actDeleteSelection", "&Edit", "SeqEdit", "Delete Selection", "Delete selection", Ctrl | Qt::Key_Delete,
     &H::DeleteSelection, 0, B::Edit, &SongEdit<&TSequencer::DeleteSelectionCmd>},

    // Edit > Create.
    {K::Menu, "", "&Edit", "", "&Create", "", 0, nullptr, 0},
    {K::Action, "actRandomSequence", "&Edit/&Create", "SeqCreate", "Random Sequence",
     "Create a random sequence of events", 0, &H::RandomSequence, 0, B::SongWindows,
     &SongWindowCommands::RandomSequence},
    {K::Action, "actHarmony", "&Edit/&Create", "SeqCreate", "Harmony", "Create a harmony of notes", 0, nullptr, cfBound,
     B::Edit, &SongEdit<&TSequencer::HarmonizeDialog>},
    {K::Action, "actControllersForNotes", "&Edit/&Create", "SeqCreate", "Controllers For Notes",
     "Creates specified controllers for each note or chord found ", 0, nullptr, cfBound, B::Edit,
     &SongEdit<&TSequencer::AddControllersDialog>},

    // Edit > Function: the edit functions on the selection.
    {K::Menu, "", "&Edit", "", "Function", "", 0, nullptr, 0},
    {K::Action, "actTranspose", "&Edit/Function", "SeqFunction", "Transpose", "Transpose notes ...", Qt::Key_F2,
     nullptr, cfBound, B::Edit, &SongEdit<&TSequencer::TransposeDialog>},
    {K::Action, "actScaleVelocities", "&Edit/Function", "SeqFunction", "Scale Velocities",
     "Scale the note velocities in the current selection ...", Qt::Key_F3, nullptr, cfBound, B::Edit,
     &SongEdit<&TSequencer::ScaleVelocitiesDialog>},
    {K::Action, "actQuantize", "&Edit/Function", "SeqFunction", "Quantize", "Quantize events in the selection",
     Qt::Key_F4, nullptr, cfBound, B::Edit, &SongEdit<&TSequencer::QuantizeDialog>},
    {K::Action, "actRhythmQuantize", "&Edit/Function", "SeqFunction", "Rhythm Quantize", "Rhythm quantize", Qt::Key_F5,
     nullptr, cfBound, B::Edit, &SongEdit<&TSequencer::RhythmQuantizeDialog>},
    {K::Action, "actRandomize", "&Edit/Function", "SeqFunction", "Randomize", "Randomize Event data ..", Qt::Key_F6,
     nullptr, cfBound, B::Edit, &SongEdit<&TSequencer::RandomizeDialog>},
    {K::Action, "actTimeshift", "&Edit/Function", "SeqFunction", "Timeshift", "Shift the event start times", Qt::Key_F7,
     nullptr, cfBound, B::Edit, &SongEdit<&TSequencer::TimeShiftDialog>},
    {K::Action, "actLengthPercentage", "&Edit/Function", "SeqFunction", "Length Percentage",
     "Change the durations and start times by a given percentage ...", Qt::Key_F8, nullptr, cfBound, B::Edit,
     &SongEdit<&TSequencer::LengthPercentDialog>},
    {K::Action, "actLengthFixed", "&Edit/Function", "SeqFunction", "Length Fixed", "Set durations to a fixed value ",
     Qt::Key_F9, nullptr, cfBound, B::Edit, &SongEdit<&TSequencer::FixedLengthDialog>},
    {K::Action, "actInterpolate", "&Edit/Function", "SeqFunction", "Interpolate",
     "Interpolate the data using the event limiter ...", Qt::Key_F10, nullptr, cfBound, B::Edit,
     &SongEdit<&TSequencer::InterpolateDialog>},
    {K::Action, "actThindata", "&Edit/Function", "SeqFunction", "Thin data", "Thin controller data ...", Qt::Key_F11,
     nullptr, cfBound, B::Edit, &SongEdit<&TSequencer::ThinDataDialog>},
    {K::Action, "actForceToKey", "&Edit/Function", "SeqFunction", "Force To Key",
     "Force events to the closest key signature", Qt::Key_F12, nullptr, cfBound, B::Edit,
     &SongEdit<&TSequencer::ForceToKeyDialog>},
    {K::Menu, "", "&Edit/Function", "", "&Format Durations", "", 0, nullptr, 0},
    {K::Action, "actFillBetweenTimes", "&Edit/Function/&Format Durations", "SeqFunction", "Fill Between Times",
     "Fill note event durations to time between times", 0, nullptr, cfBound, B::Edit,
     &SongEdit<&TSequencer::FormatDurations, 0>},
    {K::Action, "actRandomBetweenTimes", "&Edit/Function/&Format Durations", "SeqFunction", "Random Between Times",
     "Randomize note event durations to time between times", 0, nullptr, cfBound, B::Edit,
     &SongEdit<&TSequencer::FormatDurations, 1>},

    // View.
    {K::Menu, "View1", "", "", "&View", "", 0, nullptr, 0},
    {K::Action, "actViewSequencer", "&View", "View", "Sequencer", "View Tracks and arrangement .", 0, nullptr, cfBound,
     B::View, &ViewCommands::ViewSequencer},
    {K::Action, "actEditSampler", "&View", "View", "Sampler", "Show sampler", 0, nullptr, cfBound, B::Sampler,
     &SamplerCommands::EditSampler},
    {K::Action, "actEditSynth", "&View", "View", "Synth", "Show synthesizer panel", 0, &H::EditSynth, 0},
    {K::Action, "actEditTrack", "&View", "View", "Track Editor", "Open the Track editor", 0, &H::EditTrack, 0},
    {K::Action, "actViewTransport", "&View", "View", "Transport", "View transport toolbar", 0, &H::ViewTransport, 0},
    {K::Action, "actViewMain", "&View", "View", "Main", "View main application window", 0, &H::ViewMain, 0},
    {K::List, "miProjects", "&View", "", "Projects", "", 0, &H::FillProjects, 0},
    {K::Action, "actAudioRepository", "&View", "View", "Audio Repository", "Edit/View audio repository", 0,
     &H::AudioRepository, cfBound, B::Studio, nullptr},
    {K::Action, "actEventTable", "&View", "View", "Event Table", "Open the Event table", 0, nullptr, cfBound, B::View,
     &ViewCommands::EventTable},
    {K::Action, "actMarkers", "&View", "View", "Markers", "Edit markers for this project", 0, &H::Markers, cfBound,
     B::SongWindows, &SongWindowCommands::Markers},
    {K::Action, "actMeterKey", "&View", "View", "Meter Key", "Edit meters and key signatures", 0, &H::MeterKey, cfBound,
     B::SongDialogs, &SongDialogCommands::MeterKey},
    {K::Action, "actMetronome", "&View", "View", "Metronome", "Show metronome editor", 0, nullptr, cfBound,
     B::SongWindows, &SongWindowCommands::Metronome},
    {K::Action, "actSysX", "&View", "View", "SysX", "Edit/View System Exclusive data .", 0, nullptr, cfBound,
     B::SongDialogs, &SongDialogCommands::SysX},
    {K::Action, "actEditTempos", "&View", "View", "Tempos", "Edit tempos for this project", 0, nullptr, cfBound,
     B::View, &ViewCommands::EditTempos},
    {K::Action, "actGlobals", "&View", "View", "Globals", "Edit sequencer globals", 0, nullptr, cfBound, B::SongWindows,
     &SongWindowCommands::Globals},
    {K::Action, "actSoundFonts", "&View", "View", "SoundFonts", "Edit soundfont banks", 0, nullptr, cfBound | cfHidden,
     B::Studio, nullptr, "The SoundFont banks are edited in the sampler ."},
    {K::Action, "actCPU", "&View", "View", "CPU Monitor", "View CPU usage data .", 0, &H::CPU, 0},

    // Transport.
    {K::Menu, "miTransport", "", "", "Transport", "", 0, nullptr, 0},
    {K::Action, "actRecord", "Transport", "Transport", "Record", "Commence recording", Shift | Alt | Qt::Key_A,
     &H::Record, TransportButton},
    {K::Action, "actPlay", "Transport", "Transport", "Play", "Commence playback", Shift | Alt | Qt::Key_S, &H::Play,
     TransportButton},
    {K::Action, "actFullRewind", "Transport", "Transport", "Rewind To Start", "Rewind to beginning", 0, &H::FullRewind,
     cfGlyph},
    {K::Action, "actRewind", "Transport", "Transport", "Rewind", "Rewind", Shift | Alt | Qt::Key_D, &H::Rewind,
     TransportButton},
    {K::Action, "actFastForward", "Transport", "Transport", "Fast Forward", "FF", Shift | Alt | Qt::Key_F,
     &H::FastForward, TransportButton},
    {K::Action, "actStop", "Transport", "Transport", "Stop", "Stop", Shift | Alt | Qt::Key_G, &H::Stop,
     TransportButton},
    {K::Action, "actPause", "Transport", "Transport", "Pause", "Pause", Shift | Alt | Qt::Key_H, &H::Pause,
     TransportButton},
    {K::Action, "actReset", "Transport", "Transport", "Reset", "Reset Audio/Midi", 0, &H::Reset, 0},
    {K::Action, "actAudioIn", "Transport", "Transport", "Enable Audio In", "Audio In On/Off", 0, &H::AudioIn,
     cfCheckable | cfShowsInputState},
    {K::Action, "actLoop", "Transport", "Transport", "Loop On", "Loop On/Off", 0, &H::Loop, cfCheckable},
    {K::Action, "actActiveMeterKey", "Transport", "Transport", "Active Meter Key", "Meter Key", 0, &H::ActiveMeterKey,
     cfBound, B::SongDialogs, &SongDialogCommands::ActiveMeterKey},

    // Options.
    {K::Menu, "miOptions", "", "", "Options", "", 0, nullptr, 0},
    {K::Menu, "", "Options", "", "Project", "", 0, nullptr, 0},
    {K::Action, "actProjInfo", "Options/Project", "Project", "Info", "Edit or view project information", 0, nullptr,
     cfBound, B::SongWindows, &SongWindowCommands::ProjInfo},
    {K::Action, "actProjectOptions", "Options/Project", "Project", "Options", "Configure project", 0, nullptr, cfBound,
     B::Window, &ProjectOptionsCommand, "No project settings dialog is installed ."},
    {K::Action, "actTimebase", "Options/Project", "Project", "Timebase", "Set the Timebase", 0, &H::Timebase, 0},
    {K::Action, "actSynthSettings", "Options", "Project", "Synth Options", "Synthesizer settings", 0, nullptr, cfBound,
     B::Studio, nullptr},
    {K::Action, "ResetEditingParameters1", "Options", "Options", "Reset Editing Parameters",
     "Reset to default edit parameters", 0, &H::ResetEditingParameters, 0},

    // Window: the MDI children of this window, then their list.
    {K::Menu, "Window1", "", "", "Window", "", 0, nullptr, 0},
    {K::Action, "actRearrange", "Window", "Window", "Arrange Icons",
     "Neatly arrange the MDI child windows on the window .", 0, &H::Rearrange, 0},
    {K::Action, "actCascade", "Window", "Window", "Cascade", "Cascade MDI child windows for easy reference .", 0,
     &H::Cascade, 0},
    {K::Action, "actClose", "Window", "Window", "Close", "Close active MDI child window .", 0, &H::CloseChild, 0},
    {K::Action, "actMinimizeAll", "Window", "Window", "Minimize All", "Minimize All open MDI windows ...", 0,
     &H::MinimizeAll, 0},
    {K::Action, "actTileHorz", "Window", "Window", "Tile Horizontal", "Tile MDI child windows horizontally", 0,
     &H::TileHorz, 0},
    {K::Action, "actTileVertical", "Window", "Window", "Tile Vertical", "Tile MDI windows vertically ", 0,
     &H::TileVertical, 0},
    {K::List, "", "Window", "", "", "", 0, &H::FillWindowItems, 0},

    // Tools.
    {K::Menu, "miTools", "", "", "Tools", "", 0, nullptr, 0},
    {K::Action, "actKeyboard", "Tools", "Tools", "Keyboard", "Play a piano keyboard from your keyboard ...", 0,
     &H::Keyboard, cfBound, B::Studio, nullptr},
    {K::Action, "actBeatCalculator", "Tools", "Tools", "Beat Calculator",
     "Use the beat calculator to calculate musical type values .", 0, nullptr, cfBound, B::SongWindows,
     &SongWindowCommands::BeatCalculator},

    // Help.
    {K::Menu, "miHelp", "", "", "&Help", "", 0, nullptr, 0},
    {K::Action, "actHelpContents", "&Help", "Help", "Contents", "Help contents", 0, nullptr, cfBound, B::SongWindows,
     &SongWindowCommands::HelpContents},
    {K::Action, "actMail", "&Help", "Help", "Contact",
     "Send e-mail containing bug report or just say hello and provide feedback .", 0, nullptr, cfBound, B::SongWindows,
     &SongWindowCommands::Mail},
    {K::Action, "actHomepage", "&Help", "Help", "Homepage", "Go to homepage ...", 0, nullptr, cfBound, B::SongWindows,
     &SongWindowCommands::Homepage},
    {K::Action, "About1", "&Help", "Help", "About...", "", 0, &H::About, 0},

    // The context menu of the arrangement views.
    {K::Menu, "pmSequence", "", "", "", "", 0, nullptr, 0},
    {K::Place, "actEditTrack", "pmSequence", "", "", "", 0, nullptr, 0},
    {K::Action, "actNewTrackEditor", "pmSequence", "View", "New Track Editor", "Create another track editor", 0,
     nullptr, cfBound, B::View, &ViewCommands::NewTrackEditor},
    {K::Place, "actEventTable", "pmSequence", "", "", "", 0, nullptr, 0},
    {K::Mirror, "&Edit", "pmSequence", "", "&Edit", "", 0, nullptr, 0},
    {K::Mirror, "&Edit/&Create", "pmSequence", "", "&Create", "", 0, nullptr, 0},
    {K::Mirror, "&Edit/Function", "pmSequence", "", "Function", "", 0, nullptr, cfDeep},
    {K::Action, "actNewDurationToSnap", "pmSequence", "SeqOptions", "New Note Duration To Resolution",
     "Set the duration for new note events to the current resolution amount .", 0, &H::NewDurationToSnap, 0},

    // The context menu of the track editor views.
    {K::Menu, "pmTrackEditor", "", "", "", "", 0, nullptr, 0},
    {K::Place, "actEventTable", "pmTrackEditor", "", "", "", 0, nullptr, 0},
    {K::Menu, "", "pmTrackEditor", "", "Track", "", 0, nullptr, 0},
    {K::Action, "Solo1", "pmTrackEditor/Track", "Track", "Solo", "", 0, &H::Solo, 0},
    {K::Action, "Mute1", "pmTrackEditor/Track", "Track", "Mute", "", 0, &H::Mute, 0},
    {K::Action, "MuteAll1", "pmTrackEditor/Track", "Track", "Mute All", "", 0, &H::MuteAll, 0},
    {K::Action, "UnMuteAll1", "pmTrackEditor/Track", "Track", "Un-Mute All", "", 0, &H::UnMuteAll, 0},
    {K::Mirror, "&Edit", "pmTrackEditor", "", "&Edit", "", 0, nullptr, 0},
    {K::Mirror, "&Edit/&Create", "pmTrackEditor", "", "&Create", "", 0, nullptr, 0},
    {K::Mirror, "&Edit/Function", "pmTrackEditor", "", "Function", "", 0, nullptr, cfDeep},
    {K::Place, "actNewDurationToSnap", "pmTrackEditor", "", "", "", 0, nullptr, 0},

    // Commands the set-up runs by name.
    {K::Command, "CreateSequenceWindow", "", "", "", "", 0, nullptr, 0, B::View, &ViewCommands::CreateSequenceWindow},
    {K::Command, "ConvertMidiFile", "", "", "", "", 0, nullptr, 0, B::SongDialogs,
     &SongDialogCommands::ConvertMidiFile},
};

// The rows have static storage, so the span and pointers to single rows stay valid for the whole
// run of the program.
std::span<const TProjectCommandRow> ProjectCommandTable() { return TProjectCommandTable::Rows; }

// Binds one group of rows at a time, so each part of the program can add its commands once the
// objects they need exist. TCommandBinder::Window, for example, matches the single row
// actProjectOptions. A row of the group with a null Command is skipped. The pointers are stored as
// given, so Project and Sampler must live as long as the commands can be run.
void BindProjectCommands(TAForm_Main& Window, TCommandBinder Binder, TVornaProject* Project, TSampler* Sampler) {
  const TCommandContext Context{&Window, Project, Sampler};
  for (const TProjectCommandRow& R : ProjectCommandTable())
    if (R.Binder == Binder && R.Command)
      Window.SetCommand(R.Id, [Context, Command = R.Command] { return Command(Context); });
}

// Place and Mirror rows are passed over, because their Id only refers to something defined
// elsewhere. "actEventTable" stands in three rows, and the Action row is the one returned. The
// comparison is exact, including case, and Id must not be null. The answer is null for an unknown
// name and also for a menu or list such as "miReopen".
const TProjectCommandRow* FindProjectCommand(const char* Id) {
  for (const TProjectCommandRow& R : ProjectCommandTable())
    if ((R.Kind == TCommandRowKind::Action || R.Kind == TCommandRowKind::Command) && std::strcmp(R.Id, Id) == 0)
      return &R;
  return nullptr;
}

namespace {

// The items of Source copied into Target: actions and separators, and with
// Deep the submenus too.
void CopyMenuItems(QMenu* Source, QMenu* Target, bool Deep) {
  // The list is taken at the time of the call; items added to Source later do not appear in
  // Target. That is why the Mirror rows stand below the rows of the menu they copy.
  for (QAction* A : Source->actions()) {
    if (A->isSeparator())
      Target->addSeparator();
    else if (QMenu* Sub = A->menu()) {
      // A submenu is rebuilt as a new menu with the same title. Without Deep it is left out: the
      // mirror of "&Edit" brings neither Create nor Function, which have Mirror rows of their own.
      if (Deep) CopyMenuItems(Sub, Target->addMenu(Sub->title()), true);
    } else
      Target->addAction(A);
  }
}

}  // namespace

// One pass over the table, from top to bottom, makes actions and menus together. The order of the
// rows therefore matters: a menu has to stand before the rows placed in it, an action before the
// Place rows that repeat it, and a menu with all its items before its Mirror row.
void TProjectCommandTable::Build(W& Win) {
  // Titled menus are entered under the captions leading to them, as in "&Edit/Function/&Format
  // Durations", and context menus under their Id, as in "pmSequence". The ampersands belong to the
  // key, so the Menu column of a row must repeat them exactly.
  std::map<std::string, QMenu*> Menus;  // by path
  QMenuBar* Bar = Win.menuBar();
  Bar->setObjectName("mmMenu1");
  // Gives null for a path that is not there, without adding an entry as operator[] would. Action
  // and Place rows accept that; the kinds that open a menu, a list or a separator inside another
  // menu need the parent to exist.
  auto MenuAt = [&Menus](const char* Path) -> QMenu* {
    auto It = Menus.find(Path);
    return It == Menus.end() ? nullptr : It->second;
  };
  // A top-level menu has an empty parent, and its path is then the title alone, without a leading
  // slash: "" and "&File" give "&File", while "&Edit" and "Function" give "&Edit/Function".
  auto SubPath = [](const char* Parent, const char* Title) {
    return *Parent ? std::string(Parent) + "/" + Title : std::string(Title);
  };
  for (const TProjectCommandRow& R : Rows) {
    QMenu* In = MenuAt(R.Menu);
    switch (R.Kind) {
      case K::Action: {
        // The action is made even when the row names no menu, as with actFileClose. It can then
        // still be found by name, though no menu shows it.
        QAction* A = Win.AddAction(R);
        if (In) In->addAction(A);
        break;
      }
      case K::Place:
        // The same QAction goes into a second menu, so its caption, check mark and enabled state
        // agree in both places. Its Action row must already have been handled.
        if (In) In->addAction(Win.Action(R.Id));
        break;
      case K::Menu: {
        QMenu* M = nullptr;
        // The filled columns decide what kind of menu this is: a parent path makes a submenu, a
        // caption alone a menu on the bar, and neither a free context menu owned by the window.
        if (*R.Menu)
          M = In->addMenu(R.Caption);
        else if (*R.Caption)
          M = Bar->addMenu(R.Caption);
        else
          M = new QMenu(&Win);  // a context menu
        if (*R.Id) M->setObjectName(R.Id);
        // A context menu has no caption to build a path from, so its Id serves as the key. Its
        // submenus continue from there: "Track" within "pmTrackEditor" is found as
        // "pmTrackEditor/Track".
        Menus[*R.Caption ? SubPath(R.Menu, R.Caption) : std::string(R.Id)] = M;
        break;
      }
      case K::Separator:
        In->addSeparator();
        break;
      case K::List: {
        // A titled list is a submenu of its own; either is filled in when
        // the menu it sits in is about to show.
        QMenu* List = In;
        // Reopen and Projects have a title and get a submenu that can be looked up later. The list
        // in the Window menu has none, so no menu is made for it and its handler works on the
        // Window menu itself.
        if (*R.Caption) {
          List = In->addMenu(R.Caption);
          List->setObjectName(R.Id);
          Menus[SubPath(R.Menu, R.Caption)] = List;
        }
        TCommandHandler Fill = R.Run;
        // The signal is that of the surrounding menu, so Reopen is filled when File opens, before
        // its submenu can be reached. It comes at every opening, so a fill handler has to replace
        // the old items instead of adding to them. With Win as context object the connection ends
        // when the window is destroyed.
        QObject::connect(In, &QMenu::aboutToShow, &Win, [&Win, Fill] { Fill(Win); });
        break;
      }
      case K::Mirror:
        // In a Mirror row the Id is the path of the menu to copy, not the name of a new one. Only
        // the Function mirrors carry cfDeep, which brings Format Durations along.
        CopyMenuItems(MenuAt(R.Id), In->addMenu(R.Caption), (R.Flags & cfDeep) != 0);
        break;
      // These rows have nothing to click. They matter to BindProjectCommands, which makes them
      // available to RunCommand under their Id.
      case K::Command:
        break;
    }
  }
  // The paths repeat the captions of the table. A caption changed there and not here would leave
  // the member null. FillProjects uses miProjects, which is set by the time a menu can open.
  Win.miFile1 = MenuAt("&File");
  Win.miReopen = MenuAt("&File/Reopen");
  Win.miProjects = MenuAt("&View/Projects");
  Win.miWindow = MenuAt("Window");
  Win.pmSequence = MenuAt("pmSequence");
  Win.pmTrackEditor = MenuAt("pmTrackEditor");
}

// The buttons of the transport bar run the same actions.
void TProjectCommandTable::ConnectButtons(W& Win) {
  // A default action gives the button its icon, text, tooltip, enabled state and check mark and
  // keeps them up to date, so the transport state needs to be set on the action only. The glyphs
  // from AddAction reach the bar this way.
  Win.btnRecord->setDefaultAction(Win.Action("actRecord"));
  Win.btnPlay->setDefaultAction(Win.Action("actPlay"));
  Win.btnFullRewind->setDefaultAction(Win.Action("actFullRewind"));
  Win.btnRewind->setDefaultAction(Win.Action("actRewind"));
  Win.btnFF->setDefaultAction(Win.Action("actFastForward"));
  Win.btnStop->setDefaultAction(Win.Action("actStop"));
  Win.btnPause->setDefaultAction(Win.Action("actPause"));
  // These buttons keep their own look and only pass on the click; as a default action, the action
  // would replace their text and icon.
  const std::pair<QToolButton*, const char*> Triggers[] = {
      {Win.btnReset, "actReset"},         {Win.btnAudioIn, "actAudioIn"}, {Win.btnSequencer, "actViewSequencer"},
      {Win.btnSampler, "actEditSampler"}, {Win.btnSynth, "actEditSynth"}, {Win.btnTrackEditor, "actEditTrack"},
      {Win.btnMain, "actViewMain"}};
  for (auto [Button, Name] : Triggers) {
    QAction* A = Win.Action(Name);
    QObject::connect(Button, &QToolButton::clicked, &Win, [A] { A->trigger(); });
  }
  QObject::connect(Win.btnLoopOn, &QToolButton::clicked, &Win, [&Win] {
    // The button flips itself; the action's handler flips it again.
    Win.btnLoopOn->setChecked(!Win.btnLoopOn->isChecked());
    // Traced from loop off: the click turns the button on, the line above turns it off again, and
    // ToggleLoop reads off and switches the loop on. Without that line it would read on and switch
    // the loop off, so the button could never start it. Neither setChecked call emits clicked, so
    // this does not run twice.
    Win.Action("actLoop")->trigger();
  });
}

// Makes the action of one row and decides what a click does. A handler in Run goes first; with
// cfBound alone the command bound under the Id runs; with neither the action is only shown,
// disabled. The window owns the action.
QAction* TAForm_Main::AddAction(const TProjectCommandRow& Row) {
  const TCommandHandler Run = Row.Run;
  auto* A = new QAction(Row.Caption, this);
  A->setObjectName(Row.Id);
  A->setProperty("category", Row.Category);
  A->setStatusTip(Row.Hint);
  A->setToolTip(Row.Hint);
  // 0 in the table means no shortcut.
  if (Row.Shortcut) A->setShortcut(QKeySequence(Row.Shortcut));
  // Shortcuts reach the window from any of its MDI children.
  A->setShortcutContext(Qt::WindowShortcut);
  const bool Bound = (Row.Flags & cfBound) != 0;
  if (Run || Bound) {
    std::string Name = Row.Id;
    connect(A, &QAction::triggered, this, [this, A, Run, Name] {
      // Recorded before the handler runs, so that code called from the handler already sees the
      // name of the current action.
      FLastAction = A->objectName().toStdString();
      // Where a row has both Run and a command, only Run is called. It is up to that handler to
      // run the command, as Cut does once the active form has declined.
      if (Run)
        Run(*this);
      else
        RunCommand(Name.c_str());
    });
  } else {
    A->setEnabled(false);  // an action without a handler stays disabled
  }
  // This overrides the enabled state from above: actFileNew has a handler, yet is disabled as long
  // as its command is not bound. actCut has a command but no cfBound and stays enabled, because an
  // active form may take the cut even when the song command is absent.
  if (Bound) A->setEnabled(HasCommand(Row.Id));
  if (Row.Flags & cfCheckable) A->setCheckable(true);
  // A click must not flip the check mark: the transport state sets it.
  if (Row.Flags & cfShowsTransport) connect(A, &QAction::triggered, this, [this] { UpdateTransportButtons(); });
  // Like the transport refresh above, this is connected after the handler. Qt calls slots in the
  // order of connection, so the state is read once the handler has changed it, and the result
  // replaces the mark the click has just flipped.
  if (Row.Flags & cfShowsInputState) connect(A, &QAction::triggered, this, [this] { UpdateTransportState(); });
  if (Row.Flags & cfGlyph) A->setIcon(TransportGlyph(Row.Id));
  // A hidden action is still entered in FActions below, so a lookup by name finds it.
  if (Row.Flags & cfHidden) A->setVisible(false);
  // Stored whether or not the action is disabled now. SetDisabledReason can replace it later.
  if (Row.DisabledReason) A->setProperty("disabledReason", QString::fromLatin1(Row.DisabledReason));
  // Adding it to the window ties the shortcut to the window itself, so it works for an action that
  // sits in no menu of the bar.
  addAction(A);
  // The entry Action(Name) relies on for Place rows and for the buttons. Ids must be unique among
  // the Action rows, since a second one would take over the entry of the first.
  FActions[Row.Id] = A;
  return A;
}

// The order is fixed: Build makes the actions, then the window's own command is bound, then the
// buttons are joined to the finished actions.
void TAForm_Main::CreateCommands() {
  TProjectCommandTable::Build(*this);
  // The hook is looked at once, here, so a settings dialog has to be installed before the window
  // creates its commands. Without one, actProjectOptions has no command and its DisabledReason
  // from the table applies.
  if (ProjSettingsDialogHook()) BindProjectCommands(*this, TCommandBinder::Window);
  TProjectCommandTable::ConnectButtons(*this);
}

std::vector<std::string> TAForm_Main::BoundCommands() const {
  std::vector<std::string> Names;
  // Lists what was bound by name, not all actions: actUndo, for example, works through its handler
  // alone and gets no entry from BindProjectCommands. The names are copies, so the list stays
  // valid when commands are bound later.
  for (const auto& [Name, Command] : FCommands) Names.push_back(Name);
  return Names;
}
