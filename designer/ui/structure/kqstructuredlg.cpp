/*
 * Puts a design's structure in a window: a base class with the voice box, preset box, clipboard
 * actions and stored bounds, and a derived window for the inner design of a custom processor.
 * Commands fetch the list through GetList, change it, and in most cases refresh the editor or the
 * box concerned. The inner window is built in steps that must keep their order: constructor,
 * SetSequencer, then Setup, which attaches the design and makes the window findable. Detach undoes
 * Setup while the processor still exists, and runs from the close event, the destructor and the
 * handler's ProcessorGone. The command handler at the end is how processors reach all this.
 */
#include "designer/ui/structure/kqstructuredlg.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QInputDialog>
#include <QLabel>
#include <QPointer>
#include <map>

#include "designer/tcdesignhost.h"
#include "designer/ui/designerwindow.h"
#include "designer/ui/designwindows.h"
#include "designer/ui/structure/kqstructureeditor.h"
#include "foundation/app/vornaapp.h"
#include "modular/custom/kqcustom.h"
#include "modular/kqlist.h"
#include "modular/kqmaster.h"
#include "modular/panel/kqpanelmodules.h"
#include "rack/rack/synth.h"
#include "rack/ui/rackwindows.h"

// ---- Base ------------------------------------------------------------------------------

namespace {
// Without an application object the option cannot be read, and an owner with an MDI client then
// gets an MDI child.
bool LivesInMDIFrame(TVornaForm* Owner) {
  return Owner && Owner->MDIClient() && (!VornaApp || VornaApp->MDITCDStructure);
}
}  // namespace

TCardProject ProjectOfCard(const TToneCell* Card) {
  TRackWindows* Windows = Card ? RackWindowsOf(static_cast<TSynth*>(Card->FRack)) : nullptr;
  if (!Windows) return {};
  return {qobject_cast<TVornaForm*>(Windows->Owner()), Windows->Song()};
}

TKQStructureDlg::TKQStructureDlg(TVornaForm* Owner) : TSequencerMDIForm(Owner, LivesInMDIFrame(Owner)) {
  if (!IsMDIChild() && VornaApp && VornaApp->fKeepTCDOnTop) setWindowFlag(Qt::WindowStaysOnTopHint, true);
  ToolBar1 = addToolBar(QStringLiteral("Tools"));
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->setMovable(false);
  Editor = new TKQStructureEditor(this);
  setCentralWidget(Editor);
  // Each action is added to the window itself, so with the window context its key works whichever
  // child widget has the focus. The pointer is taken by reference because the field is filled
  // here.
  const auto Add = [this](QAction*& A, const char* Name, const QString& Text, QKeySequence Key,
                          void (TKQStructureDlg::*Slot)()) {
    A = new QAction(Text, this);
    A->setObjectName(Name);
    A->setShortcut(Key);
    A->setShortcutContext(Qt::WindowShortcut);
    connect(A, &QAction::triggered, this, Slot);
    addAction(A);
  };
  Add(actCut, "actCut", "Cut", QKeySequence::Cut, &TKQStructureDlg::CutSelection);
  Add(actCopy, "actCopy", "Copy", QKeySequence::Copy, &TKQStructureDlg::CopySelection);
  Add(actPaste, "actPaste", "Paste", QKeySequence::Paste, &TKQStructureDlg::PasteClipboard);
  Add(actDelete, "actDelete", "Delete", QKeySequence::Delete, &TKQStructureDlg::DeleteSelection);
}

TKQStructureDlg::~TKQStructureDlg() = default;

// OwnList wins, so an inner window never edits the root design by way of its master. The result is
// null while there is neither an own list nor a master, and callers must test it.
TKQList* TKQStructureDlg::GetList() const {
  if (OwnList) return OwnList;
  return MasterCell && *MasterCell ? (*MasterCell)->Design : nullptr;
}

// The cell is read anew at each call, so a master put in it or cleared from it later is seen
// without telling the window.
TKQMaster* TKQStructureDlg::GetMaster() const { return MasterCell ? *MasterCell : nullptr; }

// Nodes come first for modules that have none, such as pasted ones; the refresh then lays out old
// and new alike. Both calls do nothing while the editor has no list.
void TKQStructureDlg::RefreshEditor() {
  Editor->CreateNodeControls();
  Editor->RefreshNodes();
}

