/*
 * Connects Qt forms and controls to a sequencer, so that notices posted on any thread reach the
 * widgets on the GUI thread. Posting calls the control list's wake callback, which signals an
 * event counter; a socket notifier then drains the list, and HandleNotice turns each message into
 * a call such as TracksChanged. The first widget to bind installs this pump and later ones share
 * it. Widgets leave the list before they are destroyed or bound to another sequencer. The MDI form
 * also keeps its own visibility and that of its frame in step.
 */
#include "sequencer/ui/seqforms.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <memory>
#include <mutex>

#include <sys/eventfd.h>
#include <unistd.h>

#include "foundation/app/vornaapp.h"
#include "rack/rack/synth.h"
#include "sequencer/song/sequencer.h"

namespace {

// Guards RackResolver, which is copied out under the lock and called after it is released.
std::mutex ResolverMutex;
TSequencerRackResolver RackResolver;

// Without an application object, as early in startup, double buffering counts as allowed.
bool AllowDoubleBuffering() { return VornaApp ? VornaApp->AllowDoubleBuffering : true; }

// Points at the sequencer's control list until the list drops its wake
// callback (the sequencer does so first thing in its destructor); a drain
// the event loop runs later then finds nothing to reach. The posting thread
// (the GUI, the engine's timer or a MIDI callback) wakes the GUI through an
// event counter a socket notifier watches: a write, with no allocation and
// no lock, where posting an event to the loop would allocate both.
struct TPumpToken {
  // Atomic because the list may be dropped on one thread while a drain reads the pointer on
  // another; null means the list is gone.
  std::atomic<TSequencerControls*> Controls{nullptr};
  int Fd = -1;
  // The notifier's handler shares the token, so the descriptor stays open for as long as that
  // handler can still read from it.
  ~TPumpToken() {
    if (Fd >= 0) ::close(Fd);
  }
  void Signal() const {
    const uint64_t One = 1;
    // The result can be ignored: the descriptor does not block, and a write fails for a full
    // counter only when a wake is already pending.
    [[maybe_unused]] const ssize_t Written = ::write(Fd, &One, sizeof One);
  }
};
struct TPumpGuard {
  std::shared_ptr<TPumpToken> Token;
  ~TPumpGuard() {
    // The pointer is cleared before the signal, so that the notifier, once woken, finds null and
    // removes itself.
    Token->Controls.store(nullptr);
    // The notifier sees the list gone and leaves.
    if (Token->Fd >= 0) Token->Signal();
  }
};

// Sequencers whose control list already has a pump, by list.
std::mutex PumpMutex;
// The references are weak, so this table keeps no pump alive. A list's address can be used again
// by a later sequencer, which is why dead entries are cleared out before a match counts.
std::vector<std::pair<TSequencerControls*, std::weak_ptr<TPumpToken>>> Pumps;

}  // namespace

QEvent::Type TFormCommandEvent::EventType() {
  // Registered on the first call and kept, so every event of this class has the same type number.
  static const int Type = QEvent::registerEventType();
  return QEvent::Type(Type);
}

void SetSequencerRackResolver(TSequencerRackResolver Resolver) {
  std::lock_guard<std::mutex> G(ResolverMutex);
  RackResolver = std::move(Resolver);
}

TSequencerRackInfo ResolveSequencerRack(TSequencer* Sequencer) {
  TSequencerRackResolver R;
  {
    std::lock_guard<std::mutex> G(ResolverMutex);
    // The resolver is called on a copy, outside the lock, so it may itself set a new resolver
    // without a deadlock.
    R = RackResolver;
  }
  if (!Sequencer) return TSequencerRackInfo{};
  if (R) return R(Sequencer);
  // With no resolver set, the sequencer's own parts are used; Synth is null when its master is not
  // a TSynth.
  return TSequencerRackInfo{dynamic_cast<TSynth*>(Sequencer->SynthMaster()), Sequencer->Sampler()};
}

