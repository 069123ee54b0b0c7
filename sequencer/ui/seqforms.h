// Bases of every window and drawn control bound to one song. They sit on
// the sequencer's control list and turn its posted notices into virtual
// operations, always on the GUI thread.
#pragma once

#include <QEvent>
#include <QWidget>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/ui/qnforms.h"
#include "sequencer/song/songnotices.h"

class TSequencer;
class TSequencerTrack;
class TSynth;
class TSampler;

// The GUI library's error for an MDI child without an MDI frame to live in.
class EInvalidOperation : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Edit commands a window offers to the active form before it does them
// itself: the system's cut, copy and paste messages and delete selection.
enum : Integer {
  kMsgCut = 0x0300,
  kMsgCopy = 0x0301,
  kMsgPaste = 0x0302,
  kMsgDeleteSelection = 1575,
};

// The command as an event sent to the form; a form that keeps the command
// sets Result to 1.
class TFormCommandEvent : public QEvent {
 public:
  static QEvent::Type EventType();
  explicit TFormCommandEvent(Integer Message) : QEvent(EventType()), Message(Message) {}
  Integer Message;
  Integer Result = 0;
};

// The card rack and sampler that belong to a sequencer: by default the
// sequencer's own rack and sampler; a resolver set here answers instead.
struct TSequencerRackInfo {
  TSynth* Synth = nullptr;
  TSampler* Sampler = nullptr;
};
using TSequencerRackResolver = std::function<TSequencerRackInfo(TSequencer* Sequencer)>;
void SetSequencerRackResolver(TSequencerRackResolver Resolver);
TSequencerRackInfo ResolveSequencerRack(TSequencer* Sequencer);

// Makes the sequencer's posted notices reach its views: every first notice
// of an empty queue schedules one drain on the GUI thread's event loop.
// Safe to call again; the forms and controls below call it when bound.
// Must run on the GUI thread with a QCoreApplication in place.
void InstallSequencerNoticePump(TSequencer* Sequencer);

// Moves a notice sink from the sequencer it is bound to (Bound) onto
// another one, or none: off the old control list, onto the new one with its
// pump. False, and nothing done, when it is bound to that one already.
bool RebindNoticeSink(TSequencerNoticeSink* Sink, TSequencer*& Bound, TSequencer* Sequencer);

class TSequencerForm : public TVornaForm, public TSequencerNoticeSink {
  Q_OBJECT
 public:
  explicit TSequencerForm(QWidget* Owner = nullptr);
  ~TSequencerForm() override;

  TSequencer* Sequencer() const { return FSequencer; }
  TSynth* Synth() const { return FSynth; }
  TSampler* Sampler() const { return FSampler; }

  // Binding to the one already bound changes nothing; otherwise the form
  // takes the sequencer's rack and sampler and joins its control list.
  virtual void SetSequencer(TSequencer* Sequencer);
  virtual void TracksChanged() {}
  virtual void SequenceChanged() {}
  virtual void PositionChanged() {}
  virtual void LoopChanged() {}
  virtual void TransportChanged() {}
  // Follows the [GDI] AllowDoubleBuffering setting and repaints.
  virtual void OptionsChanged();
  // Draws the window before the caller continues.
  virtual void RepaintNow();
  virtual void SongLoaded() {}
  virtual void UpdateDisplay() {}
  // Once, by the creator, after SetSequencer and before Show.
  virtual void InitView();

  // Notice dispatch; 1569 (song cleared) closes the window.
  void HandleNotice(Integer Message, Integer WParam, Integer LParam) override;
  bool IsDestroying() const override { return FDestroying.load(); }

  bool DoubleBuffered() const { return FDoubleBuffered; }

 protected:
  // A subclass destructor calls this first so that no notice reaches a
  // half-destroyed window.
  void Unbind();

 private:
  TSequencer* FSequencer = nullptr;
  TSynth* FSynth = nullptr;
  TSampler* FSampler = nullptr;
  std::atomic<bool> FDestroying{false};
  bool FDoubleBuffered = true;
};

// A sequencer window that lives as an MDI child of its owner, the project
// window, rather than of the application's main form.
class TSequencerMDIForm : public TSequencerForm {
  Q_OBJECT
 public:
  // Owner must be an MDI frame (a form with an MDI area); otherwise
  // EInvalidOperation "Cannot create form. No MDI forms are currently
  // active" is thrown.
  explicit TSequencerMDIForm(TVornaForm* Owner);
  ~TSequencerMDIForm() override;

  // The MDI frame that holds the window; null for a top-level window.
  QWidget* MDISubWindow() const;
  // Leaves the MDI frame and becomes a top-level window of its own, still
  // owned by the project window. Nothing when it has no frame.
  void MakeTopLevel();
  // Showing and hiding the form shows and hides its MDI frame with it. The
  // frame is centred in the MDI area the first time it is shown.
  void setVisible(bool Visible) override;

 protected:
  // A window that may also live on its own: with AsChild an MDI child of
  // Owner (which must be an MDI frame, as above), else a top-level window
  // owned by Owner, which may then be null.
  TSequencerMDIForm(TVornaForm* Owner, bool AsChild);

 private:
  bool FAdding = false;
  bool FShownOnce = false;
};

// The floating window a sequencer view is undocked into. Closing it frees
// it together with the control it holds.
class TSequencerDockForm : public QWidget {
  Q_OBJECT
 public:
  explicit TSequencerDockForm(QWidget* Owner = nullptr);
  ~TSequencerDockForm() override;
};

// Base of the drawn views, tool bars and info bars bound to one song.
class TSequencerControl : public QWidget, public TSequencerNoticeSink {
  Q_OBJECT
 public:
  explicit TSequencerControl(QWidget* Parent = nullptr);
  ~TSequencerControl() override;

  TSequencer* Sequencer() const { return FSequencer; }
  // Stores a different sequencer and updates the view; registration
  // follows RegisterSeqControl.
  virtual void SetSequencer(TSequencer* Sequencer);
  bool RegisterSeqControl() const { return FRegisterSeqControl; }
  void SetRegisterSeqControl(bool Value);
  virtual void UpdateRegistration();
  virtual void UpdateToolState() {}
  virtual void UpdateView();
  virtual void TracksChanged();
  virtual void SequenceChanged();
  virtual void PositionChanged() {}
  virtual void LoopChanged();
  virtual void OptionsChanged();
  virtual void InitView();

  // -1 is the sequencer's current track; any other value a track number.
  Integer TrackIndex() const { return FTrackIndex; }
  void SetTrackIndex(Integer Index);
  TSequencerTrack* GetTrack() const;
  bool HasTrack() const { return GetTrack() != nullptr; }
  // The sequencer's track names after "Active track".
  void FillTrackNames(std::vector<std::string>& Strings) const;

  bool LeftButtonHeld() const { return FLeftDown; }
  bool RightButtonHeld() const { return FRightDown; }
  bool DoubleBuffered() const { return FDoubleBuffered; }

  void HandleNotice(Integer Message, Integer WParam, Integer LParam) override;
  bool IsDestroying() const override { return FDestroying.load(); }

 protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

 private:
  TSequencer* FSequencer = nullptr;
  Integer FTrackIndex = -1;
  bool FRegisterSeqControl = false;
  bool FRegistered = false;
  bool FLeftDown = false, FRightDown = false;
  bool FDoubleBuffered = true;
  std::atomic<bool> FDestroying{false};
};
