/*
 * Connects the song's edit code to the studio's dialogs, the undo stack and the project window.
 * InstallEditCommands sets the undo sink and the dialogs first, then binds the window's edit
 * commands if it has a sequencer. PasteToOneTrack runs through RefreshAfterEdit, which hands the
 * window's sequencer to an edit function and refreshes the window only when that function reports
 * a change.
 */
#include "studio/ui/project/editcommands.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include "rack/ui/writetotrack.h"
#include "sequencer/edits/editdialogs.h"
#include "sequencer/edits/undo.h"
#include "sequencer/recording/audiorecorder.h"
#include "sequencer/song/sequencer.h"
#include "studio/ui/edittools/edittoollaunchers.h"
#include "studio/ui/songdialogs/harmonydialogs.h"
#include "studio/ui/songdialogs/limiterdialog.h"
#include "studio/ui/songdialogs/quantizedialogs.h"
#include "studio/ui/songdialogs/randomizedialog.h"
#include "studio/ui/project/projectwindow.h"

namespace {

// The song's dialogs, each through its launcher.
class TStudioEditDialogs : public TEditDialogs {
 public:
  bool EventLimiter(Integer Tool, TEventLimits& Limits) override {
    return ExecuteEventLimiterDialog(Byte(Tool), Limits);
  }
  bool Paste(Integer& Repetitions, Byte& Mix) override { return ExecutePasteDialog(Repetitions, Mix); }
  bool DeleteOptions(TSongEditParams& Params) override { return ExecuteDeleteDialog(Params); }
  bool ScaleVelocity(Integer& Start, Integer& End, Byte& Limited, Byte& Random, Byte& Percent) override {
    return ExecuteScaleVelocityDialog(Start, End, Limited, Random, Percent);
  }
  bool LengthFixed(Integer& Length, Byte& Limited) override { return ExecuteLengthFixedDialog(Length, Limited); }
  bool LengthPercent(Integer& Percent, Byte& Limited, Byte& Durations, Byte& Starts) override {
    return ExecuteLengthPercentDialog(Percent, Limited, Durations, Starts);
  }
  bool TimeShift(Integer& Ticks, Byte& Limited) override { return ExecuteTimeShiftDialog(Ticks, Limited); }
  bool Transpose(Integer& Amount, Byte& Limited, Byte& Diatonic) override {
    return ExecuteTransposeDialog(Amount, Limited, Diatonic);
  }
  bool Quantize(Integer Tpqn, TQuantizeParams& Params) override { return ExecuteQuantizeDialog(Tpqn, Params); }
  // The rhythm dialog reads the song clipboard's notes and range.
  bool RhythmQuantize(Integer Tpqn, TRhythmQuantizeParams& Params, TAudioClipboard* Clip, bool KeepLimited) override {
    TRhythmClipboard View;
    // Without a clipboard the dialog still opens, on a default-constructed view.
    if (Clip) View = {Clip->Tracks(), Clip->LoopStart(), Clip->LoopEnd()};
    return ExecuteRhythmQuantizeDialog(Tpqn, Params, View, KeepLimited);
  }
  bool Harmonize(THarmonyParams& Params) override { return ExecuteHarmonizeDialog(Params); }
  bool Randomize(TSequencer* Song, TRandomizerStruct& Params) override { return ExecuteRandomizeDialog(Song, Params); }
  bool AddController(TAddCtrlParams& Params) override { return ExecuteAddControllerDialog(Params); }
  bool AskInteger(const std::string& Caption, const std::string& Prompt, Integer& Value) override {
    return AskIntegerValueDialog(Caption, Prompt, Value, Value);
  }
  TQuestionAnswer AskYesNoCancel(const std::string& Text) override {
    const auto A = QMessageBox::question(QApplication::activeWindow(), "Confirm", QString::fromStdString(Text),
                                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Escape or closing the box counts as Cancel, so whatever is neither Yes nor No becomes
    // qaCancel.
    return A == QMessageBox::Yes ? qaYes : A == QMessageBox::No ? qaNo : qaCancel;
  }
};

void InstallSongDialogs() {
  // Static because SetEditDialogs receives only its address, which has to stay valid after this
  // function returns.
  static TStudioEditDialogs Dialogs;
  // Dialogs that are already installed stay in place, so a repeated call does not replace them.
  if (!EditDialogs()) SetEditDialogs(&Dialogs);
  // Port counts from 0 and the title from 1: port 0 reads "Audio input 1". An empty name means the
  // user cancelled; FileName then keeps its value and the result is false.
  TSongAudioCapture::SetFileDialog([](Integer Port, const std::string& Folder, std::string& FileName) {
    const QString Name = QFileDialog::getSaveFileName(
        QApplication::activeWindow(), QString("Audio input %1").arg(Port + 1), QString::fromStdString(Folder),
        "Wave files (*.wav)");
    if (Name.isEmpty()) return false;
    FileName = Name.toStdString();
    return true;
  });
}

}  // namespace

void InstallWriteControllersUndo() {
  SetWriteControllersUndoSink([](TSequencer* Song, TWriteControllersUndo& Step) {
    // A step without a song or without tracks leaves no undo entry.
    if (!Song || !Step.Tracks) return;
    auto U = TakeUndoSnapshot(Step.Caption, utWriteControllers, Song);
    U->SetTrack(SmallInt(Step.TrackNumber));
    // The written events are the before copies: undo removes them, redo
    // adds them again.
    U->Tracks()->CopyTracksFrom(Step.Tracks.get(), false, true);
    // The song takes ownership of the step, so U has to be complete before this call and is empty
    // after it.
    Song->PushUndo(std::move(U));
  });
}

// Edit is a plain function pointer, so a lambda passed here cannot capture anything and gets the
// song as its argument. With no song the edit is not run and the result is false.
bool RefreshAfterEdit(const TCommandContext& C, bool (*Edit)(TSequencer* Song)) {
  TSequencer* Song = C.Window->Sequencer();
  if (!Song) return false;
  const bool Changed = Edit(Song);
  if (Changed) C.Window->RefreshAll();
  return Changed;
}

bool EditCommands::PasteToOneTrack(const TCommandContext& C) {
  return RefreshAfterEdit(C, [](TSequencer* S) {
    // Comes before FirstSelectedTrackNumber so that the paste target is read from the updated
    // selection.
    S->UpdateTrackSelection();
    return S->PasteFromClipboard(S->FirstSelectedTrackNumber());
  });
}

void InstallEditCommands(TAForm_Main& Window) {
  InstallWriteControllersUndo();
  InstallSongDialogs();
  // The sink and the dialogs serve the whole program and are installed regardless; only this
  // binding depends on the window having a sequencer.
  if (Window.Sequencer()) BindProjectCommands(Window, TCommandBinder::Edit);
}
