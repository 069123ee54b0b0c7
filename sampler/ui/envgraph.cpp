/*
 * Draws an envelope as a level curve fitted to the widget's full width. The setters store a value
 * and call Changed, which counts the request and schedules a repaint; paintEvent then hands a
 * painter to DrawGraph. For each pixel column DrawGraph asks CurveY for a height: the stage times
 * are scaled so that their sum fills the width, Level gives the straight-line level there, and the
 * dB and squaring steps bend it.
 */
#include "sampler/ui/envgraph.h"

#include <QPainter>

#include "foundation/base/qnmath.h"

TSamplerInstrEnvGraph::TSamplerInstrEnvGraph(QWidget* Owner) : TEnvelopeGraph(Owner) {
  setToolTip("Graph of envelope levels over time");
}

void TSamplerInstrEnvGraph::Changed() {
  ++FUpdates;
  update();
}

void TSamplerInstrEnvGraph::SetTime(Integer& Field, Integer V) {
  if (V == Field) return;
  Field = V < 0 ? 0 : V;
  Changed();
}

void TSamplerInstrEnvGraph::SetSustain(Single V) {
  if (V == Sustain) return;
  Sustain = V >= 0 ? V : 0.0f;  // NaN too
  Changed();
}

void TSamplerInstrEnvGraph::SetLogCount(Byte V) {
  if (V == LogCount) return;
  LogCount = V;
  Changed();
}

void TSamplerInstrEnvGraph::SetDbLog(Byte V) {
  if (V == DbLog) return;
  DbLog = V;
  Changed();
}

void TSamplerInstrEnvGraph::SetShowSustain(Byte V) {
  ShowSustain = V;
  Changed();
}

void TSamplerInstrEnvGraph::Clear() {
  Wait = Attack = Hold0 = Decay = Hold = Attack2 = Decay2 = Release = 0;
  Sustain = 0;
  LogCount = 0;
  ShowSustain = 0;
  Changed();
}

namespace {
// Repeated squaring bends a level downwards but leaves 0 and 1 in place: 0.5 with Times 2 becomes
// 0.25, then 0.0625.
Single Squared(Single L, Byte Times) {
  for (Byte I = 0; I < Times; ++I) L *= L;
  return L;
}
Integer TotalMs(const TSamplerInstrEnvGraph& G) {
  return G.Wait + G.Attack + G.Hold0 + G.Decay + G.Hold + G.Attack2 + G.Decay2 + G.Hold2 + G.Release;
}
}  // namespace

// The level at column X with K pixels per millisecond: the breakpoints are
// kept as real numbers, so short stages between columns are passed over.
Single TSamplerInstrEnvGraph::Level(Single X, Single K) const {
  const Single S = Sustain;
  const Single P1 = Wait * K;
  const Single P2 = P1 + Attack * K;
  const Single P3 = P1 + Attack * K + Hold0 * K;
  const Single P4 = P3 + Decay * K;
  const Single P5 = P3 + Decay * K + Hold * K;
  const Single P6 = P5 + Attack2 * K;
  const Single P7 = P6 + Decay2 * K;
  const Single P8 = P5 + Attack2 * K + Decay2 * K + Hold2 * K;
  const Single P9 = P8 + Release * K;
  // The tests must stay in this order. A stage of zero length has equal breakpoints at both ends,
  // so its test fails and its division by zero is never reached. With Attack 100, Hold0 10, Decay
  // 100, Wait 0, S 0.5 and K 1, column 160 lies in the decay and gives 1 - 0.5 * 50 / 100 = 0.75.
  if (X < P1) return 0;
  if (X < P2) return (X - P1) / (Attack * K);
  if (X < P3) return 1;
  if (X < P4) return 1 - (1 - S) * (X - P3) / (Decay * K);
  if (X < P5) return S;
  if (X < P6) return S + (X - P5) / (Attack2 * K) * (1 - S);
  if (X < P7) return 1 - (1 - S) * (X - P6) / (Decay2 * K);
  if (X < P8) return S;
  if (X < P9) return (1 - (X - P8) / (Release * K)) * S;
  return 0;
}

Integer TSamplerInstrEnvGraph::CurveY(Integer X, Integer W, Integer H) const {
  const Integer T = TotalMs(*this);
  const Single K = T == 0 ? 0.0f : static_cast<Single>(W) / static_cast<Single>(T);
  Single L = Level(static_cast<Single>(X), K);
  // Level 1 maps to 0 dB and level 0 to -60 dB, so 0.5 is drawn as the gain of -30 dB.
  if (DbLog) L = static_cast<Single>(DbToGain(-(1 - L) * 60));
  L = Squared(L, LogCount);
  // Level 1 lands on y 2 and level 0 on y H - 1. With H 103, a level of 0.25 gives 75 + 2 = 77.
  return RoundToInt((1 - L) * static_cast<Single>(H - 3)) + 2;
}

Integer TSamplerInstrEnvGraph::SustainLineY(Integer H) const {
  return RoundToInt((1 - Squared(Sustain, LogCount)) * static_cast<Single>(H - 3)) + 2;
}

Single TSamplerInstrEnvGraph::SustainPointX(Integer W) const {
  const Integer T = TotalMs(*this);
  const Single K = T == 0 ? 0.0f : static_cast<Single>(W) / static_cast<Single>(T);
  return Wait * K + Attack * K + Hold0 * K + Decay * K + Hold * K + Attack2 * K + Decay2 * K + Hold2 * K;
}

void TSamplerInstrEnvGraph::DrawGraph(QPainter& P) {
  const Integer W = width(), H = height();
  const QColor Window = palette().color(QPalette::Base), Text = palette().color(QPalette::Text);
  P.fillRect(rect(), Window);
  P.setPen(QPen(Text, 0, Qt::SolidLine));
  P.drawPolyline(QPolygon({QPoint(0, 0), QPoint(W - 1, 0), QPoint(W - 1, H - 1), QPoint(0, H - 1), QPoint(0, 0)}));
  P.setPen(QPen(Text, 0, Qt::DotLine));
  if (ShowSustain) {
    const Integer X = RoundToInt(SustainPointX(W));
    P.drawLine(X, 1, X, H);
  }
  const Integer Y = SustainLineY(H);
  P.drawLine(0, Y, W, Y);
  P.setPen(QPen(Text, 0, Qt::SolidLine));
  QPoint Last(0, 0);
  for (Integer X = 0; X < W; ++X) {
    const QPoint Next(X, CurveY(X, W, H));
    P.drawLine(Last, Next);
    Last = Next;
  }
}

void TSamplerInstrEnvGraph::paintEvent(QPaintEvent*) {
  QPainter P(this);
  DrawGraph(P);
}
