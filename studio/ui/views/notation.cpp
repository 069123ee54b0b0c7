/*
 * Shows a track's notes as bars on a pitch-by-time grid, edits them with the mouse, and supplies
 * the key legend and tool bar beside them. A hit test turns the mouse tick and pitch into the
 * hovered note, and a press then picks erase, insert or one of three drags from the edit mode and
 * the part of the note under the mouse. The press opens the song edit and takes the undo snapshot
 * before anything changes; moves and the auto-scroll timer change the hovered note in place, and
 * the release closes snapshot and edit. The tool bar passes its mode, lane kind, controller and
 * track choices on to the note pane and an optional controller pane.
 */
#include "studio/ui/views/notation.h"

#include <QComboBox>
#include <QInputDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnmusic.h"
#include "foundation/ui/controls/qngraphics.h"
#include "sequencer/song/sequencer.h"
#include "studio/ui/songdialogs/meterkeydialogs.h"
#include "studio/ui/views/ctrlviews.h"

namespace {

// The user picks a file of the song's audio repository for a new note of
// an audio track; false when there is none or the choice is cancelled.
bool PickAudioFile(QWidget* Parent, TSequencer* S, Integer& Key) {
  TAudioFilesList* Files = S->AudioFiles();
  QStringList Names;
  std::vector<Integer> Keys;
  // Keys and Names are filled in step, so the position of a text in Names is also the position of
  // its key. Each text starts with the key, which tells files of the same name apart.
  for (Integer I = 0; I < Files->Count(); ++I) {
    TAudioFileItem* F = Files->GetItem(I);
    Keys.push_back(F->Key);
    Names << QString::number(F->Key) + ": " + QString::fromLocal8Bit(F->FileName().c_str());
  }
  if (Names.isEmpty()) return false;
  bool Ok = false;
  QString Chosen = QInputDialog::getItem(Parent, "Audio Repository", "Audio file", Names, 0, false, &Ok);
  if (!Ok) return false;
  // The list is not editable, so the chosen text is one of Names and the index is valid.
  Key = Keys[size_t(Names.indexOf(Chosen))];
  return true;
}

void TrimTrack(TSequencerTrack* Track) {
  Track->FChanged = 1;
  Track->Events()->Compact();
}

}  // namespace

// ---- TCustomNotationWindow -------------------------------------------------------

TCustomNotationWindow::TCustomNotationWindow(QWidget* Parent) : TBarViewWindow(Parent) {}

// Derives the row geometry from the zoom, which is the height of one pitch row in pixels and must
// be above 0. At zoom 10 and a height of 200 there are 20 visible rows. Each step of FTopOffset
// lowers the top pitch by one.
void TCustomNotationWindow::UpdateView() {
  FRowHeight = FYZoom;
  FRowsPerPixel = 1.0 / FYZoom;
  FVisibleRows = height() * FRowsPerPixel;
  FTopPitch = std::min(kTopPitch - FTopOffset, kTopPitch);
  FBottomPitch = std::max(RoundDoubleToInt(FTopPitch - FVisibleRows), kBottomPitch);
  TBarViewWindow::UpdateView();
}

// Higher pitches lie further up: with FTopPitch 100 and rows 10 pixels high, pitch 97 starts at y
// 30.
Integer TCustomNotationWindow::RowTop(Integer Pitch) const { return RoundDoubleToInt((FTopPitch - Pitch) * FRowHeight); }

// The height is added to the already rounded top, so the rows of one zoom are equally tall. At a
// row height of 10.4 each spans 10 pixels, though the next row's top may lie a pixel further down.
Integer TCustomNotationWindow::RowBottom(Integer Pitch) const {
  return RoundDoubleToInt(RoundDoubleToInt((FTopPitch - Pitch) * FRowHeight) + FRowHeight);
}

// Truncation gives all points of a row the same pitch: with FTopPitch 100 and rows of 10 pixels, y
// 35 gives 3 rows down, pitch 97. Below the lowest row the result stays at kBottomPitch.
Integer TCustomNotationWindow::PitchAtY(Double Y) const {
  return std::max(FTopPitch - TruncDoubleToInt(Y * FRowsPerPixel), kBottomPitch);
}

void TCustomNotationWindow::TrackMousePitch(Double Y) {
  // The pitch is stored before the info bar is looked at, because hit tests and drags need it even
  // where there is no bar.
  FMousePitch = PitchAtY(Y);
  if (!FInfoBar) return;
  if (TSequencerTrack* T = GetTrack()) {
    FInfoBar->SetValueText(T->GetNoteName(FMousePitch));
  } else {
    ShortString Name;
    NoteNumberToName(FMousePitch, Name);
    FInfoBar->SetValueText(Name);
  }
}

// TNotationWindow's own move handler calls this first and counts on FMousePitch being current for
// its hit test and its drags.
void TCustomNotationWindow::mouseMoveEvent(QMouseEvent* Event) {
  TBarViewWindow::mouseMoveEvent(Event);
  TrackMousePitch(Event->position().y());
}

// ---- TNotationWindow -------------------------------------------------------------

TNotationWindow::TNotationWindow(QWidget* Parent) : TCustomNotationWindow(Parent) {
  FAutoTimer = new QTimer(this);
  // The timer repeats until StopAutoScroll; its interval is set by StartAutoScroll.
  FAutoTimer->setSingleShot(false);
  connect(FAutoTimer, &QTimer::timeout, this, [this] { AutoScrollStep(); });
  CreatePositionCursor();
}

TNotationWindow::~TNotationWindow() = default;

// The further the mouse is outside, the shorter the wait: 10 pixels give 100 ms, anything under 1
// pixel gives 1000 ms. A horizontal step is a fixed number of ticks, so the wait also shrinks as
// the resolution grows: those 100 ms become 25 ms at 120 ticks per quarter and 6.25 ms at 480. A
// resolution of 0 or less counts as 120.
Double TNotationWindow::AutoScrollInterval(Double Distance, Integer TPQN, bool Horizontal) {
  Double Ms = Distance < 1 ? 1000.0 : 1000.0 / Distance;
  if (Horizontal) Ms *= (120.0 / (TPQN > 0 ? TPQN : 120)) * 0.25;
  return Ms;
}

