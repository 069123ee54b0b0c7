/*
 * Runs the top-level structure window of a design card and the hooks through which other windows
 * are reached. ShowDesignerWindow finds the card's window through Card.Designer or builds one, and
 * InitView then enters it in the card and attaches the design to the editor. Replacing the design
 * goes through DetachEditor, the master's own command and Setup, in that order, so that no node
 * keeps a module of the old design. Closing by the user, by the card or by destruction ends in
 * Release, which takes the window out of the card again.
 */
#include "designer/ui/designerwindow.h"
#include "foundation/base/hookregistry.h"

#include <QCloseEvent>
#include <QMenu>
#include <QToolButton>

#include "designer/tcdesignhost.h"
#include "designer/ui/designwindows.h"
#include "designer/ui/structure/kqstructureeditor.h"
#include "modular/kqlist.h"
#include "modular/kqmaster.h"
#include "foundation/ui/help/helpwindow.h"

// Built on first use, so callers do not depend on the order in which static objects are
// initialised. Only ShowHelp is set from the start; callers must test the other hooks before using
// them.
TDesignerWindowHooks& DesignerWindowHooks() {
  static TDesignerWindowHooks Hooks = [] {
    TDesignerWindowHooks H;
    H.ShowHelp = [](Integer Context) { ShowHelp(Context); };
    return H;
  }();
  return Hooks;
}
VORNA_REGISTER_HOOK("DesignerWindowHooks.ShowDesignPanel", Program, DesignerWindowHooks().ShowDesignPanel);
VORNA_REGISTER_HOOK("DesignerWindowHooks.ShowCustomProcessorPanel", Program, DesignerWindowHooks().ShowCustomProcessorPanel);
VORNA_REGISTER_HOOK("DesignerWindowHooks.ShowHelp", Program, DesignerWindowHooks().ShowHelp);
VORNA_REGISTER_HOOK("DesignerWindowHooks.AskPresetName", Answer, DesignerWindowHooks().AskPresetName);

TAForm_MasterStructureDlg::TAForm_MasterStructureDlg(TToneCellDesignHost& C, TVornaForm* Owner)
    : TKQStructureDlg(Owner), Card(&C) {
  setObjectName("TAForm_MasterStructureDlg");
  setProperty("helpContext", 1205);
  // Closing the window also deletes it. The card's pointer to it must be cleared before that,
  // which closeEvent does through Release.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Tonecell Designer");
  MasterCell = C.MasterCell;
  AddAction(ToolButton7, "ToolButton7", "New", "New design");
  AddAction(ToolButton8, "ToolButton8", "Open", "Open design");
  AddAction(ToolButton9, "ToolButton9", "Save As", "Save design as");
  AddVoicesBox("Number of voices for tonecell design");
  ToolButton1 = new QToolButton(ToolBar1);
  ToolButton1->setObjectName("ToolButton1");
  ToolButton1->setText("Panel");
  pmForms = new QMenu(ToolButton1);
  pmForms->setObjectName("pmForms");
  ToolButton1->setMenu(pmForms);
  ToolButton1->setPopupMode(QToolButton::MenuButtonPopup);
  ToolBar1->addWidget(ToolButton1);
  ToolBar1->addSeparator()->setObjectName("ToolButton2");
  // The preset controls stay hidden: presets are made on the panel.
  AddPresetControls("Select or rename or define a preset");
  // A widget in a toolbar is shown and hidden through the action that addWidget returns, so the
  // visibility is set on that action and not on the box.
  ToolBar1->addWidget(cmbxPresets)->setVisible(false);
  AddAction(ToolButton4, "ToolButton4", "Save Preset", "Save preset");
  AddAction(ToolButton5, "ToolButton5", "Delete Preset", "Delete the selected preset");
  ToolButton4->setVisible(false);
  ToolButton5->setVisible(false);
  QAction* Sep = ToolBar1->addSeparator();
  Sep->setObjectName("ToolButton3");
  Sep->setVisible(false);
  AddAction(ToolButton6, "ToolButton6", "Info", "View the Tonecell Design Info for this design");
  AddAction(ToolButton10, "ToolButton10", "Recalculate", "Recalculate the design");
  AddAction(ToolButton11, "ToolButton11", "Control Orders", "Edit control orders for tonecell");
  AddAction(actSettings, "actSettings", "Settings", "Feedback settings of the design");
  AddAction(ToolButton12, "ToolButton12", "Help", "Help");
  SetFormSize(609, 393);

  connect(ToolButton7, &QAction::triggered, this, &TAForm_MasterStructureDlg::NewDesign);
  connect(ToolButton8, &QAction::triggered, this, &TAForm_MasterStructureDlg::OpenDesign);
  connect(ToolButton9, &QAction::triggered, this, &TAForm_MasterStructureDlg::SaveDesignAs);
  connect(ToolButton1, &QToolButton::clicked, this, &TAForm_MasterStructureDlg::ShowPanel);
  connect(pmForms, &QMenu::aboutToShow, this, &TAForm_MasterStructureDlg::FillWindowMenu);
  connect(ToolButton4, &QAction::triggered, this, &TKQStructureDlg::SavePreset);
  connect(ToolButton5, &QAction::triggered, this, &TKQStructureDlg::DeletePreset);
  connect(ToolButton6, &QAction::triggered, this, [this] {
    if (TKQList* L = GetList()) ShowDesignInfo(*L, this);
  });
  connect(ToolButton10, &QAction::triggered, this, &TKQStructureDlg::Recompile);
  connect(ToolButton11, &QAction::triggered, this, [this] {
    if (TKQList* L = GetList()) EditControlOrders(*L, this);
    RefreshEditor();
  });
  connect(actSettings, &QAction::triggered, this, &TAForm_MasterStructureDlg::EditSettings);
  connect(ToolButton12, &QAction::triggered, this, [] {
    if (DesignerWindowHooks().ShowHelp) DesignerWindowHooks().ShowHelp(1205);
  });
  ToolButton12->setEnabled(bool(DesignerWindowHooks().ShowHelp));
}

