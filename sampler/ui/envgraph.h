// The level curve of one sampler-zone envelope (delay, attack, hold, decay,
// hold, second attack, second decay, second hold, release, with the
// sustain level). A preview only: it takes no input and writes nothing
// back; the zone editor pushes the zone's envelope fields into it.
#pragma once

#include <QWidget>

#include "foundation/base/qntypes.h"

class TEnvelopeGraph : public QWidget {
  Q_OBJECT
 public:
  explicit TEnvelopeGraph(QWidget* Owner = nullptr) : QWidget(Owner) {}
};

class TSamplerInstrEnvGraph : public TEnvelopeGraph {
  Q_OBJECT
 public:
  explicit TSamplerInstrEnvGraph(QWidget* Owner = nullptr);

  // Milliseconds; never negative.
  Integer Hold2 = 0, Hold = 100, Attack = 100, Decay2 = 0, Hold0 = 10, Decay = 100, Wait = 0, Release = 100,
          Attack2 = 0;
  Single Sustain = 0.5f;
  Byte LogCount = 2;
  Byte ShowSustain = 1;
  Byte DbLog = 0;

  // Each stores the value (a negative one as 0) and repaints only when it
  // changes; SetShowSustain always repaints.
  void SetWait(Integer V) { SetTime(Wait, V); }
  void SetAttack(Integer V) { SetTime(Attack, V); }
  void SetHold0(Integer V) { SetTime(Hold0, V); }
  void SetDecay(Integer V) { SetTime(Decay, V); }
  void SetHold(Integer V) { SetTime(Hold, V); }
  void SetAttack2(Integer V) { SetTime(Attack2, V); }
  void SetDecay2(Integer V) { SetTime(Decay2, V); }
  void SetHold2(Integer V) { SetTime(Hold2, V); }
  void SetRelease(Integer V) { SetTime(Release, V); }
  void SetSustain(Single V);
  void SetLogCount(Byte V);
  void SetDbLog(Byte V);
  void SetShowSustain(Byte V);
  // Every time, the sustain level, the log count and the sustain mark to 0;
  // the dB flag stays.
  void Clear();

  // The drawing's geometry for a control W pixels wide and H high, for the
  // tests and the painter alike: the curve's y in column X, the dotted
  // sustain line's y, and the sustain point's x.
  Integer CurveY(Integer X, Integer W, Integer H) const;
  Integer SustainLineY(Integer H) const;
  Single SustainPointX(Integer W) const;
  // How many repaints the setters asked for.
  Integer UpdateRequests() const { return FUpdates; }

  void DrawGraph(class QPainter& P);

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  void SetTime(Integer& Field, Integer V);
  void Changed();
  Single Level(Single X, Single K) const;
  Integer FUpdates = 0;
};