void TKQStructureDlg::CutSelection() {
  if (TKQList* L = GetList()) L->CutSelection();
  RefreshEditor();
}

void TKQStructureDlg::CopySelection() {
  if (TKQList* L = GetList()) L->CopySelection();
  RefreshEditor();
}

void TKQStructureDlg::PasteClipboard() {
  if (TKQList* L = GetList()) L->PasteClipboard();
  RefreshEditor();
}

void TKQStructureDlg::DeleteSelection() {
  if (TKQList* L = GetList()) L->DeleteSelection();
  RefreshEditor();
}

void TKQStructureDlg::OptionsChanged() {
  TSequencerMDIForm::OptionsChanged();
  RefreshEditor();
}

// The event type comes from a function call, so it is compared before the switch. Result is set to
// 1 only for the four commands carried out here; other messages go on to the base class with
// Result untouched.
bool TKQStructureDlg::event(QEvent* E) {
  if (E->type() != TFormCommandEvent::EventType()) return TSequencerMDIForm::event(E);
  auto* C = static_cast<TFormCommandEvent*>(E);
  switch (C->Message) {
    case kMsgCut: CutSelection(); break;
    case kMsgCopy: CopySelection(); break;
    case kMsgPaste: PasteClipboard(); break;
    case kMsgDeleteSelection: DeleteSelection(); break;
    default: return TSequencerMDIForm::event(E);
  }
  C->Result = 1;
  return true;
}

// The label's name depends on OwnList, so that must be set before this call. The activated signal
// fires for a user's choice only, so filling the box by code does not run ApplyVoiceChoice.
void TKQStructureDlg::AddVoicesBox(const QString& Hint) {
  auto* Label = new QLabel(QStringLiteral("Voices"), ToolBar1);
  Label->setObjectName(OwnList ? "Panel2" : "Panel1");
  Label->setMinimumWidth(43);
  ToolBar1->addWidget(Label);
  cmbxVoices = new QComboBox(ToolBar1);
  cmbxVoices->setObjectName("cmbxVoices");
  cmbxVoices->setMinimumWidth(93);
  cmbxVoices->setToolTip(Hint);
  ToolBar1->addWidget(cmbxVoices);
  connect(cmbxVoices, &QComboBox::activated, this, &TKQStructureDlg::ApplyVoiceChoice);
}

// Rows and counts are offset by the parent row, which only an inner list has. With 4 voices an
// inner list selects row 4, as row 0 is the parent's, while a root list selects row 3.
// ApplyVoiceChoice does the reverse and must be changed along with this.
void TKQStructureDlg::FillVoiceChoices() {
  TKQList* L = GetList();
  if (!L) return;
  const QSignalBlocker B(cmbxVoices);
  cmbxVoices->clear();
  const bool Inner = !L->IsRoot && L->Parent;
  if (Inner) cmbxVoices->addItem(QStringLiteral("Parent=%1 Voices").arg(L->Parent->GetVoiceCount()));
  for (int i = 1; i <= kMaxModuleVoices; ++i) cmbxVoices->addItem(QString::number(i));
  if (Inner)
    cmbxVoices->setCurrentIndex(L->UseParentVoices ? 0 : L->VoiceCount);
  else
    cmbxVoices->setCurrentIndex(L->GetVoiceCount() - 1);
}

// Turns a row back into a count: row 4 gives 4 voices in an inner list and 5 in a root one. The
// change, the message and the compile sit in one update bracket of the master; without a master
// the list is still changed, but nothing is compiled.
void TKQStructureDlg::ApplyVoiceChoice(int Index) {
  TKQList* L = GetList();
  TKQMaster* M = GetMaster();
  if (!L || Index < 0) return;
  const bool Inner = !L->IsRoot && L->Parent;
  if (M) M->BeginUpdate();
  // Following the parent only sets the flag; SetVoices is not called for this row.
  if (Inner && Index == 0) {
    L->UseParentVoices = 1;
  } else {
    L->UseParentVoices = 0;
    L->SetVoices(Inner ? Index : Index + 1);
  }
  L->PostListMessage(kListVoicesChanged, 0, 0);
  if (M) {
    M->Compile();
    M->Changed = 1;
    M->EndUpdate();
  }
  // The box is filled again from the list, so it shows the count the list really holds and not
  // just the row that was clicked.
  FillVoiceChoices();
  RefreshEditor();
}

