// The modules behind a card's ports. A card's audio travels between cards as
// interleaved stereo blocks: the output sum holds the card's output block,
// the input sum the gain-weighted sum of every linked upstream output block.
// Both are modules as well, so a hosted design reads the card's input and
// delivers its output through them.
#pragma once

#include <vector>

#include "foundation/base/qntypes.h"
#include "modular/kqbase.h"

class TOutPutChannelSum : public TKQBAse {
 public:
  TOutPutChannelSum();

  // The card's output block: FStereoBlockSize interleaved samples, left first.
  std::vector<Single> FBlock;
  // What feeds "Left In" and "Right In" in a compiled design.
  const Single* FLeftSource;
  const Single* FRightSource;
  Single FGain = 1.0f;
  Single FPan = 0.5f;

  virtual void CopyBlock(Single* Destination);
  virtual void ApplyGainPan();

  void SetKernelInput(Single* Address, Integer InputIndex, Integer Voice) override;
  bool GetRunStep(TRTProcStep& Step, Integer Voice) override;
  bool RunSteps() override;
  Integer Notify(TKQBAse* Sender, Integer Code, Single Value, std::string* Text,
                 Integer Param, Integer Index) override;
  void SelectOutputReader() override;
  bool HasActiveInput(Integer Index) override;
  TKQBAse* ResolveFeedbackSource(Integer InputIndex) override;
  void DisconnectAll() override;
  bool FeedsVoiceCombiner() override;
  void SampleRateChanged(Integer SampleRate, Byte BlockMs) override;

  // The run step of a compiled design: interleaves the two sources.
  void Interleave();
  bool BlockHasSignal() const;

  // Scratch blocks of PullOutputChannels (mono, FBlockSize each).
  std::vector<Single> FScratchLeft, FScratchRight;
};

class TInputChannelSum : public TKQBAse {
 public:
  struct TSumSource {
    TOutPutChannelSum* const* OutputSumCell;  // the upstream port's sum
    const Single* GainCell;                   // the link record's gain
  };

  TInputChannelSum();
  ~TInputChannelSum() override;

  std::vector<TSumSource> FSources;
  Integer FSourceCount = 0;
  std::vector<Single> FSum;   // interleaved stereo sum
  std::vector<Single> FLeft;  // mono halves, filled by Deinterleave
  std::vector<Single> FRight;

  virtual void AddSource(Integer SourceIndex);
  virtual void Deinterleave();

  bool GetRunStep(TRTProcStep& Step, Integer Voice) override;
  bool GetLoopStep(TRTProcStep& Step, Integer Voice) override;
  bool GetOutputAddress(Single*& Address, Integer OutputIndex, Integer Voice) override;
  void GetBlock(TKQBlockRequest& Request) override;
  void GetValue(TKQValueRequest& Request) override;
  void SetVoiceCount(Integer Count) override;
  bool FindFeedbackConnections(Integer Voice) override;
  bool MarkCritical(Byte PolyphonicWalk) override;
  TKQValueReader GetReaderMethod() override;
  TKQBAse* GetProcessorRef() override;
  void DisconnectAll() override;
  bool FeedsVoiceCombiner() override;
  void SampleRateChanged(Integer SampleRate, Byte BlockMs) override;

  // Removes the first source fed by one of these output sums.
  bool RemoveSourceOf(const std::vector<TOutPutChannelSum*>& Sums);

 private:
  std::vector<Single> FCopy;  // one upstream block while it is added
  // Per voice and output: read position for sample-by-sample reading.
  std::vector<Integer> FReadPos;
};

// Card side of the sums.
bool AddSumSource(TInputChannelSum* Sum, TOutPutChannelSum* const* OutputSumCell,
                  const Single* GainCell);
void ClearInputSum(TInputChannelSum* Sum);
// Fills the output block from what feeds "Left In" and "Right In"; true when
// any sample's bit pattern is other than +0 and -0.
bool PullOutputChannels(TOutPutChannelSum* Sum);
// True when some sample of the block is neither +0 nor -0.
bool BlockHasSignal(const Single* Block, Integer Count);
