/*
 * Shows the panel of a design level in a window around a panel editor, with presets, a lock and
 * the computer keyboard playing the design. A window is opened either from the designer, one per
 * level and tracked in a map, or from a card, always locked and tracked by the card's Panel and
 * PanelOpen. Both ways set the window's fields first and then call Setup, which builds the panel
 * from the list. Closing stores position, size and lock in the design header, and the destructor
 * removes the window from wherever it was tracked. The installed hooks let the card open its
 * window and close the windows on its design.
 */
#include "designer/ui/panel/panelwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

#include "designer/tcdesignhost.h"
#include "designer/ui/designwindows.h"
#include "designer/ui/panel/panel.h"
#include "designer/ui/panel/paneldialogs.h"
#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmessages.h"
#include "foundation/ui/controls/midikeyboard.h"
#include "modular/custom/kqcustom.h"
#include "modular/kqlist.h"
#include "modular/kqmaster.h"
#include "modular/panel/kqpanelmodules.h"

namespace {

constexpr const char* kCardModeLockText =
    "The panel must be edited from within the Tonecell Designer .\r\nTo open the Tonecell Designer , right "
    "click the Tonecell and select \"Open Tonecell Designer\" from the pop-up menu .";

// The designer's panel windows, one per design level.
std::map<const TKQList*, TAForm_KQPanelDlg*>& DesignPanels() {
  // The map does not own the windows. The destructor takes a window's entry out, so a pointer
  // found here belongs to a window that still exists.
  static std::map<const TKQList*, TAForm_KQPanelDlg*> P;
  return P;
}

QToolButton* Tool(QToolBar* Bar, const char* Name, const char* Text, const char* Hint) {
  auto* B = new QToolButton(Bar);
  B->setObjectName(QString::fromLatin1(Name));
  B->setText(QString::fromLatin1(Text));
  B->setToolTip(QString::fromLatin1(Hint));
  B->setAutoRaise(true);
  Bar->addWidget(B);
  return B;
}

// The window has no parent and frees itself when closed. The fields are set before Setup because
// Setup reads them; the constructor runs too early to know the design.
TAForm_KQPanelDlg* OpenPanelWindow(TKQList& List, TToneCellDesignHost* Card, bool CardMode) {
  auto* W = new TAForm_KQPanelDlg();
  W->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  W->List = &List;
  W->Master = List.Master;
  W->HostCard = Card;
  W->CardMode = CardMode;
  W->Setup();
  BringWindowForward(W);
  return W;
}

}  // namespace

// May be empty. Setup disables the structure button when it is, so it has to be assigned before a
// window opens for the button to work there.
std::function<void(TKQList&)> TAForm_KQPanelDlg::ShowStructure;

