/*
 * Tests the form base classes, the message and confirmation boxes, the modal lock, code page and
 * picture conversion, the splash window's region and the file filter conversion. A modal box
 * blocks its caller, so a test arms AnswerNextBox first and then calls the function that opens the
 * box; the poll runs in the box's event loop, records what the box shows and clicks a button. The
 * tests that open boxes or lock windows install the Qt message handlers at the start and remove
 * them at the end.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/base/qnfileutils.h"
#include "foundation/ui/controls/labels.h"
#include "foundation/ui/qnforms.h"
#include "controls_testapp.h"

namespace {

// Waits (processing events) until a modal message box is up, then answers
// it with Button; returns its icon and text through the out parameters.
void AnswerNextBox(QMessageBox::StandardButton Button, QMessageBox::Icon* Icon, QString* Text,
                   QMessageBox::StandardButtons* Buttons) {
  // The timer lives on the heap because this function returns before the box exists. The lambda
  // copies the three out pointers, so the caller's variables must stay alive until a box has been
  // answered.
  auto* Poll = new QTimer;
  QObject::connect(Poll, &QTimer::timeout, [=] {
    auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!Box) return;
    *Icon = Box->icon();
    *Text = Box->text();
    *Buttons = Box->standardButtons();
    // Stopped before the click, so that a further tick cannot answer a second box with the same
    // button. The timer is removed with deleteLater because this code runs inside its own timeout
    // signal.
    Poll->stop();
    Poll->deleteLater();
    Box->button(Button)->click();
  });
  Poll->start(5);
}

// Processes events until Done holds or about Ms milliseconds have passed. Done is asked once more
// at the end, so after a timeout the result is still the actual state and not simply false.
bool ProcessUntil(const std::function<bool()>& Done, int Ms = 3000) {
  QElapsedTimer T;
  T.start();
  while (!Done() && T.elapsed() < Ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
  return Done();
}

// Counts the calls of InitializeForm, which shows both that the override is reached and that it
// ran just once.
class TestForm : public TVornaForm {
 public:
  using TVornaForm::TVornaForm;
  int Initialized = 0;
  void InitializeForm() override { ++Initialized; }
};

}  // namespace

TEST(FormsBase, QNFormNotifiesItsOwner) {
  ControlsTestApp();
  TQNForm F;
  // With no handler assigned the call has to return quietly; Got is declared only afterwards and
  // proves the second call.
  F.NotifyOwner();  // unassigned: nothing happens
  TQNForm* Got = nullptr;
  F.OnNotifyOwner = [&](TQNForm* S) { Got = S; };
  F.NotifyOwner();
  EXPECT_EQ(Got, &F);
  EXPECT_TRUE(F.HandleAppMessage(MakeQNMessage(0, 1538, 0, 0, 0)));
}

TEST(FormsBase, VornaFormAndMdiChildren) {
  ControlsTestApp();
  TestForm Plain;
  EXPECT_EQ(Plain.ProjectIndex(), -1);
  EXPECT_EQ(Plain.ActiveMDIChild(), nullptr);
  EXPECT_EQ(Plain.MDIChildCountOwned(), 0);
  EXPECT_EQ(Plain.MDIChildOwnedAt(0), nullptr);
  Plain.InitializeForm();
  EXPECT_EQ(Plain.Initialized, 1);

  // A and B are created with Frame as owner, Stranger with Plain, yet all three are put in Frame's
  // area. The counts below must therefore follow the owner given at construction and not the area
  // a form is shown in.
  TVornaForm Frame;
  auto* Area = new QMdiArea;
  Frame.setCentralWidget(Area);
  auto* A = new TestForm(&Frame);
  auto* B = new TestForm(&Frame);
  auto* Stranger = new TestForm(&Plain);
  A->SetProjectIndex(3);
  EXPECT_EQ(A->ProjectIndex(), 3);
  EXPECT_EQ(A->OwnerForm(), &Frame);
  Area->addSubWindow(A);
  // Added between A and B on purpose: index 1 must give B, so the lookup has to skip a form with
  // another owner instead of using the position in the area.
  Area->addSubWindow(Stranger);
  Area->addSubWindow(B);
  Frame.show();
  A->show();
  B->show();
  Stranger->show();
  EXPECT_EQ(Frame.MDIChildCountOwned(), 2);
  EXPECT_EQ(Frame.MDIChildOwnedAt(0), A);
  EXPECT_EQ(Frame.MDIChildOwnedAt(1), B);
  EXPECT_EQ(Frame.MDIChildOwnedAt(2), nullptr);  // index = count
  EXPECT_EQ(Frame.MDIChildOwnedAt(-1), nullptr);
  // addSubWindow wraps each form in a QMdiSubWindow, which becomes its parent widget. The area
  // activates that wrapper, while ActiveMDIChild is expected to give back the form inside it.
  Area->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(B->parentWidget()));
  EXPECT_EQ(Frame.ActiveMDIChild(), B);
  Area->closeAllSubWindows();
}

TEST(FormsBase, ErrorBoxOnTheGuiThread) {
  ControlsTestApp();
  InstallQtMessageHandlers();
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QString Text;
  QMessageBox::StandardButtons Buttons;
  // Armed before the call below, which returns only once the box is answered; afterwards Icon,
  // Text and Buttons are already filled.
  AnswerNextBox(QMessageBox::Ok, &Icon, &Text, &Buttons);
  // The bytes 0x93 and 0x94 must arrive in the box as U+201C and U+201D, so the message is taken
  // as Windows-1252 and not as UTF-8.
  ShowErrorMessage("Cannot open \x93song\x94");  // Windows-1252 quotes
  EXPECT_EQ(Icon, QMessageBox::Critical);
  EXPECT_EQ(Text, QString::fromUtf8("Cannot open \u201Csong\u201D"));
  EXPECT_EQ(Buttons, QMessageBox::Ok);
  RemoveQtMessageHandlers();
}

TEST(FormsBase, ErrorBoxFromAnotherThreadDoesNotBlockIt) {
  ControlsTestApp();
  InstallQtMessageHandlers();
  // Atomic because the device thread writes it while this thread keeps reading it.
  std::atomic<bool> Returned{false};
  std::thread Device([&] {
    ShowErrorMessage("Device failed");
    Returned = true;
  });
  // The thread returns although the GUI thread has not run its loop yet.
  auto Start = std::chrono::steady_clock::now();
  // Sleeps without processing events. If ShowErrorMessage waited for its box to be answered,
  // Returned would still be false after the five seconds.
  while (!Returned && std::chrono::steady_clock::now() - Start < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Device.join();
  EXPECT_TRUE(Returned);
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QString Text;
  QMessageBox::StandardButtons Buttons;
  AnswerNextBox(QMessageBox::Ok, &Icon, &Text, &Buttons);
  // The box can come up only now that events are processed. Text starts empty and is filled by the
  // poll, so a text that is no longer empty tells that the box was found.
  EXPECT_TRUE(ProcessUntil([&] { return !Text.isEmpty(); }));
  EXPECT_EQ(Text, "Device failed");
  EXPECT_EQ(Icon, QMessageBox::Critical);
  RemoveQtMessageHandlers();
}

TEST(FormsBase, ConfirmationAsksYesOrNo) {
  ControlsTestApp();
  InstallQtMessageHandlers();
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QString Text;
  QMessageBox::StandardButtons Buttons;
  AnswerNextBox(QMessageBox::Yes, &Icon, &Text, &Buttons);
  EXPECT_TRUE(ShowConfirmation("Save changes?"));
  EXPECT_EQ(Icon, QMessageBox::Question);
  EXPECT_EQ(Buttons, QMessageBox::Yes | QMessageBox::No);
  // Armed anew for each box, as one call answers a single box and then deletes its timer.
  AnswerNextBox(QMessageBox::No, &Icon, &Text, &Buttons);
  EXPECT_FALSE(ShowConfirmation("Save changes?"));
  // Off the GUI thread nobody is waited for: the answer is No.
  bool Answer = true;
  // Answer starts as true, so the false below must come from the call. The join orders the
  // thread's write before the read, so a plain bool is enough.
  std::thread([&] { Answer = ShowConfirmation("from a thread"); }).join();
  EXPECT_FALSE(Answer);
  RemoveQtMessageHandlers();
}

TEST(FormsBase, ModalLockDisablesOtherWindowsUntilTheLastUnlock) {
  ControlsTestApp();
  InstallQtMessageHandlers();
  TVornaForm Main, Other;
  TVornaForm Hidden;
  Main.show();
  Other.show();
  Main.activateWindow();
  ProcessUntil([&] { return QApplication::activeWindow() == &Main; }, 500);
  // May be null where the platform activates no window; the check for the restored activation is
  // then skipped.
  QWidget* ActiveBefore = QApplication::activeWindow();

  // Locked twice, so the first unlock only lowers the count from 2 to 1 and the windows must stay
  // disabled until the second.
  ModalLock(true, true);
  ModalLock(true, true);
  EXPECT_FALSE(Main.isEnabled());
  EXPECT_FALSE(Other.isEnabled());
  EXPECT_TRUE(Hidden.isEnabled());  // not on screen: left alone
  // Main and Other, each listed once although the lock was taken twice; Hidden was never shown and
  // is not in the list.
  EXPECT_EQ(ModalLockDisabledWindows().size(), 2u);
  // Asks for the activation to move away during the lock, so that finding ActiveBefore active at
  // the end is owed to the last unlock.
  Other.activateWindow();
  ModalLock(false, true);
  EXPECT_FALSE(Main.isEnabled());  // still nested
  ModalLock(false, true);
  EXPECT_TRUE(Main.isEnabled());
  EXPECT_TRUE(Other.isEnabled());
  if (ActiveBefore)
    EXPECT_TRUE(ProcessUntil([&] { return QApplication::activeWindow() == ActiveBefore; }, 1000));
  EXPECT_EQ(ModalLockCount(), 0);
  RemoveQtMessageHandlers();
}

TEST(FormsBase, CodePageConversion) {
  // In Windows-1252 the byte 0xE9 is U+00E9, 0x80 is U+20AC and 0x8A is U+0160. The way back must
  // give the same bytes, and a character the code page lacks, such as U+4E2D, becomes a question
  // mark.
  std::string Ansi = "caf\xE9 \x80 \x8A";
  QString Q = AnsiToQString(Ansi);
  EXPECT_EQ(Q, QString::fromUtf8("caf\u00E9 \u20AC \u0160"));
  EXPECT_EQ(QStringToAnsi(Q), Ansi);
  EXPECT_EQ(QStringToAnsi(QString::fromUtf8("\u4E2D")), "?");
}

TEST(FormsBase, PictureBlockWithARealImage) {
  ControlsTestApp();
  TQNPicture P;
  P.Image = QImage(4, 3, QImage::Format_RGB32);
  P.Image.fill(qRgb(10, 200, 30));
  TMemoryStream M;
  ASSERT_TRUE(StreamWritePicture(M, &P, "back.png"));
  // Writing leaves the position behind the last byte, so the stream is rewound before the block is
  // read back.
  M.SetPosition(0);
  TQNPicture R;
  ShortString Name;
  ASSERT_TRUE(StreamReadPicture(M, &R, Name));
  EXPECT_EQ(Name, "back.png");
  EXPECT_EQ(R.Image.size(), QSize(4, 3));
  EXPECT_EQ(R.Image.pixel(1, 1), qRgb(10, 200, 30));
  // Bytes that are no picture: refused, the name kept.
  TMemoryStream Bad;
  StreamWritePictureBytes(Bad, "x.png", {1, 2, 3});
  Bad.SetPosition(0);
  ShortString Kept = "kept";
  EXPECT_FALSE(StreamReadPicture(Bad, &R, Kept));
  EXPECT_EQ(Kept, "kept");
}

TEST(FormsBase, SplashWindowShapeAndCaption) {
  ControlsTestApp();
  TAForm_VornaSplash S;
  const int W = S.width(), H = S.height();
  auto* Caption = S.findChild<TFadeLabel*>("lblCaption");
  auto* Init = S.findChild<TFadeLabel*>("lblInitializing");
  ASSERT_TRUE(Caption && Init);
  EXPECT_EQ(Caption->Caption(), "Vorna KQ 1.51");
  EXPECT_EQ(Init->Caption(), "Initializing ...");
  EXPECT_TRUE(S.windowFlags() & Qt::FramelessWindowHint);
  for (int Run = 0; Run < 5; ++Run) {  // the bubble rows differ per run
    // Built from the size alone, without a window, and tested at single points because the full
    // outline is not the same in each run.
    QRegion R = TAForm_VornaSplash::BuildSplashRegion(W, H);
    EXPECT_TRUE(R.contains(QPoint(W / 2, H / 2)));
    EXPECT_TRUE(R.contains(QPoint(40, 40)));           // top-left circle
    EXPECT_TRUE(R.contains(QPoint(W - 40, 40)));       // top-right circle
    EXPECT_FALSE(R.contains(QPoint(90, 90)));          // cut-out eyes
    EXPECT_FALSE(R.contains(QPoint(W - 90, 90)));
    EXPECT_FALSE(R.contains(QPoint(W - 2, 2)));        // outside every shape
    EXPECT_FALSE(R.contains(QPoint(W / 2, H + 40)));   // bubbles end 33 px below at most
  }
  EXPECT_FALSE(S.WindowRegion().isEmpty());
  EXPECT_EQ(S.mask(), S.WindowRegion());
}

// Stored filters hold several name|pattern pairs; each becomes one Qt filter,
// and QFileDialog lists the files the patterns name.
TEST(FormsBase, StoredFileFiltersConvertForQt) {
  // Each stored filter beside the expected Qt form. Names and patterns alternate between the bars,
  // pairs are joined with two semicolons, and the semicolons inside a pattern list become spaces:
  // "*.mid;*.midi;*.rmi" turns into "(*.mid *.midi *.rmi)". Text without a bar, such as "All
  // (*.*)", is passed through unchanged.
  struct Case {
    const char* stored;
    const char* qt;
  } cases[] = {
      {"Sample Banks|*.wbf|SoundFonts|*.sf2", "Sample Banks (*.wbf);;SoundFonts (*.sf2)"},
      {"wbf|*.wbf", "wbf (*.wbf)"},
      {"Midi Files|*.mid;*.midi;*.rmi", "Midi Files (*.mid *.midi *.rmi)"},
      {"All (*.*)", "All (*.*)"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(QtFileFilter(c.stored).toStdString(), c.qt) << c.stored;
}
