// The arrangement window of a project window: its track list and bar grid
// worked with the mouse and the keyboard as a user works them.
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollBar>
#include <fstream>

#include "foundation/ui/controls/audioedit.h"
#include "foundation/ui/tests/textfitcheck.h"
#include "projectwindow_testutil.h"
#include "sequencer/edits/undo.h"
#include "studio/ui/arrangement/sequencerwindow.h"
#include "studio/ui/views/trackeditor.h"

namespace {

// Drives the window's two grids with mouse and key events and reads the results back from the
// song. The settings changed here are global to the program, so what one test leaves set would
// reach the next.
class ArrangementTest : public ProjectWindowTest {
 protected:
  void SetUp() override {
    ProjectWindowTest::SetUp();
    savedLayout_ = VornaApp->REMEMBERLAYOUT;
    savedFade_ = VornaApp->xAllowFade;
    // With the layout remembered, a new grid takes its columns from the layout file, and one left
    // by another test would upset the default order.
    VornaApp->REMEMBERLAYOUT = false;
  }
  void TearDown() override {
    VornaApp->REMEMBERLAYOUT = savedLayout_;
    VornaApp->xAllowFade = savedFade_;
    // SetUp keeps no copy of these two, so they are set to true here. The test that opens
    // top-level editors turns them off and relies on this.
    VornaApp->MDITrackEditor = true;
    VornaApp->MDITempoView = true;
    ProjectWindowTest::TearDown();
  }
  TAForm_Sequencer* Arrangement() {
    // A count other than one is reported but does not stop the test. The result is null when there
    // is no window at all, so callers that go on to use it assert first or rely on Open.
    auto All = win->findChildren<TAForm_Sequencer*>();
    EXPECT_EQ(All.size(), 1);
    return All.isEmpty() ? nullptr : All.front();
  }
  TTrackInfoGrid* Tracks() { return Find<TTrackInfoGrid>("sgTracks"); }
  // The song changed behind the window's back: tell the views.
  void Changed() {
    seq->TracksChanged();
    PumpEvents();
  }
  TSequenceGrid* Bars() { return Find<TSequenceGrid>("SG_Sequence"); }
  // Columns can be moved by the user, so the tests name a column by its id and look up where it
  // stands now.
  Integer Column(Integer Id) { return Tracks()->GridColumnWithId(Id); }
  void Click(QAbstractItemView* Grid, Integer Row, Integer GridColumn, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    // The cast is unchecked: the grid passed in must be a TTrackGrid. Rows count from 1 while the
    // model counts from 0, and GridColumnOf(0) is the grid number of the model's first column, so
    // subtracting it gives the model column.
    auto* G = static_cast<TTrackGrid*>(Grid);
    // Brought into view first, as a user scrolls to it.
    G->scrollTo(G->model()->index(Row - 1, GridColumn - G->GridColumnOf(0)));
    // The scroll has to be done before the cell is measured, or the click would land where the
    // cell used to be.
    PumpEvents();
    QRect R = G->CellRect(Row, GridColumn);
    // A failed assertion returns from Click alone. The calling test goes on, so its later
    // expectations can fail as well.
    ASSERT_TRUE(R.isValid()) << Row << "," << GridColumn;
    QTest::mouseClick(G->viewport(), Qt::LeftButton, Mods, R.center());
    PumpEvents();
  }
  // Types into a cell of the track list and confirms with Enter.
  void Type(Integer Row, Integer Id, const QString& Text) {
    // Text must hold at least one character, because its first one is sent to the grid by itself.
    // An editor still open from an earlier step is hidden first, so that this key starts a new one
    // in the right cell.
    TTrackInfoGrid* G = Tracks();
    G->HideEditors();
    G->SetCurrentCell(Row, Column(Id));
    G->setFocus();
    // The first key opens the cell's editor, which takes the rest.
    QTest::keyClick(G, Text[0].toLatin1());
    QWidget* Editor = QApplication::focusWidget();
    ASSERT_NE(Editor, nullptr);
    // Focus still on the grid means that the first key opened no editor, and the remaining keys
    // would go to the wrong widget.
    ASSERT_NE(Editor, G);
    QTest::keyClicks(Editor, Text.mid(1));
    QTest::keyClick(Editor, Qt::Key_Return);
    PumpEvents();
  }
  void Undo() {
    win->Action("actUndo")->trigger();
    PumpEvents();
  }
  void Redo() {
    win->Action("actRedo")->trigger();
    PumpEvents();
  }
  bool savedLayout_ = false, savedFade_ = true;
};

}  // namespace

