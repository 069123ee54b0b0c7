/*
 * Shows how much of the processor each rack card takes, in a small tool window refreshed by a
 * timer. The constructor builds the controls and restores the saved settings, but nothing is
 * measured until Setup starts the timer. Each tick then runs Update, which reads the tick counts
 * held by the cards, turns them into a percentage of the time one audio block lasts, and fills the
 * table and summary labels. Closing the window deletes it, and the destructor saves the settings
 * for the next opening.
 */
#include "rack/ui/cpuusage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnstreams.h"
#include "foundation/base/qnsystem.h"
#include "foundation/base/qnsysutils.h"
#include "foundation/ui/controls/audioedit.h"
#include "foundation/ui/qnforms.h"
#include "foundation/ui/textfit.h"
#include "rack/rack/synth.h"

// Joined without a separator, so SystemDir has to end with one. The reader and the writer both
// take the path from here.
std::string CPUDlgSettingsPath() { return SystemDir + "Config/CPUDlg.Set"; }

// The fields carry no tags or version, so the order and widths here must match
// WriteCPUDlgSettings: period, speed, then one byte for the flag.
bool ReadCPUDlgSettings(TCPUDlgSettings& S) {
  TMemoryStream M;
  if (!FileExists(CPUDlgSettingsPath()) || !M.LoadFromFile(CPUDlgSettingsPath())) return false;
  // Read into locals first, so a file that is too short returns false with S still untouched.
  Integer Period = 0, Speed = 0;
  Byte Use = 0;
  if (!StreamReadInteger(M, Period) || !StreamReadInteger(M, Speed) || !StreamReadByte(M, Use)) return false;
  S.UpdatePeriod = Period;
  S.KnownSpeed = Speed;
  S.UseKnownSpeed = Use != 0;
  return true;
}

bool WriteCPUDlgSettings(const TCPUDlgSettings& S) {
  TMemoryStream M;
  StreamWriteInteger(M, S.UpdatePeriod);
  StreamWriteInteger(M, S.KnownSpeed);
  StreamWriteByte(M, S.UseKnownSpeed ? 1 : 0);
  return M.SaveToFile(CPUDlgSettingsPath());
}

namespace {
QString Fixed2(Double V) { return QString::fromStdString(FloatToStrF(V, 2)); }
}  // namespace

