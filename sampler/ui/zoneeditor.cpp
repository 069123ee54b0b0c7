// The zone editor of the sampler window's "Instruments" page: the zone list,
// its commands and one control per zone field. A control change writes
// into every selected zone under the application lock and tells the cards
// which parameter changed (card message 8021).
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmessages.h"
#include "foundation/ui/controls/audioedit.h"
#include "foundation/ui/qnforms.h"
#include "rack/rack/synth.h"
#include "rack/ui/rackdialogs.h"
#include "sampler/files/samplerdialogs.h"
#include "sampler/files/wavefile.h"
#include "sampler/model/sampler.h"
#include "sampler/model/samplermessages.h"
#include "sampler/ui/envgraph.h"
#include "sampler/ui/samplerwindow.h"
#include "sampler/ui/zonecontrols.h"
#include "sequencer/song/sequencer.h"

namespace {

// Decodes the item text byte for byte as Latin-1; the caller cuts it at each '|' into the entries
// of the combo box.
QString Items(const char* Joined) { return QString::fromLatin1(Joined); }

}  // namespace

// Builds one tab per page name and fills it from the rows of that page. Host must really be a
// QTabWidget, as the cast does not check. The control lists are appended to and not cleared, so a
// second call would register a second set of controls.
void TAForm_Sampler::BuildZonePages(QWidget* Host) {
  auto* Tabs = static_cast<QTabWidget*>(Host);
  // One help number per page, by position in ZonePageNames: twelve for twelve pages, with the
  // filters sharing one and the LFOs another. A page added there without a number here would read
  // past the end.
  const int Help[] = {1343, 1344, 1345, 1346, 1346, 1347, 1347, 1347, 1348, 1349, 1350, 1351};
  int PageNo = 0;
  for (const char* PageName : ZonePageNames()) {
    auto* Page = new QWidget;
    Page->setObjectName(QString("PG_") + PageName);
    Page->setProperty("HelpContext", Help[PageNo++]);
    auto* V = new QVBoxLayout(Page);
    auto* Grid = new QGridLayout;
    V->addLayout(Grid);
    // The name is text and has no row in the table, so its edit is built by hand. Its tag 163 is
    // what tbiVolChange recognizes it by.
    if (std::string(PageName) == "Main") {
      lblUsingSample = new QLabel("Sample -> ", Page);
      lblUsingSample->setObjectName("lblUsingSample");
      edtISampleName = new QLineEdit(Page);
      edtISampleName->setObjectName("edtISampleName");
      edtISampleName->setMaxLength(64);
      edtISampleName->setProperty("tag", 163);
      Grid->addWidget(lblUsingSample, 0, 0, 1, 3);
      Grid->addWidget(new QLabel("Name", Page), 1, 0);
      Grid->addWidget(edtISampleName, 1, 1, 1, 2);
      // textEdited comes from typing only, not from setText, so loading a zone does not write its
      // name back.
      connect(edtISampleName, &QLineEdit::textEdited, this, [this] { tbiVolChange(edtISampleName); });
    }
    // On the Main page the two rows filled above are already taken, so the table's controls start
    // at row 2.
    int Row = Grid->rowCount();
    int Col = 0;
    for (const TZoneControlDef& D : ZoneControlDefs()) {
      if (std::string(D.Page) != PageName) continue;
      QWidget* Control = nullptr;
      QLabel* Caption = nullptr;
      switch (D.Kind) {
        case TZoneKind::Slider: {
          auto* S = new QSlider(Qt::Horizontal, Page);
          S->setRange(D.Min, D.Max);
          S->setMinimumWidth(120);
          // valueChanged also fires when the program moves the slider, so loading relies on
          // FUpdating to keep the handler quiet.
          connect(S, &QSlider::valueChanged, this, [this, S] { tbiVolChange(S); });
          Control = S;
          break;
        }
        case TZoneKind::Edit:
        case TZoneKind::NoteEdit: {
          auto* E = new TAudioEdit(Page);
          E->SetAudioEditKind(D.Kind == TZoneKind::NoteEdit ? aekNote : aekInteger);
          E->SetMinValue(D.Min);
          E->SetMaxValue(D.Max);
          E->setMinimumWidth(70);
          E->Loaded();
          connect(E, &TAudioEdit::OnChange, this, [this](TAudioEdit* Sender) { tbiVolChange(Sender); });
          Control = E;
          break;
        }
        case TZoneKind::Check: {
          auto* C = new QCheckBox(D.Caption, Page);
          // clicked, unlike toggled, is not sent by setChecked, so only the user's own click gets
          // to the handler.
          connect(C, &QCheckBox::clicked, this, [this, C] { tbiVolChange(C); });
          Control = C;
          break;
        }
        case TZoneKind::Combo: {
          auto* C = new QComboBox(Page);
          C->addItems(Items(D.Items).split('|'));
          // activated is sent for a choice by the user, not for setCurrentIndex.
          connect(C, &QComboBox::activated, this, [this, C] { tbiVolChange(C); });
          Control = C;
          break;
        }
      }
      Control->setObjectName(D.Name);
      Control->setProperty("tag", D.Tag);
      // Keeps the address of the table row, which holds because the table is static and constant.
      // Loading, labelling and the change handler all go through this list.
      FZoneControls.emplace_back(Control, &D);
      // A check box carries its caption itself, so its first grid column stays empty.
      if (D.Kind != TZoneKind::Check) {
        Caption = new QLabel(D.Caption, Page);
        Grid->addWidget(Caption, Row, Col);
      }
      Grid->addWidget(Control, Row, Col + 1);
      if (D.Label) {
        auto* L = new QLabel(Page);
        L->setObjectName(QString("lbl_") + D.Name);
        L->setProperty("tag", kValueLabelTag);
        L->setMinimumWidth(110);
        // Ties the label to its control, so that UpdateZoneLabels can find it without a search by
        // name.
        Control->setProperty("valueLabel", QVariant::fromValue<QObject*>(L));
        FZoneLabels.push_back(L);
        Grid->addWidget(L, Row, Col + 2);
      }
      // Two columns of controls on the crowded pages.
      if (++Row > 11) {
        // Row 11 is the last one used; the next control starts at row 2, three columns on, past
        // caption, control and label. Env1 with its 17 rows starts at row 1, so it puts 11 in the
        // first block and 6 in the second.
        Row = 2;
        Col += 3;
      }
    }
    if (std::string(PageName) == "Env1" || std::string(PageName) == "Env2") {
      auto* G = new TSamplerInstrEnvGraph(Page);
      G->setObjectName(std::string(PageName) == "Env1" ? "env1Graph" : "env2Graph");
      G->setMinimumHeight(90);
      (std::string(PageName) == "Env1" ? env1Graph : env2Graph) = G;
      // The stretch factor gives the graph the height left over; the other pages get an empty
      // stretch, which keeps their controls at the top.
      V->addWidget(G, 1);
    } else {
      V->addStretch();
    }
    Tabs->addTab(Page, PageName);
  }
}

