/*
 * Shows the system's mixers as a board of Qt widgets and keeps the two in step both ways. The
 * board is built at its first paint inside a parent: a tab per mixer, then for the chosen mixer a
 * page per destination with its faders, switches and lists. A widget's tag property holds its
 * control id, so Apply can write a user's change to the mixer and RefreshControl can find the
 * widget for a change from outside. FApplying and FRefreshing keep one direction from setting off
 * the other. The window around the board hides when closed and comes back through its tray icon.
 */
#include "engine/ui/mixersdlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "foundation/ui/textfit.h"

namespace {

int Tag(const QObject* O) {
  const QVariant v = O->property(kMixerTagProperty);
  return v.isValid() ? v.toInt() : 0;
}
void SetTag(QObject* O, int Value) { O->setProperty(kMixerTagProperty, Value); }

// The line pictures: a small badge with the picture's first letters, as
// no bitmaps ship with the program.
QPixmap LinePicture(const char* Name) {
  QPixmap p(16, 16);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setBrush(QColor(70, 90, 140));
  g.setPen(Qt::NoPen);
  g.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
  g.setPen(Qt::white);
  QFont f = g.font();
  f.setPixelSize(8);
  f.setBold(true);
  g.setFont(f);
  g.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::fromLatin1(Name).left(2));
  return p;
}

QIcon MixersIcon() { return QIcon(LinePicture("MIXERSICON")); }

// Returns a reference so that CreateMixersWindow and FreeMixersWindow can assign the one window
// pointer; it is null until the first and after the second.
TAForm_Mixers*& Window() {
  static TAForm_Mixers* window = nullptr;
  return window;
}

}  // namespace

// ---- TSystemMixersControl ----------------------------------------------------------

TSystemMixersControl::TSystemMixersControl(QWidget* Parent) : QWidget(Parent) {
  setObjectName("SystemMixersControl1");
  resize(440, 280);
  FMixers = std::make_unique<TMixers>();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FTabs = new QTabBar(this);
  FTabs->setObjectName("tcMixers");
  layout->addWidget(FTabs);
  connect(FTabs, &QTabBar::currentChanged, this, [this](int) {
    if (!FBuilt) return;
    BuildPages();
    RefreshAll();
  });
  FPages = new QTabWidget(this);
  FPages->setObjectName("pcLines");
  layout->addWidget(FPages, 1);
  WatchMixers();
}

// The mixers' callbacks capture this, so they are cleared before the members go; FDestroying makes
// RefreshControl return at once should a call still arrive.
TSystemMixersControl::~TSystemMixersControl() {
  FDestroying = true;
  for (Integer i = 0; i < FMixers->Count(); ++i) FMixers->GetMixer(i)->OnControlChange = nullptr;
}

void TSystemMixersControl::WatchMixers() {
  // Changes made elsewhere arrive on the mixers' descriptors; reading them
  // here keeps the notifications on the GUI thread.
  for (Integer i = 0; i < FMixers->Count(); ++i) {
    TAudioMixer* m = FMixers->GetMixer(i);
    for (int fd : m->PollDescriptors()) {
      auto* n = new QSocketNotifier(fd, QSocketNotifier::Read, this);
      connect(n, &QSocketNotifier::activated, this, [m] { m->HandleEvents(); });
      FNotifiers.push_back(n);
    }
  }
}

// Before the first build the height is just stored. Later the pages are rebuilt, because slider
// lengths, page size and the row where switches start derive from it.
void TSystemMixersControl::SetMXCtrlHeight(int Value) {
  if (Value == FCtrlHeight) return;
  FCtrlHeight = Value;
  if (FBuilt) {
    BuildPages();
    RefreshAll();
  }
}

void TSystemMixersControl::paintEvent(QPaintEvent* Event) {
  QWidget::paintEvent(Event);
  if (!FBuilt && parentWidget()) EnsureBuilt();
}

void TSystemMixersControl::EnsureBuilt() {
  if (FBuilt) return;
  // Set first, so that a nested call during the build returns at once. Tabs come before pages
  // because SelectedMixer goes by the current tab, and values come last because they need the
  // widgets.
  FBuilt = true;
  FillTabs();
  BuildPages();
  RefreshAll();
}

TAudioMixer* TSystemMixersControl::SelectedMixer() const { return FMixers->GetMixer(FTabs->currentIndex()); }

void TSystemMixersControl::FillTabs() {
  // The first addTab changes the current index; blocked, it does not start a page build that
  // EnsureBuilt is about to do.
  const QSignalBlocker block(FTabs);
  while (FTabs->count()) FTabs->removeTab(0);
  for (Integer i = 0; i < FMixers->Count(); ++i) {
    TAudioMixer* m = FMixers->GetMixer(i);
    FTabs->addTab(QString::fromStdString(m->ProductName()));
    m->OnControlChange = [this](TAudioMixer* Sender, TMixerHandle H, Cardinal Id) {
      // Changes of a mixer that is not on show wait until its tab is chosen.
      if (Sender == SelectedMixer()) RefreshControl(H, Id);
    };
  }
}

