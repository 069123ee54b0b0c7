// The "Sampler" window: one bank slot at a time, its header, samples (with
// the wave view) and instruments with the zone editor. It keeps no copy of
// the bank model: every change is written into the bank at once and the
// window re-reads the model to refresh. Zone fields are written under the
// application lock (a few stores, no allocation); changes of structure go
// through the sampler's operations, which build their records outside the
// lock and take it only to swap them in, with the engine client paused.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "sampler/ui/wavepeaks.h"
#include "sequencer/ui/seqforms.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QScrollBar;
class QSlider;
class QTabWidget;
class QTimer;
class QToolButton;
class TAudioEdit;
class TSamplerInstrEnvGraph;
class TToneCell;
struct TSamplerSample;
struct TSamplerZone;

// The wave view's scroll box (the scroll box of the studio's views lies
// above the sampler): a horizontal bar and a client area drawn by the
// widget inside it; OnScrollH follows the bar.
class TSamplerScrollBox : public QWidget {
  Q_OBJECT
 public:
  explicit TSamplerScrollBox(QWidget* Parent = nullptr);
  QScrollBar* HorzScrollBar() const { return FBar; }
  QRect ClientRect() const;
  std::function<void()> OnResize;
 signals:
  void OnScrollH();

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  QScrollBar* FBar;
};

// The paint box: its owner draws it.
class TSamplerPaintBox : public QWidget {
  Q_OBJECT
 public:
  explicit TSamplerPaintBox(QWidget* Parent = nullptr) : QWidget(Parent) {}
  std::function<void(QPainter&)> OnPaint;
  Integer Paints = 0;

 protected:
  void paintEvent(QPaintEvent* Event) override;
};

// One zone control of the editor: which field it writes and how a control
// position becomes the field's value.
struct TZoneControlDef;

class TAForm_Sampler : public TSequencerMDIForm {
  Q_OBJECT
 public:
  static constexpr int kHelpContext = 1082;
  explicit TAForm_Sampler(TVornaForm* Owner);
  ~TAForm_Sampler() override;

  void SetSequencer(TSequencer* Sequencer) override;
  void OptionsChanged() override;
  void InitView() override;

  // ---- Frame, banks, instruments ----
  void FillBankList();
  void SelectBank();
  void RefreshFromSampler();
  void EnableInstrumentControls(bool Enable);
  void SendPreviewSelection();
  void PlayPreviewNote(Integer Note, bool On);
  void StopPreview();
  Integer SelectedBank() const;
  Integer SelectedInstrument() const;
  Integer SelectedSample() const;

  // ---- Samples and wave view ----
  void UpdateWaveScrollRange();
  Single WaveXZoom() const;
  void SetWaveXZoom(Single Z);
  const TSamplePeaks& Peaks() const { return FPeaks; }

  // ---- Zone editor ----
  void LoadZone();  // lbISamplesClick
  void UpdateZoneLabels();
  void EnableZoneControls(bool Enable);
  void RefreshAfterZoneEdit();
  void NumberZonesSequentially();
  void TuneZonesSequentially();
  void TuneSelectedZones();
  void DefaultSelectedZones();
  void CombineInstruments();
  // The zone control of that objectName (a slider, edit, check box or
  // combo box), for the tests and the labels.
  QWidget* ZoneControl(const char* Name) const;

  // ---- Controls (objectName = member name) ----
  QWidget *Panel8 = nullptr, *Panel13 = nullptr;
  QToolButton *btnOpenWaveTable = nullptr, *btnSaveWaveTable = nullptr, *btnNewBank = nullptr,
              *btnOpenBank = nullptr, *btnSaveBank = nullptr, *btnSaveBankAs = nullptr, *btnDeleteBank = nullptr,
              *SpeedButton1 = nullptr;
  QComboBox* cbBanks = nullptr;
  QTabWidget* PC_Banks = nullptr;
  QWidget *PG_BankInfo = nullptr, *PG_Samples = nullptr, *PG_Instruments = nullptr;
  QLabel *lblBankFile = nullptr, *lblBankVersion = nullptr;
  QLineEdit *edtBankDescription = nullptr, *edtBankAuthor = nullptr;