// Splits the note into thirds: for a duration of 300, tick 50 from its start moves it, 150 changes
// the pitch and 250 the length. A note of duration 0 hit at its start gives dkPitch.
Byte TNotationWindow::DragKindAt(const TEventRecord& Note, Double Tick) {
  Double D = Tick - Note.Time, G = 0.333 * Note.Duration;
  if (D < G) return dkMove;
  if (D <= 2 * G) return dkPitch;
  return dkLength;
}

// Renders one shaded strip from which DrawNote cuts its notes, instead of shading each one. It is
// 36 pixels wider than the view because DrawNote lets a clipped note reach 10 pixels past either
// side.
void TNotationWindow::PrepareNoteBitmap() {
  const int H = RoundDoubleToInt(FYZoom + 1), W = width() + 36;
  QImage Img(std::max(W, 1), std::max(H, 1), QImage::Format_RGB32);
  Img.fill(EnvColor(ecNote));
  QPainter P(&Img);
  P.setBrush(EnvColor(ecNote));
  DrawShadeGradient(&P, Img.rect(), VornaApp ? VornaApp->xFadeNotesDirection : 0, 0.7f);
  P.end();
  FNoteBitmap = QPixmap::fromImage(Img);
}

void TNotationWindow::UpdateView() {
  TCustomNotationWindow::UpdateView();
  // The strip depends on zoom and width, so it is rendered again when either no longer matches its
  // size.
  if (VornaApp && VornaApp->xFadeNotes &&
      (FNoteBitmap.height() != RoundDoubleToInt(FYZoom + 1) || FNoteBitmap.width() != width() + 36))
    PrepareNoteBitmap();
  update();
}

// Draws one note, with State 0 for a plain note, 1 for the hovered one and 2 for the pressed one.
// The caller sets the canvas brush beforehand, since the plain fill takes its colour from it.
void TNotationWindow::DrawNote(QPainter& Canvas, const TEventRecord& Note, Integer State) {
  Double X0 = (Note.Time - FLeftTick) * FPixelsPerTick;
  Double X1 = X0 + Note.Duration * FPixelsPerTick;
  // Ends beyond the view are pulled to 10 pixels outside it, so the frame at a cut end stays out
  // of sight and the note still fits the strip. X1 has to be worked out before X0 is clipped, or
  // the note would change its length.
  if (X1 > width()) X1 = width() + 10;
  if (X0 < -1) X0 = -10;
  QRect R = RectLTRB(RoundDoubleToInt(X0), RowTop(Note.Data1), RoundDoubleToInt(X1), RowBottom(Note.Data1));
  const bool Fade = VornaApp && VornaApp->xFadeNotes;
  const Byte Direction = VornaApp ? VornaApp->xFadeNotesDirection : 0;
  if (Fade && Direction <= 1) {
    if (FNoteBitmap.width() > 0) Canvas.drawPixmap(R.topLeft(), FNoteBitmap, QRect(0, 0, R.width(), R.height()));
  } else if (Fade) {
    // Other directions are shaded to the note's own rectangle, because the strip is shaded across
    // its full width and a piece of it would show only part of the gradient.
    DrawShadeGradient(&Canvas, R, Direction, 0.7f);
  } else {
    Canvas.fillRect(R, Canvas.brush());
  }
  const bool Border = VornaApp ? VornaApp->xDrawNotesBorder : true;
  const TColor Black = RGBColor(0, 0, 0), Shadow = RGBColor(128, 128, 128), White = RGBColor(255, 255, 255);
  if (State == 0) {
    if (Border) DrawBevelFrame(&Canvas, R, Black, White, Shadow, 2);
  } else if (State == 1) {
    // The hovered note gets a frame even with note borders switched off, so the target of a press
    // stays visible.
    DrawBevelFrame(&Canvas, R, Black, White, Shadow, Border ? 2 : 3);
  } else {
    DrawBevelFrame(&Canvas, R, Black, Black, Shadow, 2);
  }
}

void TNotationWindow::DrawView(QPainter& Canvas) {
  if (!Sequencer()) {
    FillClient(Canvas);
    return;
  }
  DrawBarGrid(Canvas);
  // The loop runs one pitch past the bottom, as the top of that row is the lower edge of the last
  // one.
  for (Integer P = FTopPitch; P >= FBottomPitch - 1; --P) {
    Integer Y = RowTop(P);
    // The top of a B row is the border to the C above, so the thick line marks the octave. Adding
    // 12 keeps the class positive for pitches below 0: -1 gives 11.
    if (((P % 12) + 12) % 12 == 11)
      Canvas.fillRect(0, Y, width(), 2, EnvColor(ecMajorLines));
    else
      Canvas.fillRect(0, Y, width(), 1, EnvColor(ecMinorLines));
  }
  TSequencerTrack* T = GetTrack();
  if (T) {
    TTrackEventList* L = T->Events();
    // The walk starts at the insert position of the right edge and goes back to the first event,
    // since a long note that began far to the left can still reach into the view.
    Integer I = FindEventInsertIndex(L, FRightTick, Sequencer());
    // The insert position can be one past the last event. For an empty list this gives -1 and the
    // loop does not run.
    if (I >= L->Count()) I = L->Count() - 1;
    Canvas.setBrush(EnvColor(ecNote));
    for (; I >= 0; --I) {
      const TEventRecord* E = L->Event(I);
      if (E->Kind != ekNoteOn) continue;
      // Keeps notes that overlap the view: with a left tick of 400, a note from 0 to 480 is drawn,
      // one ending exactly at 400 is not.
      if (!(E->Time < FRightTick && E->Time + E->Duration > FLeftTick)) continue;
      if (E->Data1 < FBottomPitch || E->Data1 > FTopPitch) continue;
      DrawNote(Canvas, *E, 0);
    }
    // The hovered note is drawn a second time, after the others, so that neighbours do not cover
    // its frame.
    if (TEventRecord* H = HoverNote()) {
      if (FMouseDownOnNote) {
        Canvas.setBrush(EnvColor(ecNoteMouseDown));
        DrawNote(Canvas, *H, 2);
      } else {
        Canvas.setBrush(EnvColor(ecNote));
        DrawNote(Canvas, *H, 1);
      }
    }
  }
  // Inverting comes last so that it takes in the notes as well as the grid.
  InvertLoopRegion(Canvas);
}