void TSystemMixersControl::BuildPages() {
  // The page control is made anew, so no widget of the last mixer stays.
  auto* pages = new QTabWidget(this);
  pages->setObjectName("pcLines");
  // The layout hands back the item that held the old pages; it is ours.
  delete layout()->replaceWidget(FPages, pages);
  // Takes the old pages' control widgets with it, so no pointer to one may be kept across a
  // rebuild; ControlWidget searches anew by tag.
  delete FPages;
  FPages = pages;
  TAudioMixer* m = SelectedMixer();
  if (!m) return;
  int y = 0;  // not reset between pages
  for (Integer d = 0; d < m->DestinationCount(); ++d) {
    TMixerDestination* dst = m->Destination(d);
    auto* page = new QWidget;
    SetTag(page, kMixerNoControlTag);
    // x runs on across the page: the first fader adds 25 and lands at 15, the next at 40. The
    // destination's own controls come before its connections'.
    int x = -10;
    AddControls(page, dst->Controls(), x, y);
    for (Integer s = 0; s < dst->ConnectionCount(); ++s) AddControls(page, dst->Connection(s)->Controls(), x, y);
    page->setMinimumSize(x + 40, FCtrlHeight + 45);
    FPages->addTab(page, QString::fromStdString(dst->Line().Name));
  }
}

void TSystemMixersControl::AddControls(QWidget* Page, const TMixerControls& Controls, int& X, int& Y) {
  for (const TMixerControl& c : const_cast<TMixerControls&>(Controls).Items()) {
    const QString hint = QString::fromStdString(c.Name);
    if (MixerSwitchClass(c.ControlType)) {
      // Switches stack under the fader before them at the same X. With a control height of 100 the
      // fader leaves Y at 105, so its switches go to 123 and 141, below the slider's end at 120.
      Y += 18;
      auto* box = new QCheckBox(Page);
      box->move(X, Y);
      box->setToolTip(hint);
      SetTag(box, int(c.ControlId));
      box->installEventFilter(this);
      // clicked comes from the user and not from setChecked, so a refresh does not write back.
      connect(box, &QCheckBox::clicked, this, [this, box] { Apply(box); });
    } else if (MixerFaderClass(c.ControlType)) {
      Y = FCtrlHeight + 5;
      X += 25;
      auto* bar = new QSlider(Qt::Vertical, Page);
      // The minimum at the top, as the mixers' own boards show it.
      bar->setInvertedAppearance(true);
      bar->setInvertedControls(true);
      bar->setGeometry(X, 20, 16, FCtrlHeight);
      bar->setRange(c.Minimum, c.Maximum);
      bar->setTickPosition(QSlider::NoTicks);
      bar->setTickInterval((c.Maximum - c.Minimum) / 10);
      bar->setPageStep(std::max(1, (c.Maximum - c.Minimum) / 10));
      bar->setToolTip(hint);
      SetTag(bar, int(c.ControlId));
      bar->installEventFilter(this);
      // Connected after setRange, which can move the value and would otherwise write to the mixer.
      // Unlike clicked, valueChanged also fires on setValue, so Apply relies on FRefreshing to
      // ignore refreshes.
      connect(bar, &QSlider::valueChanged, this, [this, bar] { Apply(bar); });
      Integer kind = 0;
      FMixers->Classify(c, kind);
      auto* pic = new QLabel(Page);
      pic->setGeometry(X, 1, 16, 16);
      pic->setPixmap(LinePicture(PictureName(kind)));
      pic->setObjectName(QString::fromLatin1(PictureName(kind)));
      pic->setToolTip(hint);
      SetTag(pic, kMixerNoControlTag);
    } else if (MixerListClass(c.ControlType)) {
      std::vector<std::string> texts;
      MixerSystem().GetListTexts(SelectedMixer()->Handle(), c.ControlId, texts);
      X += 25;
      auto* label = new QLabel(hint, Page);
      label->move(X, 1);
      SetTag(label, kMixerNoControlTag);
      auto* list = new QListWidget(Page);
      list->setGeometry(X, 20, 100, FCtrlHeight);
      SetTag(list, int(c.ControlId));
      // Rows keep the order of the mixer's texts, because Apply and RefreshControl use the row
      // number as the index into the control's values.
      for (const std::string& t : texts) list->addItem(QString::fromStdString(t));
      list->installEventFilter(this);
      connect(list, &QListWidget::itemClicked, this, [this, list] { Apply(list); });
      X += 107;
    }
  }
}

