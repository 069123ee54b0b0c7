/*
 * Lets the user edit an audio driver's devices, buffers, poll timer and format in a tabbed dialog,
 * in one variant for queued buffers and one for ring buffers. The shared base loads the driver's
 * settings into the page records FOut and FIn and writes them back on OK; the variants build the
 * widgets, set the limits and supply validation and readouts. Each variant's constructor builds
 * its pages first, then calls Wire, then Setup, and last sets the combos that Setup leaves alone.
 * FLoading silences the change handlers while values are loaded. The driver is written only from
 * OkClick, with the engine suspended.
 */
#include "engine/ui/audiosetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "engine/devices/mmaudio.h"
#include "engine/directsound/dsoundaudio.h"
#include "engine/soundengine.h"
#include "engine/ui/setupcommon.h"
#include "foundation/base/qnsysutils.h"
#include "foundation/ui/controls/audioedit.h"
#include "foundation/ui/qnforms.h"

using namespace setupui;

namespace {

// Both directions of the ring buffer dialog offer this fixed list; the other dialog gets its rates
// from FillSampleRateList.
const char* const kDSRates[] = {"11025", "22050", "44100", "48000", "96000"};

// Negative values are raised to 0 before the casts, since -1 as an unsigned number would become a
// huge count. A rate of 0 arrives here when the combo holds no usable number.
QString Ms(Integer Count, Integer Length, int Rate, Integer Channels) {
  return QString::number(CalcLatencyMs(Cardinal(std::max(Count, 0)), Cardinal(std::max(Length, 0)),
                                       Cardinal(std::max(Rate, 0)), Cardinal(Channels)));
}

// The value is narrowed to Integer for the formatter. With the limits the pages give their fields,
// the largest product is 4096 * 32768 samples of 4 bytes, 536870912, which still fits 32 bits.
QString Grouped(Int64 N) { return QString::fromStdString(FormatThousands(Integer(N))); }

// The fixed names, captions and limits of one page. The constructors below fill it by position, so
// a field added or moved here needs the same change in all four initialisers. The Name members
// become Qt object names.
struct TPageSpec {
  const char* DevicesName;
  const char* DevicesCaption;
  bool Multi;
  const char* CountName;
  const char* CountCaption;
  int CountMin, CountMax;
  const char* LengthName;
  const char* LengthCaption;
  int LengthMin, LengthMax;
  const char* LatencyName;
  int LatencyMin, LatencyMax;
  const char* IntervalName;
  const char* ResolutionName;
  int ResolutionMin;
  const char* RateName;
  const char* BufferGroup;
  const char* FormatGroup;
};

// Builds a page: the device list on the left, the buffer, timer and format
// groups on the right; the readout labels go below.
QWidget* BuildPage(const TPageSpec& S, TAudioSetupPage& P, QWidget* Extra) {
  // The page starts without a parent; the tab widget takes it over in addTab. P receives pointers
  // to the widgets, but not Channels and Bits, which the caller adds where a page has them.
  auto* page = new QWidget;
  auto* row = new QHBoxLayout(page);
  auto* devices = new QGroupBox(QString::fromLatin1(S.DevicesCaption));
  auto* dl = new QVBoxLayout(devices);
  P.Devices = new QListWidget;
  P.Devices->setObjectName(S.DevicesName);
  P.Devices->setSelectionMode(S.Multi ? QAbstractItemView::MultiSelection
                                      : QAbstractItemView::SingleSelection);
  dl->addWidget(P.Devices);
  row->addWidget(devices, 1);
  auto* right = new QVBoxLayout;
  auto* buffers = new QGroupBox(QString::fromLatin1(S.BufferGroup));
  auto* bg = new QGridLayout(buffers);
  P.Count = NumberField(page, S.CountName, S.CountMin, S.CountMax);
  P.Length = NumberField(page, S.LengthName, S.LengthMin, S.LengthMax);
  P.Latency = NumberField(page, S.LatencyName, S.LatencyMin, S.LatencyMax);
  AddRow(bg, S.CountCaption, P.Count);
  AddRow(bg, S.LengthCaption, P.Length);
  AddRow(bg, "Latency Offset", P.Latency);
  right->addWidget(buffers);
  auto* timer = new QGroupBox(QStringLiteral("Poll Timer"));
  auto* tg = new QGridLayout(timer);
  P.Interval = NumberField(page, S.IntervalName, 1, 100);
  P.Resolution = NumberField(page, S.ResolutionName, S.ResolutionMin, 50);
  AddRow(tg, "Interval", P.Interval);
  AddRow(tg, "Resolution", P.Resolution);
  right->addWidget(timer);
  auto* format = new QGroupBox(QString::fromLatin1(S.FormatGroup));
  auto* fg = new QGridLayout(format);
  // The rate list stays empty here, as the two dialogs fill it from different sources.
  P.Rate = new QComboBox;
  P.Rate->setObjectName(S.RateName);
  AddRow(fg, "Rate", P.Rate);
  format->setProperty("grid", QVariant::fromValue<void*>(fg));
  right->addWidget(format);
  if (Extra) right->addWidget(Extra);
  row->addLayout(right);
  // Keeps the format grid reachable through the page, so that the caller can append its own rows
  // with FormatGrid.
  page->setProperty("formatGrid", QVariant::fromValue<void*>(fg));
  return page;
}

// Works only for a page made by BuildPage, which stored the pointer; on another widget the
// property is missing and the result is null.
QGridLayout* FormatGrid(QWidget* Page) {
  return static_cast<QGridLayout*>(Page->property("formatGrid").value<void*>());
}

// The order of Items matters: the callers translate the current index, not the text, into channels
// or bits.
QComboBox* Combo(const char* Name, std::initializer_list<const char*> Items, QGridLayout* Grid,
                 const char* Caption) {
  auto* c = new QComboBox;
  c->setObjectName(Name);
  for (const char* i : Items) c->addItem(QString::fromLatin1(i));
  AddRow(Grid, Caption, c);
  return c;
}

// The label stays blank until the first RefreshReadouts.
QLabel* Readout(const char* Name, QVBoxLayout* Box) {
  auto* l = new QLabel;
  l->setObjectName(Name);
  Box->addWidget(l);
  return l;
}

QWidget* AboutPage(const char* Title, const char* Text) {
  auto* w = new QWidget;
  auto* l = new QVBoxLayout(w);
  auto* t = new QLabel(QString::fromLatin1(Title));
  QFont f = t->font();
  f.setBold(true);
  t->setFont(f);
  l->addWidget(t);
  auto* b = new QLabel(QString::fromLatin1(Text));
  b->setWordWrap(true);
  l->addWidget(b);
  // The stretch keeps both labels at the top of the tab.
  l->addStretch();
  return w;
}

}  // namespace