void TNotationWindow::EditModeChanged() {
  // The piano roll has no line mode.
  if (FEditMode == emLine) FEditMode = emDraw;
  // The mode is replaced before this call so that the base class already works with emDraw.
  TCustomNotationWindow::EditModeChanged();
}

// FHover is a bare pointer into the track's list. It counts only while the remembered index still
// holds that same pointer, so after a deletion, an insertion before it or a change of track the
// answer is null instead of a stale note.
TEventRecord* TNotationWindow::HoverNote() const {
  if (!FHoverValid || !FHover) return nullptr;
  TSequencerTrack* T = GetTrack();
  if (!T || FHoverIndex < 0 || FHoverIndex >= T->Events()->Count() || T->Events()->Event(FHoverIndex) != FHover)
    return nullptr;
  return FHover;
}

// Finds the note at FMoveTick and FMousePitch, both of which must be current. Walking back from
// the right edge, it takes the first match, so of two overlapping notes of one pitch the later in
// the list wins. Start and end tick both count as inside.
void TNotationWindow::HitTest() {
  TSequencerTrack* T = GetTrack();
  // The hover fields keep their old values here, but HoverNote rejects them without a track or
  // with an index beyond the list.
  if (!T || T->Events()->Count() == 0) return;
  TTrackEventList* L = T->Events();
  Integer I = std::min(FindEventInsertIndex(L, FRightTick + 2, Sequencer()), L->Count() - 1);
  bool WasValid = FHoverValid;
  TEventRecord* Was = FHover;
  for (; I >= 0; --I) {
    TEventRecord* E = L->Event(I);
    if (E->Kind != ekNoteOn) continue;
    if (!(E->Time <= FMoveTick && FMoveTick <= E->Time + E->Duration)) {
      FHoverValid = false;
      continue;
    }
    if (E->Data1 == FMousePitch) {
      FHover = E;
      FHoverValid = true;
      FHoverIndex = I;
      FDragKind = DragKindAt(*E, FMoveTick);
      // The cursor announces what a press would do: erase, shift the pitch vertically, or move or
      // resize horizontally.
      if (FEditMode == emDelete)
        setCursor(Qt::ForbiddenCursor);
      else
        setCursor(FDragKind == dkPitch ? Qt::SizeVerCursor : Qt::SizeHorCursor);
      break;
    }
    unsetCursor();
    FHoverValid = false;
  }
  if (!FHoverValid) unsetCursor();
  // Repaints only when the hovered note changed, not on each mouse move.
  if (WasValid != FHoverValid || Was != FHover) update();
}

void TNotationWindow::UpdateHint() {
  TSequencerTrack* T = GetTrack();
  if (TEventRecord* H = HoverNote(); H && T) {
    TEventTexts X = T->DescribeEvent(*H);
    setToolTip(QString::fromLocal8Bit(("NOTE : Pitch=" + X[1] + ",Velocity=" + X[2] + ",Duration=" + X[3]).c_str()));
  } else {
    QString Hint = "Editing Notes ";
    if (Sequencer() && Sequencer()->Tracks()->Count() > 0 && T) Hint += "For Track " + QString::number(T->TrackNUmber());
    setToolTip(Hint);
  }
}

void TNotationWindow::mousePressEvent(QMouseEvent* Event) {
  TCustomNotationWindow::mousePressEvent(Event);
  TrackMousePitch(Event->position().y());
  TSequencer* S = Sequencer();
  TSequencerTrack* T = GetTrack();
  if (!S || !T) return;
  if (Event->button() == Qt::RightButton) return;
  if (Event->button() != Qt::LeftButton) return;
  // The hit test works on the move position, which may be older than the press, so it is first set
  // to the pressed tick. TrackMousePitch above has done the same for the pitch.
  FMoveTick = FDownTick;
  HitTest();
  if (FEditMode == emDraw) {
    if (HoverNote())
      PressOnNote(T);
    else
      PressOnEmpty(T);
  } else if (FEditMode == emDelete) {
    // A press on empty space opens no edit; the move handler opens it when the sweep reaches its
    // first note.
    if (HoverNote()) {
      if (!S->BeginEdit()) {
        // EndEdit also follows a refused BeginEdit, here and at the other places in this code that
        // open an edit.
        S->EndEdit();
        return;
      }
      FInEdit = true;
      EraseNoteAt(FHoverIndex);
    }
  }
}

// Starts the drag that HitTest chose for the hovered note. The snapshot takes the note's values
// before the drag changes them, and the edit stays open until FinishGesture.
void TNotationWindow::PressOnNote(TSequencerTrack* Track) {
  TSequencer* S = Sequencer();
  if (!S->BeginEdit()) {
    S->EndEdit();
    return;
  }
  FInEdit = true;
  TEventRecord* N = FHover;
  switch (FDragKind) {
    case dkMove:
      FSnapshot.BeginNote(S, "Note Time Change", utNoteModify, Track, *N);
      FDraggingMove = true;
      break;
    case dkPitch:
      FStartPitch = N->Data1;
      // A pitch drag is heard: ChangePitch replaces the sounding note with the new one, and
      // FinishGesture silences the last.
      Track->PlayNoteOn(N->Data1, N->Data2, N->AudioKey);
      FSnapshot.BeginNote(S, "Change Note Pitch", utNoteModify, Track, *N);
      FDraggingPitch = true;
      break;
    default:
      FSnapshot.BeginNote(S, "Change Note Duration", utNoteModify, Track, *N);
      FDraggingLength = true;
      break;
  }
  FMouseDownOnNote = true;
  update();
}