// Covers a window destroyed without a close. After closeEvent or CloseDesigner, Card is already
// null and the call does nothing.
TAForm_MasterStructureDlg::~TAForm_MasterStructureDlg() { Release(); }

void TAForm_MasterStructureDlg::AddAction(QAction*& Into, const char* Name, const QString& Text,
                                          const QString& Hint) {
  Into = ToolBar1->addAction(Text);
  Into->setObjectName(Name);
  Into->setToolTip(Hint);
  Into->setStatusTip(Hint);
}

void TAForm_MasterStructureDlg::InitView() {
  TKQStructureDlg::InitView();
  // The editor reports its changes here, which keeps the file name in the title current.
  Editor->OnChange = [this] { UpdateMenus(); };
  // ShowDesignerWindow looks at this pointer to reuse the window, so it must be set for as long as
  // the window lives; Release clears it.
  Card->Designer = this;
  Card->DesignerOpen = 1;
  RegisterDesignWindow(GetMaster(), this);
  Setup();
}

// Binds the window to the design the master holds now. It runs at the first opening and again
// after a design was replaced, since DetachEditor leaves the editor without a list. Without a
// master or a list it does nothing.
void TAForm_MasterStructureDlg::Setup() {
  TKQMaster* M = GetMaster();
  TKQList* L = GetList();
  if (!M || !L) return;
  Editor->AttachList(L, M);
  FillVoiceChoices();
  FillPresets();
  RestoreBounds();
  // The button depends on the hook being installed at this moment; a hook set later shows only
  // after the next Setup.
  const bool PanelHook = bool(DesignerWindowHooks().ShowDesignPanel);
  ToolButton1->setEnabled(PanelHook);
  ToolButton1->setToolTip(PanelHook ? "Show the panel of the design"
                                    : "The panel window is not available in this build");
  setWindowTitle("Tonecell Designer :- " + AnsiToQString(M->FileName));
}

void TAForm_MasterStructureDlg::UpdateMenus() {
  if (TKQMaster* M = GetMaster())
    setWindowTitle("Tonecell Designer :- " + AnsiToQString(M->FileName));
}

