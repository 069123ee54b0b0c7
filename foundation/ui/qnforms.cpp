/*
 * Gathers the Qt side of the program's forms: the form base classes with their MDI child lookup,
 * Windows-1252 text conversion, picture loading and saving, the message hooks and the splash
 * window. InstallQtMessageHandlers registers callbacks through which code without Qt windows can
 * show errors, ask questions, lock the windows or pick a folder. Each callback checks the calling
 * thread first, because widgets may be touched only on the GUI thread. Locking and unlocking share
 * gDisabled and gActiveBeforeLock: the lock fills them, the unlock uses and clears them.
 */
#include "foundation/ui/qnforms.h"
#include "foundation/ui/topmost.h"

#include <QApplication>
#include <QBuffer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QMetaObject>
#include <QThread>
#include <QRegion>
#include <QStringList>
#include <cmath>
#include <cstdio>

#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnmath.h"
#include "foundation/ui/controls/labels.h"
#include "foundation/ui/seldir.h"
#include "foundation/ui/help/helpwindow.h"

// ---- TQNForm / TVornaForm ---------------------------------------------------

TQNForm::TQNForm(QWidget* Parent)
    : QMainWindow(Parent, Parent ? Qt::Window : Qt::WindowFlags()) {}

TQNForm::~TQNForm() = default;

void TQNForm::NotifyOwner() {
  if (OnNotifyOwner) OnNotifyOwner(this);
}

bool TQNForm::HandleAppMessage(const TQNMessage&) { return true; }

TVornaForm::TVornaForm(QWidget* Owner) : TQNForm(Owner) {
  // Null when the owner is missing or is some other kind of widget.
  FOwnerForm = qobject_cast<TVornaForm*>(Owner);
  FProjectIndex = -1;
}

TVornaForm::~TVornaForm() = default;

void TVornaForm::InitializeForm() {}

QMdiArea* TVornaForm::MDIClient() const { return qobject_cast<QMdiArea*>(centralWidget()); }

QWidget* TVornaForm::ActiveMDIChild() const {
  QMdiArea* Area = MDIClient();
  if (!Area) return nullptr;
  // currentSubWindow stays set while the frame itself is inactive.
  QMdiSubWindow* Sub = Area->currentSubWindow();
  return Sub ? Sub->widget() : nullptr;
}

namespace {
// A child counts only if it sits in this frame's MDI area and also names the frame as its owner
// form. Creation order keeps the indexes steady when the user activates another child.
std::vector<TVornaForm*> OwnedChildren(const TVornaForm* Frame) {
  std::vector<TVornaForm*> R;
  QMdiArea* Area = Frame->MDIClient();
  if (!Area) return R;
  for (QMdiSubWindow* Sub : Area->subWindowList(QMdiArea::CreationOrder)) {
    auto* F = qobject_cast<TVornaForm*>(Sub->widget());
    if (F && F->OwnerForm() == Frame) R.push_back(F);
  }
  return R;
}
}  // namespace

Integer TVornaForm::MDIChildCountOwned() const {
  return static_cast<Integer>(OwnedChildren(this).size());
}

// The list is rebuilt on each call, so an index stays good only while no child is opened or
// closed. Out-of-range indexes give null.
TVornaForm* TVornaForm::MDIChildOwnedAt(Integer Index) const {
  auto Children = OwnedChildren(this);
  if (Index < 0 || Index >= static_cast<Integer>(Children.size())) return nullptr;
  return Children[static_cast<size_t>(Index)];
}

// ---- Windows-1252 -----------------------------------------------------------

namespace {
// 0x80..0x9F of Windows-1252; 0 where the code page has no character.
const char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
}  // namespace

QString QtFileFilter(const std::string& Filter) {
  const QStringList Parts = AnsiToQString(Filter).split('|');
  if (Parts.size() < 2) return AnsiToQString(Filter);
  QStringList Out;
  for (qsizetype I = 0; I + 1 < Parts.size(); I += 2) {
    QStringList Patterns = Parts[I + 1].split(';', Qt::SkipEmptyParts);
    for (QString& P : Patterns) P = P.trimmed();
    Out << Parts[I].trimmed() + " (" + Patterns.join(' ') + ")";
  }
  return Out.join(";;");
}

QString AnsiToQString(const std::string& S) {
  QString R;
  R.reserve(static_cast<qsizetype>(S.size()));
  for (unsigned char C : S) {
    char16_t U = C;
    // Only 0x80 to 0x9F differ from Unicode: 0x80 becomes U+20AC. A byte the code page leaves
    // unassigned, such as 0x81, keeps its own number.
    if (C >= 0x80 && C <= 0x9F) U = kCp1252High[C - 0x80] ? kCp1252High[C - 0x80] : C;
    R.append(QChar(U));
  }
  return R;
}

