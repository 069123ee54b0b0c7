// The "Samples" page of the sampler window: the sample fields, the sample
// commands and the wave view.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QSlider>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include "foundation/app/vornaapp.h"
#include "foundation/app/vornacolors.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsysutils.h"
#include "foundation/ui/controls/audioedit.h"
#include "foundation/ui/controls/qngraphics.h"
#include "foundation/ui/qnforms.h"
#include "rack/rack/synth.h"
#include "sampler/files/wavefile.h"
#include "sampler/model/sampler.h"
#include "sampler/ui/samplerwindow.h"

namespace {

// Holds the zoom while VornaApp is null. Readers and writers both go through the reference from
// ZoomSetting, so they agree on which of the two variables is in use.
Single GZoomFallback = 1.0f;
Single& ZoomSetting() { return VornaApp ? VornaApp->WaveXZoomValue : GZoomFallback; }

}  // namespace

Single TAForm_Sampler::WaveXZoom() const { return ZoomSetting(); }

// A zoom of 1 fits the whole sample into the view. The scroll range is derived from the zoom, so
// it has to be recomputed after each change.
void TAForm_Sampler::SetWaveXZoom(Single Z) {
  ZoomSetting() = std::clamp(Z, 1.0f, 1000000.0f);
  UpdateWaveScrollRange();
}

void TAForm_Sampler::lbSamplesClick() {
  if (lbSamples->currentRow() < 0) return;
  // The topmost visible row is read before the refresh and scrolled back to the top after it, so
  // the list keeps its place. It is -1 when no row lies there.
  const int Top = lbSamples->indexAt(QPoint(0, 0)).row();
  RefreshFromSampler();
  if (Top >= 0) lbSamples->scrollToItem(lbSamples->item(Top), QAbstractItemView::PositionAtTop);
}

void TAForm_Sampler::edtSampleNameChange(QObject* Sender) {
  TSampler* S = Sampler();
  // The handler itself sets controls, which can signal a change again. FUpdating is above 0 during
  // that time, so such a nested call ends here instead of storing a second time.
  if (FUpdating > 0 || S == nullptr) return;
  TSamplerBank* B = S->BankAt(SelectedBank());
  const Integer Row = SelectedSample();
  if (B == nullptr || Row < 0 || Row >= static_cast<Integer>(B->Samples.size())) return;
  TSamplerSample& Smp = *B->Samples[size_t(Row)];
  const int Tag = Sender->property("tag").toInt();
  ++FUpdating;
  {
    TAppLockGuard Lock;
    switch (Tag) {
      case 900:
        Smp.Name.Assign(QStringToAnsi(edtSampleName->text()).substr(0, 64));
        lbSamples->item(Row)->setText(AnsiToQString(Smp.Name.Str()));
        lbSamples->setCurrentRow(Row);
        break;
      case 901: Smp.RootKey = static_cast<Byte>(aeRootKey->IntValue()); break;
      // With nothing chosen the combo box gives -1, which is stored as 0.
      case 902: Smp.LoopMode = static_cast<Byte>(std::clamp(cbxLoopType->currentIndex(), 0, 3)); break;
      case 903:
        // The start stays below the end: 500 typed against an end of 400 becomes 399, and an end
        // of 0 gives 0.
        if (aeLoopStart->Value() >= aeLoopEnd->Value())
          aeLoopStart->SetValue(aeLoopEnd->Value() <= 0 ? 0 : aeLoopEnd->Value() - 1);
        Smp.LoopStart = aeLoopStart->IntValue();
        pbwave1->update();
        break;
      case 904:
        // Here the end gives way instead: 300 typed against a start of 500 becomes 501.
        // ClampLoopPoints below then fits both points to the sample's frames.
        if (aeLoopEnd->Value() <= aeLoopStart->Value()) aeLoopEnd->SetValue(aeLoopStart->Value() + 1);
        Smp.LoopEnd = aeLoopEnd->IntValue();
        pbwave1->update();
        break;
      case 905:
        // The slider holds the divisor, kept at 1 or more to avoid dividing by zero. At 16384 the
        // stored scale is 1/16384 and the label shows 32768 / 16384 = 2.00.
        Smp.Scale = 1.0f / static_cast<Single>(std::max(1, tbsSampleScale->value()));
        lblSampleScale->setText("Scale - " +
                                QString::fromStdString(FloatToStrF(32768.0 / std::max(1, tbsSampleScale->value()), 2)));
        break;
      default: break;
    }
    // The voices read the loop as frames within the sample: a loop typed
    // past the frames of a stereo sample is brought inside them.
    if (Tag == 903 || Tag == 904) ClampLoopPoints(Smp.LoopStart, Smp.LoopEnd, Smp.Frames());
    B->Modified = 1;
  }
  --FUpdating;
}

void TAForm_Sampler::btnOpenSampleClick() {
  TSampler* S = Sampler();
  const Integer Bank = SelectedBank();
  if (S == nullptr || !S->IsValidBank(Bank) || !ImportWaveFiles(*S, Bank)) return;
  {
    // Pause lives only to the end of this block, so AllNotesOff runs after its destructor. The
    // import, with its dialogs, is finished before the pause begins.
    TPause Pause(*this);
    FReloadSamples = true;
    RefreshFromSampler();
    MarkModified();
  }
  AllNotesOff();
}