TEST_F(ArrangementTest, TheProjectWindowShowsItOnceAndClosingOnlyMinimizesIt) {
  Open();
  TAForm_Sequencer* F = Arrangement();
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(F->windowTitle(), "Sequencer");
  EXPECT_TRUE(F->isVisible());
  auto* Sub = qobject_cast<QMdiSubWindow*>(F->MDISubWindow());
  ASSERT_NE(Sub, nullptr);
  EXPECT_TRUE(Sub->isMaximized());
  EXPECT_EQ(Tracks()->Sequencer(), seq.get());
  EXPECT_EQ(Bars()->Sequencer(), seq.get());
  // The bar grid's menu is the project window's.
  EXPECT_EQ(Bars()->PopupMenu(), win->findChild<QMenu*>("pmSequence"));
  // Asking for the window a second time hands back the existing one.
  EXPECT_EQ(CreateSequenceWindow(win, seq.get()), F);

  F->close();
  PumpEvents();
  // The same pointer after the close shows that the window was kept, not destroyed and built anew.
  ASSERT_EQ(Arrangement(), F);
  EXPECT_TRUE(Sub->isMinimized());
  win->Action("actViewSequencer")->trigger();
  PumpEvents();
  EXPECT_FALSE(Sub->isMinimized());
  EXPECT_EQ(win->MdiArea()->activeSubWindow(), Sub);

  // A new song closes the editors but leaves the arrangement open.
  seq->Tracks()->AddTrack(1);
  // The track editor is opened with track 1 current, so that there is an editor for the new song
  // to close.
  seq->Tracks()->SetCurrentTrack(1);
  win->Action("actNewTrackEditor")->trigger();
  win->Action("actEditTempos")->trigger();
  PumpEvents();
  seq->ClearSong();
  PumpEvents();
  EXPECT_TRUE(win->findChildren<TAForm_TrackEditor*>().isEmpty());
  EXPECT_TRUE(win->findChildren<TAform_tempos*>().isEmpty());
  EXPECT_EQ(Arrangement(), F);
  EXPECT_TRUE(F->isVisible());
}

TEST_F(ArrangementTest, WithoutALayoutFileTheDefaultColumnsShow) {
  Open();
  TTrackInfoGrid* G = Tracks();
  ASSERT_EQ(G->columnCount(), 17);
  const char* Titles[] = {"TYPE", "NAME", "BANK", "PORT", "PATCH", "CHN", "VOL", "PAN", "TUNE",
                          "M", "S", "VEL+/-", "TIME", "Drm", "SRCPORT", "R", "SRCCHN"};
  // Grid columns count from 1 and the array from 0, hence C - 1. Qt's own columnWidth below counts
  // from 0, so its column 0 is the grid's column 1, TYPE.
  for (Integer C = 1; C <= 17; ++C) EXPECT_STREQ(TrackColumnTitle(G->ColumnId(C)), Titles[C - 1]) << C;
  EXPECT_EQ(G->verticalHeader()->width(), 55);
  EXPECT_EQ(G->columnWidth(0), 64);
  EXPECT_EQ(G->CellHint(3, Column(tciName)), "Track 3, Track Name");
}