// Loads nothing yet: Setup ends in RefreshReadouts, which writes to labels that only the derived
// constructors create, so they call it themselves.
TAudioDriverSetupDialog::TAudioDriverSetupDialog(TKQListAudioDriver* Driver, QWidget* Parent)
    : QDialog(Parent), FDriver(Driver) {
  FPages = new QTabWidget(this);
  FPages->setObjectName("tnbDevices");
}

Integer TAudioDriverSetupDialog::InputChannelsChoice() const {
  // Index 0 is mono. Any other state counts as stereo, including no selection and a page without a
  // channel combo.
  return FIn.Channels && FIn.Channels->currentIndex() == 0 ? 1 : 2;
}

// Gives 0 when there is no usable choice, which WriteList takes as a request to keep the current
// rate.
int TAudioDriverSetupDialog::Rate(const TAudioSetupPage& P) { return ComboInt(P.Rate, 0); }

// Keeps the latency at least three buffers below the buffer count, but never under 1. With a count
// of 10 a latency of 9 becomes 7; with a count of 4 it can only be 1. The rule runs only for pages
// that ask for it and only when one of these two fields has changed.
void TAudioDriverSetupDialog::ApplyLatencyRule(TAudioSetupPage& P, TAudioEdit* Changed) {
  if (!P.LatencyRule || FLoading || (Changed != P.Count && Changed != P.Latency)) return;
  const int count = P.Count->IntValue();
  if (P.Latency->IntValue() >= count - 3) P.Latency->SetValue(std::max(count - 3, 1));
}