void TAForm_Sampler::btnEditSampleClick() {
  if (Sampler() && EditSamples(*Sampler(), SelectedBank(), SelectedSample())) lbSamplesClick();
}

void TAForm_Sampler::btnNewSampleClick() {
  if (!Sampler() || !NewSampleFromWaveEditor(*Sampler(), SelectedBank())) return;
  FReloadSamples = true;
  RefreshFromSampler();
  MarkModified();
  lbSamplesClick();
}

void TAForm_Sampler::btnDeleteSampleClick() {
  TSampler* S = Sampler();
  const Integer Bank = SelectedBank();
  if (S == nullptr || !S->IsValidBank(Bank)) return;
  // The preview is stopped before the sample it may be playing is deleted.
  StopPreview();
  bool Done = false;
  {
    TPause Pause(*this);
    Done = S->DeleteSampleAt(Bank, SelectedSample());
    if (Done) {
      FReloadSamples = true;
      RefreshFromSampler();
      MarkModified();
    }
  }
  if (Done) AllNotesOff();
}

void TAForm_Sampler::btnPurgeSamplesClick() {
  TSampler* S = Sampler();
  // The question is answered before Pause is created, so the pause does not last while the user
  // decides.
  if (S == nullptr || !ShowConfirmation("Clear all unused samples ?")) return;
  TPause Pause(*this);
  if (lbSamples->count() > 0 && S->PurgeUnusedSamples(SelectedBank())) {
    FReloadSamples = true;
    RefreshFromSampler();
    MarkModified();
  }
}

void TAForm_Sampler::btnExportSampleClick() {
  if (Sampler()) ExportSamples(*Sampler(), SelectedBank(), SelectedSample());
}

void TAForm_Sampler::btnPlaySampleClick() {
  TSampler* S = Sampler();
  if (S == nullptr || S->BankAt(SelectedBank()) == nullptr || lbSamples->count() == 0 || SelectedSample() < 0) return;
  {
    // The lock covers both posts, so they are queued together, and it is released before the
    // sleep. Holding it for those 50 ms would keep the render waiting, and the new selection could
    // not be taken in time for the last post.
    TAppLockGuard Lock;
    PostToHidden(110, 1, 0);
    PostToHidden(192, SelectedBank(), SelectedSample());
  }
  // The card takes the new selection at its next block.
  QThread::msleep(50);
  TAppLockGuard Lock;
  PostToHidden(144, aeWavePitch->IntValue(), 100);
}

// ---- Zoom ------------------------------------------------------------------------

void TAForm_Sampler::Zoom(bool In) {
  // A step is 16 percent of the current value, so steps up and down do not cancel: 100 goes up to
  // 116, and from there down to 97.44.
  Single Z = ZoomSetting();
  Z = In ? std::max(1.0f, Z - Z / 100 * 16) : std::min(1000000.0f, Z + Z / 100 * 16);
  ZoomSetting() = Z;
  UpdateWaveScrollRange();
}

void TAForm_Sampler::ZoomTimerTimer() {
  // Ticks with the counter at 5 or less only count, which delays the repeat: starting from 0, six
  // ticks pass before the first zoom.
  if (FZoomCounter <= 5) {
    ++FZoomCounter;
    return;
  }
  if (FZoomButton) Zoom(FZoomButton == btnWaveXZoomIn);
}

void TAForm_Sampler::UpdateWaveScrollRange() {
  const Integer Width = sbwave1->ClientRect().width();
  QScrollBar* Bar = sbwave1->HorzScrollBar();
  // The cap keeps the product within an int: a view 2500 pixels wide at zoom 1000000 would need
  // 2.5e9.
  const double Range = std::min<double>(static_cast<double>(Width) * ZoomSetting(), 2e9);
  Bar->setRange(0, std::max(0, static_cast<int>(std::llround(Range)) - Width));
  Bar->setPageStep(Width);
  pbwave1->update();
}

// ---- The wave view -------------------------------------------------------------------