TEST_F(ArrangementTest, MovingAColumnMovesItsIdAndTheLayoutFileKeepsIt) {
  // The stored form: 64 little-endian 16-bit values.
  TTrackColumnLayout L = TTrackColumnLayout::Default();
  // Value 1 leaves index 1 for index 4, and 10, 4 and 14 each step one place to the left. The 15
  // before them and the 5 after them keep their places.
  L.MoveColumn(2, 5);
  const SmallInt Moved[] = {15, 10, 4, 14, 1, 5};
  for (Integer I = 0; I < 6; ++I) EXPECT_EQ(L.Values[size_t(I)], Moved[I]) << I;
  // The last slot and a negative value together test the far end of the buffer and the sign. As 16
  // bits, -2 is FFFE, so byte 126 (2 * 63) holds FE and byte 127 holds FF.
  L.Values[63] = -2;
  Byte Bytes[TTrackColumnLayout::kBytes];
  L.ToBytes(Bytes);
  EXPECT_EQ(Bytes[0], 15);
  EXPECT_EQ(Bytes[1], 0);
  EXPECT_EQ(Bytes[2 * 32], 64);
  EXPECT_EQ(Bytes[126], 0xFE);
  EXPECT_EQ(Bytes[127], 0xFF);
  EXPECT_EQ(TTrackColumnLayout::FromBytes(Bytes).Values, L.Values);

  // The user drags NAME from grid column 2 to grid column 5; with the
  // layout remembered, the next window shows it there.
  VornaApp->REMEMBERLAYOUT = true;
  {
    auto* G = new TTrackInfoGrid;
    G->SetDataColumnCount(17);
    // The header counts sections from 0, so 1 to 4 is grid column 2 to grid column 5.
    G->horizontalHeader()->moveSection(1, 4);
    EXPECT_EQ(G->ColumnId(5), tciName);
    EXPECT_EQ(G->ColumnId(2), tciBank);
    // The header's own order is plain again after the drag: the ids have changed columns, and the
    // sections have not stayed moved. Code that indexes sections by grid column depends on this.
    EXPECT_EQ(G->horizontalHeader()->visualIndex(1), 1);
    // Deleted before the file is read, so that anything the grid writes up to its destruction is
    // in it.
    delete G;
  }
  std::ifstream In(TrackLayoutFileName(), std::ios::binary);
  ASSERT_TRUE(In.good());
  TTrackColumnLayout Read;
  ASSERT_TRUE(LoadTrackLayout(Read));
  EXPECT_EQ(Read.Id(5), tciName);
  // A second grid picks up the stored order by itself, without being told about the layout.
  auto* G = new TTrackInfoGrid;
  EXPECT_EQ(G->ColumnId(5), tciName);
  delete G;
}

TEST_F(ArrangementTest, TrackSettingsEditedInTheGridChangeTheSongAndAreUndoable) {
  Open();
  TSequencerTrack* T = seq->Tracks()->AddTrack(1);
  T->SetName("Bass");
  Changed();
  TTrackInfoGrid* G = Tracks();
  // One row is one kind of edit. Value looks the track up by number at each call instead of
  // keeping a pointer, so the reading does not depend on the same track object surviving an undo
  // or redo.
  struct Case {
    const char* What;
    std::function<void()> Edit;
    std::function<Integer()> Value;
    Integer Before, After;
  };
  auto Spin = [&](Integer Id, bool Up) {
    // Id and Up are captured by value because the returned function runs long after this call to
    // Spin has ended.
    return [this, G, Id, Up] {
      Click(G, 1, Column(Id));
      TAudioEdit* E = G->SpinEditor();
      ASSERT_NE(E, nullptr);
      QTest::mouseClick(Up ? static_cast<QWidget*>(E->UpButton()) : E->DownButton(), Qt::LeftButton);
      PumpEvents();
      G->HideEditors();
    };
  };
  // Integer is the common type of the readings, so the name is turned into 0 or 1 by comparing it
  // with the new text. The other rows compare the stored number, as in volume 100 going up to 101
  // and pan 64 going down to 63.
  std::vector<Case> Cases = {
      {"name", [&] { Type(1, tciName, "Lead"); }, [&] { return Integer(seq->Tracks()->FindTrack(1)->Name() == "Lead"); },
       0, 1},
      {"port", [&] { Type(1, tciPort, "3"); }, [&] { return Integer(seq->Tracks()->FindTrack(1)->Port()); }, 1, 3},
      {"channel", [&] { Type(1, tciChn, "10"); }, [&] { return Integer(seq->Tracks()->FindTrack(1)->Channel()); }, 1,
       10},
      {"patch",
       [&] {
         Click(G, 1, Column(tciPatch));
         QComboBox* C = G->ListEditor();
         ASSERT_NE(C, nullptr);
         ASSERT_GT(C->count(), 5);
         // Two steps down take the patch from 0 to 2 while the list stays open. The loop below
         // still expects a single undo step for both.
         QTest::keyClick(C, Qt::Key_Down);
         QTest::keyClick(C, Qt::Key_Down);
         PumpEvents();
         G->HideEditors();
       },
       [&] { return Integer(seq->Tracks()->FindTrack(1)->Patch()); }, 0, 2},
      {"volume", Spin(tciVol, true), [&] { return Integer(seq->Tracks()->FindTrack(1)->Volume()); }, 100, 101},
      {"pan", Spin(tciPan, false), [&] { return Integer(seq->Tracks()->FindTrack(1)->Pan()); }, 64, 63},
      {"transpose", [&] { Type(1, tciTune, "12"); }, [&] { return Integer(seq->Tracks()->FindTrack(1)->TransPose()); },
       0, 12},
      {"mute", [&] { Click(G, 1, Column(tciMute)); }, [&] { return Integer(seq->Tracks()->FindTrack(1)->Mute()); }, 0,
       1},
      {"solo", [&] { Click(G, 1, Column(tciSolo)); }, [&] { return Integer(seq->Tracks()->FindTrack(1)->Solo()); }, 0,
       1},
  };
  for (Case& C : Cases) {
    SCOPED_TRACE(C.What);
    ASSERT_EQ(C.Value(), C.Before);
    // Index is the position of the latest step that is done, counted from 0. After one more edit
    // that position is Steps + 1, and a list ending there holds Steps + 2 items.
    const Integer Steps = seq->UndoList()->Index();
    C.Edit();
    EXPECT_EQ(C.Value(), C.After);
    // One step, on top of the history.
    ASSERT_EQ(seq->UndoList()->Index(), Steps + 1);
    ASSERT_EQ(seq->UndoList()->Count(), Steps + 2);
    EXPECT_EQ(seq->UndoList()->GetItem(Steps + 1)->Description(), "Track Settings");
    EXPECT_EQ(win->Action("actUndo")->text(), "Undo Track Settings");
    Undo();
    EXPECT_EQ(C.Value(), C.Before);
    Redo();
    EXPECT_EQ(C.Value(), C.After);
    // Each case ends undone, so the next one starts from the original track. Its edit must then
    // replace the undone step, or Count would come out higher than Steps + 2.
    Undo();
  }
  // Undoing the solo has to clear the song's solo state too, not just the track's flag.
  EXPECT_FALSE(seq->SoloOn());
  EXPECT_EQ(G->CellText(1, Column(tciName)), "Bass");
}