void TNotationWindow::PressOnEmpty(TSequencerTrack* Track) {
  TSequencer* S = Sequencer();
  TSongEditParams& Params = S->EditParams();
  // In MIDI a note-on with velocity 0 means note-off, so a new note needs at least 1. Params is a
  // reference, so the 100 also stays for later notes.
  if (Params.NewNoteVelocity < 1) Params.NewNoteVelocity = 100;
  TEventRecord E;
  E.Kind = ekNoteOn;
  E.Time = S->SnapToGrid(RoundDoubleToInt(FDownTick));
  if (E.Time < 0) E.Time = 0;
  E.Data1 = FMousePitch;
  E.Data2 = Params.NewNoteVelocity;
  // The length is the one last set by a length drag, or one snap step where none is stored.
  E.Duration = Params.NewNoteLength > 0 ? Params.NewNoteLength : S->Snap();
  E.Channel = Track->Channel();
  E.AudioKey = 0;
  if (Track->IsAudioTrack()) {
    // A cancelled choice returns before the edit is opened, so there is nothing to close.
    if (!PickAudioFile(this, S, E.AudioKey)) return;
    // The file's length in ticks is asked for the note's start, so E.Time has to be final here. If
    // the file is not found, the length set above stays.
    if (S->ProjSettings().AutoNoteDurations)
      if (const TAudioFileItem* F = S->AudioFiles()->FindEntry(E.AudioKey)) E.Duration = F->LengthInTicks(E.Time);
  }
  // A refused edit (recording) leaves neither the note nor a step.
  if (S->BeginEdit()) {
    TGestureSnapshot Insert;
    Insert.BeginNote(S, "Insert Note Event", utNoteInsert, Track, E);
    TTrackEventList* L = Track->Events();
    // The list receives its own duplicate, as E is a local that ends with this method.
    L->Insert(FindEventInsertIndex(L, E.Time, S), DuplicateEventRecord(&E));
    Track->FChanged = 1;
    S->AddNoteOffs(Track);
  }
  S->EndEdit();
  // The copy keeps the pitch for the note-off at release, independent of what happens to the event
  // in the list.
  FNewNote = E;
  if (!Track->IsAudioTrack() && Track->PlayNoteOn(E.Data1, E.Data2, E.AudioKey)) FNewNoteSounding = true;
  update();
}

// Removes one note during an erase gesture; the caller must have opened the edit.
void TNotationWindow::EraseNoteAt(Integer Index) {
  TSequencer* S = Sequencer();
  TSequencerTrack* T = GetTrack();
  if (!T || Index < 0 || Index >= T->Events()->Count()) return;
  // One snapshot, taken before the first deletion, covers the whole sweep, so undo brings all its
  // notes back in one step.
  if (!FEraseSnapshotTaken) {
    // The range reaches back to the earliest note still sounding at the
    // left edge: such a note can be erased too, and undo must bring it back.
    Integer From = FLeftTick - 1;
    TTrackEventList* L = T->Events();
    // With a left edge of 1000, a note from 200 to 1100 moves From to 200; one that ends at 1000
    // does not.
    for (Integer I = 0; I < L->Count(); ++I) {
      const TEventRecord* E = L->Event(I);
      if (E->Kind == ekNoteOn && E->Time < From && E->Time + E->Duration > FLeftTick) From = E->Time;
    }
    FSnapshot.BeginNotes(S, "Erase Notes", T, std::max(From, 0), FRightTick + 1);
    FEraseSnapshotTaken = true;
  }
  TEventRecord* E = T->Events()->Event(Index);
  // The record is fetched before it leaves the list, since the index then no longer refers to it,
  // and is freed only afterwards.
  T->Events()->Delete(Index);
  FreeEventRecord(E);
  TrimTrack(T);
  // FHover pointed to the record just freed, so it is cleared before a repaint or move can use it.
  FHover = nullptr;
  FHoverValid = false;
  FHoverIndex = -1;
  update();
}

void TNotationWindow::EraseUnderMouse() {
  HitTest();
  if (HoverNote()) EraseNoteAt(FHoverIndex);
}

// Gives the dragged note a new pitch and lets it be heard. An unchanged pitch returns early, so
// the note is not struck again on each move.
void TNotationWindow::ChangePitch(Integer Pitch) {
  TSequencerTrack* T = GetTrack();
  if (!T || !FHover || FHover->Data1 == Pitch) return;
  // The old pitch must be silenced before Data1 is overwritten, or that note would go on sounding.
  T->PlayNoteOff(FHover->Data1);
  FHover->Data1 = Pitch;
  T->PlayNoteOn(Pitch, FHover->Data2, FHover->AudioKey);
  update();
}

// Snaps the length, not the end tick, so a note that starts off the grid also ends off it. One
// snap step is the minimum, even when the mouse is left of the note's start. The result becomes
// the length of the next note drawn.
void TNotationWindow::ApplyLength(Double Tick) {
  TSequencer* S = Sequencer();
  if (!FHover) return;
  Integer D = std::max(S->SnapToGrid(RoundDoubleToInt(Tick - FHover->Time)), S->Snap());
  FHover->Duration = D;
  S->EditParams().NewNoteLength = D;
  update();
}