void TAForm_Sampler::pbwave1Paint(QPainter& P) {
  TSampler* S = Sampler();
  const QColor Back = EnvColor(ecWaveBackground), Fore = EnvColor(ecWaveForeground),
               LoopC = EnvColor(ecWaveLoopPoints);
  QPalette Pal = sbwave1->palette();
  Pal.setColor(QPalette::Window, Back);
  sbwave1->setPalette(Pal);
  const Integer Bank = SelectedBank();
  if (S == nullptr || Bank < 0) {
    P.fillRect(pbwave1->rect(), Back);
    return;
  }
  const Integer Row = SelectedSample();
  if (Row < 0) return;
  P.fillRect(pbwave1->rect(), Back);
  // Read without the lock: only this thread changes bank data, and making
  // the peaks of a long sample must not hold up the render.
  TSamplerBank* B = S->BankAt(Bank);
  if (B == nullptr || Row >= static_cast<Integer>(B->Samples.size())) return;
  const TSamplerSample& Smp = *B->Samples[size_t(Row)];
  FPeaks.Follow(Smp);

  const Integer W = std::max(1, pbwave1->width()), H = pbwave1->height();
  QScrollBar* Bar = sbwave1->HorzScrollBar();
  // The scroll bar's range holds the part beyond one page.
  const double Range = static_cast<double>(Bar->maximum()) + W;
  const double R = Range == 0 ? 1 : Range, Pos = Bar->value();
  // A view of 800 pixels at zoom 4 has a bar maximum of 2400, so R is 3200. At Pos 800 the view
  // spans 25 to 50 percent, which for 100000 frames is First 25000, Last 50000 and Step 31.
  const double StartPct = 100.0 / R * Pos, EndPct = (W + Pos) * 100.0 / R;
  const Integer Ch = Smp.Channels(), Frames = Smp.Frames();
  Integer First = RoundToInt(static_cast<Single>(Frames * 0.01 * StartPct));
  Integer Last = RoundToInt(static_cast<Single>(Frames * 0.01 * EndPct));
  Integer Step = std::max(1, (Last - First) / W);
  // An empty span is widened by one frame, to the right at the sample's start and otherwise to the
  // left, so that there is a line to draw.
  if (Step == 1 && First == Last) {
    if (First <= 0)
      ++Last;
    else
      --First;
  }
  const Integer Diff = Last - First;
  const double Q = Diff < W ? (Diff == 0 ? W : static_cast<double>(W) / Diff) : 1.0;
  P.setPen(LoopC);
  if (Ch == 1) {
    P.drawLine(0, H / 2, W, H / 2);
    P.drawText(10, 5 + P.fontMetrics().ascent(), QString::number(First));
  } else {
    P.drawLine(0, H / 4, W, H / 4);
    P.drawLine(0, 3 * H / 4, W, 3 * H / 4);
    // Stereo data is interleaved, so this label is the position in Data, not the frame number.
    P.drawText(10, 5 + P.fontMetrics().ascent(), QString::number(First * 2));
  }
  if (Last < First) {
    ShowErrorMessage("wave draw bad");
    return;
  }
  // Full scale reaches 40 pixels from the centre line in mono and 12 in stereo, whatever the
  // height of the view.
  const double Gain = Ch == 1 ? 40.0 / 32767 : 12.0 / 32767;
  const Integer Centre[2] = {Ch == 1 ? H / 2 : H / 4, 3 * H / 4};
  auto Value = [&](Integer Frame, Integer C) {
    // The line from the last frame asks for a frame past the end, so the index is held at the last
    // value. An empty sample gives -1 and reads as 0.
    const Integer Idx = std::min(Frame * Ch + C, Smp.Count - 1);
    return Idx < 0 ? 0 : Smp.Data[size_t(Idx)];
  };
  bool StartDrawn = false, EndDrawn = false;
  double X = 0;
  P.setPen(Fore);
  // One drawn column per Step frames: with more frames than pixels each
  // column shows the smallest and largest value of its frames (from the
  // peak table), else a line to the next frame.
  for (Integer I = (First + Step - 1) / Step * Step; I <= Last; I += Step) {
    const Integer Xi = static_cast<Integer>(std::lround(X)), Wi = std::max(1, static_cast<Integer>(std::lround(Q)));
    for (Integer C = 0; C < Ch; ++C) {
      if (Step > 1) {
        SmallInt Lo, Hi;
        // The end passed reaches beyond the column's own Step frames, so neighbouring columns
        // share values and join up.
        FPeaks.Range(Smp, I, std::min(I + Step + 1, Frames), C, Lo, Hi);
        P.drawLine(Xi, Centre[C] + RoundToInt(static_cast<Single>(Lo * Gain)), Xi,
                   Centre[C] + RoundToInt(static_cast<Single>(Hi * Gain)));
      } else {
        P.drawLine(Xi, Centre[C] + RoundToInt(static_cast<Single>(Value(I, C) * Gain)), Xi + Wi,
                   Centre[C] + RoundToInt(static_cast<Single>(Value(I + Step, C) * Gain)));
      }
    }
    // The mark goes on the first column at or after the loop point, once only, and is left out
    // when the point lies before the view. With columns at 124 and 155, a loop start of 130 is
    // marked at 155.
    if (!StartDrawn && I >= Smp.LoopStart && Smp.LoopStart >= First) {
      StartDrawn = true;
      P.setPen(LoopC);
      P.drawLine(Xi, 0, Xi, H);
      P.setPen(Fore);
    }
    if (!EndDrawn && I >= Smp.LoopEnd && Smp.LoopEnd >= First) {
      EndDrawn = true;
      P.setPen(LoopC);
      P.drawLine(Xi, 0, Xi, H);
      P.setPen(Fore);
    }
    // X keeps its fraction, so rounding errors do not add up: 300 frames over 800 pixels give Q
    // 2.667 and columns at 0, 3, 5 and 8.
    X += Q;
  }
}
