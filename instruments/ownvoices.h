// The base of the instrument cards that keep their own voice records
// instead of the framework's voice objects (the drum and FM cards).
#pragma once

#include <span>
#include <vector>

#include "rack/voices/synthbase.h"

// What the drum and FM cards share: a card of the synth base that keeps
// its own voice records, sets its identity, sizes a stereo mix block off the
// render thread and hands it to output port 0.
// One row of a card's parameter table as the card window shows it.
struct TParamRow {
  SmallInt Kind;
  Integer Min, Max, Default;
  Byte Random;  // 1: the card window's Random button may change it
  const char* Name;
  const char* Text;
};

class TOwnVoicesCard : public TToneCellSynthBase {
 public:
  TOwnVoicesCard(const char* Name, const char* Description, const char* Author, const char* PresetFile,
                 Integer HelpContext, Integer ParamCount);
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  // The common rows, then the card's own from row 4 on as OwnRows lists them.
  Integer DefineParameters() override;

 protected:
  void Define(Integer Index, SmallInt Kind, Integer Min, Integer Max, Integer Default, const char* Name,
              const char* Text, Byte Flag);
  // Rows First, First + 1, ... from a table.
  void DefineRows(Integer First, std::span<const TParamRow> Rows) {
    for (const TParamRow& R : Rows) Define(First++, R.Kind, R.Min, R.Max, R.Default, R.Name, R.Text, R.Random);
  }
  // The playing rows that follow the gain in the synth cards' tables: 5
  // "Tune" and 6 "Fine" (the master tune), 7 the legato switch, 8 the
  // voice count (0 to MaxVoices), 9 the glide in ms and 10 the pitch-bend
  // range in semitones. False for any other row.
  bool PlayingRowChanged(Integer Index, Integer Value, Single& MasterTune, Integer& VoiceCount,
                         Integer MaxVoices, Integer& GlideSamples);
  // For the cards whose own rows (4 on) all apply under the card's lock:
  // the common handling, then Change(Value) with the lock held.
  template <class F>
  void OwnRowChanged(Integer Index, F&& Change) {
    TToneCellSynthBase::ParameterChanged(Index);
    if (Index < 4 || Index >= FParamCount) return;
    const Integer Value = ParameterValue(Index);
    Lock();
    Change(Value);
    Unlock();
  }
  // The card's rate to the named blocks of every voice record (in that
  // order, voice by voice), under the card's lock.
  template <class TVoices, class... TBlocks>
  void SetVoiceRates(TVoices& Voices, Integer SampleRate, Byte BlockMs, TBlocks... Blocks) {
    Lock();
    for (auto& V : Voices) ((V.*Blocks).SetSampleRate(SampleRate, BlockMs), ...);
    Unlock();
  }
  // Zeroes the mix block and gives its frame count.
  Integer BeginMix();
  // Output port 0 gets the mix block; the block counts as sound.
  void PublishMix();
  // The card's own rows, from row 4 on (none: the card defines them itself).
  virtual std::span<const TParamRow> OwnRows() const { return {}; }
  std::vector<Single> FMix;
};