// Inside the view the note follows the mouse directly; outside, the auto-scroll timer takes over
// with the distance from the edge as its speed. Directions -1 and 1 scroll left and right, -2 and
// 2 up and down.
void TNotationWindow::DragTo(Double X, Double Y) {
  TSequencer* S = Sequencer();
  if (!FHover) return;
  const bool InsideX = X >= 0 && X < width();
  if (FDraggingMove || FDraggingLength) {
    if (InsideX) {
      StopAutoScroll();
      if (FDraggingMove) {
        FHover->Time = S->SnapToGrid(RoundDoubleToInt(TickAtX(X)));
        update();
      } else {
        ApplyLength(TickAtX(X));
      }
    } else {
      StartAutoScroll(X < 0 ? -1 : 1, X < 0 ? -X : X - width() + 1);
    }
  } else if (FDraggingPitch) {
    // The lowest strip, one row high, already counts as outside. With a height of 200 and rows of
    // 10, scrolling down begins at y 190 with distance 0, the slowest speed.
    if (Y >= 0 && Y < height() - FRowHeight) {
      StopAutoScroll();
      if (FMousePitch != FHover->Data1) ChangePitch(FMousePitch);
    } else if (Y < 0) {
      StartAutoScroll(-2, -Y);
    } else {
      StartAutoScroll(2, Y - height() + FRowHeight);
    }
  }
}

void TNotationWindow::StartAutoScroll(Integer Direction, Double Distance) {
  const bool Horizontal = Direction == -1 || Direction == 1;
  // At least 1 ms, because a QTimer with interval 0 fires whenever the event loop is idle.
  Integer Ms = std::max(1, RoundDoubleToInt(AutoScrollInterval(Distance, Sequencer()->TPQN(), Horizontal)));
  FAutoDirection = Direction;
  FAutoTimer->setInterval(Ms);
  // While scrolling is under way, a further move only changes direction and speed.
  if (!FAutoScrolling) {
    FAutoScrolling = true;
    FAutoTimer->start();
  }
}

void TNotationWindow::StopAutoScroll() {
  FAutoScrolling = false;
  FAutoTimer->stop();
}

// One timer step: shifts the view and then fits the dragged note to the new edge, so the drag goes
// on while the mouse rests outside the view.
void TNotationWindow::AutoScrollStep() {
  TSequencer* S = Sequencer();
  if (!FAutoScrolling || !S || !FHover || !(FDraggingMove || FDraggingLength || FDraggingPitch)) {
    StopAutoScroll();
    return;
  }
  switch (FAutoDirection) {
    case -1: {
      // The view stops at the song start: the left tick never goes below 0.
      if (FLeftTick <= 0) {
        StopAutoScroll();
        return;
      }
      SetLeftTick(FLeftTick - 2);
      if (FDraggingMove) {
        FHover->Time = S->SnapToGrid(FLeftTick);
      } else {
        // A length drag to the left ends once the note's start lies more than a quarter of the
        // view inside it: with 1920 visible ticks and a left tick of 960, for a start beyond 1440.
        if (FHover->Time > FLeftTick + FVisibleTicks * 0.25) {
          StopAutoScroll();
          return;
        }
        ApplyLength(FLeftTick);
      }
      break;
    }
    case 1: {
      Integer Was = FLeftTick;
      SetLeftTick(FLeftTick + 2);
      // An unchanged left tick means that the view cannot scroll further right.
      if (FLeftTick == Was) {
        StopAutoScroll();
        return;
      }
      // A moved note is put a third of a quarter note before the right edge, 160 ticks at a
      // resolution of 480, so its beginning stays in view. A length drag reaches to the edge
      // itself.
      if (FDraggingMove)
        FHover->Time = S->SnapToGrid(FRightTick - S->TPQN() / 3);
      else
        ApplyLength(FRightTick);
      break;
    }
    case -2:
      SetTopOffset(std::max(FTopOffset - 1, 0));
      // The mouse is outside the view, so the pitch comes from the new top row and not from its
      // position.
      FMousePitch = std::min(kTopPitch - FTopOffset, kTopPitch);
      ChangePitch(FMousePitch);
      break;
    case 2: {
      Integer U = std::min(FTopOffset + 1, 152);
      // The pitch is that of the new bottom edge: offset 20 becomes 21, and with 30 visible rows
      // 128 - 51 gives 77, unless kBottomPitch is higher.
      FMousePitch = std::max(RoundDoubleToInt(128 - (U + FVisibleRows)), kBottomPitch);
      SetTopOffset(std::min(U, 151));
      ChangePitch(FMousePitch);
      break;
    }
    default: StopAutoScroll(); return;
  }
  update();
}

void TNotationWindow::mouseMoveEvent(QMouseEvent* Event) {
  TCustomNotationWindow::mouseMoveEvent(Event);
  TSequencer* S = Sequencer();
  TSequencerTrack* T = GetTrack();
  const bool Dragging = FDraggingMove || FDraggingPitch || FDraggingLength;
  // The hovered note is not looked up again while the left button is down, so a drag keeps its
  // note even when the mouse runs ahead of it.
  if (!Dragging && !(Event->buttons() & Qt::LeftButton)) HitTest();
  UpdateHint();
  if (!S || !T || !(Event->buttons() & Qt::LeftButton) || (Event->buttons() & Qt::RightButton)) return;
  switch (FEditMode) {
    case emSelect: SetLoopFromSelection(); break;
    case emDelete:
      if (!FInEdit) {
        // The erase began over empty space: the edit opens at the first note.
        HitTest();
        if (!HoverNote()) break;
        if (!S->BeginEdit()) {
          S->EndEdit();
          break;
        }
        FInEdit = true;
        EraseNoteAt(FHoverIndex);
      } else {
        EraseUnderMouse();
      }
      break;
    case emDraw: DragTo(Event->position().x(), Event->position().y()); break;
    default: break;
  }
}