// Only makes the box; the caller adds it to the tool bar at the place it wants. It is editable,
// and SavePreset offers the text in it as the name.
void TKQStructureDlg::AddPresetControls(const QString& BoxHint) {
  cmbxPresets = new QComboBox(ToolBar1);
  cmbxPresets->setObjectName("cmbxPresets");
  cmbxPresets->setEditable(true);
  cmbxPresets->setMinimumWidth(136);
  cmbxPresets->setToolTip(BoxHint);
  connect(cmbxPresets, &QComboBox::textActivated, this, &TKQStructureDlg::ApplyPresetText);
}

// The old value of PresetsChangeEnabled is put back instead of plain true, because DeletePreset
// calls this with the flag already off and needs it to stay off until its row is set.
void TKQStructureDlg::FillPresets() {
  TKQList* L = GetList();
  if (!L || !cmbxPresets) return;
  std::vector<std::string> Names;
  L->GetPresetNames(Names);
  const bool Was = PresetsChangeEnabled;
  PresetsChangeEnabled = false;
  const QSignalBlocker B(cmbxPresets);
  cmbxPresets->clear();
  for (const std::string& N : Names) cmbxPresets->addItem(AnsiToQString(N));
  PresetsChangeEnabled = Was;
}

// Offers the current text as the name, or "Preset1" when the box is empty or has no row selected.
// The hook, when set, takes the place of the input dialog. A cancelled dialog or a name that
// StorePreset refuses leaves the box and the Changed flag alone.
void TKQStructureDlg::SavePreset() {
  TKQList* L = GetList();
  if (!L) return;
  // Read now, because FillPresets empties the box and the old row is the fallback selection below.
  const int Before = cmbxPresets->currentIndex();
  std::string Name = cmbxPresets->count() == 0 || Before < 0 ? "Preset1" : QStringToAnsi(cmbxPresets->currentText());
  bool Ok = false;
  if (DesignerWindowHooks().AskPresetName) {
    Ok = DesignerWindowHooks().AskPresetName(Name);
  } else {
    const QString T = QInputDialog::getText(this, "Preset Name", "Enter Preset name", QLineEdit::Normal,
                                            AnsiToQString(Name), &Ok);
    Name = QStringToAnsi(T);
  }
  if (!Ok || !L->StorePreset(Name)) return;
  FillPresets();
  if (TKQMaster* M = GetMaster()) M->Changed = 1;
  PresetsChangeEnabled = false;
  // The match ignores case and outer spaces. When the name is not found the old row is kept if it
  // still exists, otherwise nothing is selected: row 3 of 5 stays 3, while row 3 of 2 becomes -1.
  const int At = cmbxPresets->findText(AnsiToQString(Name).trimmed(), Qt::MatchFixedString);
  cmbxPresets->setCurrentIndex(At >= 0 ? At : (Before < cmbxPresets->count() ? Before : -1));
  PresetsChangeEnabled = true;
}

void TKQStructureDlg::DeletePreset() {
  TKQList* L = GetList();
  const int Index = cmbxPresets->currentIndex();
  // A row must be selected. The name below is taken from that row and not from the edit line,
  // where the user may have typed something else.
  if (!L || Index < 0) return;
  PresetsChangeEnabled = false;
  if (L->DeletePreset(QStringToAnsi(cmbxPresets->itemText(Index)))) {
    FillPresets();
    // Selects the preset that moved up into the deleted row, or the new last one. Deleting row 2
    // of 3 leaves 2 rows and selects row 1; deleting the only preset gives -1, no selection.
    cmbxPresets->setCurrentIndex(Index < cmbxPresets->count() ? Index : cmbxPresets->count() - 1);
    if (TKQMaster* M = GetMaster()) M->Changed = 1;
  }
  PresetsChangeEnabled = true;
}

// Runs when a name is chosen or entered in the box. While PresetsChangeEnabled is off the box is
// being refilled by code, and no preset may be applied then.
void TKQStructureDlg::ApplyPresetText(const QString& Name) {
  TKQList* L = GetList();
  if (!PresetsChangeEnabled || !L) return;
  if (L->ApplyPreset(QStringToAnsi(Name)))
    if (TKQMaster* M = GetMaster()) M->Changed = 1;
}

