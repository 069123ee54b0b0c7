// The two grids of the arrangement window: the track list, one row per track
// number with the track's settings in movable columns edited in place, and
// the bar-by-track grid that marks the bars holding data and sets the track
// and bar selection and the locators from its range selection.
//
// Row n of both grids is track number n; row 0 is the title row, drawn by
// the horizontal header. The track list's column 0 (the track number) is
// the vertical header; its columns 1.. are the table's columns 0... The bar
// grid's column c is bar index c.
#pragma once

#include <QImage>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "studio/ui/views/viewports.h"

class QComboBox;
class QHeaderView;
class QMenu;
class TAudioEdit;
class TSequenceGrid;
class TSequencerTrack;
class TSequencerTracks;

// The track list's column kinds (the column ids of the layout).
enum TTrackColumnId : SmallInt {
  tciNone = 0,
  tciName = 1,
  tciPan = 2,
  tciVol = 3,
  tciPort = 4,
  tciChn = 5,
  tciTime = 6,
  tciMute = 8,
  tciSolo = 9,
  tciBank = 10,
  tciVelAdd = 11,
  tciTune = 12,
  tciSize = 13,
  tciPatch = 14,
  tciType = 15,
  tciDrum = 16,
  tciSrcPort = 17,
  tciInOn = 18,
  tciSrcChn = 19,
};
const char* TrackColumnTitle(Integer Id);
const char* TrackColumnHint(Integer Id);
// The tag of the in-place editor of a column (0 for columns without one).
Integer TrackColumnEditorTag(Integer Id);

// 32 column ids (grid columns 1..32) and 32 widths, stored as 64 signed
// little-endian 16-bit values in "Config/envTracks.env".
struct TTrackColumnLayout {
  static constexpr Integer kEntries = 64;
  static constexpr Integer kBytes = 128;
  std::array<SmallInt, kEntries> Values{};

  static TTrackColumnLayout Default();
  SmallInt Id(Integer GridColumn) const;  // grid columns 1..32
  SmallInt Width(Integer GridColumn) const;
  void SetWidth(Integer GridColumn, SmallInt Width);
  // A column moved by the user from one grid column to another: the ids
  // between shift by one.
  void MoveColumn(Integer From, Integer To);
  void ToBytes(Byte Out[kBytes]) const;
  static TTrackColumnLayout FromBytes(const Byte In[kBytes]);
};
std::string TrackLayoutFileName();
// False (and the default layout) when the file is missing or short.
bool LoadTrackLayout(TTrackColumnLayout& Layout);
bool SaveTrackLayout(const TTrackColumnLayout& Layout);

// Base of both grids: the song's string grid with a pre-shaded cell image
// and its cells drawn by the grid itself.
class TTrackGrid : public TSequencerGrid {
  Q_OBJECT
 public:
  explicit TTrackGrid(QWidget* Parent = nullptr);
  const QImage& CellBitmap() const { return FCellBitmap; }
  // Only with fading on; kept while height and background colour match.
  void PrepareCellBitmap(Integer RowHeight);

  // The grid's own row and column numbering (row 0 is the title row).
  virtual Integer GridColumnOf(Integer ModelColumn) const { return ModelColumn; }
  Integer RowCount() const { return rowCount() + 1; }
  // Row height of the track rows and of the title row.
  void ApplyRowHeights(Integer RowHeight);
  // The first track row in view and the number of rows that fit.
  Integer TopRow() const;
  void SetTopRow(Integer Row);
  Integer VisibleRowCount() const;
  QRect CellRect(Integer Row, Integer GridColumn) const;
  QMenu* PopupMenu() const;
  void SetPopupMenu(QMenu* Menu);

  // Draws one cell; row 0 is the title row.
  virtual void DrawCell(QPainter& Canvas, const QRect& Rect, Integer Row, Integer GridColumn, bool Selected) = 0;
  // Draws what the title row writes over its cells once all of them are
  // drawn, so that a text runs on over the cells beside its own.
  virtual void DrawTitleTexts(QPainter& Canvas, const QHeaderView& Header) {}

 signals:
  void TopLeftChanged(TTrackGrid* Sender);

 protected:
  void ShowPopup(const QPoint& GlobalPos);

 private:
  QImage FCellBitmap;
  QColor FCellBitmapColor;
  QPointer<QMenu> FPopupMenu;
};

class TTrackInfoGrid : public TTrackGrid {
  Q_OBJECT
 public:
  explicit TTrackInfoGrid(QWidget* Parent = nullptr);
  ~TTrackInfoGrid() override;

  TSequenceGrid* SequenceGrid() const { return FSequenceGrid; }
  void SetSequenceGrid(TSequenceGrid* Grid) { FSequenceGrid = Grid; }
  const TTrackColumnLayout& Layout() const { return FLayout; }
  // Grid columns shown after the track-number column (17 in the window).
  void SetDataColumnCount(Integer Count);
  Integer GridColumnOf(Integer ModelColumn) const override { return ModelColumn + 1; }
  Integer ColumnId(Integer GridColumn) const { return FLayout.Id(GridColumn); }
  // The first grid column showing the id, or -1.
  Integer GridColumnWithId(Integer Id) const;
  Integer CurrentRow() const;
  Integer CurrentGridColumn() const;
  void SetCurrentCell(Integer Row, Integer GridColumn);

