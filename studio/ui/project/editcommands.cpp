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
    return A == QMessageBox::Yes ? qaYes : A == QMessageBox::No ? qaNo : qaCancel;
  }
};

void InstallSongDialogs() {
  static TStudioEditDialogs Dialogs;
  if (!EditDialogs()) SetEditDialogs(&Dialogs);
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
    if (!Song || !Step.Tracks) return;
    auto U = TakeUndoSnapshot(Step.Caption, utWriteControllers, Song);
    U->SetTrack(SmallInt(Step.TrackNumber));
    // The written events are the before copies: undo removes them, redo
    // adds them again.
    U->Tracks()->CopyTracksFrom(Step.Tracks.get(), false, true);
    Song->PushUndo(std::move(U));
  });
}

void InstallEditCommands(TAForm_Main& Window) {
  InstallWriteControllersUndo();
  InstallSongDialogs();
  TSequencer* Song = Window.Sequencer();
  if (!Song) return;
  TAForm_Main* W = &Window;
  // Runs an edit of the song; when it changed something the window shows
  // it (and the new Undo caption).
  auto Bind = [W](const char* Name, std::function<bool()> Edit) {
    W->SetCommand(Name, [W, Edit] {
      const bool Changed = Edit();
      if (Changed) W->RefreshAll();
      return Changed;
    });
  };
  Bind("actCut", [Song] { return Song->CutToClipboard(false); });
  Bind("actCopy", [Song] { return Song->CopyToClipboardCmd(false); });
  Bind("actPaste", [Song] { return Song->PasteFromClipboard(-1); });
  Bind("actPasteToOneTrack", [Song] {
    Song->UpdateTrackSelection();
    return Song->PasteFromClipboard(Song->FirstSelectedTrackNumber());
  });
  Bind("actDeleteSelection", [Song] { return Song->DeleteSelectionCmd(); });
  Bind("actTranspose", [Song] { return Song->TransposeDialog(); });
  Bind("actScaleVelocities", [Song] { return Song->ScaleVelocitiesDialog(); });
  Bind("actTimeshift", [Song] { return Song->TimeShiftDialog(); });
  Bind("actLengthPercentage", [Song] { return Song->LengthPercentDialog(); });
  Bind("actLengthFixed", [Song] { return Song->FixedLengthDialog(); });
  Bind("actForceToKey", [Song] { return Song->ForceToKeyDialog(); });
  Bind("actControllersForNotes", [Song] { return Song->AddControllersDialog(); });
  Bind("actFillBetweenTimes", [Song] { return Song->FormatDurations(0); });
  Bind("actRandomBetweenTimes", [Song] { return Song->FormatDurations(1); });
  Bind("actQuantize", [Song] { return Song->QuantizeDialog(); });
  Bind("actRandomize", [Song] { return Song->RandomizeDialog(); });
  Bind("actInterpolate", [Song] { return Song->InterpolateDialog(); });
  Bind("actThindata", [Song] { return Song->ThinDataDialog(); });
  Bind("actCutLimited", [Song] { return Song->CutToClipboard(true); });
  Bind("actCopyLimited", [Song] { return Song->CopyToClipboardCmd(true); });
  Bind("actRhythmQuantize", [Song] { return Song->RhythmQuantizeDialog(); });
  Bind("actHarmony", [Song] { return Song->HarmonizeDialog(); });
}