// Finds a control by its table name, or null. The name edit is not in the list and so is not found
// here.
QWidget* TAForm_Sampler::ZoneControl(const char* Name) const {
  for (const auto& [W, D] : FZoneControls)
    if (std::string(D->Name) == Name) return W;
  return nullptr;
}

// Row numbers of the list serve as zone indexes, so list and instrument must be in the same order.
// The result is ascending, which the sequential commands use for their numbering.
std::vector<Integer> TAForm_Sampler::SelectedZones() const {
  std::vector<Integer> R;
  for (Integer I = 0; I < lbISamples->count(); ++I)
    if (lbISamples->item(I)->isSelected()) R.push_back(I);
  return R;
}

// The zone of the current row, which need not be the whole selection: the controls show this one,
// while changes go to all selected zones. The instrument keeps ownership, so the pointer must not
// be kept across a change of the zone list.
TSamplerZone* TAForm_Sampler::CurrentZone() const {
  TSamplerInstrument* I = Sampler() ? Sampler()->InstrumentAt(SelectedBank(), SelectedInstrument()) : nullptr;
  const Integer Z = lbISamples->currentRow();
  // The list may still show rows of an earlier state, so the row is checked against the zones that
  // exist now.
  if (I == nullptr || Z < 0 || Z >= static_cast<Integer>(I->Zones.size())) return nullptr;
  return I->Zones[size_t(Z)].get();
}

