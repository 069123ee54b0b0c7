/*
 * Hosts a VST plug-in's editor view in a window and passes the user's actions on to the plug-in.
 * OpenEditor embeds the view, sizes the window and fills the program box, and a timer then keeps
 * the view idling. FPlugin is the shared state: closeEvent, CloseEditor and the destructor go
 * through ReleasePlugin, which nulls it, and the tool bar and note handlers do nothing after that.
 * Notes from the keyboard go to the plug-in's host card as events.
 */
#include "rack/ui/vsteditor.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnsystem.h"
#include "rack/cardevents.h"
#include "rack/tonecell.h"
#include "rack/ui/rackdialogs.h"
#include "rack/vst/vstplugin.h"

namespace {

const char* const kProgramNameTooLong =
    "Make the length of the VST program name less than 24 characters to proceed .";
// About 25 idles a second: smooth enough for a plug-in's meters and knobs.
constexpr int kEditorIdleMs = 40;
// Room a window manager takes in a title bar for its icon and three buttons.
constexpr int kCaptionButtonsWidth = 110;
const char* const kProgramNameEmpty = "Type a name for the VST program to proceed .";

std::string Trimmed(const QString& S) { return QStringToAnsi(S.trimmed()); }

TVSTEditorWindow* NewEditorWindow(TVSTPlugin* Plugin) {
  auto* W = new TAForm_VSTPlugin(Plugin);
  W->OpenEditor();
  W->show();
  return W;
}

}  // namespace

void InstallVSTEditorWindows() { SetVSTEditorFactory(&NewEditorWindow); }

TVSTFrame::TVSTFrame(QWidget* Parent) : QWidget(Parent) {
  setObjectName("TVSTFrame");
  // The plug-in's editor becomes a child of this window's own X11 window.
  setAttribute(Qt::WA_NativeWindow);
  // Keeps the rest of the window as it is: a native child would otherwise make Qt turn its
  // ancestors into native windows too.
  setAttribute(Qt::WA_DontCreateNativeAncestors);
}

TAForm_VSTPlugin::TAForm_VSTPlugin(TVSTPlugin* Plugin, QWidget* Parent)
    : TQNForm(Parent), FPlugin(Plugin) {
  TVSTFpuGuard G;
  setObjectName("TAForm_VSTPlugin");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("VST Plugin"));
  auto* Central = new QWidget(this);
  setCentralWidget(Central);
  auto* L = new QVBoxLayout(Central);
  L->setContentsMargins(0, 0, 0, 0);
  L->setSpacing(0);
  pnlToolbar = new QWidget(Central);
  pnlToolbar->setObjectName("pnlToolbar");
  auto* T = new QHBoxLayout(pnlToolbar);
  T->setContentsMargins(2, 2, 2, 2);
  cmbxPrograms = new QComboBox(pnlToolbar);
  cmbxPrograms->setObjectName("cmbxPrograms");
  cmbxPrograms->setEditable(true);
  // Typed text is a name for saving or finding a program, so Enter must not add a row: row numbers
  // stand for program numbers.
  cmbxPrograms->setInsertPolicy(QComboBox::NoInsert);
  cmbxPrograms->setMinimumWidth(140);
  cmbxPrograms->setToolTip(QStringLiteral("Select a VST Plugin program here"));
  auto Button = [&](const char* Name, const char* Text, const char* Hint) {
    auto* B = new QToolButton(pnlToolbar);
    B->setObjectName(Name);
    B->setText(QString::fromLatin1(Text));
    B->setToolTip(QString::fromLatin1(Hint));
    T->addWidget(B);
    return B;
  };
  T->addWidget(cmbxPrograms, 1);
  btnSaveCriteria = Button("btnSaveCriteria", "Save", "Save the current program settings (Name)");
  btnImport = Button("btnImport", "Imp", "Import presets for this plugin");
  btnExport = Button("btnExport", "Exp", "Export these presets ...");
  BitBtn1 = new QPushButton(QStringLiteral("Keys"), pnlToolbar);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setToolTip(QStringLiteral("Click here to play the keyboard ."));
  // Key events reach the filter while this button has the focus. The filter is installed before
  // FKeyboard exists, and eventFilter tests the pointer for that reason.
  BitBtn1->installEventFilter(this);
  T->addWidget(BitBtn1);
  L->addWidget(pnlToolbar);
  FFrame = new TVSTFrame(Central);
  L->addWidget(FFrame, 0, Qt::AlignLeft | Qt::AlignTop);
  L->addStretch(1);
  FKeyboard = std::make_unique<TauMidiKeyboard>();
  FKeyboard->OnNoteOn = [this](Integer K, Integer V) { KeyboardNoteOn(K, V); };
  FKeyboard->OnNoteOff = [this](Integer K, Integer) { KeyboardNoteOff(K); };
  FRect = nullptr;
  connect(cmbxPrograms, &QComboBox::currentTextChanged, this, [this] { cmbxProgramsChange(); });
  connect(btnSaveCriteria, &QToolButton::clicked, this, [this] { btnSaveCriteriaClick(); });
  connect(btnImport, &QToolButton::clicked, this, [this] { btnImportClick(); });
  connect(btnExport, &QToolButton::clicked, this, [this] { btnExportClick(); });
  tmrIdle = new QTimer(this);
  tmrIdle->setObjectName("tmrIdle");
  tmrIdle->setInterval(kEditorIdleMs);
  connect(tmrIdle, &QTimer::timeout, this, [this] {
    if (FPlugin) FPlugin->EditorIdle();
  });
}