TAForm_CPUUsage::TAForm_CPUUsage(TSynth* Rack, QWidget* Parent) : QMainWindow(Parent), FRack(Rack) {
  setObjectName("TAForm_CPUUsage");
  setWindowTitle(QStringLiteral("CPU Usage"));
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  // Closing destroys the object, so it must be created with new, and pointers to it held elsewhere
  // go stale; OnDestroyed is the moment to drop them.
  setAttribute(Qt::WA_DeleteOnClose);
  setProperty("helpContext", 1061);
  auto* Central = new QWidget(this);
  setCentralWidget(Central);
  auto* L = new QVBoxLayout(Central);
  Panel1 = new QWidget(Central);
  Panel1->setObjectName("Panel1");
  auto* G = new QGridLayout(Panel1);
  // Passing nullptr as the hint leaves the label without a tooltip.
  auto MakeLabel = [&](const char* Name, const char* Caption, const char* Hint) {
    auto* Lbl = new QLabel(QString::fromLatin1(Caption), Panel1);
    Lbl->setObjectName(Name);
    if (Hint) Lbl->setToolTip(QString::fromLatin1(Hint));
    return Lbl;
  };
  lblCPUSpeed = MakeLabel("lblCPUSpeed", "CPU Speed",
                          "This is the speed the CPU was clocked at over a one second interval at application startup .");
  lblAvailSpeed = MakeLabel("lblAvailSpeed", "Resources Available", nullptr);
  lblAvailCPU = MakeLabel("lblAvailCPU", "CPU Available",
                          "This is the sum of all the CPU usage amounts , subtracted from 100 %.");
  lblUpdatePeriod = MakeLabel("lblUpdatePeriod", "Update Period (ms)", nullptr);
  lblWaveoutUsed = MakeLabel("lblWaveoutUsed", "Waveout", "This is the CPU used by the wave-out drivers");
  lblMaster = MakeLabel("lblMaster", "Master Process",
                        "This is the CPU used for getting one chunk of data from the whole synthesizer configuration. ");
  lblInternalSampler = MakeLabel("lblInternalSampler", "", "This is the CPU used by the internal sampler .");
  aeUpdatePeriod = new TAudioEdit(Panel1);
  aeUpdatePeriod->setObjectName("aeUpdatePeriod");
  aeUpdatePeriod->SetAudioEditKind(aekInteger);
  aeUpdatePeriod->SetMinValue(200);
  aeUpdatePeriod->SetMaxValue(32767);
  aeUpdatePeriod->SetIncrement(1);
  aeUpdatePeriod->SetBigIncrement(10);
  aeUpdatePeriod->SetValue(200);
  aeUpdatePeriod->setToolTip(
      QStringLiteral("Period in milliseconds before computing the cpu usage status of the synthesizer ..."));
  aeKnownSpeed = new TAudioEdit(Panel1);
  aeKnownSpeed->setObjectName("aeKnownSpeed");
  aeKnownSpeed->SetAudioEditKind(aekInteger);
  aeKnownSpeed->SetMinValue(1);
  aeKnownSpeed->SetMaxValue(1000000);
  aeKnownSpeed->SetValue(1);
  aeKnownSpeed->setToolTip(QStringLiteral("Known speed of the CPU , for example - 900 mhz"));
  cbxUseKnownSpeed = new QCheckBox(QStringLiteral("Use Known Speed"), Panel1);
  cbxUseKnownSpeed->setObjectName("cbxUseKnownSpeed");
  G->addWidget(lblCPUSpeed, 0, 0, 1, 2);
  G->addWidget(lblAvailSpeed, 1, 0);
  G->addWidget(lblAvailCPU, 1, 1);
  G->addWidget(lblUpdatePeriod, 2, 0);
  G->addWidget(aeUpdatePeriod, 2, 1);
  G->addWidget(cbxUseKnownSpeed, 3, 0);
  G->addWidget(aeKnownSpeed, 3, 1);
  G->addWidget(lblWaveoutUsed, 4, 0);
  G->addWidget(lblMaster, 4, 1);
  G->addWidget(lblInternalSampler, 5, 0, 1, 2);
  for (TAudioEdit* E : {aeUpdatePeriod, aeKnownSpeed}) {
    E->setMinimumSize(90, 21);
    E->Loaded();
  }
  L->addWidget(Panel1);
  sgCPU = new QTableWidget(1, 5, Central);
  sgCPU->setObjectName("sgCPU");
  sgCPU->verticalHeader()->hide();
  const int Widths[5] = {16, 100, 103, 49, 115};
  for (int c = 0; c < 5; ++c) sgCPU->setColumnWidth(c, Widths[c]);
  sgCPU->setEditTriggers(QAbstractItemView::NoEditTriggers);
  L->addWidget(sgCPU, 1);
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // Only a starting value: the timer is not running yet, and Setup replaces the interval with the
  // one in the edit box.
  Timer1->setInterval(250);
  connect(Timer1, &QTimer::timeout, this, [this] { Update(); });
  connect(aeUpdatePeriod, &TAudioEdit::OnChange, this,
          [this] { Timer1->setInterval(std::max(1, aeUpdatePeriod->IntValue())); });

  // Runs after the edits have their ranges and defaults, so a missing or unreadable file simply
  // leaves 200 ms and a known speed of 1 in place.
  TCPUDlgSettings S;
  if (ReadCPUDlgSettings(S)) {
    aeUpdatePeriod->SetBigIncrement(100);
    aeUpdatePeriod->SetValue(S.UpdatePeriod);
    aeKnownSpeed->SetValue(S.KnownSpeed);
    cbxUseKnownSpeed->setChecked(S.UseKnownSpeed);
  }
  resize(400, 320);
}

// The edits and the check box are child widgets, which Qt deletes later in the base class
// destructor, so their values can still be read here.
TAForm_CPUUsage::~TAForm_CPUUsage() {
  TCPUDlgSettings S;
  S.UpdatePeriod = aeUpdatePeriod->IntValue();
  S.KnownSpeed = aeKnownSpeed->IntValue();
  S.UseKnownSpeed = cbxUseKnownSpeed->isChecked();
  WriteCPUDlgSettings(S);
  // Called last, when the settings are already written; the listener gets a window that is about
  // to vanish and should only forget it.
  if (OnDestroyed) OnDestroyed(this);
}