// Turning the controls off also clears the shown texts; turning them on loads nothing, so a call
// to LoadZone has to follow for them to show the zone.
void TAForm_Sampler::EnableZoneControls(bool Enable) {
  for (const auto& [W, D] : FZoneControls) W->setEnabled(Enable);
  edtISampleName->setEnabled(Enable);
  if (!Enable) ClearZoneControls();
}

// Empties labels, name and graphs. Sliders and the other table controls keep their positions.
void TAForm_Sampler::ClearZoneControls() {
  ++FUpdating;
  for (QLabel* L : FZoneLabels) L->clear();
  edtISampleName->clear();
  lblUsingSample->setText("Sample -> ");
  env1Graph->Clear();
  env2Graph->Clear();
  --FUpdating;
}

// Loading and labelling only read the zone (the GUI thread is its only
// writer): no lock.
void TAForm_Sampler::LoadZone() {
  TSamplerZone* Z = CurrentZone();
  if (Z == nullptr) return;
  // A counter and not a flag, so that nested updates do not release each other early. Without it,
  // each setValue below would run tbiVolChange and write this zone's rounded positions into every
  // selected zone.
  ++FUpdating;
  for (const auto& [W, D] : FZoneControls) {
    const Integer Pos = ZonePositionFromField(D->Conv, D->Field.Get(*Z));
    if (auto* S = qobject_cast<QSlider*>(W))
      S->setValue(Pos);
    else if (auto* E = qobject_cast<TAudioEdit*>(W)) {
      // The zone's own loop points range over its sample's frames.
      if (D->Tag == 253 || D->Tag == 254) E->SetMaxValue(Z->SampleRef ? Z->SampleRef->Frames() : 8);
      // Set after the upper limit, which for the loop points has just been fitted to this zone's
      // sample.
      E->SetValue(Pos);
    } else if (auto* C = qobject_cast<QCheckBox*>(W))
      C->setChecked(Pos != 0);
    else if (auto* C = qobject_cast<QComboBox*>(W))
      C->setCurrentIndex(Pos);
  }
  edtISampleName->setText(AnsiToQString(Z->Name.Str()));
  lblUsingSample->setText("Sample -> " + (Z->SampleRef ? AnsiToQString(Z->SampleRef->Name.Str()) : QString()));
  --FUpdating;
  // Labels come last, when all controls stand at this zone's values; they read the zone and not
  // the controls.
  UpdateZoneLabels();
}

// Refreshes the value labels and the envelope graph of the page on top. It changes no control, so
// it cannot start another round of tbiVolChange.
void TAForm_Sampler::UpdateZoneLabels() {
  const TSamplerZone* Z = CurrentZone();
  if (Z == nullptr) return;
  QWidget* Page = PG_InstrSample->currentWidget();
  for (const auto& [W, D] : FZoneControls) {
    if (D->Label == nullptr) continue;
    // Only the active page's labels, and the Main page's always.
    if (W->parentWidget() != Page && std::string(D->Page) != "Main") continue;
    if (auto* L = qobject_cast<QLabel*>(W->property("valueLabel").value<QObject*>())) {
      L->setText(AnsiToQString(D->Label(*Z)));
      // The column grows to the widest value shown at the font in use and
      // stays there, so it does not jump as a control moves.
      const int Need = L->fontMetrics().horizontalAdvance(L->text()) + 2 * L->margin() + 2;
      // With a minimum of 110 and a text that needs 132 the label grows to 132; a later text that
      // needs 90 leaves it there.
      if (Need > L->minimumWidth()) L->setMinimumWidth(Need);
    }
  }
  // Hands one envelope to a graph. Most of the thirteen arguments are integers of one type, so two
  // in the wrong order would compile; both calls below must follow this order.
  auto Push = [](TSamplerInstrEnvGraph* G, Integer Wait, Integer A, Integer H0, Integer D, Integer H, Integer A2,
                 Integer D2, Integer H2, Single S, Integer R, Byte Log, Byte SOn, Byte Db) {
    G->SetWait(Wait);
    G->SetAttack(A);
    G->SetHold0(H0);
    G->SetDecay(D);
    G->SetHold(H);
    G->SetAttack2(A2);
    G->SetDecay2(D2);
    G->SetHold2(H2);
    G->SetSustain(S);
    G->SetRelease(R);
    G->SetLogCount(Log);
    G->SetShowSustain(SOn);
    G->SetDbLog(Db);
  };
  if (Page == env1Graph->parentWidget())
    Push(env1Graph, Z->Env1Wait, Z->Env1Attack, Z->Env1Hold0, Z->Env1Decay, Z->Env1Hold, Z->Env1Attack2,
         Z->Env1Decay2, Z->Env1Hold2, Z->Env1Sustain, Z->Env1Release, Z->Env1Log, Z->Env1SustainOn, Z->Env1dBLog);
  if (Page == env2Graph->parentWidget())
    Push(env2Graph, Z->Env2Wait, Z->Env2Attack, Z->Env2Hold0, Z->Env2Decay, Z->Env2Hold, Z->Env2Attack2,
         Z->Env2Decay2, Z->Env2Hold2, Z->Env2Sustain, Z->Env2Release, Z->Env2Log, Z->Env2SustainOn, Z->Env2dBLog);
}

