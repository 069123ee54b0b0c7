// The modules that bring the host's notes, controllers, pitch bend and song
// timing into a design, and the voice combiner, at which the per-voice part
// of a design ends and its voices are added into one block.
#pragma once

#include <vector>

#include "modular/kqcritical.h"

class TKQVoice;

// A value module: no kernel, its value sits in its own output block and
// travels on as a static value.
class TKQMidiProcessor : public TKQNeverCritical {
 public:
  TKQMidiProcessor();
  Single LastValue = 0;

 protected:
  // Stores the value, fills the output block and hands it to every voice.
  void Publish(Single Value);
};

// Per-voice value modules: one plain kernel per voice holds that voice's
// output block. Voices whose note lies outside MinPitch..MaxPitch are left
// alone.
class TKQVoicedMidiProcessor : public TKQMidiProcessor {
 public:
  TKQVoicedMidiProcessor();
  void CreateKernel(Integer Voice) override;
  void EvaluateStatic() override;

 protected:
  // The value for a voice in range; false leaves the voice untouched.
  virtual bool VoiceValue(const TKQVoice& V, Integer Voice, Single& Value) = 0;
  Single Kept[kMaxModuleVoices + 1] = {};
};

class TKQNotePitch : public TKQVoicedMidiProcessor {
 public:
  TKQNotePitch();
 protected:
  bool VoiceValue(const TKQVoice& V, Integer Voice, Single& Value) override;
};

class TKQGate : public TKQVoicedMidiProcessor {
 public:
  TKQGate();
 protected:
  bool VoiceValue(const TKQVoice& V, Integer Voice, Single& Value) override;
};

class TKQNoteVelocity : public TKQVoicedMidiProcessor {
 public:
  TKQNoteVelocity();
 protected:
  bool VoiceValue(const TKQVoice& V, Integer Voice, Single& Value) override;
};

// Controller, RPN, NRPN and pitch bend: a table value mapped onto Min..Max.
class TKQMidiController : public TKQMidiProcessor {
 public:
  TKQMidiController();
  void EvaluateStatic() override;
  void PropertiesChanged() override;
};

class TKQMidiRPN : public TKQMidiProcessor {
 public:
  TKQMidiRPN();
  void EvaluateStatic() override;
  void PropertiesChanged() override;

 protected:
  virtual const std::vector<SmallInt>* Table();
};

class TKQMidiNRPN : public TKQMidiRPN {
 public:
  TKQMidiNRPN();

 protected:
  const std::vector<SmallInt>* Table() override;
};

class TKQPitchBend : public TKQMidiProcessor {
 public:
  TKQPitchBend();
  void EvaluateStatic() override;
};

class TKQTickLength : public TKQMidiProcessor {
 public:
  TKQTickLength();
  void EvaluateStatic() override;
};

class TKQBeatsPerMeasure : public TKQMidiProcessor {
 public:
  TKQBeatsPerMeasure();
  void EvaluateStatic() override;
};

class TKQBeatValue : public TKQMidiProcessor {
 public:
  TKQBeatValue();
  void EvaluateStatic() override;
};

class TKQSampleRate : public TKQMidiProcessor {
 public:
  TKQSampleRate();
  void EvaluateStatic() override;
};

class TKQTempo : public TKQMidiProcessor {
 public:
  TKQTempo();
  void EvaluateStatic() override;
};

// The kernel of one voice of a combiner: the steps of the sub-graph above
// the combiner, compiled for that voice.
class TDSPVoiceCombiner : public TDSPControl {
 public:
  TDSPVoiceCombiner();
  ~TDSPVoiceCombiner() override;
  TRTProcsList FSteps;
  void ProcessInputBlock() override;
};

class TKQVoiceCombiner : public TSignalProcessor {
 public:
  TKQVoiceCombiner();

  // The combined block, sized from the block length whenever it changes.
  std::vector<Single> Sum;
  std::vector<Single> Scratch;
  Single LastSum = 0;

  virtual void RunVoices();

  void CreateKernel(Integer Voice) override;
  void SampleRateChangedHook() override;
  void GetLastValue(TKQValueRequest& Request) override;
  void GetValue(TKQValueRequest& Request) override;
  void GetBlock(TKQBlockRequest& Request) override;
  bool GetOutputAddress(Single*& Address, Integer OutputIndex, Integer Voice) override;
  bool CollectRunSteps(TKQBAse* Origin, Integer OutputIndex, Integer& Order,
                       TRTProcsList& Steps, Integer Voice) override;
  bool GetRunStep(TRTProcStep& Step, Integer Voice) override;
  bool FeedsVoiceCombiner() override;
  bool MarkCritical(Byte PolyphonicWalk) override;
  // Not critical (every input muted or static): the sum runs no more and
  // must not keep the last block it made.
  void EvaluateStatic() override;
  void InputChanged(TKQValueRequest& Request) override { TKQBAse::InputChanged(Request); }

  TDSPVoiceCombiner* VoiceKernel(Integer Voice) const;

 private:
  bool VoiceFinished(Integer Voice) const;
  void SizeBlocks();
};
