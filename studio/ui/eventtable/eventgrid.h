// The event grid of the "Event Table": the events of the selected tracks,
// merged in time order, one row per event (note-offs get none). Only the
// rows in view are filled, so a song of many events scrolls without
// building every row.
#pragma once

#include <QString>

#include "studio/ui/views/viewports.h"

class TSequencerTrack;
struct TEventRecord;

class TSeqEventGrid : public TSequencerGrid {
  Q_OBJECT
 public:
  enum : Integer { colTrk, colSMPTE, colBarBeatTick, colChn, colKind, colValue1, colValue2, colValue3, colCount };

  explicit TSeqEventGrid(QWidget* Parent = nullptr);

  // Rows count as the grid shows them: row 0 is the title row, the events
  // take rows 1 .. RowCount() - 1.
  Integer RowCount() const { return rowCount() + 1; }
  // The stored text of a cell (row 0: the titles); empty outside the grid.
  QString Cell(Integer Column, Integer Row) const;
  // The text the cell shows (formatted from the stored text).
  QString ShownText(Integer Column, Integer Row) const;
  // The current row; 0 when none.
  Integer Row() const { return currentRow() + 1; }
  void SetRow(Integer Row);
  Integer TopRow() const;
  void SetTopRow(Integer Row);
  Integer VisibleRowCount() const;

  void SetSequencer(TSequencer* Sequencer) override;
  void SongLoaded() override { RefreshRows(); }
  void TracksChanged() override { RefreshRows(); }
  void SequenceChanged() override { RefreshRows(); }
  void LoopChanged() override;
  void PositionChanged() override;
  void InitView() override;
  void RefreshRows() override;
  void FillVisibleRows();
  // The event the walk numbers Row, with its track; nullptr when none.
  TEventRecord* GetEventAtRow(Integer Row, TSequencerTrack** Track = nullptr) const;
  // Makes the row of the last event before Tick current, in view.
  void SelectRowAtTick(Integer Tick);
  void GoToLeftLocator();

  // The window's commands on the current row; true when the song changed.
  bool InsertSysXAtRow();
  bool DeleteEventAtRow();
  // A double click: the note-values dialog for a note row.
  bool EditEventAtRow();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  // Walks the selected tracks' events in row order, row numbers from 1;
  // Visit returns false to stop. The tracks' play indexes are left alone:
  // playback steps through them, and a refresh while the song plays must
  // not move what it plays next.
  template <class Visit>
  void Walk(Visit&& V) const;
  void ScrollRowIntoView(Integer Row);
  bool FFilling = false;
  // The rows the last fill wrote.
  Integer FFilledFirst = 1, FFilledLast = 0;
};