TAForm_KQPanelDlg::TAForm_KQPanelDlg(QWidget* Parent) : TQNForm(Parent) {
  setObjectName("AForm_KQPanelDlg");
  setWindowTitle(QStringLiteral("Panel"));
  setAttribute(Qt::WA_DeleteOnClose);
  auto* Bar = new QToolBar(this);
  Bar->setObjectName("ToolBar1");
  Bar->setMovable(false);
  addToolBar(Bar);
  btnStructure = Tool(Bar, "btnStructure", "Structure", "View structure for this panel");
  btnAppearance = Tool(Bar, "btnAppearance", "Appearance", "Edit panel appearance");
  btnLock = Tool(Bar, "btnLock", "Lock",
                 "Disable movement of controls , and allow adjustable controls to be adjusted with the mouse .");
  btnLock->setCheckable(true);
  btnKbd = Tool(Bar, "btnKbd", "Keyboard", "Turns PC keyboard on/off to allow preset editing");
  btnKbd->setCheckable(true);
  btnKbd->setChecked(true);
  Bar->addSeparator()->setObjectName("ToolButton1");
  cmbxPresets = new QComboBox(Bar);
  cmbxPresets->setObjectName("cmbxPresets");
  cmbxPresets->setEditable(true);
  // Text typed into the box does not become an entry by itself; the entries come from the design
  // through FillPresets.
  cmbxPresets->setInsertPolicy(QComboBox::NoInsert);
  cmbxPresets->setMinimumWidth(140);
  Bar->addWidget(cmbxPresets);
  btnSaveCriteria = Tool(Bar, "btnSaveCriteria", "Save", "Save the controller values to the preset file for this Tonecell");
  btnDeleteCriteria =
      Tool(Bar, "btnDeleteCriteria", "Delete", "Delete the selected preset from the Tonecell's preset file");
  SpeedButton3 = Tool(Bar, "SpeedButton3", "Recalc", "Recalculate the design");
  SpeedButton1 = Tool(Bar, "SpeedButton1", "Clear", "Clear the list of presets");

  auto* Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  auto* Lay = new QVBoxLayout(Panel1);
  Lay->setContentsMargins(0, 0, 0, 0);
  PanelEditor = new TKQPanelEditor(Panel1);
  Lay->addWidget(PanelEditor);
  setCentralWidget(Panel1);
  resize(520, 300);

  // Takes the address of Master, not its value, because Master is assigned only after the
  // constructor has finished.
  FKeyboard = std::make_unique<TDesignKeyboard>(&Master);
  // The tool bar's menu lists the design's open windows.
  pmForms = new QMenu(this);
  pmForms->setObjectName("pmForms");
  Bar->setContextMenuPolicy(Qt::CustomContextMenu);
  // The menu is filled again at each request, since windows may have opened or closed in the
  // meantime.
  connect(Bar, &QWidget::customContextMenuRequested, this, [this, Bar](const QPoint& At) {
    FillWindowMenu(*pmForms, Master);
    pmForms->popup(Bar->mapToGlobal(At));
  });

  // activated is sent when the user picks an entry, not when code sets the index.
  connect(cmbxPresets, &QComboBox::activated, this, [this] { PresetsChange(); });
  connect(btnSaveCriteria, &QToolButton::clicked, this, [this] { SaveCriteria(); });
  connect(btnDeleteCriteria, &QToolButton::clicked, this, [this] { DeleteCriteria(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { ClearPresets(); });
  connect(SpeedButton3, &QToolButton::clicked, this, [this] {
    if (!Master) return;
    Master->BeginUpdate();
    Master->Compile();
    Master->EndUpdate();
  });
  connect(btnLock, &QToolButton::clicked, this, [this] { LockClick(); });
  connect(btnKbd, &QToolButton::clicked, this, [this] { KeyboardPlays = btnKbd->isChecked(); });
  connect(btnStructure, &QToolButton::clicked, this, [this] {
    if (List && ShowStructure) ShowStructure(*List);
  });
  connect(btnAppearance, &QToolButton::clicked, this, [this] {
    if (List && EditPanelProperties(*List, this)) MarkChanged();
  });
  // On the application the filter sees the events of every widget, so RoutesKey has to narrow them
  // down to this window.
  qApp->installEventFilter(this);

  // Meters measure on the render thread and only leave a repaint request;
  // the requests are taken here.
  auto* Meters = new QTimer(this);
  Meters->setObjectName("tmrMeters");
  // 40 ms gives up to 25 looks at the meters per second.
  Meters->setInterval(40);
  connect(Meters, &QTimer::timeout, this, [this] { DrainMeterRepaints(); });
  Meters->start();
}

void TAForm_KQPanelDlg::DrainMeterRepaints() {
  if (!Master) return;
  // exchange reads and clears the request in one step, so one left by the render thread between a
  // read and a separate clear is not lost. Several requests within one interval lead to a single
  // rebuild.
  for (TKQBAse* M : Master->Meters)
    if (auto* V = dynamic_cast<TKQVUMeter*>(M); V && V->RepaintPending.exchange(0, std::memory_order_relaxed))
      V->RebuildControls();
}

// The event filter goes first, so no key reaches the window while it is being taken apart. A card
// window never entered the map, so it clears the card's fields and skips the map.
TAForm_KQPanelDlg::~TAForm_KQPanelDlg() {
  qApp->removeEventFilter(this);
  UnregisterDesignWindow(this);
  // The panels go before the window forgets the design.
  delete PanelEditor;
  PanelEditor = nullptr;
  if (CardMode && HostCard) {
    if (HostCard->Panel == this) HostCard->Panel = nullptr;
    HostCard->PanelOpen = 0;
  } else if (List) {
    // The entry is erased only if it still names this window, so another window registered for the
    // same list keeps its place.
    auto It = DesignPanels().find(List);
    if (It != DesignPanels().end() && It->second == this) DesignPanels().erase(It);
  }
}

// Needs List, Master, HostCard and CardMode to be set. The editor gets its list before BuildPanel,
// and the window is registered at the end, which the destructor undoes.
void TAForm_KQPanelDlg::Setup() {
  if (!List) return;
  PanelEditor->List = List;
  PanelEditor->BuildPanel();
  // A card's window is locked whatever the header says; a designer window takes the state stored
  // when it was last closed.
  const bool Lock = CardMode || List->Header.PanelLocked;
  PanelEditor->SetLocked(Lock);
  btnLock->setChecked(Lock);
  if (CardMode) {
    btnStructure->setEnabled(false);
    btnAppearance->setEnabled(false);
  }
  if (!ShowStructure) btnStructure->setEnabled(false);
  FillPresets();
  const TKQDesignHeader& H = List->Header;
  PlaceWindow(this, H.PanelWindowLeft, H.PanelWindowTop, H.PanelWindowWidth, H.PanelWindowHeight);
  const std::string Caption = HostCard ? HostCard->FLabel : std::string();
  setWindowTitle(QStringLiteral("Panel :- ") + QString::fromStdString(Caption));
  RegisterDesignWindow(Master, this);
}

TauMidiKeyboard& TAForm_KQPanelDlg::Keyboard() { return FKeyboard->Keys(); }

bool TAForm_KQPanelDlg::IsLocked() const { return btnLock->isChecked(); }

void TAForm_KQPanelDlg::FillPresets() {
  // The old state is put back at the end and not simply set to true, so a caller that has switched
  // the handling off keeps it off.
  const bool Was = PresetsChangeEnabled;
  PresetsChangeEnabled = false;
  cmbxPresets->clear();
  if (List) {
    std::vector<std::string> Names;
    List->GetPresetNames(Names);
    for (const std::string& N : Names) cmbxPresets->addItem(QString::fromStdString(N));
  }
  // Adding the first entry to an empty combo box selects it. Resetting to -1 keeps the box from
  // naming a preset that was not applied.
  cmbxPresets->setCurrentIndex(-1);
  PresetsChangeEnabled = Was;
}

void TAForm_KQPanelDlg::MarkChanged() {
  if (Master) Master->Changed = 1;
}

void TAForm_KQPanelDlg::PresetsChange() {
  if (!PresetsChangeEnabled || !List || cmbxPresets->currentIndex() < 0) return;
  if (List->ApplyPreset(cmbxPresets->currentText().toStdString())) MarkChanged();
}

void TAForm_KQPanelDlg::SaveCriteria() {
  if (!List) return;
  const int Before = cmbxPresets->currentIndex();
  // Proposes "Preset1" when the box is empty or nothing is selected, otherwise the text shown in
  // the box, which the user may have edited.
  std::string Name = cmbxPresets->count() == 0 || Before < 0 ? std::string("Preset1")
                                                              : cmbxPresets->currentText().toStdString();
  if (!PanelInputQuery("Preset Name", "Enter Preset name", Name, this)) return;
  if (!List->StorePreset(Name)) return;
  FillPresets();
  MarkChanged();
  PresetsChangeEnabled = false;
  // The index among the presets is used as a row of the box, which relies on FillPresets listing
  // them in the same order. If it does not fit, the earlier selection comes back.
  const int Found = List->IndexOfPreset(Name);
  if (Found >= 0 && Found < cmbxPresets->count())
    cmbxPresets->setCurrentIndex(Found);
  else if (Before < cmbxPresets->count())
    cmbxPresets->setCurrentIndex(Before);
  PresetsChangeEnabled = true;
}

void TAForm_KQPanelDlg::DeleteCriteria() {
  const int Index = cmbxPresets->currentIndex();
  if (!List || Index < 0) return;
  PresetsChangeEnabled = false;
  // Uses the entry's own text, because the box is editable and its current text may differ from
  // the selected entry.
  if (List->DeletePreset(cmbxPresets->itemText(Index).toStdString())) {
    FillPresets();
    PresetsChangeEnabled = false;
    // Selects the entry that moved into the gap, or the last one. With four presets, deleting row
    // 1 selects the new row 1 and deleting row 3 selects row 2; deleting the sole preset gives -1,
    // no selection. The newly selected preset is not applied.
    cmbxPresets->setCurrentIndex(Index < cmbxPresets->count() ? Index : cmbxPresets->count() - 1);
    MarkChanged();
  }
  PresetsChangeEnabled = true;
}

void TAForm_KQPanelDlg::ClearPresets() {
  if (!List || cmbxPresets->count() == 0) return;
  if (!ShowConfirmation("Clear all presets ?")) return;
  List->Header.Presets.clear();
  FillPresets();
  MarkChanged();
}

// A checkable button has already toggled when clicked arrives, so in card mode the check is put
// back before the message appears.
void TAForm_KQPanelDlg::LockClick() {
  if (CardMode) {
    btnLock->setChecked(true);
    ShowErrorMessage(kCardModeLockText);
    return;
  }
  PanelEditor->SetLocked(btnLock->isChecked());
}

void TAForm_KQPanelDlg::closeEvent(QCloseEvent* E) {
  // FStored makes repeated closes write the header once. Deleting a window without close would
  // skip this step.
  if (List && !FStored) {
    FStored = true;
    if (Master) Master->BeginUpdate();
    TKQDesignHeader& H = List->Header;
    H.PanelWindowHeight = height();
    H.PanelWindowWidth = width();
    H.PanelWindowTop = y();
    H.PanelWindowLeft = x();
    H.PanelLocked = IsLocked() ? 1 : 0;
    if (Master) Master->EndUpdate();
  }
  TQNForm::closeEvent(E);
}

// The computer keyboard plays the design while this window is active, but
// not into a dialog of the design, not into the preset box once the
// keyboard is off, and not the space bar of a check box.
bool TAForm_KQPanelDlg::RoutesKey(QObject* Watched, QEvent* E) const {
  if (E->type() != QEvent::KeyPress && E->type() != QEvent::KeyRelease) return false;
  if (QApplication::activeWindow() != this) return false;
  auto* W = qobject_cast<QWidget*>(Watched);
  // Qt offers a key to the native window object before the focused widget. That object is no
  // QWidget, so the cast fails and the key is not played twice.
  if (!W || W->window() != this) return false;
  QWidget* Focus = QApplication::focusWidget();
  QComboBox* Combo = Focus ? qobject_cast<QComboBox*>(Focus) : nullptr;
  // In an editable combo box the focus may sit on the inner line edit, so the parent is looked at
  // too.
  if (!Combo && Focus && Focus->parentWidget()) Combo = qobject_cast<QComboBox*>(Focus->parentWidget());
  if (Combo && Combo == cmbxPresets && !KeyboardPlays) return false;
  auto* K = static_cast<QKeyEvent*>(E);
  if (Focus && qobject_cast<QCheckBox*>(Focus) && K->key() == Qt::Key_Space) return false;
  return true;
}

// True swallows the event, false lets it go on to the widget as usual, so keys that Play does not
// use still work.
bool TAForm_KQPanelDlg::eventFilter(QObject* Watched, QEvent* E) {
  if (!RoutesKey(Watched, E)) return false;
  // Handled here, the event goes no further up the chain.
  return FKeyboard->Play(static_cast<QKeyEvent*>(E));
}

// ---- Entry points --------------------------------------------------------------------------

TAForm_KQPanelDlg* FindDesignPanel(const TKQList& Design) {
  auto It = DesignPanels().find(&Design);
  return It == DesignPanels().end() ? nullptr : It->second;
}

void ShowDesignPanel(TKQList& Design) {
  if (TAForm_KQPanelDlg* W = FindDesignPanel(Design)) {
    BringWindowForward(W);
    return;
  }
  // The card may be null, when there is no master or its host is of another kind; the window then
  // opens with no name in its title.
  auto* Card = Design.Master ? dynamic_cast<TToneCellDesignHost*>(Design.Master->HostCard) : nullptr;
  DesignPanels()[&Design] = OpenPanelWindow(Design, Card, false);
}

void ShowCustomProcessorPanel(TCustomSignalProcessor& P) {
  if (P.InnerList) ShowDesignPanel(*P.InnerList);
}

void CloseDesignPanels(const TKQMaster& Master) {
  // The windows are collected first because each delete erases its entry from the map, which would
  // break a loop running over that map.
  std::vector<TAForm_KQPanelDlg*> Doomed;
  auto* Card = dynamic_cast<TToneCellDesignHost*>(Master.HostCard);
  if (Card && Card->PanelOpen && Card->Panel) Doomed.push_back(static_cast<TAForm_KQPanelDlg*>(Card->Panel));
  for (const auto& [List, Dlg] : DesignPanels())
    if (Dlg->Master == &Master) Doomed.push_back(Dlg);
  for (TAForm_KQPanelDlg* Dlg : Doomed) {
    // close comes first so that closeEvent can store the geometry and lock. The deletion it
    // schedules is deferred and is dropped when the object is deleted directly.
    Dlg->close();
    // Freed now, not when the event loop comes round.
    delete Dlg;
  }
}

void InstallDesignPanelWindows() {
  TDesignWindowHooks& W = DesignWindowHooks();
  // A second request brings the open window forward. Panel and PanelOpen are set together once the
  // window exists, and its destructor resets them.
  W.ShowPanel = [](TToneCellDesignHost& Card) {
    if (Card.PanelOpen && Card.Panel) {
      BringWindowForward(static_cast<TAForm_KQPanelDlg*>(Card.Panel));
      return;
    }
    TAForm_KQPanelDlg* Dlg = OpenPanelWindow(*Card.Master().Design, &Card, true);
    Card.Panel = Dlg;
    Card.PanelOpen = 1;
  };
  // The card's own window, and the designer's windows on its design: none
  // may outlive the design it shows.
  W.ClosePanels = [](TToneCellDesignHost& Card) { CloseDesignPanels(Card.Master()); };
}
