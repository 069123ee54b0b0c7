// The card window: one card's parameters as rows of track bars, its input
// link levels, named presets, defaults and randomizing, import and export
// of presets, the card's port number, and writing or recording the values
// into a song track. The rack keeps one card window and points it at the
// card whose panel was selected.
#pragma once

#include <QPointer>

#include <array>
#include <memory>
#include <vector>

#include "foundation/base/qntypes.h"
#include "foundation/ui/controls/midikeyboard.h"
#include "rack/presets/tonecellfile.h"
#include "rack/ui/rackforms.h"

class QComboBox;
class QFileDialog;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QWidget;
class TauLabel;
class TauTrackBar;
class TSequencerTrack;
class TToneCell;
class TToneCellPanel;
class TVSTProgramsFile;

constexpr Integer kRowKindParameter = 1;
constexpr Integer kRowKindLink = 2;
constexpr Integer kChangeMarks = 4096;

struct TCardWindowRow {
  Integer Kind = kRowKindParameter;
  Integer Tag = 0;   // parameter index or link index
  Integer Port = 0;  // the input port of a link row
  TauLabel* NameLabel = nullptr;
  TauTrackBar* Bar = nullptr;
  TauLabel* ValueLabel = nullptr;
};

class TAForm_ToneCell : public TRackFormOf<TSequencerForm> {
  Q_OBJECT
 public:
  explicit TAForm_ToneCell(QWidget* Owner = nullptr);
  ~TAForm_ToneCell() override;

  virtual void BuildRows();
  virtual void ClearRows();
  virtual void SetCaption();
  virtual void LoadPresets();
  virtual void StorePreset(TToneCellPreset& Preset);
  virtual void ApplyPreset(const TToneCellPreset& Preset);
  virtual void FillPresetBox();
  void FitToolTexts();
  virtual void LayoutRows();
  virtual void SetCard();
  virtual void KeyboardNoteOn(Integer Key, Integer Velocity);
  virtual void KeyboardNoteOff(Integer Key);
  virtual void RefreshValueTexts();
  virtual void MarkParameterChanged(Integer Index);
  virtual void MarkLinksChanged();
  virtual void IndexRows();
  virtual void PeriodicUpdate();
  void TransportChanged() override;

  // Frees the presets, the keyboard and the bars; called by the rack before
  // the window goes. Presets changed since the last card switch are not
  // written.
  void FreeResources();
  // Puts every bar where its value is (ignored while a change is handled).
  void SyncBars();
  // The controller recording stops (button raised, no track).
  void StopRecording();
  bool Recording() const { return FRecording; }
  TSequencerTrack* RecordingTrack() const { return FRecordTrack; }

  TToneCell* CardRef() const { return FCard; }
  void SetCardRef(TToneCell* Card) { FCard = Card; }
  TToneCellPanel* CurrentPanel() const { return FCurrentPanel; }
  void SetCurrentPanel(TToneCellPanel* Panel) { FCurrentPanel = Panel; }
  void SetFirstSizing(bool On) { FFirstSizing = On; }
  bool Ready() const { return FReady; }
  TToneCellFile* Presets() const { return FPresets.get(); }
  const std::vector<TCardWindowRow>& Rows() const { return FRows; }
  const std::vector<TauTrackBar*>& ParameterBars() const { return FParamBars; }
  const std::vector<TauTrackBar*>& LinkBars() const { return FLinkBars; }
  TauMidiKeyboard* Keyboard() const { return FKeyboard.get(); }
  // The value text of a row as the value label shows it after a change.
  QString RowValueText(const TCardWindowRow& Row) const;

  // The tool buttons' actions (the buttons call them).
  void btnSaveCriteriaClick();
  void btnDeleteCriteriaClick();
  void cmbxPresetsChange();
  void btnSetDefaultClick();
  void RandomClick(Integer Tag);
  void btnImportClick();
  void btnExportClick();
  void btnChangeBankClick();
  void btnWriteTrackClick();
  void btnCtrlRecordClick();
  void edtToneCellLabelChange();
  // Imports a preset file (".pch") for the card shown; false when refused.
  bool ImportPresetFile(const std::string& FileName);
  // A plug-in card's presets from a VST bank: one preset per program.
  void ImportVSTBank(const TVSTProgramsFile& Bank);
  // Exports every preset to a ".pch" file; false when nothing was written.
  bool ExportPresetFile(const std::string& FileName);

  // The open and save dialogs ask through these (tests answer them).
  std::function<std::string()> OnAskOpenFile;
  std::function<std::string()> OnAskSaveFile;

  QScrollArea* sbControllers;
  QWidget* pnlTools;
  QToolButton* btnSaveCriteria;
  QToolButton* btnDeleteCriteria;
  QToolButton* btnImport;
  QToolButton* btnExport;
  QToolButton* btnCtrlRecord;
  QToolButton* btnChangeBank;
  QToolButton* btnWriteTrack;
  QComboBox* cmbxPresets;
  QLineEdit* edtToneCellLabel;
  QToolButton* btnSetDefault;
  QToolButton* btnRandom;
  QToolButton* Button1;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;

 private:
  void AddRow(Integer Kind, Integer Tag, Integer Port, const QString& Name, const QString& Hint,
              Integer Min, Integer Max, Integer Position, bool& Alternate);
  void BarChanged(TauTrackBar* Bar, int Position);
  TCardWindowRow* RowOf(TauTrackBar* Bar);
  void SetBarQuietly(TauTrackBar* Bar, Integer Position);
  void ClearChangeMarks();
  Integer ParamCount() const;
  std::string ChosenOpenFile(const QString& Filter);
  std::string ChosenSaveFile();

  TToneCell* FCard = nullptr;
  QPointer<TToneCellPanel> FCurrentPanel;
  std::unique_ptr<TToneCellFile> FPresets;
  std::unique_ptr<TauMidiKeyboard> FKeyboard;
  QWidget* FRowsHost = nullptr;
  std::vector<TCardWindowRow> FRows;
  std::vector<TauTrackBar*> FParamBars;
  std::vector<TauTrackBar*> FLinkBars;
  std::array<Byte, kChangeMarks> FMarks{};
  std::vector<Integer> FMarkedList;
  bool FListConsumed = false;
  bool FLinksChanged = false;
  bool FFirstSizing = false;
  Integer FNeededHeight = 1;
  Integer FWindowWidth = 420;
  Integer FLeftMargin = 2;
  Integer FTrackWidth = 150;
  Integer FNameWidth = 125;  // the widest row name at the window's font
  bool FBuilding = false, FReady = false, FUpdating = false, FHandling = false;
  Integer FLastPosition = -1, FLastTag = -1;
  bool FRecording = false;
  TSequencerTrack* FRecordTrack = nullptr;
};