TEST_F(ArrangementTest, TypedValuesOutsideTheirRangeChangeNothing) {
  Open();
  seq->Tracks()->AddTrack(1);
  Changed();
  struct Case {
    Integer Id;
    const char* Text;
    Integer Expected;
    std::function<Integer(TSequencerTrack*)> Value;
  };
  // The rows share one track and their order matters. Volume 128 must leave the initial 100, so it
  // comes before the row that stores 0; likewise channel 17 comes before 16, and patch 128 before
  // 127.
  const Case Cases[] = {
      {tciChn, "17", 1, [](TSequencerTrack* T) { return Integer(T->Channel()); }},
      {tciChn, "16", 16, [](TSequencerTrack* T) { return Integer(T->Channel()); }},
      {tciVol, "128", 100, [](TSequencerTrack* T) { return Integer(T->Volume()); }},
      {tciVol, "0", 0, [](TSequencerTrack* T) { return Integer(T->Volume()); }},
      {tciPort, "0", 1, [](TSequencerTrack* T) { return Integer(T->Port()); }},
      {tciPatch, "128", 0, [](TSequencerTrack* T) { return Integer(T->Patch()); }},
      {tciPatch, "127", 127, [](TSequencerTrack* T) { return Integer(T->Patch()); }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(TrackColumnTitle(C.Id)) + " " + C.Text);
    const Integer Steps = seq->UndoList()->Count();
    Type(1, C.Id, C.Text);
    TSequencerTrack* T = seq->Tracks()->FindTrack(1);
    EXPECT_EQ(C.Value(T), C.Expected);
    // Refused text leaves no undo step.
    if (C.Expected != Integer(std::atoi(C.Text))) {
      EXPECT_EQ(seq->UndoList()->Count(), Steps);
    }
  }
  // Letters never reach a number column.
  Type(1, tciChn, "x5");
  EXPECT_EQ(seq->Tracks()->FindTrack(1)->Channel(), 5);
}

TEST_F(ArrangementTest, ClickingAnEmptyRowCreatesThatTrackAndOpensTheCellsEditor) {
  Open();
  TTrackInfoGrid* G = Tracks();
  ASSERT_EQ(seq->Tracks()->FindTrack(12), nullptr);
  // The track does not exist before the click. One click has to create it, make it current and
  // open the volume editor with the new track's value of 100.
  Click(G, 12, Column(tciVol));
  ASSERT_NE(seq->Tracks()->FindTrack(12), nullptr);
  EXPECT_EQ(seq->Tracks()->CurrentTrackNumber(), 12);
  ASSERT_NE(G->SpinEditor(), nullptr);
  EXPECT_TRUE(G->SpinEditor()->isVisible());
  EXPECT_EQ(G->SpinEditor()->IntValue(), 100);
  // The bar grid's selection follows the row.
  Integer L, Top, R, B;
  ASSERT_TRUE(Bars()->Selection(L, Top, R, B));
  EXPECT_EQ(Top, 12);
  EXPECT_EQ(B, 12);
  EXPECT_EQ(seq->SelTop(), 12);
  // A press on the number column of row 2 goes to the row's name.
  G->HideEditors();
  // Header sections count from 0, so section 1 is row 2. The four extra pixels put the press
  // inside the section, clear of its upper edge.
  QTest::mouseClick(G->verticalHeader()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(10, G->verticalHeader()->sectionViewportPosition(1) + 4));
  PumpEvents();
  EXPECT_EQ(G->CurrentRow(), 2);
  EXPECT_EQ(G->ColumnId(G->CurrentGridColumn()), tciName);
  EXPECT_NE(seq->Tracks()->FindTrack(2), nullptr);
}