// Covers a window that is deleted without a close event. After a normal close FPlugin is null
// already and this does nothing.
TAForm_VSTPlugin::~TAForm_VSTPlugin() { ReleasePlugin(); }

void TAForm_VSTPlugin::OpenEditor() {
  if (!FPlugin) return;
  TVSTFpuGuard G;
  // The frame's handle is an X11 window only on the X11 platform; any other
  // handle would be taken by the plug-in as a parent window it is not.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    // winId() creates the native window if there is none yet, so the plug-in gets a real parent
    // even before the window is shown.
    const WId Parent = FFrame->winId();
    FPlugin->Dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(Parent), 0);
    tmrIdle->start();
  }
  vst2::TRect* Rect = nullptr;
  // Asked after the open call, as a plug-in may know its size only then. The rectangle is the
  // plug-in's own memory, so FRect must not be used once the editor is released.
  FPlugin->Dispatch(vst2::effEditGetRect, 0, 0, &Rect, 0);
  FRect = Rect;
  int W = 200, H = 0;
  if (Rect) {
    // Without a rectangle the frame stays 200 wide and 0 high; an inverted one counts as 0 rather
    // than as a negative size.
    W = std::max(0, Rect->Right - Rect->Left);
    H = std::max(0, Rect->Bottom - Rect->Top);
  }
  FFrame->setFixedSize(W, H);
  pnlToolbar->adjustSize();
  const std::string Label = FPlugin->FHostCard ? std::string(FPlugin->FHostCard->FLabel) : FPlugin->FPluginName;
  setWindowTitle(AnsiToQString("VST Plugin Editor : " + Label));
  // A small plug-in view still leaves the frame room for the whole caption
  // beside the window manager's buttons.
  const int Caption = QFontMetrics(font()).horizontalAdvance(windowTitle()) + kCaptionButtonsWidth;
  // The widest need wins: a view 100 wide, a tool bar of 300 and a caption of 150 + 110 give
  // max(108, 300, 260) = 300.
  resize(std::max({W + 8, pnlToolbar->sizeHint().width(), Caption}), pnlToolbar->sizeHint().height() + H + 28);
  FillPrograms();
  FPlugin->Dispatch(vst2::effEditIdle, 0, 0, nullptr, 0);
}

// Rebuilds the rows in program order and keeps the text of the edit field. Signals stay blocked
// because clear() and setEditText() would otherwise reach cmbxProgramsChange and could switch the
// program. Index -1 undoes the selection that the first addItem makes in an empty box.
void TAForm_VSTPlugin::FillPrograms() {
  if (!FPlugin) return;
  std::vector<std::string> Names;
  FPlugin->GetProgramNames(Names);
  cmbxPrograms->blockSignals(true);
  const QString Text = cmbxPrograms->currentText();
  cmbxPrograms->clear();
  for (const std::string& N : Names) cmbxPrograms->addItem(AnsiToQString(N));
  cmbxPrograms->setCurrentIndex(-1);
  cmbxPrograms->setEditText(Text);
  cmbxPrograms->blockSignals(false);
}

