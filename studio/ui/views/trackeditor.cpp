#include "studio/ui/views/trackeditor.h"

#include <algorithm>

#include <QCloseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

#include "foundation/app/vornaapp.h"
#include "sequencer/song/sequencer.h"

namespace {
bool RememberLayout() { return VornaApp && VornaApp->REMEMBERLAYOUT; }

Single ReadZoom(const char* Section, const char* Key, const char* Default) {
  ShortString Text;
  VornaApp->ReadIniString(Section, Key, Default, Text);
  bool Ok = false;
  float V = QString::fromStdString(Text).toFloat(&Ok);
  return Ok ? V : QString(Default).toFloat();
}
}  // namespace

// The least height of each pane of the editor: a note pane smaller than
// this shows no keys, a controller pane no lane.
constexpr Integer kMinNotePaneHeight = 80;
constexpr Integer kMinCtrlPaneHeight = 50;
// The pending note height that stands for the default split.
constexpr Integer kHalfAndMore = -1;

// ---- TCustomTrackEditor --------------------------------------------------------------

TCustomTrackEditor::TCustomTrackEditor(QWidget* Parent) : TSequencerControl(Parent) {
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  FSplitter = new QSplitter(Qt::Vertical, this);
  FSplitter->setObjectName("Splitter");
  // Neither pane can be dragged away to nothing, and the handle stays wide
  // enough to see and grab whatever the style draws.
  FSplitter->setChildrenCollapsible(false);
  FSplitter->setHandleWidth(std::max(FSplitter->handleWidth(), 5));
  FNoteView = new TNotationView(FSplitter);
  FCtrlView = new TControllerView(FSplitter);
  FSplitter->addWidget(FNoteView);
  FSplitter->addWidget(FCtrlView);
  Layout->addWidget(FSplitter);
  FCtrlView->ShareViews(FNoteView->ToolBar(), FNoteView->InfoBarView(), FNoteView->TimeBar());
  if (TNotationToolBar* Bar = FNoteView->NoteToolBar())
    Bar->SetControllerTargets(FCtrlView->CtrlWindow(), FCtrlView->CtrlLegend());
  // The pair scrolls and zooms horizontally by the controller pane's bar.
  connect(FCtrlView, &TDataViewPort::OnHorzScroll, this, [this] {
    Integer Pos = FCtrlView->HorzBar()->Position();
    FNoteView->HorzBar()->SetPosition(Pos);
    if (FNoteView->Window()) FNoteView->Window()->SetLeftTick(Pos);
  });
  auto Zoom = [this] { FNoteView->SetXZoom(FCtrlView->XZoom()); };
  connect(FCtrlView, &TDataViewPort::OnHorzZoomIn, this, Zoom);
  connect(FCtrlView, &TDataViewPort::OnHorzZoomOut, this, Zoom);
  // When the note pane moves itself (paging, auto-scroll) the controller
  // pane follows.
  if (TCustomBarView* W = FNoteView->Window()) {
    auto Own = W->OnLeftTickChanged;
    W->OnLeftTickChanged = [this, Own](TCustomBarView* V) {
      if (Own) Own(V);
      FCtrlView->HorzBar()->SetPosition(V->LeftTick());
      if (TCustomBarView* C = FCtrlView->Window()) {
        C->LeftTickCallbackEnabled = false;
        C->SetLeftTick(V->LeftTick());
        C->LeftTickCallbackEnabled = true;
      }
    };
  }
}

TCustomTrackEditor::~TCustomTrackEditor() {
  if (!FInitialized || !RememberLayout()) return;
  // A pane that never got its height (the window was never laid out) keeps
  // what was stored before.
  if (FPendingNoteHeight == 0 && FNoteView->height() >= kMinNotePaneHeight)
    VornaApp->WriteIniInteger("TRACKEDITOR", "NOTEVIEWHEIGHT", FNoteView->height());
  VornaApp->WriteIniInteger("TRACKEDITOR", "NOTEVIEWY", FNoteView->Window() ? FNoteView->Window()->TopOffset() : 66);
  VornaApp->WriteIniString("TRACKEDITOR", "XZOOM", QString::number(FNoteView->XZoom()).toStdString());
  VornaApp->WriteIniString("TRACKEDITOR", "YZOOM", QString::number(FNoteView->YZoom()).toStdString());
  VornaApp->WriteIniString("TRACKEDITOR", "CTRLYZOOM", QString::number(FCtrlView->YZoom()).toStdString());
}

void TCustomTrackEditor::SetSequencer(TSequencer* Sequencer) {
  TSequencerControl::SetSequencer(Sequencer);
  FNoteView->SetSequencer(Sequencer);
  FCtrlView->SetSequencer(Sequencer);
}