  void SelectTrackRow(Integer Number);
  // Opens the editor of the current cell (toggles the toggle columns).
  void BeginCellEdit();
  void HideEditors();
  TAudioEdit* SpinEditor() const { return FSpin; }
  QComboBox* ListEditor() const { return FCombo; }
  // The text typed into a cell, checked and applied to the row's track.
  void ApplyTypedText(Integer Row, Integer GridColumn, const QString& Text);
  QString CellText(Integer Row, Integer GridColumn) const;
  // The hint of a cell ("Track 3, Track Name").
  QString CellHint(Integer Row, Integer GridColumn) const;
  bool CellEditable(Integer Row, Integer GridColumn) const;

  void SongLoaded() override;
  void InitView() override;
  void RefreshRows() override;
  void TracksChanged() override;
  void SequenceChanged() override;
  void DrawCell(QPainter& Canvas, const QRect& Rect, Integer Row, Integer GridColumn, bool Selected) override;

  std::function<void(TTrackInfoGrid*)> OnSelectTrack;
  std::function<void(TTrackInfoGrid*)> OnEditTrack;

 protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void keyReleaseEvent(QKeyEvent* Event) override;
  void leaveEvent(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  friend class TTrackInfoDelegate;
  TSequencerTrack* RowTrack(Integer Row) const;
  // Makes the row's track current (creating it); false when refused.
  bool PrepareRowTrack(Integer Row);
  void ToggleColumn(Integer Row, Integer Id);
  void ApplyEditorValue(Integer Tag);
  void LeaveEditor();
  void PlaceEditor(QWidget* Editor, const QRect& Cell);
  void OpenSpinEditor(TSequencerTrack* T, Integer Id, const QRect& Cell);
  void OpenListEditor(TSequencerTrack* T, Integer Id, const QRect& Cell);
  void HeaderMoved(int Logical, int OldVisual, int NewVisual);
  // One undo step for header changes: the headers before, compared with
  // the headers after at the commit.
  void BeginHeaderUndo();
  void CommitHeaderUndo();
  void UpdateEditTriggers();

  TSequenceGrid* FSequenceGrid = nullptr;
  TTrackColumnLayout FLayout;
  TAudioEdit* FSpin = nullptr;
  QComboBox* FCombo = nullptr;
  Integer FEditorTag = 0;
  Integer FEditorRow = 0;
  bool FKeyFlag = false;
  bool FMoving = false;
  std::unique_ptr<TSequencerTracks> FUndoHeaders;
};

class TSequenceGrid : public TTrackGrid {
  Q_OBJECT
 public:
  explicit TSequenceGrid(QWidget* Parent = nullptr);
  ~TSequenceGrid() override;

  TTrackInfoGrid* TrackGrid() const { return FTrackGrid; }
  void SetTrackGrid(TTrackInfoGrid* Grid) { FTrackGrid = Grid; }
  const TBooleanMatrix& Matrix() const { return FMatrix; }
  void SetDefaultColumnWidth(Integer Width);

  void ComputeCells(Integer FromColumn, Integer ToColumn, Integer Row);
  void ComputeVisibleCells();
  void ResizeMatrix();
  void UpdateSequence();
  // The selection as bar indexes and track rows.
  void SetSelection(Integer LeftBar, Integer TopRow, Integer RightBar, Integer BottomRow);
  bool Selection(Integer& LeftBar, Integer& TopRow, Integer& RightBar, Integer& BottomRow) const;
  void SelectionToLocators();
  void SelectionToSequencer();
  void FollowPosition();
  Integer LeftColumn() const;
  void SetLeftColumn(Integer Column);
  Integer VisibleColumnCount() const;
  Integer PageEnd() const { return FPageEnd; }
  QString CellHint(Integer Row, Integer Column) const;

  void SetSequencer(TSequencer* Sequencer) override;
  void SongLoaded() override;
  void TracksChanged() override;
  void SequenceChanged() override;
  void LoopChanged() override;
  void InitView() override;
  void DrawCell(QPainter& Canvas, const QRect& Rect, Integer Row, Integer GridColumn, bool Selected) override;
  // The markers' flags and names and the bar numbers.
  void DrawTitleTexts(QPainter& Canvas, const QHeaderView& Header) override;

  std::function<void(TSequenceGrid*)> OnUpdateSequence;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void keyReleaseEvent(QKeyEvent* Event) override;

 private:
  void DrawTitle(QPainter& Canvas, const QRect& Rect, Integer Column);
  void DrawTitleTexts(QPainter& Canvas, const QRect& Rect, Integer Column);
  void SelectionReleased();

  TTrackInfoGrid* FTrackGrid = nullptr;
  TBooleanMatrix FMatrix;
  Integer FPageEnd = 0;
  bool FUpdating = false;
};