// Sets up one pump for each control list, and does nothing when the list has one already. Call it
// on the application's thread, since the notifier becomes a child of the application object.
void InstallSequencerNoticePump(TSequencer* Sequencer) {
  if (!Sequencer || !QCoreApplication::instance()) return;
  TSequencerControls* Controls = Sequencer->Controls();
  std::lock_guard<std::mutex> G(PumpMutex);
  for (auto It = Pumps.begin(); It != Pumps.end();) {
    auto Live = It->second.lock();
    if (!Live || !Live->Controls.load()) {
      It = Pumps.erase(It);
      continue;
    }
    if (It->first == Controls) return;
    ++It;
  }
  auto Token = std::make_shared<TPumpToken>();
  Token->Controls.store(Controls);
  Token->Fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // The callback has to be copyable, and each copy shares this one guard. The guard's destructor
  // therefore runs once, when the last copy of the callback is dropped.
  auto Guard = std::make_shared<TPumpGuard>();
  Guard->Token = Token;
  Pumps.emplace_back(Controls, Token);
  QObject* App = QCoreApplication::instance();
  if (Token->Fd < 0) {
    // No event counter to be had: the drain is queued on the loop instead.
    Controls->SetWakeCallback([Guard, App] {
      // The queued call takes the token and not the guard. Holding the guard would put off the
      // moment the pointer is cleared, and the call could then reach a list that is gone.
      std::shared_ptr<TPumpToken> T = Guard->Token;
      QMetaObject::invokeMethod(
          App,
          [T] {
            if (TSequencerControls* C = T->Controls.load()) C->Drain();
          },
          Qt::QueuedConnection);
    });
    return;
  }
  auto* Notifier = new QSocketNotifier(Token->Fd, QSocketNotifier::Read, App);
  QObject::connect(Notifier, &QSocketNotifier::activated, Notifier, [Token, Notifier] {
    uint64_t Wakes = 0;
    // Reading sets the counter back to zero: three signals before this point give one read of 3
    // and one drain. It comes before the drain, so a notice posted meanwhile raises the counter
    // again and is not missed.
    [[maybe_unused]] const ssize_t Read = ::read(Token->Fd, &Wakes, sizeof Wakes);
    if (TSequencerControls* C = Token->Controls.load()) {
      C->Drain();
      return;
    }
    // Disabled at once, since the deletion waits for the event loop. Deleting the notifier also
    // frees its handler and with it the handler's share of the token.
    Notifier->setEnabled(false);
    Notifier->deleteLater();
  });
  // Runs on the posting thread: it only wakes the notifier.
  Controls->SetWakeCallback([Guard] { Guard->Token->Signal(); });
}

// Moves a sink from one sequencer to another and returns false when nothing changed. The old
// sequencer must still exist, as its list is used. The pump is in place before the sink is added,
// so no notice waits without a wake.
bool RebindNoticeSink(TSequencerNoticeSink* Sink, TSequencer*& Bound, TSequencer* Sequencer) {
  if (Sequencer == Bound) return false;
  if (Bound) Bound->Controls()->RemoveControl(Sink);
  Bound = Sequencer;
  if (Bound) {
    InstallSequencerNoticePump(Bound);
    Bound->Controls()->AddControl(Sink);
  }
  return true;
}

// ---- TSequencerForm -----------------------------------------------------------

TSequencerForm::TSequencerForm(QWidget* Owner) : TVornaForm(Owner) {}

TSequencerForm::~TSequencerForm() { Unbind(); }

// Can be called more than once: a derived destructor calls it early, and the base destructor then
// finds no sequencer.
void TSequencerForm::Unbind() {
  FDestroying.store(true);
  if (FSequencer) {
    FSequencer->Controls()->RemoveControl(this);
    FSequencer = nullptr;
  }
}

void TSequencerForm::SetSequencer(TSequencer* Sequencer) {
  // Setting the same sequencer again stops here, so the synth and sampler are looked up only when
  // the binding changes.
  if (!RebindNoticeSink(this, FSequencer, Sequencer)) return;
  TSequencerRackInfo Info = ResolveSequencerRack(Sequencer);
  FSynth = Info.Synth;
  FSampler = Info.Sampler;
}

void TSequencerForm::OptionsChanged() {
  FDoubleBuffered = AllowDoubleBuffering();
  update();
}

void TSequencerForm::RepaintNow() {
  update();
  // Runs whatever is waiting in the event loop, not just the repaint, so other handlers may have
  // changed or closed forms by the time this returns.
  QCoreApplication::processEvents();
}

void TSequencerForm::InitView() { OptionsChanged(); }