// The one handler behind all zone controls and the name edit. It finds the table row by the
// sender, converts the position once and stores the same value in each selected zone. For the
// filter 1 Q slider at 250, tag 91, each of them gets 0.25 and the label then reads 25 percent.
void TAForm_Sampler::tbiVolChange(QObject* Sender) {
  TSampler* S = Sampler();
  if (FUpdating > 0 || S == nullptr) return;
  const Integer Bank = SelectedBank(), Instr = SelectedInstrument();
  TSamplerBank* B = S->BankAt(Bank);
  if (B == nullptr) return;
  const Integer Tag = Sender->property("tag").toInt();
  // Stays null for the name edit, which has no row; the code below then goes by the tag alone.
  const TZoneControlDef* Def = nullptr;
  for (const auto& [W, D] : FZoneControls)
    if (W == Sender) Def = D;
  Integer Position = 0;
  if (auto* Sl = qobject_cast<QSlider*>(Sender))
    Position = Sl->value();
  else if (auto* E = qobject_cast<TAudioEdit*>(Sender))
    Position = E->IntValue();
  else if (auto* C = qobject_cast<QCheckBox*>(Sender))
    Position = C->isChecked() ? 1 : 0;
  else if (auto* C = qobject_cast<QComboBox*>(Sender))
    Position = C->currentIndex();
  const std::string NameText = QStringToAnsi(edtISampleName->text()).substr(0, 64);
  const std::vector<Integer> Zones = SelectedZones();
  // The value is worked out before the lock; under it only stores and the
  // cards' note of the change.
  const double Value = Def ? ZoneFieldFromPosition(Def->Conv, Position) : 0;
  {
    TAppLockGuard Lock;
    // Looked up under the lock, so that the zones written to are those the instrument has at this
    // moment.
    TSamplerInstrument* I = S->InstrumentAt(Bank, Instr);
    if (I != nullptr) {
      for (Integer K : Zones) {
        // Rows that have no zone behind them are skipped rather than ending the loop, so the rest
        // of the selection is still written.
        if (K < 0 || K >= static_cast<Integer>(I->Zones.size())) continue;
        TSamplerZone& Z = *I->Zones[size_t(K)];
        if (Tag == 163) {
          Z.Name.Assign(NameText);
        } else if (Def) {
          Def->Field.Set(Z, Value);
          // The own loop stays within the zone's sample, as the voices
          // expect it.
          if (Tag == 253 || Tag == 254) ClampZoneLoop(Z);
        }
        B->Modified = 1;
      }
      if (Tag == 163 && !I->Zones.empty()) {
        const Integer Row = lbISamples->currentRow();
        if (Row >= 0 && Row < lbISamples->count()) lbISamples->item(Row)->setText(AnsiToQString(NameText));
      }
    }
    // Sent while the lock is still held, so the store and the news of it belong together. Bank,
    // instrument and tag travel as Singles, which hold such small whole numbers exactly.
    if (TSynth* R = Synth())
      R->BroadcastMessage(kSamplerZoneEditedMessage, SingleToMessageParam(0), SingleToMessageParam(Bank),
                          SingleToMessageParam(Instr), SingleToMessageParam(static_cast<Single>(Tag)));
  }
  UpdateZoneLabels();
}

// ---- Zone commands --------------------------------------------------------------------