// Call this after the page's combos exist, because the pointers are read now. The handlers keep a
// reference to P, which has to live as long as the dialog; FIn and FOut are passed for it.
void TAudioDriverSetupDialog::Wire(TAudioSetupPage& P) {
  for (TAudioEdit* e : {P.Count, P.Length, P.Latency, P.Interval, P.Resolution})
    connect(e, &TAudioEdit::OnChange, this, [this, &P](TAudioEdit* s) {
      // The rule goes first so that the readouts show the corrected latency.
      ApplyLatencyRule(P, s);
      if (!FLoading) RefreshReadouts();
    });
  for (QComboBox* c : {P.Rate, P.Channels, P.Bits})
    if (c) connect(c, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLoading) RefreshReadouts();
      });
}

void TAudioDriverSetupDialog::Setup() {
  // Each SetValue below could fire a change handler; the flag keeps the latency rule from judging
  // a new count against an old latency.
  FLoading = true;
  struct Side {
    TAudioSetupPage& P;
    TKQAudioDevices* L;
  };
  for (Side s : {Side{FOut, FDriver->OutputDevices()}, Side{FIn, FDriver->InputDevices()}}) {
    FillDeviceList(s.P.Devices, s.L);
    // A driver may lack one direction; that page then keeps its initial field values.
    if (s.L == nullptr) continue;
    s.P.Count->SetValue(s.L->BufferCount());
    s.P.Length->SetValue(s.L->BufferLength());
    s.P.Latency->SetValue(s.L->LatencyBuffers());
    // The stored names are crosswise: TIMER_RESOLUTION is the period.
    s.P.Interval->SetValue(s.L->TimerResolution());
    s.P.Resolution->SetValue(s.L->TimerInterval());
    SelectText(s.P.Rate, QString::number(s.L->GetFormat()->nSamplesPerSec));
  }
  FLoading = false;
  // This has to follow the reset of FLoading, since the rule does nothing while loading. It
  // corrects a stored latency that is too close to the buffer count as soon as the dialog opens.
  for (TAudioSetupPage* p : {&FIn, &FOut})
    if (p->LatencyRule) ApplyLatencyRule(*p, p->Count);
  RefreshReadouts();
  FPages->setCurrentIndex(0);
}

// Writes one page back to its device list; a null list is skipped. Channels and bits come from the
// caller because the output has fixed ones.
void TAudioDriverSetupDialog::WriteList(const TAudioSetupPage& P, TKQAudioDevices* L, Word Channels,
                                        Word Bits) {
  if (L == nullptr) return;
  WriteSelection(P.Devices, L);
  const int rate = Rate(P);
  if (rate > 0) {
    L->SetFormat(Channels, Cardinal(rate), Bits);
    L->SetSampleRate(rate, 1);
  } else {
    // No rate was chosen, so the list's present rate goes back in with the new channels and bits.
    L->SetFormat(Channels, L->GetFormat()->nSamplesPerSec, Bits);
  }
  L->SetBufferLength(P.Length->IntValue());
  L->SetBufferCount(P.Count->IntValue());
  L->SetLatencyBuffers(P.Latency->IntValue());
  // Crosswise again, mirroring Setup, so that an unchanged page writes back what it has read.
  L->SetTimerResolution(P.Interval->IntValue());
  L->SetTimerInterval(P.Resolution->IntValue());
}

