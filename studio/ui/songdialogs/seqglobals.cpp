/*
 * Builds a song's globals window, whose sliders and check box write straight into the bound
 * sequencer, with no OK or Cancel step. ShowGlobalsWindow finds or makes the window in a map keyed
 * by sequencer, and SetSequencer then loads the song's values into the controls. After that each
 * slider change runs its handler, which stores the value and calls UpdateDisplay to read it back
 * into labels and tooltips. FShowing separates loading from user input, so the handlers must test
 * it before they write.
 */
#include "studio/ui/songdialogs/seqglobals.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <QVBoxLayout>
#include <map>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmath.h"
#include "sequencer/song/sequencer.h"

namespace {

// The map holds QPointers, which turn null when their window is destroyed, so a lookup cannot hand
// out a dangling pointer.
std::map<TSequencer*, QPointer<TAForm_SeqGlobals>>& Windows() {
  static std::map<TSequencer*, QPointer<TAForm_SeqGlobals>> W;
  return W;
}

// The range is set here, before the constructor connects valueChanged, so a start value forced by
// the range (velocity moves from 0 to 1) reaches no handler.
QSlider* TrackBar(QWidget* Parent, const char* Name, int Min, int Max) {
  auto* S = new QSlider(Qt::Horizontal, Parent);
  S->setObjectName(Name);
  S->setRange(Min, Max);
  return S;
}

}  // namespace

TAForm_SeqGlobals::TAForm_SeqGlobals(QWidget* Owner) : TSequencerForm(Owner) {
  setObjectName("AForm_SeqGlobals");
  setWindowTitle(QStringLiteral("Sequencer Globals"));
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  // Closing destroys the window instead of hiding it; the destructor then drops its map entry and
  // the next ShowGlobalsWindow builds a new one.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* Central = new QWidget(this);
  auto* gbEvents = new QGroupBox(QStringLiteral("Events Out"), Central);
  gbEvents->setObjectName("gbEventsOut");
  tbVelocity = TrackBar(gbEvents, "tbVelocity", 1, 100);
  tbTranspose = TrackBar(gbEvents, "tbTranspose", -36, 36);
  cbxExcludeDrums = new QCheckBox(QStringLiteral("Exclude Drum Tracks"), gbEvents);
  cbxExcludeDrums->setObjectName("cbxExcludeDrums");
  cbxExcludeDrums->setToolTip(QStringLiteral("Determines whether drum tracks are transposed as well ..."));
  lblGlobalVelScale = new QLabel(gbEvents);
  lblGlobalVelScale->setObjectName("lblGlobalVelScale");
  lblGlobalTranspose = new QLabel(gbEvents);
  lblGlobalTranspose->setObjectName("lblGlobalTranspose");
  auto* Ev = new QGridLayout(gbEvents);
  Ev->addWidget(new QLabel(QStringLiteral("Velocity Scale events by ...(%)"), gbEvents), 0, 0, 1, 2);
  Ev->addWidget(tbVelocity, 1, 0);
  Ev->addWidget(lblGlobalVelScale, 1, 1);
  Ev->addWidget(new QLabel(QStringLiteral("Transpose Outgoing events by ..."), gbEvents), 2, 0, 1, 2);
  Ev->addWidget(tbTranspose, 3, 0);
  Ev->addWidget(lblGlobalTranspose, 3, 1);
  Ev->addWidget(cbxExcludeDrums, 4, 0, 1, 2);
  auto* gbMidi = new QGroupBox(QStringLiteral("Midi Adjust"), Central);
  gbMidi->setObjectName("gbMidiAdjust");
  tbiMidiAdjust = TrackBar(gbMidi, "tbiMidiAdjust", -512, 512);
  lblMidiAdjust = new QLabel(gbMidi);
  lblMidiAdjust->setObjectName("lblMidiAdjust");
  auto* Mi = new QGridLayout(gbMidi);
  Mi->addWidget(new QLabel(QStringLiteral("Adjust Midi Events Time By"), gbMidi), 0, 0, 1, 2);
  Mi->addWidget(tbiMidiAdjust, 1, 0);
  Mi->addWidget(lblMidiAdjust, 1, 1);
  auto* Body = new QVBoxLayout(Central);
  Body->addWidget(gbEvents);
  Body->addWidget(gbMidi);
  setCentralWidget(Central);
  connect(tbVelocity, &QSlider::valueChanged, this, [this] { tbVelocityChange(); });
  connect(tbTranspose, &QSlider::valueChanged, this, [this] { tbTransposeChange(); });
  connect(tbiMidiAdjust, &QSlider::valueChanged, this, [this] { tbiMidiAdjustChange(); });
  // setChecked in SetSequencer also fires toggled, hence the same FShowing test as in the slider
  // handlers.
  connect(cbxExcludeDrums, &QCheckBox::toggled, this, [this](bool On) {
    if (!FShowing && Sequencer()) Sequencer()->SetDrumsExempt(On ? 1 : 0);
  });
  resize(360, 260);
}

