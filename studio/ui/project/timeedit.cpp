/*
 * Shows a tick as bar, beat and tick in three spin boxes and turns edits back into a tick. Show
 * fills the boxes from the sequencer, while EditChanged takes the other direction, keeps the two
 * loop boxes in order and writes the loop start or end. Show sets FShowing and blocks the boxes'
 * signals, so a displayed value is not taken for an edit. A notice that the locators changed makes
 * the box read its value again.
 */
#include "studio/ui/project/timeedit.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSpinBox>
#include <algorithm>

#include "sequencer/song/sequencer.h"
#include "sequencer/ui/seqforms.h"

namespace {
QSpinBox* MakeEdit(QWidget* Parent, const char* Name, int Stretch, QHBoxLayout* Layout) {
  auto* E = new QSpinBox(Parent);
  E->setObjectName(Name);
  E->setButtonSymbols(QAbstractSpinBox::NoButtons);
  E->setAlignment(Qt::AlignRight);
  Layout->addWidget(E, Stretch);
  return E;
}
}  // namespace

TTimeEdit::TTimeEdit(QWidget* Parent) : QFrame(Parent) {
  auto* L = new QHBoxLayout(this);
  L->setContentsMargins(0, 0, 0, 0);
  L->setSpacing(1);
  // Widths 5 : 4 : 4 of the box.
  FBar = MakeEdit(this, "edtBar", 5, L);
  FBeat = MakeEdit(this, "edtBeat", 4, L);
  FTick = MakeEdit(this, "edtTick", 4, L);
  FBar->setRange(1, 1);
  FBeat->setRange(1, 1);
  FTick->setRange(0, 0);
  resize(145, 20);
  // Connected after the ranges are set, because setRange(1, 1) moves a new spin box from 0 to 1
  // and would already report a change.
  for (QSpinBox* E : {FBar, FBeat, FTick})
    connect(E, qOverload<int>(&QSpinBox::valueChanged), this, [this] { EditChanged(); });
}

TTimeEdit::~TTimeEdit() {
  // Raised before the box leaves the notice list, so that IsDestroying is true during the removal.
  FDestroying.store(true);
  if (FSequencer) FSequencer->Controls()->RemoveControl(this);
}

void TTimeEdit::SetSequencer(TSequencer* Sequencer) {
  if (RebindNoticeSink(this, FSequencer, Sequencer) && FSequencer) ShowCurrent();
}

void TTimeEdit::SetPartners(TTimeEdit* LoopStartEdit, TTimeEdit* LoopEndEdit) {
  FLoopStartEdit = LoopStartEdit;
  FLoopEndEdit = LoopEndEdit;
}

Integer TTimeEdit::LocatorTick() const {
  if (!FSequencer) return 0;
  switch (FType) {
    case tetLoopStart: return FSequencer->LoopStart();
    case tetLoopEnd: return FSequencer->LoopEnd();
    default: return FSequencer->PlayPositionTick();
  }
}

void TTimeEdit::ShowCurrent() { Show(LocatorTick()); }

void TTimeEdit::Show(Integer Tick) {
  if (!FSequencer) return;
  Integer Bar = 0, Beat = 0, InBeat = 0;
  FSequencer->TickToBarBeat(std::max<Integer>(Tick, 0), Bar, Beat, InBeat);
  FShowing = true;
  {
    QSignalBlocker B1(FBar), B2(FBeat), B3(FTick);
    FBar->setMaximum(std::max<Integer>(1, std::max(FSequencer->Bars()->Count(), Bar)));
    FBar->setValue(std::max<Integer>(Bar, 1));
    // The beat and tick limits depend on the bar shown, so this runs after the bar is set and
    // before the other two; otherwise beat 4 would be cut to 3 by the limits of an earlier bar
    // with three beats.
    CheckRanges();
    FBeat->setValue(Beat);
    FTick->setValue(InBeat);
  }
  FShowing = false;
}

void TTimeEdit::SetTime(Integer Tick) {
  Show(Tick);
  if (!FSequencer) return;
  // The loop point is read back from the boxes, so it equals what is shown after their limits were
  // applied.
  if (FType == tetLoopStart) FSequencer->SetLoopStart(GetTicks());
  if (FType == tetLoopEnd) FSequencer->SetLoopEnd(GetTicks());
}

Integer TTimeEdit::Bar() const { return FBar->value(); }
Integer TTimeEdit::Beat() const { return FBeat->value(); }
Integer TTimeEdit::Tick() const { return FTick->value(); }

void TTimeEdit::SetBar(Integer Bar) {
  QSignalBlocker B(FBar);
  FBar->setValue(Bar);
}

void TTimeEdit::CheckRanges() {
  if (!FSequencer) return;
  QSignalBlocker B1(FBar), B2(FBeat), B3(FTick);
  FBar->setRange(1, std::max<Integer>(1, FSequencer->Bars()->Count()));
  TBarRecord* R = FSequencer->Bars()->Count() > 0 ? FSequencer->Bars()->GetBar(FBar->value() - 1) : nullptr;
  // Without a bar record four beats are assumed. With 480 ticks per beat the tick box then runs
  // from 0 to 479.
  Integer Beats = R ? std::max<Integer>(1, R->BeatsPerBar) : 4;
  Integer TicksPerBeat = R && R->TicksPerBeat > 0 ? R->TicksPerBeat : FSequencer->TPQN();
  FBeat->setRange(1, Beats);
  FTick->setRange(0, std::max<Integer>(0, TicksPerBeat - 1));
}

Integer TTimeEdit::GetTicks() const {
  if (!FSequencer || FSequencer->Bars()->Count() == 0) return 0;
  TBarRecord* R = FSequencer->Bars()->GetBar(std::clamp<Integer>(FBar->value() - 1, 0, FSequencer->Bars()->Count() - 1));
  Integer TicksPerBeat = R->TicksPerBeat > 0 ? R->TicksPerBeat : FSequencer->TPQN();
  // In a bar starting at tick 1920 with 480 ticks per beat, beat 3 and tick 10 give 2 * 480 + 1920
  // + 10 = 2890.
  return (FBeat->value() - 1) * TicksPerBeat + R->StartTick + FTick->value();
}

void TTimeEdit::EditChanged() {
  if (FShowing || !FSequencer) return;
  // A new bar may have fewer beats or ticks, so the limits are renewed before the position is
  // read.
  CheckRanges();
  Integer T = GetTicks();
  if (FType == tetLoopStart && FLoopEndEdit && FLoopEndEdit != this) {
    // Never past the right locator, and at least one tick before it.
    Integer End = FLoopEndEdit->GetTicks();
    if (T >= End) {
      // With the right locator at 3840, an entry of 3840 or later becomes 3839; the lower bound of
      // 0 covers a right locator at 0.
      Show(std::max<Integer>(End - 1, 0));
      T = GetTicks();
    }
  } else if (FType == tetLoopEnd && FLoopStartEdit && FLoopStartEdit != this) {
    Integer Start = FLoopStartEdit->GetTicks();
    if (T <= Start) {
      Show(Start + 1);
      // Read again, since the boxes may have limited the value just shown.
      T = GetTicks();
    }
  }
  if (FType == tetLoopStart) FSequencer->SetLoopStart(T);
  if (FType == tetLoopEnd) FSequencer->SetLoopEnd(T);
  if (FType != tetNormal) emit OnPleaseRepaint();
}

void TTimeEdit::HandleNotice(Integer Message, Integer, Integer) {
  if (Message == kNoticeLocatorsChanged) ShowCurrent();
}