std::string QStringToAnsi(const QString& S) {
  std::string R;
  R.reserve(static_cast<size_t>(S.size()));
  for (QChar Q : S) {
    char16_t U = Q.unicode();
    if (U < 0x80 || (U >= 0xA0 && U <= 0xFF)) {
      R += static_cast<char>(U);
      continue;
    }
    char Out = '?';
    // The zero entries of the table cannot match here, because a U of 0 was already copied by the
    // branch above.
    for (int i = 0; i < 32; ++i)
      if (kCp1252High[i] == U) Out = static_cast<char>(0x80 + i);
    R += Out;
  }
  return R;
}

// ---- Pictures ---------------------------------------------------------------

namespace {
// The first character is dropped unseen, so Ext needs its leading dot: ".jpeg" becomes "JPEG" and
// then "JPG".
QByteArray FormatOf(const std::string& Ext) {
  QByteArray F = QByteArray::fromStdString(Ext.size() > 1 ? Ext.substr(1) : Ext).toUpper();
  if (F == "JPEG") F = "JPG";
  return F;
}
}  // namespace

bool TQNPicture::LoadFromBytes(const std::vector<Byte>& Data, const std::string& Ext) {
  QImage Img;
  QByteArray Bytes(reinterpret_cast<const char*>(Data.data()), static_cast<qsizetype>(Data.size()));
  // The format named by the extension is tried first, then Qt's detection from the content, so a
  // picture with the wrong extension can still load. Image is replaced only after a success.
  if (!Img.loadFromData(Bytes, FormatOf(Ext).constData()) && !Img.loadFromData(Bytes))
    return false;
  Image = Img;
  return true;
}

bool TQNPicture::SaveToBytes(std::vector<Byte>& Data, const std::string& Ext) {
  QByteArray Bytes;
  QBuffer Buf(&Bytes);
  Buf.open(QIODevice::WriteOnly);
  // Data is left untouched when saving fails, as it does for a null image or a format Qt cannot
  // write.
  if (!Image.save(&Buf, FormatOf(Ext).constData())) return false;
  Data.assign(Bytes.begin(), Bytes.end());
  return true;
}

// ---- Message hooks ----------------------------------------------------------

namespace {

// Guarded pointers, because a window can be destroyed while the lock is held; the unlock then
// skips its entry.
std::vector<QPointer<QWidget>> gDisabled;
QPointer<QWidget> gActiveBeforeLock;

// Also false when there is no application object, so callers that need to tell the two cases apart
// test qApp themselves.
bool OnGuiThread() { return qApp && QThread::currentThread() == qApp->thread(); }

void ShowErrorBox(const std::string& Text) {
  QMessageBox Box(QMessageBox::Critical, QStringLiteral("Error"), AnsiToQString(Text),
                  QMessageBox::Ok, QApplication::activeWindow());
  Box.exec();
}

// Locking records just the windows it disables itself, so one that was already disabled stays so
// after the unlock. Windows opened during the lock are not affected.
void DoModalLock(bool Lock, bool RestoreActive) {
  if (Lock) {
    gActiveBeforeLock = QApplication::activeWindow();
    gDisabled.clear();
    for (QWidget* W : QApplication::topLevelWidgets()) {
      if (W->isWindow() && W->isVisible() && W->isEnabled()) {
        W->setEnabled(false);
        gDisabled.emplace_back(W);
      }
    }
    return;
  }
  // Windows are enabled before the earlier active one is brought back, since a disabled window
  // cannot take input.
  for (auto& W : gDisabled)
    if (W) W->setEnabled(true);
  gDisabled.clear();
  if (RestoreActive && gActiveBeforeLock) {
    gActiveBeforeLock->activateWindow();
    gActiveBeforeLock->raise();
  }
  gActiveBeforeLock = nullptr;
}

}  // namespace

std::vector<QPointer<QWidget>> ModalLockDisabledWindows() { return gDisabled; }