// The names cross over: a changed selection calls TracksChanged, while changed tracks call
// SequenceChanged. A cleared song closes the form, and messages not listed are ignored.
void TSequencerForm::HandleNotice(Integer Message, Integer, Integer) {
  switch (Message) {
    case kNoticeSelectionChanged: TracksChanged(); break;
    case kNoticeSongCleared: close(); break;
    case kNoticePositionMoved: PositionChanged(); break;
    case kNoticeTracksChanged: SequenceChanged(); break;
    case kNoticeSongLoaded: SongLoaded(); break;
    case kNoticeLocatorsChanged: LoopChanged(); break;
    case kNoticeTransportChanged: TransportChanged(); break;
    case kNoticeOptionsApplied: OptionsChanged(); break;
    default: break;
  }
}

// ---- TSequencerMDIForm --------------------------------------------------------

namespace {
// Runs while the base class arguments are worked out, so a missing MDI area throws before any part
// of the form is built.
TVornaForm* CheckedMDIFrame(TVornaForm* Owner) {
  if (!Owner || !Owner->MDIClient())
    throw EInvalidOperation("Cannot create form. No MDI forms are currently active");
  return Owner;
}
}  // namespace

TSequencerMDIForm::TSequencerMDIForm(TVornaForm* Owner) : TSequencerMDIForm(Owner, true) {}

TSequencerMDIForm::TSequencerMDIForm(TVornaForm* Owner, bool AsChild)
    : TSequencerForm(AsChild ? CheckedMDIFrame(Owner) : Owner) {
  SetOwnerForm(Owner);
  if (!AsChild) return;
  // Adding the form to its frame can call setVisible; the flag sends such a call to the form
  // alone, before the frame is set up.
  FAdding = true;
  QMdiSubWindow* Sub = Owner->MDIClient()->addSubWindow(this);
  FAdding = false;
  // The form decides when its frame goes: closing the frame hides the form.
  Sub->setAttribute(Qt::WA_DeleteOnClose, false);
  Sub->hide();
}

TSequencerMDIForm::~TSequencerMDIForm() {
  // Unbinds here and not just in the base class, so that no notice arrives while the form and its
  // frame are being taken apart.
  Unbind();
  // The frame goes with the form. While the frame itself is being
  // destroyed this cast fails, and nothing more is done.
  if (QMdiSubWindow* Sub = qobject_cast<QMdiSubWindow*>(parentWidget())) Sub->deleteLater();
}

QWidget* TSequencerMDIForm::MDISubWindow() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

void TSequencerMDIForm::MakeTopLevel() {
  auto* Sub = qobject_cast<QMdiSubWindow*>(MDISubWindow());
  if (!Sub) return;
  // Remembered now, because setParent hides a widget. The form is taken out of the frame first, or
  // deleting the frame would delete the form with it.
  const bool Visible = Sub->isVisible();
  Sub->setWidget(nullptr);
  setParent(OwnerForm(), Qt::Window);
  // The empty frame goes at once, so that the MDI area never lists it.
  delete Sub;
  if (Visible) TSequencerForm::setVisible(true);
}

namespace {
// The frame's place in the middle of its area, never above or left of it.
void CentreInArea(QMdiSubWindow* Sub) {
  QMdiArea* Area = Sub->mdiArea();
  if (!Area) return;
  const QRect Room = Area->viewport()->rect();
  const QSize Size = Sub->size();
  // A frame of 400 in a room of 800 goes to 200; one of 1000 would go to -100 and is put at 0, so
  // its title bar stays in reach.
  Sub->move(std::max(0, (Room.width() - Size.width()) / 2), std::max(0, (Room.height() - Size.height()) / 2));
}
}  // namespace

void TSequencerMDIForm::setVisible(bool Visible) {
  QMdiSubWindow* Sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  // While being added, or as a top-level window, the form has no frame to keep in step.
  if (FAdding || !Sub) {
    TSequencerForm::setVisible(Visible);
    return;
  }
  if (Visible) {
    // The form is shown as well as its frame, since a child that was hidden explicitly stays
    // hidden when its parent appears.
    TSequencerForm::setVisible(true);
    if (windowState() & Qt::WindowMaximized)
      Sub->showMaximized();
    else if (windowState() & Qt::WindowMinimized)
      Sub->showMinimized();
    else
      Sub->show();
    // Centred on the first showing alone, so that a place chosen later is kept. A maximized or
    // minimized frame is not moved.
    if (!FShownOnce) {
      FShownOnce = true;
      if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized))) CentreInArea(Sub);
    }
    Sub->raise();
    if (QMdiArea* Area = Sub->mdiArea()) Area->setActiveSubWindow(Sub);
  } else {
    Sub->hide();
    TSequencerForm::setVisible(false);
  }
}