void TAudioDriverSetupDialog::OkClick() {
  // A refused validation leaves the dialog open with nothing written and the engine still running.
  if (!Validate()) return;
  TKQSoundEngine* engine = FDriver->Engine();
  // The engine is halted before the first write, so that it does not run on half-changed settings.
  // Without an engine the settings are still written.
  if (engine) engine->SuspendEngine();
  // A direction without devices keeps its stored settings, as there was nothing to choose from.
  if (FDriver->OutputDevices() && FDriver->OutputDevices()->DeviceCount() > 0) {
    WriteList(FOut, FDriver->OutputDevices(), 2, 16);
    WriteOutputExtras();
  }
  if (FDriver->InputDevices() && FDriver->InputDevices()->DeviceCount() > 0)
    WriteList(FIn, FDriver->InputDevices(), Word(InputChannelsChoice()), Word(InputBitsChoice()));
  if (engine) {
    // The order counts: the tables are rebuilt from the settings just written, then the clients
    // are told of the change, and only then does the engine resume.
    engine->BuildPortTables();
    engine->Broadcast(MakeQNMessage(0, kSENotifyDriverChanged, 0, 0, 0));
    engine->ResumeEngine();
  }
  accept();
}

// ---- Windows MME -------------------------------------------------------------

TAForm_MMESetup::TAForm_MMESetup(TKQListAudioDriver* Driver, QWidget* Parent)
    : TAudioDriverSetupDialog(Driver, Parent) {
  setObjectName("AForm_MMESetup");
  setWindowTitle(QStringLiteral("Audio Devices Setup"));
  setProperty("helpContext", 1298);
  // The output list allows one device and the input list several. The last number in each spec, 1
  // here, is the lowest poll timer resolution; the ring buffer dialog allows 0.
  const TPageSpec out = {"WaveOutLB", "Wave Out Devices", false, "aeBufCount", "Buffers", 8, 2048,
                         "aeBufSize", "Length", 22, 65536, "aeLatencyBuffers", 4, 2048,
                         "aeTimerInterval", "aeTimerResolution", 1, "cbOutputRate", "Buffers",
                         "Output Format"};
  const TPageSpec in = {"WaveInLB", "Wave In Devices", true, "aeInBufCount", "Buffers", 4, 2048,
                        "aeInBufSize", "Length", 8, 65536, "aeInLatencyBuffers", 1, 2048,
                        "aeInTimerInterval", "aeInTimerResolution", 1, "cbInputRate", "Buffers",
                        "Input Format"};
  auto* outReadouts = new QWidget;
  auto* ob = new QVBoxLayout(outReadouts);
  lblLatency = Readout("lblLatency", ob);
  lblTotalSize = Readout("lblTotalSize", ob);
  lblTotalLength = Readout("lblTotalLength", ob);
  auto* inReadouts = new QWidget;
  auto* ib = new QVBoxLayout(inReadouts);
  lblInputLatency = Readout("lblInputLatency", ib);
  lblInTotalSize = Readout("lblInTotalSize", ib);
  lblInTotalLength = Readout("lblInTotalLength", ib);
  QWidget* po = BuildPage(out, FOut, outReadouts);
  QWidget* pi = BuildPage(in, FIn, inReadouts);
  auto* ch = Combo("cbOutputChannels", {"Stereo"}, FormatGrid(po), "Channels");
  auto* bits = Combo("cbOutputBits", {"16"}, FormatGrid(po), "Bits");
  // The output is written as stereo with 16 bits whatever happens here, so these two combos only
  // display it.
  ch->setEnabled(false);
  bits->setEnabled(false);
  FIn.Channels = Combo("cbInputChannels", {"Mono", "Stereo"}, FormatGrid(pi), "Channels");
  FIn.Bits = Combo("cbInputBits", {"8", "16"}, FormatGrid(pi), "Bits");
  // Only the input latency is tied to its buffer count in this dialog.
  FIn.LatencyRule = true;
  std::vector<std::string> rates;
  FillSampleRateList(rates);
  // The rates must be in the combos before Setup, which selects the driver's current one by its
  // text.
  for (const auto& r : rates) {
    FOut.Rate->addItem(QString::fromStdString(r));
    FIn.Rate->addItem(QString::fromStdString(r));
  }
  FPages->addTab(po, QStringLiteral("Wave Out"));
  FPages->addTab(pi, QStringLiteral("Wave In"));
  FPages->addTab(AboutPage("Audio Devices",
                           "This driver plays and records through the audio servers' devices "
                           "(ALSA , JACK , PulseAudio) in queued buffers . "
                           "The driver is good for high latency playback and recording , but is faulty "
                           "at low latencies . The drivers purpose is as a last resort when other "
                           "drivers do not work . "),
                 QStringLiteral("About"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FPages);
  auto* hint = new QLabel;
  hint->setObjectName("lblHint");
  layout->addWidget(hint);
  AddDialogButtons(this, layout, true, [this] { OkClick(); });
  Wire(FOut);
  Wire(FIn);
  TKQAudioDevices* in2 = Driver->InputDevices();
  Setup();
  if (in2) {
    // Setup does not touch channels and bits, so they are loaded here, again with the handlers
    // silenced and one refresh at the end.
    FLoading = true;
    const Word c = in2->GetFormat()->nChannels;
    // A channel count other than 1 or 2 shows as no selection, which InputChannelsChoice then
    // reads as stereo.
    FIn.Channels->setCurrentIndex(c == 1 ? 0 : c == 2 ? 1 : -1);
    const Word b = in2->GetFormat()->wBitsPerSample;
    FIn.Bits->setCurrentIndex(b == 8 ? 0 : b == 16 ? 1 : -1);
    FLoading = false;
    RefreshReadouts();
  }
}

Integer TAForm_MMESetup::InputBitsChoice() const {
  // The list holds only 8 and 16; no selection counts as 16.
  return FIn.Bits->currentIndex() == 0 ? 8 : 16;
}

void TAForm_MMESetup::RefreshReadouts() {
  // The latency comes from the latency buffers alone, the totals from the whole count. With 10
  // buffers of length 512 the total length is 5120 and the size 10240 bytes, at 2 bytes per
  // sample. The products are formed in 64 bits.
  const Integer oc = FOut.Count->IntValue(), ol = FOut.Length->IntValue();
  lblLatency->setText("Latency :- " + Ms(FOut.Latency->IntValue(), ol, Rate(FOut), 2) + " ms");
  lblTotalSize->setText("Total Size :- " + Grouped(Int64(oc) * ol * 2) + " bytes");
  lblTotalLength->setText("Total Length :- " + QString::number(Int64(oc) * ol));
  const Integer ic = FIn.Count->IntValue(), il = FIn.Length->IntValue();
  lblInputLatency->setText("Latency :- " +
                           Ms(FIn.Latency->IntValue(), il, Rate(FIn), InputChannelsChoice()) + " ms");
  lblInTotalSize->setText("Total Size :- " +
                          Grouped(Int64(ic) * il * BytesPerSample(Byte(InputBitsChoice()))) + " bytes");
  lblInTotalLength->setText("Total Length :- " + QString::number(Int64(ic) * il));
}

bool TAForm_MMESetup::Validate() {
  // An empty device list skips the checks for that direction, so a machine without such devices
  // can still confirm the dialog.
  if (FOut.Devices->count() > 0) {
    const bool chosen = AnySelected(FOut.Devices);
    // A missing rate matters only once a device is chosen, and it blocks the OK. A missing device
    // merely asks.
    if (chosen && FOut.Rate->count() > 0 && FOut.Rate->currentIndex() < 0) {
      ShowSetupInfo(this, "No wave-out samplerate selected .");
      FPages->setCurrentIndex(0);
      return false;
    }
    if (!chosen && !ShowConfirmation("No wave-output device selected . Continue ?")) {
      // Brings the page in question to the front; the indexes follow the addTab order, 0 for
      // output and 1 for input.
      FPages->setCurrentIndex(0);
      return false;
    }
  }
  if (FIn.Devices->count() > 0) {
    const bool chosen = AnySelected(FIn.Devices);
    if (chosen && FIn.Rate->count() > 0 && FIn.Rate->currentIndex() < 0) {
      ShowSetupInfo(this, "You must select a samplerate for the selected wave-in device.");
      FPages->setCurrentIndex(1);
      return false;
    }
    if (!chosen && !ShowConfirmation("No wave-in devices selected . Continue ?")) {
      FPages->setCurrentIndex(1);
      return false;
    }
  }
  return true;
}

// ---- DirectSound -------------------------------------------------------------

TAForm_DirectSound::TAForm_DirectSound(TKQListAudioDriver* Driver, QWidget* Parent)
    : TAudioDriverSetupDialog(Driver, Parent) {
  setObjectName("AForm_DirectSound");
  setWindowTitle(QStringLiteral("Audio Ring Buffers Setup"));
  setProperty("helpContext", 1297);
  const TPageSpec out = {"lbOutput", "Ring Buffer Output Devices", false, "aeBufCount", "Lock Count",
                         12, 64000, "aeBufSize", "Lock Length", 1, 100, "aeLatencyBuffers", 2, 64000,
                         "aeTimerInterval", "aeTimerResolution", 0, "cbxOutputRate",
                         "Output Ring Buffer", "Output Format"};
  const TPageSpec in = {"lbInput", "Ring Buffer Input Devices", true, "aeInBufCount", "Lock Count",
                        10, 4096, "aeInBufSize", "Lock Length", 1, 32768, "aeInLatencyBuffers", 1,
                        4096, "aeInTimerInterval", "aeInTimerResolution", 0, "cbxInputRate",
                        "Input Ring Buffer", "Input Format"};
  auto* outReadouts = new QWidget;
  auto* ob = new QVBoxLayout(outReadouts);
  lblLatency = Readout("lblLatency", ob);
  lblBufferDuration = Readout("lblBufferDuration", ob);
  lblBufferLength = Readout("lblBufferLength", ob);
  lblBufferSize = Readout("lblBufferSize", ob);
  auto* inReadouts = new QWidget;
  auto* ib = new QVBoxLayout(inReadouts);
  lblInputLatency = Readout("lblInputLatency", ib);
  lblInBufferDuration = Readout("lblInBufferDuration", ib);
  lblInBufferSize = Readout("lblInBufferSize", ib);
  lblInBufferLength = Readout("lblInBufferLength", ib);
  QWidget* po = BuildPage(out, FOut, outReadouts);
  QWidget* pi = BuildPage(in, FIn, inReadouts);
  cbOutBits = Combo("cbOutBits", {"8", "16", "32"}, FormatGrid(po), "Bits");
  cbxExclusive = new QCheckBox(QStringLiteral("Exclusive"));
  cbxExclusive->setObjectName("cbxExclusive");
  // The box stays hidden and disabled, but it is loaded below and written back by
  // WriteOutputExtras, so the driver's flag survives an OK.
  cbxExclusive->setVisible(false);
  cbxExclusive->setEnabled(false);
  // rowCount puts the box in a new row under those already added.
  FormatGrid(po)->addWidget(cbxExclusive, FormatGrid(po)->rowCount(), 0);
  FIn.Bits = Combo("cbInBitrate", {"8", "16", "32"}, FormatGrid(pi), "Bits");
  FIn.Channels = Combo("cbChannels", {"Mono", "Stereo"}, FormatGrid(pi), "Channels");
  FIn.LatencyRule = true;
  // Here the output latency follows its count too, unlike in the queued buffer dialog.
  FOut.LatencyRule = true;
  for (const char* r : kDSRates) {
    FOut.Rate->addItem(QString::fromLatin1(r));
    FIn.Rate->addItem(QString::fromLatin1(r));
  }
  FPages->addTab(po, QStringLiteral("Output"));
  FPages->addTab(pi, QStringLiteral("Input"));
  FPages->addTab(AboutPage("Audio Ring Buffers", ""), QStringLiteral("About"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FPages);
  AddDialogButtons(this, layout, true, [this] { OkClick(); });
  connect(FOut.Devices, &QListWidget::itemClicked, this, [this] { RefreshReadouts(); });
  Wire(FOut);
  Wire(FIn);
  Setup();
  FLoading = true;
  if (TKQAudioDevices* o = Driver->OutputDevices()) {
    cbOutBits->setCurrentIndex(o->GetFormat()->wBitsPerSample / 8 - 1);
    cbxExclusive->setChecked(o->Exclusive());
  }
  if (TKQAudioDevices* i = Driver->InputDevices()) {
    const Word b = i->GetFormat()->wBitsPerSample;
    // An unexpected width shows as 16 bits and not as an empty choice; likewise any channel count
    // but 1 shows as stereo below.
    FIn.Bits->setCurrentIndex(b == 8 ? 0 : b == 32 ? 2 : 1);
    FIn.Channels->setCurrentIndex(i->GetFormat()->nChannels == 1 ? 0 : 1);
  }
  FLoading = false;
  RefreshReadouts();
}

// The reverse of the index mapping used when loading: 0, 1 and 2 stand for 8, 16 and 32 bits, and
// no selection gives 16.
Integer TAForm_DirectSound::InputBitsChoice() const {
  switch (FIn.Bits->currentIndex()) {
    case 0: return 8;
    case 2: return 32;
    default: return 16;
  }
}

// OkClick calls this right after the output list is written, while the engine is still suspended.
void TAForm_DirectSound::WriteOutputExtras() {
  if (TKQAudioDevices* o = FDriver->OutputDevices()) o->SetExclusive(cbxExclusive->isChecked());
}

void TAForm_DirectSound::RefreshReadouts() {
  const Integer oc = FOut.Count->IntValue(), ol = FOut.Length->IntValue();
  lblLatency->setText("Latency :- " + Ms(FOut.Latency->IntValue(), ol, Rate(FOut), 2) + " ms");
  // The duration covers the whole ring, count times length, where the latency line above covers
  // only the latency part. A count of 12 with length 50 gives 600 samples and 1200 bytes.
  lblBufferDuration->setText("Buffer Duration :- " + Ms(oc, ol, Rate(FOut), 2) + " ms");
  lblBufferLength->setText("Length (samples) :- " + QString::number(Int64(oc) * ol));
  lblBufferSize->setText("Size ( bytes ) :- " + Grouped(Int64(oc) * ol * 2));
  const Integer ic = FIn.Count->IntValue(), il = FIn.Length->IntValue();
  // The input readouts use the chosen channels and bits, while the output ones assume two channels
  // and 2 bytes.
  const Integer ch = InputChannelsChoice();
  lblInputLatency->setText("Latency :- " + Ms(FIn.Latency->IntValue(), il, Rate(FIn), ch) + " ms");
  lblInBufferDuration->setText("Total Duration :- " + Ms(ic, il, Rate(FIn), ch) + " ms");
  lblInBufferSize->setText("Size (bytes) :- " +
                           Grouped(Int64(ic) * il * BytesPerSample(Byte(InputBitsChoice()))));
  lblInBufferLength->setText("Length (Samples) :- " + QString::number(Int64(il) * ic));
}

bool TAForm_DirectSound::Validate() {
  // Asks whenever nothing is selected, and a No ends the check before the input question comes up.
  // The rate is not asked for; without one WriteList keeps the current rate.
  if (!AnySelected(FOut.Devices) && !ShowConfirmation("No output device selected ! Continue anyway ?"))
    return false;
  if (!AnySelected(FIn.Devices) && !ShowConfirmation("No input device selected ! Continue anyway ?"))
    return false;
  return true;
}

bool ShowMMESetupDialog(TKQWindowsMMDriver* Driver) {
  TAForm_MMESetup d(Driver);
  // exec blocks until the dialog closes. True means that OkClick has already written the settings;
  // after a cancel the driver is as it was.
  return d.exec() == QDialog::Accepted;
}

bool ShowDirectSoundSetupDialog(TKQDirectSoundDriver* Driver) {
  TAForm_DirectSound d(Driver);
  return d.exec() == QDialog::Accepted;
}