// Clicking rows selects them and makes an empty row's track ready for
// editing; neither is a change of the song. Editing a cell is.
TEST_F(ArrangementTest, ClickingTrackRowsLeavesTheSongUnchangedAndAnEditChangesIt) {
  Open();
  TTrackInfoGrid* G = Tracks();
  // Whatever opening the window did to the flag is cleared, so that a later true can come from the
  // clicks alone.
  seq->SetModified(false);
  struct TRowClick {
    int Section;  // 0-based header section: row Section + 1
  };
  // Rows 1, 2 and 6 are clicked, then row 1 again, which covers a return to a row visited before.
  for (const TRowClick c : {TRowClick{0}, TRowClick{1}, TRowClick{5}, TRowClick{0}}) {
    G->HideEditors();
    QTest::mouseClick(G->verticalHeader()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(10, G->verticalHeader()->sectionViewportPosition(c.Section) + 4));
    PumpEvents();
    EXPECT_EQ(G->CurrentRow(), c.Section + 1);
    EXPECT_FALSE(seq->Modified()) << "header of row " << c.Section + 1;
  }
  G->HideEditors();
  Click(G, 9, Column(tciVol));
  G->HideEditors();
  EXPECT_FALSE(seq->Modified()) << "a click in an empty row's cell";
  // Row 2 was visited by a header click above. The real edit at the end shows that the flag still
  // works and was not merely stuck at false.
  Type(2, tciVol, "77");
  EXPECT_EQ(seq->Tracks()->FindTrack(2)->Volume(), 77);
  EXPECT_TRUE(seq->Modified());
}

TEST_F(ArrangementTest, ThePatchListNamed1To128StandsOnePatchHigher) {
  Open();
  TSequencerTrack* T = seq->Tracks()->AddTrack(1);
  T->SetPatch(4);
  seq->Tracks()->SetCurrentTrack(1);
  Changed();
  TTrackInfoGrid* G = Tracks();
  // An instrument whose patches are numbered from 1.
  T->InfoData().PatchNameSet = "1..128";
  Click(G, 1, Column(tciPatch));
  QComboBox* C = G->ListEditor();
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(C->currentText(), "5");
  QTest::keyClick(C, Qt::Key_Home);
  PumpEvents();
  EXPECT_EQ(C->currentText(), "1");
  // The first entry reads "1" and stores 0, so the shift applies to the text and not to the value.
  EXPECT_EQ(seq->Tracks()->FindTrack(1)->Patch(), 0);
}