// The design the editor shows is about to be replaced: no node may keep a
// module of it.
void TAForm_MasterStructureDlg::DetachEditor() {
  Editor->FreeNodeControls();
  Editor->List = nullptr;
  // The panel windows show the same design (the card's panel, the
  // designer's panels of each level): they go before it does, or closing
  // one later would store its place into a freed design.
  if (Card && DesignWindowHooks().ClosePanels) DesignWindowHooks().ClosePanels(*Card);
}

void TAForm_MasterStructureDlg::NewDesign() {
  TKQMaster* M = GetMaster();
  // The question comes before the detaching, so a refusal leaves the editor and the panels as they
  // were.
  if (!M || !M->QuerySave()) return;
  DetachEditor();
  M->NewDesign();
  Setup();
  cmbxPresets->clearEditText();
}

void TAForm_MasterStructureDlg::OpenDesign() {
  TKQMaster* M = GetMaster();
  if (!M) return;
  // Detached before the master is asked, because the old design may be gone by the time OpenDesign
  // returns.
  DetachEditor();
  M->OpenDesign();
  // Opened or not, the window shows the design the master now holds.
  Setup();
}

void TAForm_MasterStructureDlg::SaveDesignAs() {
  if (TKQMaster* M = GetMaster()) M->SaveDesignAs();
  UpdateMenus();
}

void TAForm_MasterStructureDlg::ShowPanel() {
  TKQList* L = GetList();
  if (L && DesignerWindowHooks().ShowDesignPanel) DesignerWindowHooks().ShowDesignPanel(*L);
}

// The leading :: selects the free function. Without it the lookup would stop at this method, which
// takes no arguments.
void TAForm_MasterStructureDlg::FillWindowMenu() { ::FillWindowMenu(*pmForms, GetMaster()); }

// Recompiles only after Ok; a cancelled dialog has changed nothing.
void TAForm_MasterStructureDlg::EditSettings() {
  if (TKQMaster* M = GetMaster(); M && ShowDesignSettings(*M, this)) M->Recompile();
}

void TAForm_MasterStructureDlg::Release() {
  // A null Card means the window was already released. This makes repeated calls harmless, as when
  // the destructor follows closeEvent.
  if (!Card) return;
  TKQMaster* M = GetMaster();
  if (M) M->BeginUpdate();
  StoreBounds();
  Editor->FreeNodeControls();
  Editor->List = nullptr;
  Card->DesignerOpen = 0;
  Card->Designer = nullptr;
  if (M) M->EndUpdate();
  UnregisterDesignWindow(this);
  Card = nullptr;
  MasterCell = nullptr;
}

void TAForm_MasterStructureDlg::closeEvent(QCloseEvent* E) {
  Release();
  E->accept();
}

// Keeps one designer window per card. After a close Card.Designer is null again, so the next call
// builds a new window, owned by the window of the card's project. An existing one is brought
// forward and refreshed.
void ShowDesignerWindow(TToneCellDesignHost& Card) {
  auto* W = static_cast<TAForm_MasterStructureDlg*>(Card.Designer);
  if (!W) {
    const TCardProject Project = ProjectOfCard(&Card);
    W = new TAForm_MasterStructureDlg(Card, Project.Window);
    W->SetSequencer(Project.Song);
    W->InitView();
  }
  BringWindowForward(W);
  W->RefreshEditor();
}

void RegisterDesignerWindows() {
  TDesignWindowHooks& H = DesignWindowHooks();
  H.ShowDesigner = [](TToneCellDesignHost& Card) { ShowDesignerWindow(Card); };
  // The card is going or takes a new design: the window goes at once.
  H.CloseDesigner = [](TToneCellDesignHost& Card) {
    auto* W = static_cast<TAForm_MasterStructureDlg*>(Card.Designer);
    if (!W) return;
    // Deleted directly, because a close with WA_DeleteOnClose leaves the deletion to the event
    // loop, when the card may no longer exist. Release comes first and clears the card's pointer.
    W->Release();
    delete W;
  };
  InstallCustomCommandHandler();
}