// ---- TSequencerDockForm -------------------------------------------------------

TSequencerDockForm::TSequencerDockForm(QWidget* Owner)
    : QWidget(Owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("TSequencerDockForm");
  // Closing deletes the form, so it has to be created with new, and plain pointers to it are stale
  // after a close.
  setAttribute(Qt::WA_DeleteOnClose, true);
}

TSequencerDockForm::~TSequencerDockForm() = default;

// ---- TSequencerControl --------------------------------------------------------

TSequencerControl::TSequencerControl(QWidget* Parent) : QWidget(Parent) {}

TSequencerControl::~TSequencerControl() {
  FDestroying.store(true);
  if (FSequencer) FSequencer->Controls()->RemoveControl(this);
}

// Leaves the old list before joining the new one. A control that does not register still gets the
// sequencer and redraws, but receives no notices.
void TSequencerControl::SetSequencer(TSequencer* Sequencer) {
  if (Sequencer == FSequencer) return;
  if (FSequencer && FRegistered) FSequencer->Controls()->RemoveControl(this);
  FRegistered = false;
  FSequencer = Sequencer;
  if (FSequencer && FRegisterSeqControl) UpdateRegistration();
  UpdateView();
}

// Without a sequencer the wish is just remembered, and SetSequencer acts on it later.
void TSequencerControl::SetRegisterSeqControl(bool Value) {
  if (Value == FRegisterSeqControl) return;
  FRegisterSeqControl = Value;
  UpdateRegistration();
}

void TSequencerControl::UpdateRegistration() {
  if (!FSequencer) return;
  if (FRegisterSeqControl) {
    InstallSequencerNoticePump(FSequencer);
    FSequencer->Controls()->AddControl(this);
    FRegistered = true;
  } else {
    FSequencer->Controls()->RemoveControl(this);
    FRegistered = false;
  }
}

void TSequencerControl::UpdateView() { update(); }

// Repaints even when a derived UpdateView does not; Qt merges repeated update calls into one
// paint.
void TSequencerControl::TracksChanged() {
  UpdateView();
  update();
}

void TSequencerControl::SequenceChanged() {
  UpdateView();
  update();
}

void TSequencerControl::LoopChanged() {
  UpdateView();
  update();
}

void TSequencerControl::OptionsChanged() { FDoubleBuffered = AllowDoubleBuffering(); }

void TSequencerControl::InitView() { update(); }

void TSequencerControl::SetTrackIndex(Integer Index) {
  if (Index == FTrackIndex) return;
  FTrackIndex = Index;
  UpdateView();
}

TSequencerTrack* TSequencerControl::GetTrack() const {
  if (!FSequencer) return nullptr;
  // -1 follows whichever track is current. Other values are track numbers, not positions in the
  // list, and may match no track.
  if (FTrackIndex == -1) return FSequencer->Tracks()->CurrentTrack();
  return FSequencer->Tracks()->FindTrack(FTrackIndex);
}

void TSequencerControl::FillTrackNames(std::vector<std::string>& Strings) const {
  if (!FSequencer) return;
  FSequencer->Tracks()->FillTrackNames(Strings);
  // The extra first entry stands for the -1 of GetTrack, so the real tracks start at index 1.
  // Without a sequencer the list is left as it was.
  Strings.insert(Strings.begin(), "Active track");
}

// Controls leave a cleared or loaded song and the transport to their form and ignore those
// messages.
void TSequencerControl::HandleNotice(Integer Message, Integer, Integer) {
  switch (Message) {
    case kNoticeOptionsApplied: OptionsChanged(); break;
    case kNoticeLocatorsChanged: LoopChanged(); break;
    case kNoticeSelectionChanged: TracksChanged(); break;
    case kNoticePositionMoved: PositionChanged(); break;
    case kNoticeTracksChanged: SequenceChanged(); break;
    default: break;
  }
}

void TSequencerControl::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton) FLeftDown = true;
  if (Event->button() == Qt::RightButton) FRightDown = true;
  // The base class ignores the press, so it travels on to the parent widget after the button has
  // been noted.
  QWidget::mousePressEvent(Event);
}

void TSequencerControl::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton) FLeftDown = false;
  if (Event->button() == Qt::RightButton) FRightDown = false;
  QWidget::mouseReleaseEvent(Event);
}