// Takes the window out of the map while its QPointer still compares equal to this; QWidget's own
// destructor, which runs later, clears that pointer. The loop has to stop after the erase because
// It is no longer valid.
TAForm_SeqGlobals::~TAForm_SeqGlobals() {
  for (auto It = Windows().begin(); It != Windows().end(); ++It)
    if (It->second == this || !It->second) {
      Windows().erase(It);
      break;
    }
  Unbind();
}

// The base class is bound first because UpdateDisplay and the handlers ask Sequencer() for the
// song. With a null song the controls keep what they last showed.
void TAForm_SeqGlobals::SetSequencer(TSequencer* S) {
  TSequencerForm::SetSequencer(S);
  if (!S) return;
  // Without this flag each setValue would run its handler and write back into the song: a
  // fractional MidiAdjust would be replaced by its rounded value, and a changed transpose would
  // silence a playing song.
  FShowing = true;
  tbVelocity->setValue(S->VelocityScale());
  tbTranspose->setValue(S->GlobalTranspose());
  tbiMidiAdjust->setValue(RoundToInt(S->MidiAdjust()));
  cbxExcludeDrums->setChecked(S->DrumsExempt() != 0);
  FShowing = false;
  UpdateDisplay();
}

// The texts come from the sequencer, not from the sliders, so they stay right where a slider can't
// follow: a velocity scale of 150 leaves the slider at its maximum of 100 while the label says
// 150%.
void TAForm_SeqGlobals::UpdateDisplay() {
  TSequencer* S = Sequencer();
  if (!S) return;
  const QString Vel = QString::number(S->VelocityScale());
  lblGlobalVelScale->setText(Vel + "%");
  tbVelocity->setToolTip(Vel + "%");
  lblGlobalTranspose->setText(QString::number(S->GlobalTranspose()) + " semi-tones");
  tbTranspose->setToolTip(QString::number(S->GlobalTranspose()));
  // Seven significant digits are about what a Single holds, so 0.1 shows as "0.1" and not with the
  // digits the conversion to double exposes.
  lblMidiAdjust->setText(QString::number(double(S->MidiAdjust()), 'g', 7));
}

void TAForm_SeqGlobals::tbVelocityChange() {
  if (FShowing || !Sequencer()) return;
  Sequencer()->SetVelocityScale(tbVelocity->value());
  UpdateDisplay();
}

// The new transpose is stored before the notes are silenced, so notes that start afterwards
// already use it.
void TAForm_SeqGlobals::tbTransposeChange() {
  if (FShowing || !Sequencer()) return;
  Sequencer()->SetGlobalTranspose(tbTranspose->value());
  UpdateDisplay();
  // Sounding notes would keep their old pitch and never be released.
  if (Sequencer()->Playing()) Sequencer()->AllNotesOff();
}

// The value goes to two places, the application-wide xmidiadjust (when the application object
// exists) and this song. The slider gives whole steps only, so moving it replaces a fractional
// adjustment.
void TAForm_SeqGlobals::tbiMidiAdjustChange() {
  if (FShowing || !Sequencer()) return;
  const Single Ms = Single(tbiMidiAdjust->value());
  if (VornaApp) VornaApp->xmidiadjust = Ms;
  Sequencer()->SetMidiAdjust(Ms);
  UpdateDisplay();
}

// Null means either that no window was registered for this song or that the registered one is
// already gone.
TAForm_SeqGlobals* GlobalsWindowOf(TSequencer* Sequencer) {
  auto It = Windows().find(Sequencer);
  return It == Windows().end() ? nullptr : It->second.data();
}

// Owner counts only when the window is made; a later call with another owner just raises the
// existing one. A null sequencer gets no window, which also keeps a null key out of the map.
TAForm_SeqGlobals* ShowGlobalsWindow(TSequencer* Sequencer, QWidget* Owner) {
  if (!Sequencer) return nullptr;
  TAForm_SeqGlobals* W = GlobalsWindowOf(Sequencer);
  if (!W) {
    W = new TAForm_SeqGlobals(Owner);
    Windows()[Sequencer] = W;
    W->SetSequencer(Sequencer);
  }
  W->show();
  W->raise();
  return W;
}
