// The fixture of the view tests: a song of 500 bars of 4/4 at 120 ticks per
// quarter with one track, and a track editor and tempo view on it, shown at
// a fixed size so that one pixel is one tick from tick 0.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/app/vornaapp.h"
#include "sequencer/song/sequencer.h"
#include "studio/ui/tests/studiouitest.h"
#include "studio/ui/views/trackeditor.h"

// Every event of the song's tracks except the note-offs the song makes
// itself, and the tempo list: what undo must bring back exactly.
using TEventKey = std::tuple<Integer, Integer, Integer, Integer, Integer, Integer, Integer>;
inline std::vector<TEventKey> SongContent(TSequencer* S) {
  std::vector<TEventKey> Out;
  for (Integer T = 0; T < S->Tracks()->Count(); ++T) {
    TSequencerTrack* Track = S->Tracks()->GetTrack(T);
    for (Integer I = 0; I < Track->Events()->Count(); ++I) {
      const TEventRecord* E = Track->Events()->Event(I);
      if (E->Kind == ekNoteOff) continue;
      Out.emplace_back(Track->TrackNUmber(), E->Kind, E->Time, E->Data1, E->Data2, E->Duration, E->Channel);
    }
  }
  for (Integer I = 0; I < S->TempoList()->Count(); ++I) {
    const TEventRecord* E = S->TempoList()->Event(I);
    Out.emplace_back(0, E->Kind, E->Time, E->Data1, 0, 0, 0);
  }
  std::sort(Out.begin(), Out.end());
  return Out;
}

// A mouse event sent straight to the widget, with the buttons held.
inline void SendMouse(QWidget* W, QEvent::Type Type, QPoint At, Qt::MouseButton Button, Qt::MouseButtons Held,
                      Qt::KeyboardModifiers Mods = Qt::NoModifier) {
  QMouseEvent E(Type, QPointF(At), W->mapToGlobal(QPointF(At)), Button, Held, Mods);
  QApplication::sendEvent(W, &E);
}
inline void Press(QWidget* W, QPoint At, Qt::KeyboardModifiers Mods = Qt::NoModifier,
                  Qt::MouseButton B = Qt::LeftButton) {
  SendMouse(W, QEvent::MouseMove, At, Qt::NoButton, Qt::NoButton);
  SendMouse(W, QEvent::MouseButtonPress, At, B, B, Mods);
}
inline void DragTo(QWidget* W, QPoint At) { SendMouse(W, QEvent::MouseMove, At, Qt::NoButton, Qt::LeftButton); }
inline void Release(QWidget* W, QPoint At, Qt::MouseButton B = Qt::LeftButton) {
  SendMouse(W, QEvent::MouseButtonRelease, At, B, Qt::NoButton);
}
inline void Hover(QWidget* W, QPoint At) { SendMouse(W, QEvent::MouseMove, At, Qt::NoButton, Qt::NoButton); }

inline TEventRecord* AddEvent(TSequencerTrack* T, Byte Kind, Integer Time, Integer D1, Integer D2, Integer Dur = 0) {
  TEventRecord* E = NewEventRecord();
  E->Kind = Kind;
  E->Time = Time;
  E->Data1 = D1;
  E->Data2 = D2;
  E->Duration = Dur;
  E->Channel = T->Channel();
  T->Events()->Insert(FindEventInsertIndex(T->Events(), Time), E);
  return E;
}

class ViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StudioTestApp();
    saved_ = {VornaApp->REMEMBERLAYOUT, VornaApp->CTRLPRECISION, VornaApp->TEMPOPRECISION, VornaApp->xFadeNotes};
    VornaApp->REMEMBERLAYOUT = false;
    seq = std::make_unique<TSequencer>();
    seq->NewSong();
    track = seq->Tracks()->AddTrack(1);
    track->SetChannel(1);
    seq->Tracks()->SetCurrentTrack(1);
    seq->RebuildBarsUnderEdit();
  }
  void TearDown() override {
    delete editor;
    delete tempo;
    seq.reset();
    VornaApp->REMEMBERLAYOUT = std::get<0>(saved_);
    VornaApp->CTRLPRECISION = std::get<1>(saved_);
    VornaApp->TEMPOPRECISION = std::get<2>(saved_);
    VornaApp->xFadeNotes = std::get<3>(saved_);
  }
  // The track editor, 900 wide: the note window starts at tick 0 with one
  // pixel per tick; the note rows are 10 pixels high with pitch 61 at the top.
  void OpenEditor() {
    editor = new TTrackEditor;
    editor->resize(900, 640);
    editor->SetSequencer(seq.get());
    editor->InitView();
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    QCoreApplication::processEvents();
    notes = editor->NoteView()->NoteWindow();
    ctrl = editor->CtrlView()->CtrlWindow();
    ASSERT_EQ(notes->LeftTick(), 0);
    ASSERT_DOUBLE_EQ(notes->PixelsPerTick(), 1.0);
    ASSERT_EQ(notes->TopPitch(), 61);
  }
  void OpenTempo() {
    tempo = new TTempoView;
    tempo->resize(900, 400);
    tempo->SetSequencer(seq.get());
    tempo->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tempo));
    QCoreApplication::processEvents();
  }
  // The y in the middle of a pitch's row.
  int PitchY(Integer Pitch) const { return notes->RowTop(Pitch) + 5; }
  Integer UndoSteps() const { return seq->UndoList()->Index() + 1; }
  std::string LastStep() const {
    TUndoList* L = seq->UndoList();
    return L->Index() >= 0 ? L->GetItem(L->Index())->Description() : std::string();
  }
  bool Undo() {
    seq->BeginEdit();
    bool Ok = seq->Undo();
    seq->EndEdit();
    return Ok;
  }
  bool Redo() {
    seq->BeginEdit();
    bool Ok = seq->Redo();
    seq->EndEdit();
    return Ok;
  }
  void ClickTool(const char* Name) {
    auto* B = editor ? editor->findChild<QToolButton*>(Name) : tempo->findChild<QToolButton*>(Name);
    ASSERT_NE(B, nullptr) << Name;
    QTest::mouseClick(B, Qt::LeftButton);
  }

  std::unique_ptr<TSequencer> seq;
  TSequencerTrack* track = nullptr;
  TTrackEditor* editor = nullptr;
  TTempoView* tempo = nullptr;
  TNotationWindow* notes = nullptr;
  TControllerWindow* ctrl = nullptr;
  std::tuple<bool, Byte, Byte, bool> saved_;
};