// Leaves Changed alone, since a compile on request does not edit the design.
void TKQStructureDlg::Recompile() {
  if (TKQMaster* M = GetMaster()) {
    M->BeginUpdate();
    M->Compile();
    M->EndUpdate();
  }
  RefreshEditor();
}

void TKQStructureDlg::RestoreBounds() {
  TKQList* L = GetList();
  if (!L || IsMDIChild()) return;
  const TKQDesignHeader& H = L->Header;
  // The rectangle is set before the state, so a maximised or minimised window has it to return to.
  PlaceWindow(this, H.StructureWindowLeft, H.StructureWindowTop, H.StructureWindowWidth, H.StructureWindowHeight);
  if (H.StructureWindowState == 2) setWindowState(Qt::WindowMaximized);
  if (H.StructureWindowState == 1) setWindowState(Qt::WindowMinimized);
}

void TKQStructureDlg::StoreBounds() {
  TKQList* L = GetList();
  if (!L) return;
  TKQDesignHeader& H = L->Header;
  // For an MDI child it is the frame that is moved and sized, so its position and state are read
  // instead of the form's.
  QWidget* Frame = IsMDIChild() ? MDISubWindow() : this;
  const Qt::WindowStates State = Frame->windowState();
  // Where the window was moved to, as RestoreBounds moves it back there (the
  // frame's corner, the client's size). An MDI frame has no normal geometry
  // of its own: a maximised one keeps the area it fills.
  const bool Normal = IsMDIChild() || !(State & (Qt::WindowMaximized | Qt::WindowMinimized));
  const QRect R = Normal ? QRect(Frame->pos(), Frame->size()) : Frame->normalGeometry();
  H.StructureWindowTop = R.top();
  H.StructureWindowLeft = R.left();
  H.StructureWindowWidth = R.width();
  H.StructureWindowHeight = R.height();
  // Maximised is tested first and wins if both flags are set. RestoreBounds reads the same codes:
  // 2 maximised, 1 minimised, 0 neither.
  H.StructureWindowState = (State & Qt::WindowMaximized) ? 2 : (State & Qt::WindowMinimized) ? 1 : 0;
}

// The form gets exactly the given size and the MDI frame grows by its margins: with margins of 4
// on each side, 500 x 350 needs a frame of 508 x 358.
void TKQStructureDlg::SetFormSize(int Width, int Height) {
  resize(Width, Height);
  if (QWidget* Sub = MDISubWindow()) Sub->resize(QSize(Width, Height).grownBy(Sub->contentsMargins()));
}

// ---- Inner design window ---------------------------------------------------------------

namespace {

// One entry per processor, added by Setup and erased by Detach. The QPointer turns null when its
// window is deleted, so an entry cannot lead to a dead window.
std::map<TCustomSignalProcessor*, QPointer<TAForm_KQStructureDlg>>& StructureWindows() {
  static std::map<TCustomSignalProcessor*, QPointer<TAForm_KQStructureDlg>> W;
  return W;
}

}  // namespace

TAForm_KQStructureDlg* FindStructureWindow(TCustomSignalProcessor& P) {
  auto It = StructureWindows().find(&P);
  return It == StructureWindows().end() ? nullptr : It->second.data();
}