// Ends whatever the press began, and does no harm when nothing was open. The order matters: the
// timer stops first so that no step changes the note any more, the snapshot then takes the final
// state, and the song's edit closes last.
void TNotationWindow::FinishGesture() {
  TSequencer* S = Sequencer();
  TSequencerTrack* T = GetTrack();
  StopAutoScroll();
  if (FNewNoteSounding) {
    FNewNoteSounding = false;
    if (T) T->PlayNoteOff(FNewNote.Data1);
  }
  if (!S) return;
  if (FDraggingMove || FDraggingLength || FDraggingPitch) {
    // Data1 is the pitch last struck by the drag, so this silences the note still sounding.
    if (FDraggingPitch && T && FHover) T->PlayNoteOff(FHover->Data1);
    if (T && FHover) {
      FSnapshot.EndNote(*FHover);
      T->FChanged = 1;
      if (S->ProjSettings().AutoNoteDurations) T->UpdateAudioFileEvents();
      S->AddNoteOffs(T);
    }
  } else if (FEraseSnapshotTaken) {
    FSnapshot.EndRange();
    if (T) {
      T->FChanged = 1;
      S->AddNoteOffs(T);
    }
  }
  if (FInEdit) S->EndEdit();
  FInEdit = false;
  // A fresh snapshot keeps the next gesture apart from the step just finished.
  FSnapshot = TGestureSnapshot();
  FDraggingMove = FDraggingPitch = FDraggingLength = false;
  FEraseSnapshotTaken = false;
  FMouseDownOnNote = false;
  update();
}

void TNotationWindow::mouseReleaseEvent(QMouseEvent* Event) {
  TCustomNotationWindow::mouseReleaseEvent(Event);
  // Releasing the right button only silences a new note; a drag or erase held with the left button
  // stays open until that is released.
  if (Event->button() == Qt::RightButton) {
    if (FNewNoteSounding && GetTrack()) GetTrack()->PlayNoteOff(FNewNote.Data1);
    FNewNoteSounding = false;
    return;
  }
  FinishGesture();
}

// ---- TNotationLegend -------------------------------------------------------------

QString TNotationLegend::OctaveLabel(Integer Pitch) { return "C" + QString::number(Pitch / 12); }

void TNotationLegend::DrawView(QPainter& Canvas) {
  const bool Fade = VornaApp ? VornaApp->xAllowFade : true;
  const QColor Ivory = EnvColor(ecIvoryKeys), Ebony = EnvColor(ecEbonyKeys);
  TSequencerTrack* T = GetTrack();
  // Note names replace the piano keys, row by row, on a non-audio track that has a name list.
  const bool Names = T && !T->IsAudioTrack() && !T->InfoData().NoteNames.empty();
  const bool Numbers = T && T->IsAudioTrack() && false;
  QFont RowFont = Canvas.font();
  if (FRowHeight >= 4) {
    // The point size is half the row height; for rows under 4 pixels it is the height plus 4, so 3
    // pixels give 7 points.
    RowFont.setFamily("Ms Sans Serif");
    RowFont.setPointSize(std::max(1, RoundDoubleToInt(FRowHeight / 2)));
  } else {
    RowFont.setFamily("Small Fonts");
    RowFont.setPointSize(std::max(1, RoundDoubleToInt(FRowHeight + 4)));
  }
  Canvas.setFont(RowFont);
  const int W = width();
  QFontMetrics M(RowFont);
  for (Integer P = FTopPitch; P >= FBottomPitch; --P) {
    const int Top = RowTop(P), Bottom = RowBottom(P), H = Bottom - Top;
    QRect Row(0, Top, W, H);
    Canvas.setBrush(Ivory);
    if (Fade)
      DrawShadeGradient(&Canvas, Row, 3, 0.5f);
    else
      Canvas.fillRect(Row, Ivory);
    if (Names || Numbers) {
      QString Text;
      if (Names) {
        // The first name belongs to pitch -24, so pitch 36 reads entry 60; pitches outside the
        // list take its first or last entry. Only the text after an equals sign is shown:
        // "60=Kick" gives "Kick".
        std::string N = T->InfoData().NoteNames[size_t(std::clamp(P + 24, 0, Integer(T->InfoData().NoteNames.size()) - 1))];
        auto Eq = N.find('=');
        Text = QString::fromLocal8Bit((Eq == std::string::npos ? N : N.substr(Eq + 1)).c_str());
      } else {
        Text = QString::number(P);
      }
      Canvas.setPen(Qt::black);
      Canvas.drawText(QPointF(0, Top + M.ascent()), Text);
      continue;
    }
    const Integer Class = ((P % 12) + 12) % 12;
    const bool Black = Class == 1 || Class == 3 || Class == 6 || Class == 8 || Class == 10;
    if (FRowHeight > 5) {
      Canvas.setPen(Ebony);
      if (Black) {
        // A black key fills three quarters of the width, a twelfth of the row in from its edges.
        // The line from there to the right marks where the two white keys beside it meet.
        const int Inset = RoundDoubleToInt(FRowHeight / 12);
        QRect Key(0, Top + Inset, W * 3 / 4, H - 2 * Inset);
        Canvas.setBrush(Ebony);
        if (Fade)
          DrawShadeGradient(&Canvas, Key, 3, 0.8f);
        else
          Canvas.fillRect(Key, Ebony);
        Canvas.drawLine(W * 3 / 4, Top + H / 2, W, Top + H / 2);
      } else if (Class == 4) {
        // No black key lies between E and F or between B and C, so these borders need lines of
        // their own.
        Canvas.drawLine(0, Top, W, Top);
        Canvas.drawLine(0, Bottom, W, Bottom);
      } else if (Class == 11) {
        Canvas.drawLine(W / 2, Top, W, Top);
        Canvas.drawLine(W / 2, Bottom, W, Bottom);
      }
      if (P == kTopPitch) {
        Canvas.setPen(Ivory);
        Canvas.drawLine(0, Bottom, W, Bottom);
      }
    }
    // Rows are painted from high to low, so the C row is finished when its B is reached and cannot
    // cover the label. For B at 59 the label is C5, since 60 / 12 is 5.
    if (Class == 11) {
      // The octave label sits in the C row above the B.
      const int EW = M.horizontalAdvance("E"), EH = M.height();
      const int X = RoundDoubleToInt(W / 9.0 - EW / 2.0);
      const int Y = Top - RoundDoubleToInt(H / 4.0 - EH / 2.0 + FRowHeight);
      Canvas.setPen(Qt::black);
      Canvas.drawText(QPointF(X, Y + M.ascent()), OctaveLabel(P + 1));
    }
  }
  Canvas.setPen(Ebony);
  Canvas.drawLine(width() - 1, 0, width() - 1, height());
}

