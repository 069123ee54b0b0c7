/*
 * Puts an on-screen piano and the synthesizer settings dialog on screen. PC keys go through FKeys,
 * whose note callbacks call PlayNote, while mouse clicks on the painted keys work out the note and
 * call PlayNote directly. PlayNote then follows the output mode: it hands the note to the sampler
 * preview handler, or plays and records it on the sequencer's current track. Octave and
 * transposition live in FKeys, so labels, painting and mouse notes agree. The settings dialog
 * works on a caller's settings by reference, trying values out on the synth with Apply and storing
 * them only on OK.
 */
#include "studio/ui/songdialogs/keyboardform.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "foundation/app/inifile.h"
#include "foundation/app/vornaapp.h"
#include "rack/rack/synth.h"
#include "sequencer/song/sequencer.h"
#include "sequencer/song/tracks.h"
#include "studio/ui/songdialogs/songdialog.h"

namespace {

// Indexed by semitones above C, as kBlack is.
const char* const kNoteLetters[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
// The black keys of an octave.
constexpr bool kBlack[12] = {false, true, false, true, false, false, true, false, true, false, true, false};

// The mode must lie in 1 to 3. Without a settings file, or with a value outside that range, the
// active track is used, so callers can rely on a usable mode.
Integer ReadOutputMode() {
  if (!VornaApp || !VornaApp->SettingsFile) return TAForm_Keyboard::omActiveTrack;
  const Integer M = VornaApp->SettingsFile->ReadInteger("KEYBOARD", "OUTPUT", 1);
  return M >= 1 && M <= 3 ? M : TAForm_Keyboard::omActiveTrack;
}

// Works only while the widget handles a paint event, since it opens a painter on the widget. The
// painter is closed on return, which lets PaintKeys open its own afterwards: Qt allows one active
// painter per widget.
void Gradient(QWidget* W) {
  QPainter G(W);
  QLinearGradient L(0, 0, 0, W->height());
  const QColor Face = W->palette().color(QPalette::Button);
  L.setColorAt(0, Face.lighter(115));
  L.setColorAt(1, Face.darker(115));
  G.fillRect(W->rect(), L);
}

}  // namespace

// One handler shared by all keyboard forms, returned by reference so that it can be assigned from
// outside. It starts empty, and PlayNote tests it before each call.
std::function<void(Integer Note, bool On)>& TAForm_Keyboard::SamplerPreview() {
  static std::function<void(Integer, bool)> P;
  return P;
}

TAForm_Keyboard::TAForm_Keyboard(TSequencer* Sequencer, QWidget* ProjectWindow)
    : QWidget(ProjectWindow, Qt::Tool | Qt::WindowStaysOnTopHint), FSequencer(Sequencer) {
  setObjectName("AForm_Keyboard");
  setProperty("helpContext", 1044);
  setWindowTitle(QStringLiteral("Keyboard"));
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(true);
  QPalette Black = palette();
  Black.setColor(QPalette::Window, Qt::black);
  setPalette(Black);

  MainMenu = new QMenuBar(this);
  MainMenu->setObjectName("MainMenu");
  // The menu keeps the program's colours on the black form.
  MainMenu->setPalette(QApplication::palette());
  MainMenu->setAutoFillBackground(true);
  QMenu* File = MainMenu->addMenu(QStringLiteral("&File"));
  // Hides instead of closing, so WA_DeleteOnClose does not take effect and the form keeps its
  // octave and transposition.
  QAction* Exit = File->addAction(QStringLiteral("E&xit"), this, [this] { hide(); });
  Exit->setObjectName("Exit1");
  Exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
  QMenu* Edit = MainMenu->addMenu(QStringLiteral("&Edit"));
  struct {
    const char* Caption;
    const char* Hint;
    Integer Key;
  } Steps[] = {{"Octave &Up                Up Arrow Key", "Tune keyboard one octave higher", TPCKey::Up},
               {"Octave &Down           Left Arrow Key", "Tune keyboard one octave lower", TPCKey::Down},
               {"&Transpose Up           Right Arrow Key", "Tune keyboard one semi-tone higher", TPCKey::Right},
               {"T&ranspose Down      Left Arrow Key", "Tune keyboard one semi-tone lower", TPCKey::Left}};
  for (auto& S : Steps) {
    // Copied because the lambda outlives this constructor, while Steps is a local array. The menu
    // then takes the same path as the real key.
    const Integer Key = S.Key;
    QAction* A = Edit->addAction(QString::fromLatin1(S.Caption), this, [this, Key] { FormKeyDown(Key); });
    A->setStatusTip(QString::fromLatin1(S.Hint));
  }
  QMenu* Output = MainMenu->addMenu(QStringLiteral("&Output"));
  auto AddOutput = [&](const char* Name, const char* Caption, const char* Hint, Integer Tag) {
    QAction* A = Output->addAction(QString::fromLatin1(Caption), this, [this, Tag] { SetOutputMode(Tag); });
    A->setObjectName(Name);
    A->setCheckable(true);
    A->setStatusTip(QString::fromLatin1(Hint));
    // The tag is kept on the action so that SetOutputMode can find which entry to tick by
    // comparing it with FOutput.
    A->setData(int(Tag));
    return A;
  };
  miActiveTrack = AddOutput("miActiveTrack", "Active track",
                            "Sends keyboard events to the active track in the sequencer . Whatever midi device or "
                            "tonecell the track is connected , will recieve the events .",
                            omActiveTrack);
  miSamplerSamples = AddOutput("miSamplerSamples", "Sampler Samples",
                               "Sends keyboard events to the sampler samples window . The selected sample will be "
                               "played .",
                               omSamplerSamples);
  miSamplerInstr = AddOutput("miSamplerInstr", "Sampler Instruments",
                             "Sends keyboard events to the Sampler Instruments panel . The selected instrument will "
                             "be played . The Sampler panel must be open for this to work .",
                             omSamplerInstruments);
  QMenu* Help = MainMenu->addMenu(QStringLiteral("&Help"));
  Help->addAction(QStringLiteral("&Keyboard"), this, [] {
    if (SongDialogHelpHandler) SongDialogHelpHandler(1044);
  });

  pl = new QWidget(this);
  pl->setObjectName("pl");
  pl->setFixedHeight(22);
  // The panel's shaded background is painted by the panel itself, under
  // its labels.
  pl->installEventFilter(this);
  QPalette Panel = pl->palette();
  Panel.setColor(QPalette::WindowText, Qt::black);
  pl->setPalette(Panel);
  lblT = new QLabel(pl);
  lblT->setObjectName("lblT");
  lblB = new QLabel(pl);
  lblB->setObjectName("lblB");
  auto* Top = new QHBoxLayout(pl);
  Top->setContentsMargins(4, 0, 4, 0);
  Top->addWidget(lblT);
  Top->addStretch(1);
  Top->addWidget(lblB);
  p = new QWidget(this);
  p->setObjectName("p");
  // 476 is 34 columns of 14 pixels, the division that KeyAt and PaintKeys both use.
  p->setMinimumSize(476, 80);
  p->installEventFilter(this);
  auto* Body = new QVBoxLayout(this);
  Body->setContentsMargins(0, 0, 0, 0);
  Body->setSpacing(0);
  Body->setMenuBar(MainMenu);
  Body->addWidget(pl);
  Body->addWidget(p, 1);
  resize(500, 130);

  // PC keys sound only through these callbacks; FKeys decides the note number from its octave and
  // transposition.
  FKeys.OnNoteOn = [this](Integer Note, Integer) { PlayNote(Note, true); };
  FKeys.OnNoteOff = [this](Integer Note, Integer) { PlayNote(Note, false); };
  FOutput = ReadOutputMode();
  // Needs the three output actions to exist already, as it ticks the one that matches the mode.
  // ShowKeyboardState likewise needs both labels.
  SetOutputMode(FOutput);
  ShowKeyboardState();
}

// Note keys repaint through PlayNote, so only the other keys, which may change octave or
// transposition, need the labels refreshed. FKeys must handle the key first, or the old values
// would be shown.
void TAForm_Keyboard::FormKeyDown(Integer Key) {
  FKeys.KeyDown(Key);
  if (PCKeyToNoteOffset(Key) == kNoNoteKey) ShowKeyboardState();
}

void TAForm_Keyboard::FormKeyUp(Integer Key) { FKeys.KeyUp(Key); }

void TAForm_Keyboard::SetOutputMode(Integer Mode) {
  if (VornaApp && VornaApp->SettingsFile) {
    VornaApp->SettingsFile->WriteInteger("KEYBOARD", "OUTPUT", Mode);
    // Reading back applies the range check: a mode of 7 is written as 7 but takes effect as the
    // active track.
    FOutput = ReadOutputMode();
  } else {
    FOutput = Mode >= 1 && Mode <= 3 ? Mode : omActiveTrack;
  }
  for (QAction* A : {miActiveTrack, miSamplerSamples, miSamplerInstr}) A->setChecked(A->data().toInt() == FOutput);
}

void TAForm_Keyboard::PlayNote(Integer Note, bool On) {
  // Comes before the sequencer test, so the sampler preview also works on a form without a
  // sequencer.
  if (FOutput == omSamplerInstruments) {
    if (SamplerPreview()) SamplerPreview()(Note, On);
    p->update();
    return;
  }
  if (!FSequencer) return;
  // Sample output plays into the current track as the active-track output
  // does: the sampler's sample window has no keyboard entry of its own.
  if (On) {
    // Under the lock: the timer's playback must not interleave with it.
    FSequencer->LockSequencer();
    // With no current track nothing is played or recorded, but the lock is still released below
    // and the keys are repainted.
    if (TSequencerTrack* T = FSequencer->Tracks()->CurrentTrack()) {
      T->PlayNoteOn(Note, 100, 0);
      // Packs a short MIDI message: status in the low byte, then note, then velocity. Note 60
      // gives 0x90 + 0x3C00 + 0x640000 = 0x643C90. The mask keeps the note within its seven data
      // bits, clear of the velocity byte.
      FSequencer->RecordShortMessage(FSequencer->Tracks()->CurrentTrackNumber(),
                                     Cardinal(0x90) | (Cardinal(Note & 0x7F) << 8) | (Cardinal(100) << 16));
    }
    FSequencer->UnlockSequencer();
  } else if (TSequencerTrack* T = FSequencer->Tracks()->CurrentTrack()) {
    T->PlayNoteOff(Note);
    FSequencer->RecordShortMessage(FSequencer->Tracks()->CurrentTrackNumber(),
                                   Cardinal(0x80) | (Cardinal(Note & 0x7F) << 8) | (Cardinal(100) << 16));
  }
  p->update();
}

// Names the C key of a displayed octave by the note it really sounds, so the number equals note /
// 12. With base octave 5 and transpose -1, the first key sounds 59: Pc is 11 and the octave drops
// to 4, giving "B4". Transpose 12 gives "C6".
QString TAForm_Keyboard::CLabel(Integer Octave) const {
  const Integer T = FKeys.Transpose();
  // The remainder of a negative number is negative in C++, so 12 is added before the second modulo
  // to keep the index in 0 to 11.
  const Integer Pc = ((T % 12) + 12) % 12;
  Integer O = FKeys.Octave() + Octave;
  if (T < 0 && O >= -1) --O;
  if (T == 12) ++O;
  return QString::fromLatin1(kNoteLetters[Pc]) + QString::number(O);
}

// Returns the key index from the left, or -1 when the point hits none. Height is ignored: the
// strip below a black key still belongs to that black key. At a width of 500 a column is 14
// pixels, so x = 480 is key 34.
Integer TAForm_Keyboard::KeyAt(const QPoint& Point) const {
  // 34 columns across: the last two keys lie at or beyond the right edge.
  const int W = p->width() / 34;
  // A widget narrower than 34 pixels gives a column width of 0, which would divide by zero below.
  if (W <= 0 || Point.x() < 0) return -1;
  const Integer K = Point.x() / W;
  return K < 36 ? K : -1;
}

void TAForm_Keyboard::ShowKeyboardState() {
  lblT->setText(QStringLiteral("Transpose %1").arg(FKeys.Transpose()));
  lblB->setText(QStringLiteral("Base Octave %1").arg(FKeys.Octave()));
  p->update();
}

void TAForm_Keyboard::PaintKeys() {
  Gradient(p);
  QPainter G(p);
  // Must stay the same division as in KeyAt, or clicks would land on a different key than the one
  // drawn.
  const int W = p->width() / 34;
  const int H = p->height();
  const QColor Dark = palette().color(QPalette::Shadow);
  for (int k = 0; k < 36; ++k) {
    const int X = k * W;
    // Drawn first, leaving the separator column free. For a held black key this light strip
    // remains visible under the darker upper three quarters painted next.
    if (FKeys.Held(k)) G.fillRect(X + 1, 0, W - 1, H, QColor(120, 160, 220));
    if (kBlack[k % 12])
      G.fillRect(X, 0, W, H * 3 / 4, FKeys.Held(k) ? QColor(40, 70, 140) : Dark);
    else
      G.setPen(Dark), G.drawLine(X, 0, X, H);
    if (k % 12 == 0) {
      QFont F = G.font();
      F.setPointSize(6);
      G.setFont(F);
      G.setPen(Qt::black);
      // Two columns wide, because a name such as "C#5" may not fit in one.
      G.drawText(QRect(X, H - 14, W * 2, 14), Qt::AlignLeft | Qt::AlignVCenter, CLabel(k / 12));
    }
  }
}

bool TAForm_Keyboard::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == p) {
    switch (Event->type()) {
      case QEvent::Paint:
        PaintKeys();
        return true;
      case QEvent::MouseButtonPress: {
        auto* M = static_cast<QMouseEvent*>(Event);
        const Integer K = KeyAt(M->position().toPoint());
        if (M->button() == Qt::LeftButton && K >= 0) {
          // Key 0 at octave 5 without transposition is note 60. The number is remembered so that
          // the release stops this same note even if octave or transposition changes while the
          // button is down.
          FMouseNote = K + FKeys.Octave() * 12 + FKeys.Transpose();
          PlayNote(FMouseNote, true);
        }
        return true;
      }
      case QEvent::MouseButtonRelease:
        // -1000 means no mouse note is sounding, so a release without a note sends nothing.
        if (FMouseNote != -1000) {
          PlayNote(FMouseNote, false);
          FMouseNote = -1000;
        }
        return true;
      default:
        break;
    }
  } else if (Watched == pl && Event->type() == QEvent::Paint) {
    Gradient(static_cast<QWidget*>(Watched));
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

void TAForm_Keyboard::keyPressEvent(QKeyEvent* Event) {
  if (Integer VK = QtKeyToVirtualKey(Event)) {
    // A held note key must not strike again and again. Other keys pass, so holding an arrow keeps
    // stepping.
    if (Event->isAutoRepeat() && PCKeyToNoteOffset(VK) != kNoNoteKey) return;
    FormKeyDown(VK);
    return;
  }
  QWidget::keyPressEvent(Event);
}

void TAForm_Keyboard::keyReleaseEvent(QKeyEvent* Event) {
  // Qt also reports releases during auto-repeat; acting on them would cut a note whose key is
  // still down.
  if (Event->isAutoRepeat()) return;
  if (Integer VK = QtKeyToVirtualKey(Event)) {
    FormKeyUp(VK);
    return;
  }
  QWidget::keyReleaseEvent(Event);
}

// ---- Synthesizer settings -------------------------------------------------

namespace {
QSpinBox* Edit(QWidget* Parent, const char* Name, int Min, int Max, const char* Hint) {
  auto* S = new QSpinBox(Parent);
  S->setObjectName(Name);
  S->setRange(Min, Max);
  S->setToolTip(QString::fromLatin1(Hint));
  return S;
}
QPushButton* Button(QWidget* Parent, const char* Name, const char* Caption, const char* Hint) {
  auto* B = new QPushButton(QString::fromLatin1(Caption), Parent);
  B->setObjectName(Name);
  if (Hint) B->setToolTip(QString::fromLatin1(Hint));
  return B;
}
}  // namespace

// Stored is kept by reference and must outlive the dialog. Rack may be null: the settings can then
// be edited and stored, but are not applied to a synth.
TAForm_ThreadPriority::TAForm_ThreadPriority(TSynth* Rack, TSynthSettings& Stored, QWidget* Parent)
    : QDialog(Parent), FRack(Rack), FStored(Stored) {
  setObjectName("AForm_ThreadPriority");
  setProperty("helpContext", 1037);
  setWindowTitle(QStringLiteral("Synthesizer Settings"));
  aeSafetyTime = Edit(this, "aeSafetyTime", 500, 3000,
                      "Period in milliseconds that the synth can stall before skipping ahead in logical time . "
                      "Mainly used for debug by the developers , not really important in a non-debug state .");
  aeParamUpdate = Edit(this, "aeParamUpdate", 50, 3000,
                       "Interval in milliseconds between parameter dialog refresh operations . This cannot be done "
                       "on the fly as it would stall the synth thread for to long , resulting in glitches .");
  aeMaxUnsafeCPUOps = Edit(this, "aeMaxUnsafeCPUOps", 25, 3000,
                           "Number of CPU overloads per card before turning all sound/notes off .");
  auto* Other = new QGroupBox(QStringLiteral("Other"), this);
  Other->setObjectName("gbOther");
  cbxAutoTimeout = new QCheckBox(QStringLiteral("Auto Timeout"), Other);
  cbxAutoTimeout->setObjectName("cbxAutoTimeout");
  cbxAutoTimeout->setToolTip(
      "When this option is checked , Tonecells will be automatically \"timed-out\" when you create them or open "
      "them from file .");
  (new QVBoxLayout(Other))->addWidget(cbxAutoTimeout);
  btnOk = Button(this, "btnOk", "&Ok", "Save and exit .");
  btnCancel = Button(this, "btnCancel", "&Cancel", "Exit , do not save .");
  btnApply = Button(this, "btnApply", "&Apply", "Apply these settings to the synth .");
  btnDefaults = Button(this, "btnDefaults", "Defaults", "Set the default synth settings .");
  btnHelp = Button(this, "btnHelp", "&Help", nullptr);

  auto* Body = new QVBoxLayout(this);
  auto* Form = new QFormLayout;
  Form->addRow(QStringLiteral("Safety Time (ms)"), aeSafetyTime);
  Form->addRow(QStringLiteral("Parameter Update Interval"), aeParamUpdate);
  Form->addRow(QStringLiteral("Max CPU overload count"), aeMaxUnsafeCPUOps);
  Body->addLayout(Form);
  Body->addWidget(Other);
  auto* Row = new QHBoxLayout;
  for (QPushButton* B : {btnOk, btnCancel, btnApply, btnDefaults, btnHelp}) Row->addWidget(B);
  Body->addLayout(Row);

  connect(btnApply, &QPushButton::clicked, this, [this] {
    // Starts from a copy, so fields without a control keep their values and FStored remains what
    // reject restores.
    TSynthSettings T = FStored;
    StoreControls(T);
    if (FRack) FRack->ApplySettings(T);
  });
  connect(btnOk, &QPushButton::clicked, this, [this] {
    // Stored first, so the synth receives exactly what the caller will find in its settings.
    StoreControls(FStored);
    if (FRack) FRack->ApplySettings(FStored);
    accept();
  });
  // reject is virtual, so this reaches the override below, which restores the stored settings.
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Changes the controls only; the synth and the stored settings wait for Apply or OK.
  connect(btnDefaults, &QPushButton::clicked, this, [this] {
    aeSafetyTime->setValue(500);
    aeParamUpdate->setValue(512);
    aeMaxUnsafeCPUOps->setValue(375);
    cbxAutoTimeout->setChecked(true);
  });
  connect(btnHelp, &QPushButton::clicked, this, [] {
    if (SongDialogHelpHandler) SongDialogHelpHandler(1037);
  });
  ShowSettings();
}

void TAForm_ThreadPriority::reject() {
  // Cancel, Escape or the window's close: whatever Apply put in force is
  // undone.
  if (FRack) FRack->ApplySettings(FStored);
  QDialog::reject();
}

// The spin boxes clamp to their ranges: a stored SafetyTime of 100 shows as 500, and OK then
// stores 500.
void TAForm_ThreadPriority::ShowSettings() {
  aeSafetyTime->setValue(FStored.SafetyTime);
  aeParamUpdate->setValue(FStored.ParamUpdate);
  aeMaxUnsafeCPUOps->setValue(FStored.OverloadLimit);
  cbxAutoTimeout->setChecked(FStored.AutoTimeout != 0);
}

// The narrowing is lossless, since the spin boxes stop at 3000. AutoTimeout is normalised to 0 or
// 1.
void TAForm_ThreadPriority::StoreControls(TSynthSettings& S) const {
  S.SafetyTime = SmallInt(aeSafetyTime->value());
  S.ParamUpdate = SmallInt(aeParamUpdate->value());
  S.OverloadLimit = SmallInt(aeMaxUnsafeCPUOps->value());
  S.AutoTimeout = cbxAutoTimeout->isChecked() ? 1 : 0;
}

// Returns true only after OK; on any other exit Settings is unchanged.
bool ExecuteSynthSettingsDialog(TSynth* Rack, TSynthSettings& Settings) {
  TAForm_ThreadPriority F(Rack, Settings);
  return ExecSongDialog(&F) == QDialog::Accepted;
}