TEST_F(ArrangementTest, TheBarGridMarksBarsWithDataAndItsSelectionSetsTheLocators) {
  Open();
  // Track 1 gets a note in the first bar. Track 3 below gets a controller instead, because a bar
  // counts as holding data for events other than notes too.
  AddNoteTrack(1, 60);
  TSequencerTrack* T = seq->Tracks()->AddTrack(3);
  TEventRecord* E = NewEventRecord();
  E->Kind = ekController;
  E->Time = 2 * 480 + 10;  // bar 3
  E->Data1 = 7;
  E->Channel = 1;
  T->Events()->Add(E);
  Changed();
  TSequenceGrid* G = Bars();
  // The matrix is computed on request here, so the checks do not depend on a repaint having taken
  // place.
  G->ComputeVisibleCells();
  // Get takes the bar counted from 0, then the track number counted from 1. The controller at tick
  // 970 lies in the third 480-tick bar, hence (2, 3); track 2 does not exist and reads as having
  // no data.
  EXPECT_TRUE(G->Matrix().Get(0, 1));
  EXPECT_FALSE(G->Matrix().Get(1, 1));
  EXPECT_TRUE(G->Matrix().Get(2, 3));
  EXPECT_FALSE(G->Matrix().Get(0, 3));
  EXPECT_FALSE(G->Matrix().Get(0, 2));
  EXPECT_EQ(G->columnCount(), seq->Bars()->Count());

  // Dragging over bars 2..4 of tracks 1..3.
  QRect From = G->CellRect(1, 1), To = G->CellRect(3, 3);
  QTest::mousePress(G->viewport(), Qt::LeftButton, Qt::NoModifier, From.center());
  // The event is built by hand to state that the left button is held during the move. The button
  // that caused a move is NoButton, and the held ones are given separately.
  QMouseEvent Move(QEvent::MouseMove, QPointF(To.center()), G->viewport()->mapToGlobal(QPointF(To.center())),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(G->viewport(), &Move);
  QTest::mouseRelease(G->viewport(), Qt::LeftButton, Qt::NoModifier, To.center());
  PumpEvents();
  EXPECT_EQ(seq->LoopStart(), seq->Bars()->GetBar(1)->StartTick);
  // EndTick is the first tick after the bar, while the locator names the last tick inside it. With
  // 480-tick bars, bar 4 ends at 1920 and the locator stands at 1919.
  EXPECT_EQ(seq->LoopEnd(), seq->Bars()->GetBar(3)->EndTick - 1);
  EXPECT_EQ(seq->LeftBar(), 1);
  EXPECT_EQ(seq->RightBar(), 3);
  EXPECT_EQ(seq->SelTop(), 1);
  EXPECT_EQ(seq->SelBottom(), 3);
  EXPECT_TRUE(seq->Tracks()->FindTrack(1)->Selected);
  EXPECT_FALSE(seq->Tracks()->FindTrack(4));
  // The track where the drag began becomes the current one, not the track where it ended.
  EXPECT_EQ(seq->Tracks()->CurrentTrackNumber(), 1);
  EXPECT_EQ(G->CellHint(3, 2), "Bar 2, Track 3");
}

TEST_F(ArrangementTest, BothGridsScrollTogether) {
  Open();
  TTrackInfoGrid* T = Tracks();
  TSequenceGrid* B = Bars();
  // The scroll bar counts rows from 0 and TopRow from 1, so 40 gives 41. The second half moves the
  // other grid's bar, because the link has to work both ways.
  T->verticalScrollBar()->setValue(40);
  PumpEvents();
  EXPECT_EQ(T->TopRow(), 41);
  EXPECT_EQ(B->TopRow(), 41);
  B->verticalScrollBar()->setValue(7);
  PumpEvents();
  EXPECT_EQ(T->TopRow(), 8);
  EXPECT_EQ(B->TopRow(), 8);
  // Changed sizes apply to both.
  TAForm_Sequencer* F = Arrangement();
  F->TrackHeightsBox()->SetValue(24);
  VornaApp->TrackHeights = 24;
  F->ApplyGridSizes();
  EXPECT_EQ(T->verticalHeader()->defaultSectionSize(), 24);
  EXPECT_EQ(B->verticalHeader()->defaultSectionSize(), 24);
  // The title row is one pixel higher than a track row: 24 gives 25.
  EXPECT_EQ(B->horizontalHeader()->height(), 25);
  // The fixture does not save this setting, so the test puts it back itself.
  VornaApp->TrackHeights = 16;
}

TEST_F(ArrangementTest, InsertTrackCases) {
  struct Case {
    const char* What;
    std::vector<Integer> Tracks;
    Integer Row;
    std::vector<Integer> After;
    bool Refused;
  };
  // On an empty row nothing moves: row 3 in 1, 5 gives 1, 3, 5. On a used row that track and the
  // later ones go up by one: at row 2, tracks 2 and 5 become 3 and 6 and a new 2 is added. A
  // refused insert must leave the numbers and the history untouched.
  const Case Cases[] = {
      {"empty row", {1, 5}, 3, {1, 3, 5}, false},
      {"on a track", {1, 2, 5}, 2, {1, 2, 3, 6}, false},
      {"track 1024 used", {2, 1024}, 2, {2, 1024}, true},
      {"1022 would move onto 1023", {5, 1022, 1023}, 5, {5, 1022, 1023}, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    if (!win->isVisible()) Open();
    seq->ClearSong();
    for (Integer N : C.Tracks) seq->Tracks()->AddTrack(N);
    Changed();
    TAForm_Sequencer* F = Arrangement();
    Tracks()->SetCurrentCell(C.Row, 1);
    // Count can be compared directly here, unlike in the track settings test. An accepted case
    // ends with a redo, so no undone step is left for the next insert to replace.
    const Integer Steps = seq->UndoList()->Count();
    F->InsertTrack();
    PumpEvents();
    std::vector<Integer> Numbers;
    for (Integer I = 0; I < seq->Tracks()->Count(); ++I) Numbers.push_back(seq->Tracks()->GetTrack(I)->TrackNUmber());
    EXPECT_EQ(Numbers, C.After);
    if (C.Refused) {
      EXPECT_EQ(seq->UndoList()->Count(), Steps);
      continue;
    }
    EXPECT_EQ(seq->Tracks()->CurrentTrackNumber(), C.Row);
    ASSERT_EQ(seq->UndoList()->Count(), Steps + 1);
    EXPECT_EQ(seq->UndoList()->GetItem(Steps)->Description(), "Insert Track");
    // Reads the numbers afresh at each call, since undo and redo change the track list between the
    // comparisons.
    auto Now = [&] {
      std::vector<Integer> N;
      for (Integer I = 0; I < seq->Tracks()->Count(); ++I) N.push_back(seq->Tracks()->GetTrack(I)->TrackNUmber());
      return N;
    };
    // Undo gives the numbers back as they were, redo the insert again.
    Undo();
    EXPECT_EQ(Now(), C.Tracks);
    Redo();
    EXPECT_EQ(Now(), C.After);
  }
  // A full song says so.
  seq->ClearSong();
  for (Integer N = 1; N <= kMaxTracks; ++N) seq->Tracks()->AddTrack(N);
  // Earlier messages are dropped so that the count of one below belongs to this insert.
  infos.clear();
  Arrangement()->InsertTrack();
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0], "Maximum number of tracks already assigned ...");
}