// ---- TNotationToolBar -------------------------------------------------------------

Integer LaneKindOfIndex(Integer Index) {
  // The order must match the entries that UpdateView puts into the type list. An index outside it,
  // such as -1 for no selection, gives ekController.
  static const Integer Kinds[6] = {ekController, ekPitchBend, ekChannelAftertouch, ekRPN, ekNRPN, ekProgramChange};
  return Index >= 0 && Index < 6 ? Kinds[Index] : ekController;
}

TNotationToolBar::TNotationToolBar(QWidget* Parent) : TBarViewToolBar(Parent) {
  FResButton = new QToolButton(this);
  FResButton->setObjectName("ESRES");
  FResButton->setToolTip("Change resolution");
  FResButton->setText("R");
  FResButton->resize(24, 24);
  connect(FResButton, &QToolButton::clicked, this, [this] { ChangeResolution(); });
  FPrecisionButton = new QToolButton(this);
  FPrecisionButton->setObjectName("btnCP");
  FPrecisionButton->setText("CP");
  FPrecisionButton->setToolTip("Controller precision");
  FPrecisionButton->resize(24, 24);
  connect(FPrecisionButton, &QToolButton::clicked, this, [this] {
    bool Ok = false;
    QString Text = QInputDialog::getText(this, "Controller precision", "Enter new precision value", QLineEdit::Normal,
                                         QString::number(VornaApp ? VornaApp->CTRLPRECISION : 4), &Ok);
    if (Ok) ApplyControllerPrecisionText(Text.toStdString());
  });
  auto MakeList = [this](const char* Name, const char* Hint, int Width) {
    auto* L = new QComboBox(this);
    L->setObjectName(Name);
    L->setToolTip(Hint);
    L->resize(Width, 22);
    return L;
  };
  FTypeList = MakeList("cbxCtrlType", "Controller type", 100);
  FControllerList = MakeList("cbxController", "List of controllers for selected controller type", 148);
  FTrackList = MakeList("cbxTrack", "List of available tracks for editing", 124);
  // QComboBox sends activated only for a choice by the user, so refilling the lists or setting
  // their index in code does not call these handlers.
  connect(FTypeList, &QComboBox::activated, this, [this](int I) { TypeChosen(I); });
  connect(FControllerList, &QComboBox::activated, this, [this](int I) { ControllerChosen(I); });
  connect(FTrackList, &QComboBox::activated, this, [this](int I) { TrackChosen(I); });
  ArrangeButtons();
}

// Accepts only text that is a number to its very end: "12x" and an empty entry are refused. An
// accepted 0 becomes 1 and 300 becomes 255. True is also returned when the setting stays the same
// and nothing is written.
bool TNotationToolBar::ApplyControllerPrecisionText(const std::string& Text) {
  char* End = nullptr;
  // strtol sets errno only on failure, so an older value must be cleared for the overflow test to
  // mean anything.
  errno = 0;
  long V = std::strtol(Text.c_str(), &End, 10);
  if (Text.empty() || End == Text.c_str() || *End != '\0' || errno != 0) return false;
  // The setting holds one byte: larger entries are taken as its largest.
  V = std::clamp(V, 1L, 255L);
  if (VornaApp && VornaApp->CTRLPRECISION != Byte(V)) {
    VornaApp->CTRLPRECISION = Byte(V);
    VornaApp->WriteIniInteger("SEQ", "CTRLPRECISION", Integer(V));
  }
  return true;
}

void TNotationToolBar::ChangeResolution() {
  TSequencer* S = Sequencer();
  if (!S) return;
  Integer Snap = S->Snap();
  if (!ExecuteSnapDialog(Snap, S->TPQN())) return;
  S->SetSnap(Snap);
  // The next note drawn is one resolution long.
  S->StoreSnapInParams();
}

// Either pointer may be null; each use in this class tests for that.
void TNotationToolBar::SetControllerTargets(TCustomControllerWindow* Window, TCustomControllerWindow* Legend) {
  FCtrlWindow = Window;
  FCtrlLegend = Legend;
}

void TNotationToolBar::ArrangeButtons() {
  TBarViewToolBar::ArrangeButtons();
  if (!FResButton) return;
  Integer Left = ButtonsRight();
  FResButton->move(Left, 2);
  Left += FResButton->width();
  FPrecisionButton->move(Left, 2);
  Left += FPrecisionButton->width() + 10;
  FTypeList->move(Left, 2);
  Left += FTypeList->width() + 4;
  FControllerList->move(Left, 2);
  Left += FControllerList->width() + 4;
  FTrackList->move(Left, 2);
}

void TNotationToolBar::ApplyEditMode() {
  TBarViewToolBar::ApplyEditMode();
  // The controller pane follows the same mode, so one set of buttons serves both panes.
  if (FCtrlWindow) SetBarViewEditMode(FCtrlWindow, FMode);
  if (FCtrlLegend) SetBarViewEditMode(FCtrlLegend, FMode);
}

void TNotationToolBar::UpdateToolState() {
  TBarViewToolBar::UpdateToolState();
  if (!FResButton) return;
  bool On = HasTrack();
  // The precision button is left out because its setting belongs to the application, not to a
  // track.
  for (QWidget* W : std::initializer_list<QWidget*>{FTypeList, FControllerList, FTrackList, FResButton}) W->setEnabled(On);
}

