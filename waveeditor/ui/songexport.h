// The song export's side of the export dialog and writers: the dialog's
// choice in plain fields, and the hooks that hand the sequencer's export
// the dialog and the writers of every compressed kind. This header names no
// format class, so it goes together with the sequencer's own export record.
#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "foundation/audio/wavehelpers.h"
#include "foundation/base/qntypes.h"

class TSequencer;

// The file and range, the encoder kind (0 PCM .. 4 Ogg Vorbis), the rate
// and channels of the output (PCM: its format, tag 3 for 32-bit float), the
// stored image of every setting (for CreateExportWriterFromImage) and the
// one-line description.
struct TExportChoice {
  std::string FileName;
  Integer StartTick = 0;
  Integer EndTick = 0;
  Byte Kind = 0;
  TWaveFormat Wave;
  std::vector<Byte> Image;
  std::string Description;
};

// Runs the export dialog over fresh settings with the proposed file name.
bool RunSongExportDialog(TSequencer* sequencer, const std::string& proposedFileName, TExportChoice& choice);

// Installs the export dialog as the sequencer's export dialog and the
// writers of the ACM, MP3 and Ogg Vorbis kinds as its writer factory (PCM
// stays with the sequencer's own writer). The program calls it once at
// start, after the Qt message handlers.
void InstallSongExport();

// ---- The progress window of a song export ------------------------------------

class QLabel;
class QFrame;
class QProgressBar;
class QPushButton;
class QImage;
struct TExportProgress;

// "Export To Audio File": the counters of the render, a bar of the range
// done and a small animation, updated between render steps on the GUI
// thread. "Stop" sets the flag the render reads at its next report; the
// window closes only once stopped or finished.
class TAForm_ExportProgress : public QDialog {
  Q_OBJECT
 public:
  explicit TAForm_ExportProgress(QWidget* parent = nullptr);
  ~TAForm_ExportProgress() override;

  // The range of ticks and the format line shown beside the caption.
  void SetRange(Integer totalTicks, TSequencer* sequencer, const std::string& formatText);
  // Shows the report and lets the GUI repaint and take the user's clicks;
  // nothing once stopped.
  void UpdateProgress(const TExportProgress& progress);
  bool Stopped() const { return FStopped; }
  bool Finished() const { return FFinished; }
  void SetFinished() { FFinished = true; }
  Single Fraction() const { return FFraction; }
  // Repaints seen (tests look that the window keeps drawing).
  Integer PaintCount() const { return FPaintCount; }

  QLabel* lblTicksDone;
  QLabel* lblTimeDone;
  QLabel* lblBytesDone;
  QLabel* lblSongPosition;
  QLabel* lblActualTime;
  QLabel* lblFormatStr;
  QFrame* pnlProg;
  QProgressBar* ProgressBar1;
  QPushButton* btnCancel;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void btnCancelClick();
  void Animate();

  TSequencer* FSequencer = nullptr;
  bool FStopped = false;
  bool FFinished = false;
  Single FFraction = 0;
  Integer FTotalTicks = 0;
  Integer FPaintCount = 0;
  std::unique_ptr<QImage> FBitmap;
  // The animation's state: a sine drawn column by column, back and forth.
  Integer FX = 0, FDirection = 1, FLastY = 0, FSweeps = 0;
  double FAmplitude = 0.9, FPhase = 0, FPhaseStep = 0.03;
  bool FBluePen = false;
};

// Installs the window as the song export's progress view (InstallSongExport
// does it).
void InstallExportProgressWindow();