void TAForm_Sampler::btnAddSampleClick() {
  TSampler* S = Sampler();
  const Integer Bank = SelectedBank(), Instr = SelectedInstrument();
  if (S == nullptr || Bank < 0) return;
  if (Instr < 0) {
    ShowInfoMessage("Must select an instrument!");
    return;
  }
  TSamplerBank* B = S->BankAt(Bank);
  if (B == nullptr) {
    ShowInfoMessage("That is an empty bank !");
    return;
  }
  if (B->Samples.empty()) return;
  std::vector<std::string> Names;
  for (const auto& Smp : B->Samples) Names.push_back(Smp->Name.Str());
  // The sample chooser is a hook that may be unset; it then counts as nothing chosen and the
  // command ends without a change.
  const auto& Choose = SamplerDialogs().ChooseSamples;
  const std::vector<Integer> Rows = Choose ? Choose("", Names, 0) : std::vector<Integer>{};
  if (Rows.empty()) return;
  // Taken before the refresh below, which may rebuild the list and lose the current row.
  const Integer Previous = lbISamples->currentRow();
  Integer Added = 0;
  {
    TPause Pause(*this);
    S->NewInstrument(Bank, Instr);
    for (Integer Row : Rows) {
      if (Row < 0 || Row >= static_cast<Integer>(B->Samples.size())) continue;
      const TSamplerSample& Smp = *B->Samples[size_t(Row)];
      TSamplerZone Z = MakeDefaultZone();
      Z.SampleId = Smp.Id;
      Z.Name.Assign(Smp.Name.Str());
      // A negative result means that the zone was not added; only those added count for the
      // preview message at the end.
      if (S->AddZone(Bank, Instr, Z) >= 0) ++Added;
    }
    MarkModified();
  }
  RefreshFromSampler();
  if (lbISamples->count() > 0) {
    lbISamples->clearSelection();
    // Goes back to the former row if it still exists, otherwise to the first: with no row before,
    // Previous is -1 and row 0 is taken.
    lbISamples->setCurrentRow(Previous >= 0 && Previous < lbISamples->count() ? Previous : 0);
    LoadZone();
  }
  if (Added > 0) SendPreviewSelection();
}

void TAForm_Sampler::btnRemoveSampleClick() {
  TSampler* S = Sampler();
  if (S == nullptr || !ShowConfirmation("Delete sample/s from instrument ?")) return;
  const std::vector<Integer> Zones = SelectedZones();
  if (Zones.empty()) return;
  {
    TPause Pause(*this);
    // All indexes go in one call, so they all refer to the list as it is now; removing one by one
    // would shift the later ones.
    if (S->RemoveZones(SelectedBank(), SelectedInstrument(), Zones)) MarkModified();
  }
  SendPreviewSelection();
  RefreshFromSampler();
  AllNotesOff();
}

void TAForm_Sampler::btnDuplicateISampleClick() {
  TSampler* S = Sampler();
  const std::vector<Integer> Zones = SelectedZones();
  if (S == nullptr || lbISamples->currentRow() < 0 || Zones.empty()) return;
  bool Any = false;
  {
    TPause Pause(*this);
    // Each call works on the list as the previous ones left it.
    for (Integer K : Zones) Any = S->DuplicateZone(SelectedBank(), SelectedInstrument(), K) || Any;
  }
  if (!Any) return;
  RefreshFromSampler();
  SendPreviewSelection();
  MarkModified();
}

void TAForm_Sampler::MoveZones(bool Down) {
  TSampler* S = Sampler();
  const std::vector<Integer> Zones = SelectedZones();
  if (S == nullptr || Zones.empty()) return;
  const Integer Step = Down ? 1 : -1;
  const Integer Old = lbISamples->currentRow();
  bool Any = false;
  {
    TPause Pause(*this);
    // The third argument is true for a move up, hence the negation. As in the duplicate command,
    // the call comes before Any so that it runs for each zone.
    for (Integer K : Zones) Any = S->MoveZone(SelectedBank(), SelectedInstrument(), !Down, K) || Any;
  }
  if (!Any) return;
  S->Changed();
  // The current row follows the zone: the old index plus the step.
  const Integer Next = Old + Step;
  // At either end of the list the step would leave it, and the current row then stays.
  if (Next >= 0 && Next < lbISamples->count()) lbISamples->setCurrentRow(Next);
  RefreshFromSampler();
  SendPreviewSelection();
  AllNotesOff();
  MarkModified();
}