TEST_F(ArrangementTest, DeletingTheLowestTrackMakesTheFirstRemainingOneCurrent) {
  Open();
  AddNoteTrack(1, 60);
  seq->Tracks()->AddTrack(4);
  seq->Tracks()->AddTrack(7);
  Changed();
  TAForm_Sequencer* F = Arrangement();
  Click(Tracks(), 1, Column(tciName));
  F->DeleteTrack();
  PumpEvents();
  ASSERT_EQ(seq->Tracks()->Count(), 2);
  // Deleting closes the gap, so later tracks go down by one: 1, 4, 7 becomes 3, 6.
  EXPECT_EQ(seq->Tracks()->GetTrack(0)->TrackNUmber(), 3);
  EXPECT_EQ(seq->Tracks()->CurrentTrackNumber(), 3);
  // Deleting 6 (was 7) selects the next one down, 3.
  Click(Tracks(), 6, Column(tciName));
  F->DeleteTrack();
  PumpEvents();
  EXPECT_EQ(seq->Tracks()->CurrentTrackNumber(), 3);
  EXPECT_EQ(Tracks()->CurrentRow(), 3);
}

TEST_F(ArrangementTest, TheContextMenuFollowsTheRowAndItsCommandsWork) {
  Open();
  seq->Tracks()->AddTrack(2);
  seq->Tracks()->AddTrack(3);
  Changed();
  TAForm_Sequencer* F = Arrangement();
  QMenu* M = F->TrackMenu();
  auto Item = [&](const char* Name) {
    // EXPECT_NE is used because an ASSERT cannot stand in a lambda that returns a value.
    QAction* A = M->findChild<QAction*>(Name);
    EXPECT_NE(A, nullptr) << Name;
    return A;
  };
  // Row 1 has no track, so the commands that need one are greyed out. The menu is brought up to
  // date by this call, which takes the row the menu is for.
  F->UpdateMenuForRow(1);
  EXPECT_FALSE(Item("miTrackDelete1")->isEnabled());
  EXPECT_FALSE(Item("Solo1")->isEnabled());
  Click(Tracks(), 2, Column(tciName));
  F->UpdateMenuForRow(2);
  EXPECT_TRUE(Item("miTrackDelete1")->isEnabled());
  EXPECT_EQ(Item("miTrackDelete1")->text(), "Delete Track  ");
  Item("Mute1")->trigger();
  EXPECT_TRUE(seq->Tracks()->FindTrack(2)->Mute());
  // The menu is refreshed again before its check mark is compared with the changed track.
  F->UpdateMenuForRow(2);
  EXPECT_TRUE(Item("Mute1")->isChecked());
  Item("Solo1")->trigger();
  EXPECT_TRUE(seq->SoloOn());
  EXPECT_EQ(seq->SoloTrack(), 2);
  Item("MuteAll2")->trigger();
  EXPECT_TRUE(seq->Tracks()->FindTrack(3)->Mute());
  // Ctrl+U in the track list un-mutes them all.
  Tracks()->setFocus();
  QTest::keyClick(Tracks(), Qt::Key_U, Qt::ControlModifier);
  EXPECT_FALSE(seq->Tracks()->FindTrack(2)->Mute());
  EXPECT_FALSE(seq->Tracks()->FindTrack(3)->Mute());
  Item("ArmAll1")->trigger();
  EXPECT_TRUE(seq->Tracks()->FindTrack(3)->InOn());
  Item("DisArmAll1")->trigger();
  EXPECT_FALSE(seq->Tracks()->FindTrack(3)->InOn());
  // Ctrl+Ins in the track list inserts at the current row.
  QTest::keyClick(Tracks(), Qt::Key_Insert, Qt::ControlModifier);
  // The current row is 2, which is in use, so tracks 2 and 3 move to 3 and 4. A track 4 is
  // therefore the sign that the insert ran.
  EXPECT_TRUE(seq->Tracks()->FindTrack(4));
}