// Reacts to Enter events and lets events pass on to the widget, so the controls work as usual. The
// hint stays until another control is entered.
bool TSystemMixersControl::eventFilter(QObject* Watched, QEvent* Event) {
  // The window's status panel shows the hint of what the mouse is over.
  if (Event->type() == QEvent::Enter)
    if (auto* w = qobject_cast<QWidget*>(Watched)) emit HintChanged(w->toolTip());
  return QWidget::eventFilter(Watched, Event);
}

// Turns a widget's state into a mixer value and writes it. The FRefreshing test stops a refresh
// that moves a slider from being written back, and FApplying makes RefreshControl ignore notices
// that arrive during the write.
void TSystemMixersControl::Apply(QWidget* Widget) {
  if (FApplying || FRefreshing) return;
  TAudioMixer* m = SelectedMixer();
  if (!m) return;
  FApplying = true;
  bool listMode = false;
  int32_t value = 0;
  if (auto* bar = qobject_cast<QSlider*>(Widget)) {
    // Undoes the inverted slider: its top is the minimum and stands for the full level, so with a
    // range of 0 to 65535 a slider value of 16383 writes 49152.
    value = bar->maximum() - bar->value();
  } else if (auto* box = qobject_cast<QCheckBox*>(Widget)) {
    value = box->isChecked() ? 1 : 0;
  } else if (auto* list = qobject_cast<QListWidget*>(Widget)) {
    // Without a current row there is nothing to write; the flag must be cleared on this exit too,
    // or later changes and refreshes would be ignored.
    if (list->currentRow() < 0) {
      FApplying = false;
      return;
    }
    listMode = true;
    value = list->currentRow();
  }
  TMixerControl control;
  TMixerLine line;
  if (FMixers->FindControl(Cardinal(Tag(Widget)), control, line)) {
    if (listMode) {
      // A list takes one value per item: all 0 but the chosen one.
      std::vector<int32_t> values(101, 0);
      if (value < 101) values[size_t(value)] = 1;
      MixerSystem().SetControlValues(m->Handle(), control.ControlId, 1, control.MultipleItems, values);
    } else {
      MixerSystem().SetControlValues(m->Handle(), control.ControlId, 1, control.MultipleItems, {value});
    }
  }
  FApplying = false;
}

// The parent test accepts direct children of a page, as the pages carry kMixerNoControlTag.
QWidget* TSystemMixersControl::ControlWidget(Cardinal ControlId) const {
  for (QWidget* w : FPages->findChildren<QWidget*>())
    if (Tag(w) == int(ControlId) && w->parent() && Tag(w->parent()) == kMixerNoControlTag) return w;
  return nullptr;
}

// Reads one control's value from the mixer and shows it. The mixer is found by handle, then the
// control among its destinations' own controls and their connections'; an unknown handle or id
// changes no widget.
void TSystemMixersControl::RefreshControl(TMixerHandle Mixer, Cardinal ControlId) {
  if (FApplying || FRefreshing || FDestroying) return;
  TAudioMixer* m = nullptr;
  for (Integer i = 0; i < FMixers->Count(); ++i)
    if (FMixers->GetMixer(i)->Handle() == Mixer) m = FMixers->GetMixer(i);
  if (!m) return;
  FRefreshing = true;
  const TMixerControl* control = nullptr;
  const TMixerLine* line = nullptr;
  for (Integer d = 0; d < m->DestinationCount() && !control; ++d) {
    TMixerDestination* dst = m->Destination(d);
    for (const TMixerControl& c : dst->Controls().Items())
      if (c.ControlId == ControlId) control = &c, line = &dst->Line();
    for (Integer s = 0; s < dst->ConnectionCount() && !control; ++s)
      for (const TMixerControl& c : dst->Connection(s)->Controls().Items())
        if (c.ControlId == ControlId) control = &c, line = &dst->Connection(s)->Line();
  }
  QWidget* w = control ? ControlWidget(ControlId) : nullptr;
  if (w) {
    // A uniform control is read as one value; otherwise one is asked for per channel, and at least
    // one. A switch or fader shows the first.
    const uint32_t channels = (control->Flags & kMixerControlUniform) ? 1 : std::max<uint32_t>(line->Channels, 1);
    std::vector<int32_t> values;
    if (MixerSystem().GetControlValues(Mixer, ControlId, channels, 1, values) == kMixerNoError && !values.empty()) {
      if (auto* box = qobject_cast<QCheckBox*>(w)) {
        box->setChecked(values[0] == 1);
      } else if (auto* bar = qobject_cast<QSlider*>(w)) {
        // Mirrors Apply: a mixer value of 49152 with a maximum of 65535 puts the slider at 16383.
        // setValue emits valueChanged, which Apply drops while FRefreshing is set.
        bar->setValue(bar->maximum() - values[0]);
      } else if (auto* list = qobject_cast<QListWidget*>(w)) {
        std::vector<int32_t> items;
        // A list needs a second read with one value per item; the first item equal to 1 becomes
        // the current row.
        if (MixerSystem().GetControlValues(Mixer, ControlId, 1, control->MultipleItems, items) == kMixerNoError)
          for (size_t i = 0; i < items.size(); ++i)
            if (items[i] == 1) {
              if (int(i) < list->count()) list->setCurrentRow(int(i));
              break;
            }
      }
    }
  }
  FRefreshing = false;
}