// Builds the widgets only; no design is shown and GetMaster gives null until Setup has run. The
// processor must have its inner list by now, as OwnList is taken here.
TAForm_KQStructureDlg::TAForm_KQStructureDlg(TCustomSignalProcessor& P, TVornaForm* Owner)
    : TKQStructureDlg(Owner), Processor(&P) {
  setObjectName("TAForm_KQStructureDlg");
  // Closing deletes the window, so a pointer to it must not be used after close.
  setAttribute(Qt::WA_DeleteOnClose);
  OwnList = P.InnerList;
  MasterCell = nullptr;
  AddVoicesBox("Number of voices for this sub-design . Use the parentvoices option to synchronize with "
               "the parent design .");
  btnPanel = new QToolButton(ToolBar1);
  btnPanel->setObjectName("btnPanel");
  btnPanel->setText("Panel");
  ToolBar1->addWidget(btnPanel);
  ToolBar1->addSeparator()->setObjectName("ToolButton2");
  AddPresetControls("Select,Rename or define a preset for this sub-design");
  ToolBar1->addWidget(cmbxPresets);
  btnSaveCriteria = new QToolButton(ToolBar1);
  btnSaveCriteria->setObjectName("btnSaveCriteria");
  btnSaveCriteria->setText("Save");
  btnSaveCriteria->setToolTip("Save or define a preset");
  ToolBar1->addWidget(btnSaveCriteria);
  btnDeleteCriteria = new QToolButton(ToolBar1);
  btnDeleteCriteria->setObjectName("btnDeleteCriteria");
  btnDeleteCriteria->setText("Delete");
  btnDeleteCriteria->setToolTip("Delete the selected preset");
  ToolBar1->addWidget(btnDeleteCriteria);
  ToolBar1->addSeparator()->setObjectName("ToolButton3");
  SpeedButton3 = new QToolButton(ToolBar1);
  SpeedButton3->setObjectName("SpeedButton3");
  SpeedButton3->setText("Recalculate");
  SpeedButton3->setToolTip("Recalculate the design");
  ToolBar1->addWidget(SpeedButton3);
  connect(btnSaveCriteria, &QToolButton::clicked, this, &TKQStructureDlg::SavePreset);
  connect(btnDeleteCriteria, &QToolButton::clicked, this, &TKQStructureDlg::DeletePreset);
  connect(SpeedButton3, &QToolButton::clicked, this, &TKQStructureDlg::Recompile);
  // Detach clears Processor while the window may still be on screen, hence the test at each click.
  connect(btnPanel, &QToolButton::clicked, this, [this] {
    if (Processor && DesignerWindowHooks().ShowCustomProcessorPanel)
      DesignerWindowHooks().ShowCustomProcessorPanel(*Processor);
  });
  pmForms = new QMenu(this);
  pmForms->setObjectName("pmForms");
  ToolBar1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ToolBar1, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    FillWindowMenu(*pmForms, GetMaster());
    pmForms->popup(ToolBar1->mapToGlobal(At));
  });
  // The keyboard is given the address of the holder, not the master, so it follows when Setup
  // fills the holder and Detach clears it. The holder is declared before the keyboard and so
  // outlives it.
  FKeyboard = std::make_unique<TDesignKeyboard>(&FMasterHolder);
  SetFormSize(500, 350);
}

// Covers a window deleted without a close event; after a close Detach returns at once. It has to
// happen here, while the editor, a child widget, still exists.
TAForm_KQStructureDlg::~TAForm_KQStructureDlg() {
  Detach();
  UnregisterDesignWindow(this);
}

void TAForm_KQStructureDlg::keyPressEvent(QKeyEvent* E) {
  if (!FKeyboard->Play(E)) TKQStructureDlg::keyPressEvent(E);
}

void TAForm_KQStructureDlg::keyReleaseEvent(QKeyEvent* E) {
  if (!FKeyboard->Play(E)) TKQStructureDlg::keyReleaseEvent(E);
}

// Call once, after the constructor. The master holder is filled before the attach, so GetMaster
// already answers when the controls are filled.
void TAForm_KQStructureDlg::Setup() {
  InitView();
  TKQList* L = OwnList;
  // The master of the inner design is the design's master.
  FMasterHolder = L->Master;
  MasterCell = &FMasterHolder;
  const bool PanelHook = bool(DesignerWindowHooks().ShowCustomProcessorPanel);
  btnPanel->setEnabled(PanelHook);
  btnPanel->setToolTip(PanelHook ? "Show the panel of this sub-design"
                                 : "The panel window is not available in this build");
  Editor->OnChange = [] {};
  FillVoiceChoices();
  Editor->AttachList(L, L->Master);
  FillPresets();
  setWindowTitle("Design structure : " + AnsiToQString(Processor->Caption));
  RestoreBounds();
  // From here on the window can be found, by the processor's flag, the map and the list of design
  // windows. Detach takes back all three.
  Processor->StructureWindowOpen = 1;
  StructureWindows()[Processor] = this;
  RegisterDesignWindow(FMasterHolder, this);
}

