// The track editor (a note pane over a controller pane sharing its tool bar,
// info bar, time bar and horizontal scrolling) and the two windows of the
// project window that host the editors: "Track Editor" and "Tempos".
#pragma once

#include <QPointer>

#include "sequencer/ui/seqforms.h"
#include "studio/ui/views/ctrlviews.h"
#include "studio/ui/views/notation.h"
#include "studio/ui/views/tempoviews.h"

class QSplitter;

class TCustomTrackEditor : public TSequencerControl {
  Q_OBJECT
 public:
  explicit TCustomTrackEditor(QWidget* Parent = nullptr);
  ~TCustomTrackEditor() override;

  TNotationView* NoteView() const { return FNoteView; }
  TControllerView* CtrlView() const { return FCtrlView; }
  void SetSequencer(TSequencer* Sequencer) override;
  void InitView() override;
  void TracksChanged() override {}
  void SequenceChanged() override {}
  void PositionChanged() override {}
  QSplitter* Splitter() const { return FSplitter; }

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  // The remembered split, given to the splitter once the editor has its
  // real height (at InitView it has a child's default of a few pixels).
  void ApplySplit();
  TNotationView* FNoteView;
  QSplitter* FSplitter;
  TControllerView* FCtrlView;
  bool FInitialized = false;
  Integer FPendingNoteHeight = 0;
};

class TTrackEditor : public TCustomTrackEditor {
  Q_OBJECT
 public:
  using TCustomTrackEditor::TCustomTrackEditor;
};

// The "Track Editor" window; any number may be open.
class TAForm_TrackEditor : public TSequencerMDIForm {
  Q_OBJECT
 public:
  explicit TAForm_TrackEditor(TVornaForm* Owner);
  TTrackEditor* Editor() const { return fEditor; }
  void SetSequencer(TSequencer* Sequencer) override;
  void InitView() override;

 private:
  TTrackEditor* fEditor;
};

// The "Tempos" window; one per song.
class TAform_tempos : public TSequencerMDIForm {
  Q_OBJECT
 public:
  explicit TAform_tempos(TVornaForm* Owner);
  ~TAform_tempos() override;
  TTempoView* View() const { return TempoView1; }
  void SetSequencer(TSequencer* Sequencer) override;

 private:
  TTempoView* TempoView1;
};

// Opens a new track editor of the song in the project window; shows the
// song's tempo window, creating it on first use.
TAForm_TrackEditor* ShowTrackEditor(TVornaForm* ProjectWindow, TSequencer* Sequencer);
TAform_tempos* ShowTempoEditor(TVornaForm* ProjectWindow, TSequencer* Sequencer);