// Must be called once after construction, or the table stays empty. The first figures appear one
// full period later, since Update is not called directly.
void TAForm_CPUUsage::Setup() {
  const Double MHz = VornaApp ? static_cast<Double>(VornaApp->CpuMHz.load()) : 0.0;
  lblCPUSpeed->setText("CPU clocked at " + Fixed2(MHz) + " mHz (+/- 10mhz)");
  // At least 1 ms, because a Qt timer with interval 0 fires on every pass of the event loop.
  Timer1->setInterval(std::max(1, aeUpdatePeriod->IntValue()));
  Timer1->start();
  sgCPU->setHorizontalHeaderLabels({QString(), "Tonecell", "Class", "CPU%", QString()});
  WidenSectionsToHeaders(sgCPU->horizontalHeader());
}

// Items are created on first use and then reused on later ticks. The table owns them and deletes
// them when setRowCount drops their row.
void TAForm_CPUUsage::SetCell(int Row, int Col, const QString& Text) {
  QTableWidgetItem* I = sgCPU->item(Row, Col);
  if (!I) {
    I = new QTableWidgetItem;
    sgCPU->setItem(Row, Col, I);
  }
  I->setText(Text);
}

void TAForm_CPUUsage::Update() {
  if (!FRack) return;
  const Integer Count = FRack->CardCount();
  // Row 0 of the stored grid is its heading row; the table's own header
  // plays that part, so card r sits in table row r - 1.
  sgCPU->setRowCount(Count);
  // Clock in GHz: the user's figure is in MHz, so 900 becomes 0.9. Without the application object
  // it is 0, which makes the shares below 0 instead of dividing by zero.
  const Double C = cbxUseKnownSpeed->isChecked() ? aeKnownSpeed->IntValue() * 0.001
                                                 : (VornaApp ? static_cast<Double>(VornaApp->CpuGHz) : 0.0);
  // GHz times milliseconds gives the millions of clock cycles available in one block. At 2 GHz and
  // a 10 ms block, B is 20 and S is 5, so a card that used 1,000,000 ticks gets 1.0 * 5 = 5 %.
  const Double B = C * FRack->GetBlockMs();
  // Without a clock there is no budget to share out.
  const Double S = B > 0 ? 100.0 / B : 0.0;
  // The card, master and stream timings are taken at different moments, so
  // a difference of them can fall below zero or a sum pass 100; a share
  // outside 0..100 says nothing to the user.
  auto Share100 = [](Double P) { return Fixed2(std::clamp<Double>(P, 0.0, 100.0)); };
  Double Sum = 0, Free = 100, Wave = 0, MasterProcess = 0;
  int MasterRow = -1;
  for (Integer i = 0; i < Count; ++i) {
    TToneCell* Card = FRack->CardOfSlot(i);
    // The row index follows the slot, not the number of cards found, so a slot without a card does
    // not shift the ones after it.
    if (!Card) continue;
    const int Row = i;
    SetCell(Row, 0, QString::number(i + 1));
    SetCell(Row, 1, QString::number(Card->FCardID) + "-" + AnsiToQString(Card->FLabel));
    SetCell(Row, 2, AnsiToQString(Card->FName));
    const Double Share = Card->FBlockTicks * 0.000001 * S;
    SetCell(Row, 3, Share100(Share) + "%");
    // The master's figures are set aside instead of joining Sum, because its table cell is worked
    // out from the other cards' total after the loop.
    if (Card->CardKind() == kCardKindMaster) {
      Wave = B > 0 ? 100.0 / B * (Card->FStreamTicks * 0.001 * 0.001) : 0.0;
      MasterProcess = C > 0 ? 100.0 / C * (Card->FBlockTicks * 0.001 * 0.001) : 0.0;
      MasterRow = Row;
    } else {
      Sum += Share;
    }
    Free -= Share;
  }
  lblAvailCPU->setText("CPU % Free = " + Share100(Free));
  lblMaster->setText("Master process = " + Share100(MasterProcess));
  lblWaveoutUsed->setText("Waveout % Used = " + Share100(Wave));
  // Has to wait for the loop's end, when Sum covers all the other cards. It overwrites the share
  // written earlier: with a master process of 12 and a Sum of 9 the cell shows 3 %.
  if (MasterRow >= 0) SetCell(MasterRow, 3, Share100(MasterProcess - Sum) + "%");
  Double Sampler = 0;
  // The hidden slot's card is read separately and shown only in its own label; this value is not
  // added to Sum or taken from Free.
  if (TToneCellSlot* H = FRack->HiddenSlot())
    if (TToneCell* Card = CardOf(H->Card)) Sampler = Card->FBlockTicks * 0.000001 * S;
  lblInternalSampler->setText("Sampler :- " + Share100(Sampler) + "%");
}