void InstallQtMessageHandlers() {
  InstallTopMostGuard();
  // The text is copied into the queued call because the caller's string may be gone by the time
  // the GUI thread runs it.
  SetErrorMessageHandler([](const std::string& Text) {
    if (OnGuiThread()) {
      ShowErrorBox(Text);
      return;
    }
    // With no application there is no event loop to show a box, so the text goes to the error
    // stream.
    if (!qApp) {
      std::fprintf(stderr, "Error: %s\n", Text.c_str());
      return;
    }
    // Device and timer threads must not wait for the user: hand the box to
    // the GUI thread and return at once.
    QMetaObject::invokeMethod(qApp, [Text] { ShowErrorBox(Text); }, Qt::QueuedConnection);
  });
  SetConfirmationHandler([](const std::string& Text) {
    if (!OnGuiThread()) {
      // Waiting for the GUI from another thread could deadlock on the
      // application lock; answer No, which changes nothing.
      std::fprintf(stderr, "Question (answered No): %s\n", Text.c_str());
      return false;
    }
    const Integer HelpContext = ConfirmationHelpContext();
    QMessageBox Box(QMessageBox::Question, QStringLiteral("Confirm"), AnsiToQString(Text),
                    QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    if (HelpContext > 0) {
      // Help opens the question's topic and leaves the question open.
      QAbstractButton* Help = Box.addButton(QMessageBox::Help);
      Help->setObjectName("btnHelp");
      // A click on any button of a message box normally ends it. Dropping the built-in connections
      // before adding this one keeps the question open.
      QObject::disconnect(Help, &QAbstractButton::clicked, nullptr, nullptr);
      QObject::connect(Help, &QAbstractButton::clicked, &Box, [HelpContext] { ShowHelp(HelpContext); });
    }
    // Only Yes gives true; closing the box with Escape counts as No.
    return Box.exec() == QMessageBox::Yes;
  });
  // From another thread the lock is queued, so the call returns before any window has changed. A
  // lock and an unlock sent by the same thread still run in the order they were sent.
  SetModalLockHandler([](bool Lock, bool RestoreActive) {
    if (OnGuiThread())
      DoModalLock(Lock, RestoreActive);
    else if (qApp)
      QMetaObject::invokeMethod(qApp, [Lock, RestoreActive] { DoModalLock(Lock, RestoreActive); },
                                Qt::QueuedConnection);
  });
  SetBrowseForDirectoryHandler([](std::string& Dir, const std::string& Mask) {
    // Off the GUI thread the request fails at once and Dir keeps its value.
    if (!OnGuiThread()) return false;
    return ExecSelDir(Dir, Mask);
  });
}

// Error boxes already queued to the GUI thread still appear, since they no longer depend on the
// handler.
void RemoveQtMessageHandlers() {
  SetErrorMessageHandler(nullptr);
  SetConfirmationHandler(nullptr);
  SetModalLockHandler(nullptr);
  SetBrowseForDirectoryHandler(nullptr);
}

// ---- Splash window ----------------------------------------------------------

namespace {
constexpr int kSplashWidth = 480;
constexpr int kSplashHeight = 300;

// A Win32-style ellipse region: the right and bottom edges are exclusive.
QRegion EllipseRgn(int X1, int Y1, int X2, int Y2) {
  return QRegion(QRect(X1, Y1, X2 - X1, Y2 - Y1), QRegion::Ellipse);
}
}  // namespace

TAForm_VornaSplash::TAForm_VornaSplash(QWidget* Parent)
    : QWidget(Parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName("AForm_VornaSplash");
  setFixedSize(kSplashWidth, kSplashHeight);
  lblInitializing = new TFadeLabel(this);
  lblInitializing->setObjectName("lblInitializing");
  lblInitializing->SetCaption("Initializing ...");
  lblInitializing->setGeometry(140, 170, 200, 24);
  lblCaption = new TFadeLabel(this);
  lblCaption->setObjectName("lblCaption");
  lblCaption->setGeometry(90, 120, 300, 40);
  // Runs last because it reads the fixed size and sets the caption of a label created above.
  FormCreate();
}

TAForm_VornaSplash::~TAForm_VornaSplash() { FormDestroy(); }

// Starts from a large ellipse joined with a 200-pixel circle in each upper corner. The 70-pixel
// circles lie inside those, so the xor cuts them out as holes; at W = 480 the right one spans 355
// to 425.
QRegion TAForm_VornaSplash::BuildSplashRegion(int W, int H) {
  QRegion R = EllipseRgn(0, 0, W, H).united(EllipseRgn(0, 0, 200, 200));
  R = R.united(EllipseRgn(W - 200, 0, W, 200));
  R = R.xored(EllipseRgn(55, 55, 125, 125));
  R = R.xored(EllipseRgn(W - 125, 55, W - 55, 125));
  // Each pass lays a wavy row of small circles: P is the phase, S its step per circle, A the
  // height of the wave, C the circle size and O the distance from the bottom. Because they are
  // xored, circles cut holes where the shape is and add dots where it is not.
  for (int Row = 0; Row < 12; ++Row) {
    double P = RandomFloat();
    double S = RandomFloat() * 0.6 + 0.1;
    int A = RandomInt(20);
    int C = RandomInt(15);
    int O = RandomInt(80);
    // The extra 2 keeps the loop moving even when C is 0 and leaves a gap between circles: C = 10
    // puts them at 0, 12, 24 and so on.
    for (int X = 0; X < W; X += C + 2) {
      int Y = RoundDoubleToInt(std::sin(P) * A);
      // A positive Y lifts the circle. With H = 300, O = 40, C = 10 and Y = 5 it spans 255 to 265.
      R = R.xored(EllipseRgn(X, H - O - Y, X + C, H + C - O - Y));
      P += S;
    }
  }
  return R;
}

void TAForm_VornaSplash::FormCreate() {
  // Qt widgets draw double-buffered already.
  FRegion = BuildSplashRegion(width(), height());
  // The mask clips the window to the region, so what lies outside is neither painted nor receives
  // the mouse.
  setMask(FRegion);
  // The version is passed with its length, so its characters need no closing null.
  lblCaption->SetCaption(QStringLiteral("Vorna KQ ") +
                         QString::fromLatin1(kCurrentVersion.data(), static_cast<qsizetype>(kCurrentVersion.size())));
}

void TAForm_VornaSplash::FormDestroy() {}