// Safe to call again: a null Processor marks a window already detached. The bounds are stored
// first, as they go into the header of the list that is let go further down.
void TAForm_KQStructureDlg::Detach() {
  if (!Processor) return;
  TKQMaster* M = GetMaster();
  if (M) M->BeginUpdate();
  StoreBounds();
  Processor->StructureWindowOpen = 0;
  // Must come before List is cleared, since the editor finds the nodes by walking that list. With
  // List null, later paints and the editor's destructor no longer touch the modules.
  Editor->FreeNodeControls();
  Editor->List = nullptr;
  if (M) M->EndUpdate();
  StructureWindows().erase(Processor);
  UnregisterDesignWindow(this);
  Processor = nullptr;
  OwnList = nullptr;
  // The keys held stay with no design to play.
  FMasterHolder = nullptr;
}

void TAForm_KQStructureDlg::closeEvent(QCloseEvent* E) {
  Detach();
  E->accept();
}

// ---- Custom processors' commands -------------------------------------------------------

namespace {

// Pauses the engine client of the rack that holds the design's card for
// its lifetime; nothing without a rack.
class TEnginePause {
 public:
  // The cast gives null when the master's host is not a design card, and then nothing is paused.
  // The rack is kept so that the destructor resumes the same one.
  explicit TEnginePause(TKQMaster* M) {
    auto* Card = M ? dynamic_cast<TToneCellDesignHost*>(M->HostCard) : nullptr;
    FRack = Card ? static_cast<TSynth*>(Card->FRack) : nullptr;
    if (FRack) FRack->PauseEngineClient();
  }
  ~TEnginePause() {
    if (FRack) FRack->ResumeEngineClient();
  }
  // A copy would resume the engine a second time.
  TEnginePause(const TEnginePause&) = delete;
  TEnginePause& operator=(const TEnginePause&) = delete;

 private:
  TSynth* FRack = nullptr;
};

class TDesignerCommandHandler : public TKQCustomCommandHandler {
 public:
  // Keeps to one window per processor: an existing one is brought forward, otherwise one is built.
  // The pause ends with the inner block, before the window is raised.
  void ShowStructure(TCustomSignalProcessor& P) override {
    if (!P.InnerList) return;
    TAForm_KQStructureDlg* W = FindStructureWindow(P);
    if (!W) {
      // The rack's engine client waits while the window is built.
      TEnginePause Pause(P.Master);
      const TCardProject Project =
          ProjectOfCard(P.Master ? dynamic_cast<TToneCellDesignHost*>(P.Master->HostCard) : nullptr);
      W = new TAForm_KQStructureDlg(P, Project.Window);
      W->SetSequencer(Project.Song);
      W->Setup();
    }
    BringWindowForward(W);
    // Also needed for a window found open, so that modules added since then get their nodes.
    W->RefreshEditor();
  }
  void ShowPanel(TCustomSignalProcessor& P) override {
    if (DesignerWindowHooks().ShowCustomProcessorPanel) DesignerWindowHooks().ShowCustomProcessorPanel(P);
  }
  void LoadPicture(TCustomSignalProcessor& P) override {
    TKQPictureDialogs& D = KQPictureDialogs();
    ShortString Name = P.PictureFileName;
    std::vector<Byte> Bytes;
    // The dialog works on local copies, so a cancelled or failed load leaves the processor's
    // picture and file name as they were.
    if (!D.Load || !D.Load(DesignModulesPath, Name, Bytes)) return;
    TKQMaster* M = P.Master;
    if (M) M->BeginUpdate();
    P.Picture = std::move(Bytes);
    P.PictureFileName = Name;
    if (M) {
      M->Changed = 1;
      M->EndUpdate();
    }
  }
  void SavePicture(TCustomSignalProcessor& P) override {
    TKQPictureDialogs& D = KQPictureDialogs();
    // A copy, so the processor keeps its file name whatever the dialog does with this one.
    ShortString Name = P.PictureFileName;
    if (D.Save) D.Save(DesignModulesPath, Name, P.Picture);
  }
  void ProcessorGone(TCustomSignalProcessor& P) override {
    if (TAForm_KQStructureDlg* W = FindStructureWindow(P)) {
      // Detach lets go of the processor at once, while it still exists; the window itself may be
      // deleted only later, as Qt defers the deletion on close.
      W->Detach();
      W->close();
    }
  }
};

}  // namespace

void InstallCustomCommandHandler() {
  // Static because only its address is handed on, and it must stay valid after this function
  // returns.
  static TDesignerCommandHandler Handler;
  SetCustomCommandHandler(&Handler);
}
