// The frames around the drawn views: a view port with zoom scroll bars and
// a client panel, and the editor pane made of five views (window, legend,
// tool bar, info bar, time bar) whose scroll positions and zooms it keeps
// in step. Also the small shared controls of the views: a string grid with
// enter and leave events, the sequencer grid base, a scroll box that tells
// of its scrolling, and a matrix of flags.
#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QTableWidget>
#include <functional>
#include <vector>

#include "foundation/ui/controls/viewports.h"
#include "sequencer/song/songnotices.h"
#include "studio/ui/views/barviews.h"

class QFrame;
class TSequencer;

// The scroll bar of a view port: the shared zoom scroll bar.
using TViewPortScrollBar = TZoomScrollBar;

// The plain client panel of a view port.
class TViewPanel : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
};

// A frame with its two zoom scroll bars along the bottom and the right and
// a client panel in the rest. Zooms never go below 0.05.
class TCustomViewPort : public TDataViewPort {
  Q_OBJECT
 public:
  explicit TCustomViewPort(QWidget* Parent = nullptr);
  TViewPanel* Client() const { return FClient; }
  TViewPortScrollBar* HorzScrollBar() const { return HorzBar(); }
  TViewPortScrollBar* VertScrollBar() const { return VertBar(); }
  Single YZoomStep() const { return FYZoomStep; }

  void ArrangeScrollBars() override;
  virtual void UpdateScrollBars() { ArrangeScrollBars(); }
  virtual void RepaintViews() {}
  virtual void RestoreZoom() {}

 private:
  TViewPanel* FClient;
};

class TViewPort : public TCustomViewPort {
  Q_OBJECT
 public:
  using TCustomViewPort::TCustomViewPort;
};

// The classes an editor pane makes its five views from; a missing one
// leaves that view out.
struct TViewClasses {
  std::function<TCustomBarView*(QWidget*)> Window, Legend, TimeBar;
  std::function<TBarViewToolBar*(QWidget*)> ToolBar;
  std::function<TBarViewInfoBar*(QWidget*)> InfoBar;
};

class TSequencerViewPort : public TViewPort, public TSequencerNoticeSink {
  Q_OBJECT
 public:
  explicit TSequencerViewPort(QWidget* Parent = nullptr, const TViewClasses& Classes = DefaultClasses());
  ~TSequencerViewPort() override;
  static TViewClasses DefaultClasses();

  TSequencer* Sequencer() const { return FSequencer; }
  virtual void SetSequencer(TSequencer* Sequencer);
  Integer TrackNumber() const { return FTrackNumber; }
  void SetTrackNumber(Integer Number);

  TCustomBarView* Window() const { return FWindow; }
  TCustomBarView* Legend() const { return FLegend; }
  TBarViewToolBar* ToolBar() const { return FToolBar; }
  TBarViewInfoBar* InfoBarView() const { return FInfoBar; }
  TCustomBarView* TimeBar() const { return FTimeBar; }
  QWidget* ToolPanel() const { return FToolPanel; }
  QWidget* InfoPanel() const { return FInfoPanel; }

  // The views another pane shares with this one (the track editor's
  // controller pane uses the note pane's tool bar, info bar and time bar).
  void ShareViews(TBarViewToolBar* ToolBar, TBarViewInfoBar* InfoBar, TCustomBarView* TimeBar);

  void ApplyZoom() override;
  void HorzScrolled() override;
  void VertScrolled() override;
  void RepaintViews() override;
  void SyncVertical();
  void SyncHorizontal();

  virtual void TracksChanged();
  virtual void PositionChanged();
  virtual void LoopChanged();
  virtual void SequenceChanged();
  virtual void TransportChanged();
  virtual void OptionsChanged();

  void HandleNotice(Integer Message, Integer WParam, Integer LParam) override;
  bool IsDestroying() const override { return FDestroying; }