  QListWidget* lbSamples = nullptr;
  QMenu* pmSamples = nullptr;
  QToolButton *btnOpenSample = nullptr, *btnExportSample = nullptr, *btnDeleteSample = nullptr,
              *btnPurgeSamples = nullptr, *btnEditSample = nullptr, *btnNewSample = nullptr;
  QComboBox* cbxLoopType = nullptr;
  TAudioEdit *aeLoopStart = nullptr, *aeLoopEnd = nullptr, *aeRootKey = nullptr, *aeWavePitch = nullptr;
  QLineEdit *edtSampleName = nullptr, *edtSampleRate = nullptr, *edtBitSize = nullptr, *edtChannels = nullptr,
            *edtAlign = nullptr, *edtSize = nullptr;
  QSlider* tbsSampleScale = nullptr;
  QLabel* lblSampleScale = nullptr;
  QToolButton *btnPlaySample = nullptr, *btnStopSample = nullptr, *btnWaveXZoomIn = nullptr,
              *btnWaveXZoomOut = nullptr;
  QTimer* ZoomTimer = nullptr;
  TSamplerScrollBox* sbwave1 = nullptr;
  TSamplerPaintBox* pbwave1 = nullptr;

  QToolButton *btnNewInstr = nullptr, *btnDelInstr = nullptr, *btnCopyInstr = nullptr, *btnRenameInstr = nullptr,
              *btnPasteInstr = nullptr, *btnCombine = nullptr;
  QComboBox* cbInstr = nullptr;
  QListWidget* lbISamples = nullptr;
  QMenu* pmInstr = nullptr;
  QToolButton *btnISampleUp = nullptr, *btnISampleDown = nullptr, *btnAddSample = nullptr,
              *btnRemoveSample = nullptr, *btnDuplicateISample = nullptr;
  QTabWidget* PG_InstrSample = nullptr;
  QLabel* lblUsingSample = nullptr;
  QLineEdit* edtISampleName = nullptr;
  TSamplerInstrEnvGraph *env1Graph = nullptr, *env2Graph = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  // Pauses the engine client (the source mixer skips the rack) for a
  // change of structure; resumed at the end of the scope.
  class TPause {
   public:
    explicit TPause(TAForm_Sampler& W);
    ~TPause();

   private:
    TAForm_Sampler& FW;
  };

  void BuildFrame();
  void BuildBankPage();
  void BuildSamplesPage();
  void BuildInstrumentsPage();
  void BuildZonePages(QWidget* Host);
  void ConnectCommands();

  // Commands.
  void cbInstrChange();
  void btnNewBankClick();
  void btnOpenBankClick();
  void SaveBankClick(bool SaveAs);
  void btnDeleteBankClick();
  void SpeedButton1Click();
  void btnOpenWaveTableClick();
  void BankTextChange(bool Description);
  void btnNewInstrClick();
  void btnDelInstrClick();
  void btnCopyInstrClick();
  void btnRenameInstrClick();
  void btnPasteInstrClick();
  void lbSamplesClick();
  void edtSampleNameChange(QObject* Sender);
  void btnOpenSampleClick();
  void btnEditSampleClick();
  void btnNewSampleClick();
  void btnDeleteSampleClick();
  void btnPurgeSamplesClick();
  void btnExportSampleClick();
  void btnPlaySampleClick();
  void Zoom(bool In);
  void ZoomTimerTimer();
  void pbwave1Paint(QPainter& P);
  void ShowSample(const TSamplerSample* S);
  void tbiVolChange(QObject* Sender);
  void btnAddSampleClick();
  void btnRemoveSampleClick();
  void btnDuplicateISampleClick();
  void MoveZones(bool Down);
  void RewriteBankEntry(Integer Bank);
  void MarkModified();
  void AllNotesOff();
  void ClearZoneControls();
  void UpdateEditButtons();
  std::vector<Integer> SelectedZones() const;
  // Edit runs on each selected zone (with its place among them) under the
  // lock; then the window refreshes as after every batch command.
  void EditSelectedZones(const std::function<void(TSamplerZone&, Integer)>& Edit);
  TSamplerZone* CurrentZone() const;
  TToneCell* HiddenCard() const;
  void PostToHidden(Integer Kind, Integer Number, Integer Value);

  Integer FUpdating = 0;
  bool FReloadSamples = false;
  Integer FZoomCounter = 0;
  QToolButton* FZoomButton = nullptr;
  TSamplePeaks FPeaks;
  std::vector<std::pair<QWidget*, const TZoneControlDef*>> FZoneControls;
  std::vector<QLabel*> FZoneLabels;
};

// Makes the window of the sampler on first use (a child of Owner's MDI
// area when [WINDOW] MDISampler is on, else a top-level window), bound to
// the song, and shows it.
TAForm_Sampler* ShowSamplerWindow(TSampler* Sampler, TSequencer* Song, TVornaForm* Owner);
// Lets TSampler::ShowEditor make the window with that owner and song.
void InstallSamplerWindow(TSampler* Sampler, TSequencer* Song, TVornaForm* Owner);