TEST_F(ArrangementTest, EditorWindowsOpenTopLevelWithTheMdiOptionsOff) {
  // Both options are set before the project window opens, and TearDown switches them on again.
  VornaApp->MDITrackEditor = false;
  VornaApp->MDITempoView = false;
  Open();
  seq->Tracks()->AddTrack(1);
  seq->Tracks()->SetCurrentTrack(1);
  win->Action("actNewTrackEditor")->trigger();
  win->Action("actEditTempos")->trigger();
  PumpEvents();
  auto Editors = win->findChildren<TAForm_TrackEditor*>();
  auto Tempos = win->findChildren<TAform_tempos*>();
  ASSERT_EQ(Editors.size(), 1);
  ASSERT_EQ(Tempos.size(), 1);
  for (QWidget* W : {static_cast<QWidget*>(Editors[0]), static_cast<QWidget*>(Tempos[0])}) {
    EXPECT_TRUE(W->isWindow());
    EXPECT_TRUE(W->isVisible());
  }
  EXPECT_EQ(static_cast<TAForm_TrackEditor*>(Editors[0])->MDISubWindow(), nullptr);
  // Being a window of its own is not enough: the tempo form must not sit inside any of the area's
  // subwindows either.
  for (QMdiSubWindow* Sub : win->MdiArea()->subWindowList())
    EXPECT_NE(Sub->widget(), static_cast<QWidget*>(Tempos[0]));
  // Closed, the tempo window is freed and forgotten.
  Tempos[0]->close();
  PumpEvents();
  EXPECT_EQ(seq->TempoList()->Editor(), nullptr);
}

// The bar numbers stand over every fourth bar and run on over the bars
// beside their own: a three-digit number at the default bar width is drawn
// whole, not cut off by the next bar's title cell.
TEST_F(ArrangementTest, ABarNumberWiderThanItsBarRunsOnOverTheNextBar) {
  Open();
  TSequenceGrid* B = Bars();
  // The bars compared below must exist, and the scroll that follows brings them into view.
  ASSERT_GT(B->columnCount(), 110);
  B->SetLeftColumn(96);
  PumpEvents();
  QHeaderView* H = B->horizontalHeader();
  // The test has a point just while a bar is too narrow for three digits. At a wider default the
  // number would fit its own cell and nothing would run over.
  ASSERT_EQ(H->sectionSize(100), 16);
  const QImage Shot = H->grab().toImage();
  // The inside of a title cell (without its bevel), in header pixels.
  auto Inside = [&](int Column) {
    // Section positions are relative to the header's viewport while the grab covers the whole
    // header, so the viewport's offset is added.
    const int X = H->sectionViewportPosition(Column) + H->viewport()->x();
    return Shot.copy(X + 2, 2, H->sectionSize(Column) - 4, H->height() - 4);
  };
  // Bar 102's cell holds the end of "101"; bar 103's holds nothing.
  EXPECT_NE(Inside(101), Inside(102));
  // Columns count from 0, so 102 and 103 are bars 103 and 104. Both are blank, which makes their
  // picture the pattern for an empty cell.
  EXPECT_EQ(Inside(102), Inside(103));
  textfit::KeepPicture(H, VORNA_BUILD_DIR, "textfit_barnumbers.png");
}