// Refills the list only when a track property that can change the names differs from the last
// fill, or when a refill is forced. The lane kind is not among the compared values, so a change of
// kind has to set FForceRefill.
void TNotationToolBar::RefreshControllerList() {
  TSequencerTrack* T = GetTrack();
  if (!T) {
    FControllerList->clear();
    return;
  }
  Integer Kind = LaneKindOfIndex(FTypeList->currentIndex());
  void* Card = T->Card();
  bool Differs = FCacheNumber != T->TrackNUmber() || FCacheType != T->TrackType() || FCachePort != T->Port() ||
                 FCacheBank != T->Bank() || FCachePatch != T->Patch() || FCacheChannel != T->Channel() ||
                 FCacheCard != Card;
  if (!FForceRefill && !Differs) return;
  std::vector<std::string> Lines;
  T->FillValueNames(Kind, Lines);
  FControllerList->clear();
  for (const std::string& L : Lines) FControllerList->addItem(QString::fromLocal8Bit(L.c_str()));
  FCacheNumber = T->TrackNUmber();
  FCacheType = T->TrackType();
  FCachePort = T->Port();
  FCacheBank = T->Bank();
  FCachePatch = T->Patch();
  FCacheChannel = T->Channel();
  FCacheCard = Card;
  FForceRefill = false;
  Integer TypeIndex = std::max(FTypeList->currentIndex(), 0);
  // Each lane kind remembers its own selection, which is restored if the new list is long enough.
  if (FRemembered[TypeIndex] < FControllerList->count()) FControllerList->setCurrentIndex(FRemembered[TypeIndex]);
}

void TNotationToolBar::UpdateView() {
  // Filling the lists can lead back here, so FFilling lets a nested call do no more than the base
  // class work.
  if (FFilling || !FTypeList) {
    TBarViewToolBar::UpdateView();
    return;
  }
  FFilling = true;
  if (FTypeList->count() == 0) {
    FTypeList->addItems({"Controller", "Pitchbend", "Chan Aft", "RPN", "NRPN", "Program Change"});
    FTypeList->setCurrentIndex(0);
  }
  RefreshControllerList();
  std::vector<std::string> Names;
  FillTrackNames(Names);
  FTrackList->clear();
  for (const std::string& N : Names) FTrackList->addItem(QString::fromLocal8Bit(N.c_str()));
  // Clearing the list lost its selection, so the remembered index is set again; if the list has
  // become shorter, the first entry is taken.
  if (FRememberedTrack < FTrackList->count())
    FTrackList->setCurrentIndex(FRememberedTrack);
  else if (FTrackList->count() > 0)
    FTrackList->setCurrentIndex(0);
  UpdateToolState();
  if (auto* W = qobject_cast<TBarViewWindow*>(TargetWindow()))
    if (QWidget* Form = W->OwnerForm())
      Form->setWindowTitle(HasTrack() ? "Track Editor : " + FTrackList->currentText() : "Track Editor - No Tracks");
  FFilling = false;
  update();
}

// The order matters: the list must be refilled for the new kind before ApplyController reads its
// selected index.
void TNotationToolBar::TypeChosen(Integer Index) {
  Integer Kind = LaneKindOfIndex(Index);
  if (FCtrlWindow) FCtrlWindow->SetLaneKind(Kind);
  if (FCtrlLegend) FCtrlLegend->SetLaneKind(Kind);
  FForceRefill = true;
  RefreshControllerList();
  ApplyController();
}

void TNotationToolBar::ControllerChosen(Integer Index) {
  FRemembered[std::max(FTypeList->currentIndex(), 0)] = Index;
  ApplyController();
}

void TNotationToolBar::ApplyController() {
  // The position in the list serves as the lane number, so the names must be listed in number
  // order from 0. No selection counts as 0.
  Integer Number = std::max(FControllerList->currentIndex(), 0);
  if (FCtrlWindow) FCtrlWindow->SetLaneController(Number);
  if (FCtrlLegend) FCtrlLegend->SetLaneController(Number);
}

void TNotationToolBar::TrackChosen(Integer Index) {
  FRememberedTrack = Index;
  FForceRefill = true;
  Integer Number = -1;
  // The track number is read from the text before the colon: "3: Bass" gives 3. The first entry
  // stands for no track and leaves -1.
  if (Index > 0) Number = FTrackList->itemText(Index).section(':', 0, 0).trimmed().toInt();
  if (Number >= 0 && Sequencer()) Sequencer()->SelectTrack(Number);
  SetTrackIndex(Number);
  // The views keep their own track index, so each one present gets the new number; the info bar
  // follows separately.
  for (TSequencerControl* V : std::initializer_list<TSequencerControl*>{FCtrlWindow, FCtrlLegend, TargetWindow(),
                                                                        TargetLegend()})
    if (V) V->SetTrackIndex(Number);
  if (auto* W = TargetWindow())
    if (W->InfoBar()) W->InfoBar()->SetTrackIndex(Number);
  RefreshControllerList();
}

// ---- TNotationView ----------------------------------------------------------------

namespace {
// NoteWindow and NoteToolBar cast to the classes named here, so they give null if other classes
// are made.
TViewClasses NotationClasses() {
  TViewClasses C;
  C.Window = [](QWidget* P) { return new TNotationWindow(P); };
  C.Legend = [](QWidget* P) { return new TNotationLegend(P); };
  C.ToolBar = [](QWidget* P) { return new TNotationToolBar(P); };
  C.InfoBar = [](QWidget* P) { return new TNotationInfoBar(P); };
  C.TimeBar = [](QWidget* P) { return new TBarViewTimeBar(P); };
  return C;
}
}  // namespace

TNotationView::TNotationView(QWidget* Parent) : TSequencerViewPort(Parent, NotationClasses()) {
  setObjectName("NotationView");
  SetYZoom(10.0f);
  HorzBar()->hide();
  // The scroll bars are arranged after the horizontal one is hidden, so the layout reckons without
  // it.
  ArrangeScrollBars();
}

TNotationWindow* TNotationView::NoteWindow() const { return qobject_cast<TNotationWindow*>(Window()); }
TNotationToolBar* TNotationView::NoteToolBar() const { return qobject_cast<TNotationToolBar*>(ToolBar()); }

void TNotationView::ApplyZoom() {
  TSequencerViewPort::ApplyZoom();
  // The range ends at 151, the last top offset that AutoScrollStep allows as well, so the bar and
  // a drag reach the same lowest position.
  if (FSequencer) SetVerticalRange(151, 12);
}