void TCustomTrackEditor::InitView() {
  TSequencerControl::InitView();
  // Without a stored height the notes get half the editor and 50 pixels
  // more, reckoned once the editor is laid out: a window not shown yet has
  // no height of its own, and half of it left the note pane squeezed.
  Integer NoteHeight = kHalfAndMore, Offset = 66;
  if (RememberLayout()) {
    NoteHeight = VornaApp->ReadIniInteger("TRACKEDITOR", "NOTEVIEWHEIGHT", kHalfAndMore);
    Offset = VornaApp->ReadIniInteger("TRACKEDITOR", "NOTEVIEWY", 66);
    FNoteView->SetXZoom(ReadZoom("TRACKEDITOR", "XZOOM", "1"));
    FCtrlView->SetXZoom(FNoteView->XZoom());
    FNoteView->SetYZoom(ReadZoom("TRACKEDITOR", "YZOOM", "10"));
    FCtrlView->SetYZoom(ReadZoom("TRACKEDITOR", "CTRLYZOOM", "1"));
  }
  FPendingNoteHeight = NoteHeight == kHalfAndMore ? kHalfAndMore : std::max<Integer>(NoteHeight, kMinNotePaneHeight);
  ApplySplit();
  if (TCustomBarView* W = FNoteView->Window()) W->SetTopOffset(Offset);
  if (FNoteView->ToolBar()) FNoteView->ToolBar()->UpdateView();
  FInitialized = true;
}

void TCustomTrackEditor::ApplySplit() {
  if (FPendingNoteHeight == 0) return;
  const Integer Total = FSplitter->height() - FSplitter->handleWidth();
  if (Total < kMinNotePaneHeight + kMinCtrlPaneHeight) return;  // not laid out yet
  const Integer Wanted = FPendingNoteHeight == kHalfAndMore ? height() / 2 + 50 : FPendingNoteHeight;
  const Integer Note = std::clamp<Integer>(Wanted, kMinNotePaneHeight, Total - kMinCtrlPaneHeight);
  FSplitter->setSizes({Note, Total - Note});
  FPendingNoteHeight = 0;
}

void TCustomTrackEditor::resizeEvent(QResizeEvent* Event) {
  TSequencerControl::resizeEvent(Event);
  ApplySplit();
}

// ---- TAForm_TrackEditor ------------------------------------------------------------

TAForm_TrackEditor::TAForm_TrackEditor(TVornaForm* Owner) : TSequencerMDIForm(Owner) {
  setObjectName("AForm_TrackEditor");
  setWindowTitle("Track Editor");
  setProperty("helpContext", 1008);
  setAttribute(Qt::WA_DeleteOnClose, true);
  fEditor = new TTrackEditor(this);
  fEditor->setObjectName("fEditor");
  setCentralWidget(fEditor);
  if (auto* W = qobject_cast<TBarViewWindow*>(fEditor->NoteView()->Window())) W->SetOwnerForm(this);
  resize(760, 520);
  if (VornaApp && !VornaApp->MDITrackEditor) MakeTopLevel();
}

void TAForm_TrackEditor::SetSequencer(TSequencer* Sequencer) {
  TSequencerMDIForm::SetSequencer(Sequencer);
  fEditor->SetSequencer(Sequencer);
}

void TAForm_TrackEditor::InitView() {
  TSequencerMDIForm::InitView();
  fEditor->InitView();
}

// ---- TAform_tempos --------------------------------------------------------------------

TAform_tempos::TAform_tempos(TVornaForm* Owner) : TSequencerMDIForm(Owner) {
  setObjectName("Aform_tempos");
  setWindowTitle("Tempos");
  setProperty("helpContext", 1012);
  setAttribute(Qt::WA_DeleteOnClose, true);
  TempoView1 = new TTempoView(this);
  TempoView1->SetTrackNumber(-1);
  setCentralWidget(TempoView1);
  resize(640, 360);
  if (VornaApp && !VornaApp->MDITempoView) MakeTopLevel();
}

TAform_tempos::~TAform_tempos() {
  if (Sequencer() && Sequencer()->TempoList()->Editor() == this) Sequencer()->TempoList()->ForgetEditor();
}

void TAform_tempos::SetSequencer(TSequencer* Sequencer) {
  TSequencerMDIForm::SetSequencer(Sequencer);
  TempoView1->SetSequencer(Sequencer);
  TempoView1->RestoreZoom();
}

// ---- Showing them ----------------------------------------------------------------------

TAForm_TrackEditor* ShowTrackEditor(TVornaForm* ProjectWindow, TSequencer* Sequencer) {
  if (!ProjectWindow || !Sequencer) return nullptr;
  auto* F = new TAForm_TrackEditor(ProjectWindow);
  F->SetSequencer(Sequencer);
  F->InitView();
  F->show();
  return F;
}

TAform_tempos* ShowTempoEditor(TVornaForm* ProjectWindow, TSequencer* Sequencer) {
  if (!ProjectWindow || !Sequencer) return nullptr;
  TTempoList* L = Sequencer->TempoList();
  auto* F = static_cast<TAform_tempos*>(L->Editor());
  if (!F) {
    F = new TAform_tempos(ProjectWindow);
    F->SetSequencer(Sequencer);
    F->InitView();
    L->SetEditor(F);
  }
  F->show();
  return F;
}