void TSystemMixersControl::RefreshAll() {
  TAudioMixer* m = SelectedMixer();
  if (!m) return;
  for (QWidget* w : FPages->findChildren<QWidget*>()) {
    const int tag = Tag(w);
    if (tag > 0) RefreshControl(m->Handle(), Cardinal(tag));
  }
}

void TSystemMixersControl::About() {
  TAForm_AboutMixers box(this);
  box.exec();
}

// AddControls uses the name twice, for the badge's letters and as the label's object name; a kind
// not listed here gives UNKNOWN.
const char* TSystemMixersControl::PictureName(Integer Kind) {
  switch (Kind) {
    case 1: case 4097: return "SPDIFIN";
    case 2: case 4098: case 4106: return "LINE";
    case 3: case 4: return "OUTPUT";
    case 5: return "HEADPHONES";
    case 6: case 4102: return "TADIN";
    case 7: case 8: case 4104: return "WAVE";
    case 4099: return "MIC";
    case 4100: return "MIDI";
    case 4101: return "CDAUDIO";
    case 4103: return "PCSPEAKER";
    case 4105: return "AUXILIARY";
    case kMixerKindBass: return "BASS";
    case kMixerKindTreble: return "TREBLE";
    case kMixerKindSurround: return "FRONTREAR";
    case kMixerKindCdDigital: return "CDDIGITAL";
    default: return "UNKNOWN";
  }
}

// ---- TAForm_AboutMixers ------------------------------------------------------------

TAForm_AboutMixers::TAForm_AboutMixers(QWidget* Parent) : QDialog(Parent) {
  setObjectName("AForm_AboutMixers");
  setWindowTitle("About System Mixers");
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel("Vorna KQ System Mixers", this);
  text->setObjectName("lblTitle");
  layout->addWidget(text);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("btnOk");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(ok);
  WidenToCaption(this);
}

// ---- TAForm_Mixers -----------------------------------------------------------------

TAForm_Mixers::TAForm_Mixers(QWidget* Parent) : QWidget(Parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("AForm_Mixers");
  setWindowTitle("System Mixers");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  SystemMixersControl1 = new TSystemMixersControl(this);
  layout->addWidget(SystemMixersControl1, 1);
  pnlStatus = new QLabel(this);
  pnlStatus->setObjectName("pnlStatus");
  pnlStatus->setFrameShape(QFrame::Panel);
  pnlStatus->setFrameShadow(QFrame::Sunken);
  layout->addWidget(pnlStatus);
  connect(SystemMixersControl1, &TSystemMixersControl::HintChanged, pnlStatus, &QLabel::setText);
  resize(460, 330);
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());

  FTray = new QSystemTrayIcon(MixersIcon(), this);
  FTray->setObjectName("MIXERSICON");
  FTray->setToolTip("Vorna KQ System Mixers");
  connect(FTray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason R) {
    // A double click opens the window, while the context click goes to the About box instead of a
    // menu.
    if (R == QSystemTrayIcon::DoubleClick) TrayDoubleClicked();
    if (R == QSystemTrayIcon::Context) TrayRightClicked();
  });
  FTray->show();
  FTrayRegistered = true;
}

TAForm_Mixers::~TAForm_Mixers() {
  if (FTrayRegistered) FTray->hide();
  FTrayRegistered = false;
}

void TAForm_Mixers::TrayDoubleClicked() {
  show();
  raise();
  activateWindow();
}

void TAForm_Mixers::TrayRightClicked() { SystemMixersControl1->About(); }

void TAForm_Mixers::closeEvent(QCloseEvent* Event) {
  // Closing only hides: the window lives on in the notification area.
  Event->ignore();
  hide();
}

void CreateMixersWindow() {
  if (Window()) return;
  // No parent owns the window, so FreeMixersWindow has to be called while the application object
  // still exists.
  Window() = new TAForm_Mixers;
  // Without a notification area the icon cannot bring the window up, so
  // it shows at once.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) Window()->show();
}

// Deleting null is harmless, so this may be called without a window; the reset lets
// CreateMixersWindow make a new one.
void FreeMixersWindow() {
  delete Window();
  Window() = nullptr;
}

TAForm_Mixers* MixersWindow() { return Window(); }