// Runs Edit on each selected zone under the application lock, with a running number 0, 1, 2 that
// counts edited zones and is not the row. Edit should be brief and open no dialog; the commands
// below ask their questions first. The lock is released before the refresh, which takes it again
// itself.
void TAForm_Sampler::EditSelectedZones(const std::function<void(TSamplerZone&, Integer)>& Edit) {
  {
    TAppLockGuard Lock;
    TSamplerInstrument* I = Sampler() ? Sampler()->InstrumentAt(SelectedBank(), SelectedInstrument()) : nullptr;
    if (I == nullptr) return;
    Integer Order = 0;
    for (Integer Z : SelectedZones())
      if (Z < static_cast<Integer>(I->Zones.size())) Edit(*I->Zones[size_t(Z)], Order++);
  }
  RefreshAfterZoneEdit();
}

// Gives the selected zones adjoining key ranges, in list order. With start 60 and increment 12 the
// first gets 60 .. 71 and the second 72 .. 83; with increment 1 each zone gets a single key.
// Cancelling either question leaves the zones as they were.
void TAForm_Sampler::NumberZonesSequentially() {
  Integer Start = 60, Inc = 1;
  if (!AskIntegerValue("Start Pitch", "60 = C5", 60, Start)) return;
  if (Start < 0 || Start > 127) {
    ShowErrorMessage("Valid range is 0 .. 127");
    return;
  }
  if (!AskIntegerValue("Increment", "Default=1", 1, Inc)) return;
  if (Inc == 0) {
    ShowErrorMessage("Increment invalid");
    return;
  }
  // Key ranges wrap as bytes, as they are stored.
  EditSelectedZones([Start, Inc](TSamplerZone& Z, Integer N) {
    const Integer K = Start + N * Inc;
    Z.KeyMin = static_cast<Byte>(K);
    Z.KeyMax = static_cast<Byte>(Inc > 0 ? K + Inc - 1 : K + Inc + 1);
  });
}

// Sets the tuning outright, from the start value on: 60 with increment 2 gives 60, 62, 64. An
// increment of 0 is refused, as it would tune all zones alike.
void TAForm_Sampler::TuneZonesSequentially() {
  Integer Start = 60, Inc = 1;
  if (!AskIntegerValue("Start Pitch", "60 = C5", 60, Start)) return;
  if (!AskIntegerValue("Increment", "Default=1", 1, Inc)) return;
  if (Inc == 0) {
    ShowErrorMessage("Increment invalid . Must be non-zero");
    return;
  }
  EditSelectedZones([Start, Inc](TSamplerZone& Z, Integer N) { Z.Tune = static_cast<ShortInt>(Start + N * Inc); });
}

// Adds to the tuning each zone has, so differences between zones remain. An amount of 0 ends like
// a cancel, without marking anything as changed.
void TAForm_Sampler::TuneSelectedZones() {
  Integer Amount = 0;
  if (!AskIntegerValue("Tune Selected", "Enter amount in semi-tones", 0, Amount) || Amount == 0) return;
  EditSelectedZones([Amount](TSamplerZone& Z, Integer) { Z.Tune = static_cast<ShortInt>(Z.Tune + Amount); });
}

void TAForm_Sampler::DefaultSelectedZones() {
  EditSelectedZones([](TSamplerZone& Z, Integer) { SetDefaultZone(Z); });
}

void TAForm_Sampler::CombineInstruments() {
  if (Sampler() && Sampler()->ChooseInstruments(SelectedBank(), SelectedInstrument())) RefreshAfterZoneEdit();
}

// The common end of the zone commands. The current row goes back to the first zone, so a command
// that follows does not work on the earlier selection.
void TAForm_Sampler::RefreshAfterZoneEdit() {
  FReloadSamples = true;
  RefreshFromSampler();
  if (lbISamples->count() > 0) {
    // Holds back the handlers while the selection moves; LoadZone then fills the controls once,
    // after the count is down again.
    ++FUpdating;
    lbISamples->clearSelection();
    lbISamples->setCurrentRow(0);
    --FUpdating;
    LoadZone();
  }
  {
    TAppLockGuard Lock;
    MarkModified();
  }
  // Key ranges and tunings changed: every card takes the instrument anew.
  if (Sampler()) Sampler()->Changed();
  SendPreviewSelection();
}