void TAForm_VSTPlugin::cmbxProgramsChange() {
  if (!FPlugin) return;
  const QString Text = cmbxPrograms->currentText().trimmed();
  if (Text.isEmpty()) return;
  // The handler runs on typing as well as on picking a row. With rows "Bass" and "Lead", "Lea"
  // finds nothing and leaves the program alone, while "Lead" selects program 1; of two equal names
  // the first is taken.
  const int Index = cmbxPrograms->findText(Text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (Index < 0) return;
  if (FPlugin->SetProgram(Index)) FPlugin->EditorIdle();
}

void TAForm_VSTPlugin::btnSaveCriteriaClick() {
  if (!FPlugin) return;
  const std::string Text = Trimmed(cmbxPrograms->currentText());
  if (Text.size() >= 25) {
    ShowInfoMessage(kProgramNameTooLong);
    return;
  }
  if (Text.empty()) {
    ShowInfoMessage(kProgramNameEmpty);
    return;
  }
  FPlugin->SetProgramName(QStringToAnsi(cmbxPrograms->currentText()));
  FillPrograms();
}

std::string TAForm_VSTPlugin::AskBankFile(bool Save) {
  QFileDialog D(this, AnsiToQString((Save ? "Save" : "Open") + std::string(" VST Plugin Programs for ") +
                                    FPlugin->FPluginName));
  D.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (!Save) D.setFileMode(QFileDialog::ExistingFile);
  // A file name typed without an ending gets this one: "lead" becomes "lead.fxb".
  D.setDefaultSuffix("fxb");
  D.setNameFilter(QStringLiteral("VST program Files (*.fxb)"));
  if (D.exec() != QDialog::Accepted || D.selectedFiles().isEmpty()) return {};
  return QStringToAnsi(D.selectedFiles().first());
}

void TAForm_VSTPlugin::btnImportClick() {
  if (!FPlugin) return;
  const std::string File = OnAskOpenFile ? OnAskOpenFile() : AskBankFile(false);
  // The path may come from OnAskOpenFile instead of the dialog, so its existence is tested here.
  if (File.empty() || !FileExists(File)) return;
  FPlugin->ImportBank(File);
  FillPrograms();
  FPlugin->EditorIdle();
  cmbxPrograms->blockSignals(true);
  // FillPrograms kept the old text, which may name a program of the bank just replaced, so the
  // field is cleared.
  cmbxPrograms->setEditText(QString());
  cmbxPrograms->blockSignals(false);
}

void TAForm_VSTPlugin::btnExportClick() {
  if (!FPlugin) return;
  const std::string File = OnAskSaveFile ? OnAskSaveFile() : AskBankFile(true);
  if (File.empty()) return;
  FPlugin->ExportBank(File);
}

void TAForm_VSTPlugin::KeyboardNoteOn(Integer Key, Integer Velocity) {
  TVSTFpuGuard G;
  if (!FPlugin || !FPlugin->FHostCard) return;
  // Taken after the null tests, so a released window does not wait for the lock, and held while
  // the event is posted to the card.
  TAppLockGuard L;
  FPlugin->FHostCard->PostEvent(MakeNoteEvent(kCardEventNoteOn, static_cast<SmallInt>(Key), Velocity, 1));
}

void TAForm_VSTPlugin::KeyboardNoteOff(Integer Key) {
  TVSTFpuGuard G;
  if (!FPlugin || !FPlugin->FHostCard) return;
  TAppLockGuard L;
  FPlugin->FHostCard->PostEvent(MakeNoteEvent(kCardEventNoteOff, static_cast<SmallInt>(Key), 0, 1));
}

bool TAForm_VSTPlugin::eventFilter(QObject* Watched, QEvent* e) {
  if (Watched == BitBtn1 && FKeyboard) {
    if (e->type() == QEvent::KeyPress) {
      FKeyboard->HandleKeyPress(static_cast<QKeyEvent*>(e));
      // Returning true swallows the key, which keeps Space from clicking the button while the user
      // plays.
      return true;
    }
    if (e->type() == QEvent::KeyRelease) {
      FKeyboard->HandleKeyRelease(static_cast<QKeyEvent*>(e));
      return true;
    }
  }
  return TQNForm::eventFilter(Watched, e);
}

void TAForm_VSTPlugin::mousePressEvent(QMouseEvent* e) {
  setWindowTitle(QString::number(e->position().toPoint().x()));
  TQNForm::mousePressEvent(e);
}

void TAForm_VSTPlugin::ShowAgain() {
  show();
  raise();
  activateWindow();
}

// FPlugin is cleared before anything is sent, so a nested call or a timer tick during the close
// finds null and returns. That also makes the release happen once, whichever caller comes first.
// EditorClosed follows effEditClose, so the plug-in still has its window while the view shuts
// down.
void TAForm_VSTPlugin::ReleasePlugin() {
  TVSTPlugin* P = FPlugin;
  if (!P) return;
  FPlugin = nullptr;
  tmrIdle->stop();
  {
    // The editor goes before the frame that holds it.
    TVSTFpuGuard G;
    P->Dispatch(vst2::effEditClose, 0, 0, nullptr, 0);
  }
  P->EditorClosed();
  FRect = nullptr;
}

void TAForm_VSTPlugin::CloseEditor() {
  // The plug-in is going: it lets go of the window now, and the window goes
  // once its events are done.
  ReleasePlugin();
  hide();
  deleteLater();
}

void TAForm_VSTPlugin::closeEvent(QCloseEvent* e) {
  // Done before the base class handles the event, while the frame still exists; with
  // WA_DeleteOnClose an accepted close deletes the window.
  ReleasePlugin();
  TQNForm::closeEvent(e);
}