 protected:
  virtual void CreateViews(const TViewClasses& Classes);
  // Whether the tool bar, info bar and time bar get the notices too.
  virtual bool NotifiesSharedViews() const { return true; }
  template <class F>
  void ForViews(bool WithShared, F Body);
  // The range and page of the vertical bar.
  void SetVerticalRange(Integer Max, Integer Page);

  TSequencer* FSequencer = nullptr;
  Integer FTrackNumber = -1;
  QPointer<TCustomBarView> FWindow, FLegend, FTimeBar;
  QPointer<TBarViewToolBar> FToolBar;
  QPointer<TBarViewInfoBar> FInfoBar;
  QPointer<QWidget> FToolPanel, FInfoPanel, FViewPanel;
  bool FDestroying = false;
};

// The port of the value panes (controller lanes, tempo): rows 0..127, and
// the vertical zoom steps by 5 %.
class TCtrlSequencerPort : public TSequencerViewPort {
  Q_OBJECT
 public:
  explicit TCtrlSequencerPort(QWidget* Parent, const TViewClasses& Classes);
  void VertZoomIn() override;
  void VertZoomOut() override;
  void ApplyZoom() override;
};

// A string grid that tells when the mouse enters and leaves it.
class TCustomQNGrid : public QTableWidget {
  Q_OBJECT
 public:
  using QTableWidget::QTableWidget;
  virtual void DoMouseEnter() { emit OnMouseEnter(this); }
  virtual void DoMouseLeave() { emit OnMouseLeave(this); }

 signals:
  void OnMouseEnter(QObject* Sender);
  void OnMouseLeave(QObject* Sender);

 protected:
  void enterEvent(QEnterEvent* Event) override;
  void leaveEvent(QEvent* Event) override;
};

// Empties every cell of the row; of the column from row 1 on (row 0 keeps
// its title; a grid of fewer than 2 rows is left alone).
void ClearGridRow(QTableWidget* Grid, Integer Row);
void ClearGridColumn(QTableWidget* Grid, Integer Column);

// The base of the song's string grids: always registered with the song.
class TSequencerGrid : public TCustomQNGrid, public TSequencerNoticeSink {
  Q_OBJECT
 public:
  explicit TSequencerGrid(QWidget* Parent = nullptr);
  ~TSequencerGrid() override;
  TSequencer* Sequencer() const { return FSequencer; }
  virtual void SetSequencer(TSequencer* Sequencer);
  virtual void SongLoaded() { viewport()->update(); }
  virtual void LoopChanged() { viewport()->update(); }
  virtual void PositionChanged() {}
  virtual void SequenceChanged() { viewport()->update(); }
  virtual void TracksChanged() { viewport()->update(); }
  virtual void InitView() {}
  virtual void RefreshRows() { viewport()->update(); }
  void HandleNotice(Integer Message, Integer WParam, Integer LParam) override;
  bool IsDestroying() const override { return FDestroying; }

 private:
  TSequencer* FSequencer = nullptr;
  bool FDestroying = false;
};

// A scroll box that tells of its horizontal and vertical scrolling.
class TQNCustomScrollBox : public QScrollArea {
  Q_OBJECT
 public:
  explicit TQNCustomScrollBox(QWidget* Parent = nullptr);

 signals:
  void OnScrollH(QObject* Sender);
  void OnScrollV(QObject* Sender);
};

class TQNScrollBox : public TQNCustomScrollBox {
  Q_OBJECT
 public:
  using TQNCustomScrollBox::TQNCustomScrollBox;
};

// Columns x rows of flags; reads outside give false, writes outside are
// ignored.
class TBooleanMatrix {
 public:
  TBooleanMatrix() { SetSize(100, 100); }
  void SetSize(Integer Columns, Integer Rows);
  bool Get(Integer Column, Integer Row) const;
  void Set(Integer Column, Integer Row, bool Value);
  void Clear();
  Integer ColumnCount() const { return FColumns; }
  Integer RowCount() const { return FRows; }

 private:
  Integer FColumns = 0, FRows = 0;
  std::vector<std::vector<Byte>> FData;
};
