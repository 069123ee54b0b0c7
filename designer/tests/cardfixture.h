// A design card set up as the rack sets it up, the synth design the tests
// play on it, and captured message boxes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "designer/tcdesignhost.h"
#include "foundation/base/qnmessages.h"
#include "modular/envelopes/kqenvelopes.h"
#include "modular/kqcontrols.h"
#include "modular/kqdesignfile.h"
#include "modular/kqlist.h"
#include "modular/math/kqmaths.h"
#include "modular/midi/kqmidi.h"
#include "modular/mixing/kqmixing.h"
#include "modular/oscillators/kqoscillators.h"
#include "modular/panel/kqpanelmodules.h"
#include "modular/panel/kqswitches.h"
#include "rack/channelsums.h"

namespace designtest {

inline std::vector<std::string>& Messages() {
  static std::vector<std::string> M;
  return M;
}

// The messages the card shows are captured, not shown.
struct TMessageCapture {
  TMessageCapture() {
    Messages().clear();
    SetErrorMessageHandler([](const std::string& T) { Messages().push_back(T); });
  }
  ~TMessageCapture() { SetErrorMessageHandler(nullptr); }
};

// Rack messages the card sent through its host callback.
struct THostLog {
  std::vector<Integer> Codes;
  // Room made beforehand: the render tests count allocations.
  THostLog() { Codes.reserve(4096); }
  static Integer Entry(void* Data, TToneCell*, Integer Msg, Single, Integer, Integer, Integer) {
    static_cast<THostLog*>(Data)->Codes.push_back(Msg);
    return 1;
  }
  Integer Count(Integer Code) const {
    Integer N = 0;
    for (Integer C : Codes) N += C == Code;
    return N;
  }
};

struct TCard {
  TMessageCapture Capture;
  THostLog Log;
  TToneCellDesignHost* Card;

  explicit TCard(const std::string& DesignFile = "") {
    RegisterDesignCard();
    Card = static_cast<TToneCellDesignHost*>(CardOf(NewCardForDesignHost()));
    if (!DesignFile.empty()) Card->AddStringParam(DesignFile.c_str());
    Card->FHostCallback = {&THostLog::Entry, &Log};
    Card->SetSampleRate(44100, 1);
    Card->SetupParameters();
    Card->ApplyAllParameters(false);
  }
  ~TCard() { delete Card; }
  TKQMaster& M() { return Card->Master(); }
  TKQList& L() { return *Card->Master().Design; }
  TKQBAse* Add(Integer Type, const std::string& Catalogue = "") {
    return L().AddProcessor(Type, 0, 0, Catalogue);
  }
  TKQConstant* Constant(Single V) {
    auto* C = static_cast<TKQConstant*>(Add(28));
    C->Properties[0].FloatValue = V;
    return C;
  }
  // A fader with its range, step and display type; its caption names it.
  TKQFader* Fader(const char* Caption, Double Min, Double Max, Double Inc, Integer Type, Double Value,
                  Integer Order) {
    auto* F = static_cast<TKQFader*>(Add(kTypeFader, "Fader"));
    F->Caption = Caption;
    FindProperty(*F, "Min")->FloatValue = Min;
    FindProperty(*F, "Max")->FloatValue = Max;
    FindProperty(*F, "Increment")->FloatValue = Inc;
    FindProperty(*F, "Type")->IntValue = Type;
    FindProperty(*F, "Value")->FloatValue = Value;
    SetControlOrder(*F, Order);
    return F;
  }
  // The property editor's end: every module repairs and the card rebuilds.
  void Apply() {
    M().BeginUpdate();
    L().Broadcast(kqnPropertiesChanged, 0, nullptr, 0);
    M().EndUpdate();
    M().ApplyEdit();
  }
  // One rack cycle; the left channel of the output block.
  std::vector<Single> Render(Integer Blocks, bool* AnySignal = nullptr) {
    std::vector<Single> Left;
    for (Integer b = 0; b < Blocks; ++b) {
      Card->FConsumerCount = 1;
      const bool R = Card->ProcessBlock();
      if (AnySignal) *AnySignal = *AnySignal || R;
      if (Card->FOutputs.empty() || !Card->FOutputs[0].OutputSum) continue;
      const std::vector<Single>& B = Card->FOutputs[0].OutputSum->FBlock;
      for (size_t k = 0; k + 1 < B.size(); k += 2) Left.push_back(B[k]);
    }
    return Left;
  }
  void Note(bool On, Integer Note = 69, Integer Velocity = 100) {
    Card->HandleEvent(MakeNoteEvent(On ? kCardEventNoteOn : kCardEventNoteOff,
                                    static_cast<SmallInt>(Note), Velocity, 1));
  }
  std::vector<Byte> State() {
    TMemoryStream S;
    EXPECT_EQ(Card->HandleMessage(kCardMsgWriteState, reinterpret_cast<intptr_t>(static_cast<TStream*>(&S)), 0, 0, 0), 1);
    return S.Data();
  }
  void Restore(const std::vector<Byte>& Bytes) {
    TMemoryStream S(Bytes);
    Card->HandleMessage(kCardMsgReadState, reinterpret_cast<intptr_t>(static_cast<TStream*>(&S)), 0, 0, 0);
  }
};

inline Single Peak(const std::vector<Single>& X) {
  Single P = 0;
  for (Single V : X) P = std::max(P, std::fabs(V));
  return P;
}

// The synth design: gate and pitch into an envelope and a sine, the voices
// combined, then a switch that passes them (position 0) or a silent
// constant (position 1) to both channels; a fader sets the sustain level.
struct TSynthCard : TCard {
  TKQSwitch* Switch = nullptr;
  TKQFader* Sustain = nullptr;
  TOutPutChannelSum* Out = nullptr;

  explicit TSynthCard(bool WithSwitch = true) {
    L().SetVoices(4);
    Out = static_cast<TOutPutChannelSum*>(Add(kTypeOutputChannelSum));
    auto* Gate = Add(54);
    auto* Pitch = Add(58);
    auto* Env = Add(65);
    auto* Sine = Add(92);
    auto* VC = Add(61);
    Sustain = Fader("Sustain", 0, 1, 0.01, 8, 1.0, 0);
    Env->ConnectInput(0, 0, Gate);
    Env->ConnectInput(1, 0, Constant(2));
    Env->ConnectInput(2, 0, Constant(2));
    Env->ConnectInput(3, 0, Sustain);
    Env->ConnectInput(4, 0, Constant(5));
    Sine->ConnectInput(0, 0, Pitch);
    Sine->ConnectInput(1, 0, Env);
    VC->ConnectInput(0, 0, Sine);
    TKQBAse* Feed = VC;
    if (WithSwitch) {
      Switch = static_cast<TKQSwitch*>(Add(kTypeSwitch));
      Switch->Caption = "Mute";
      SetControlOrder(*Switch, 1);
      Switch->ConnectInput(0, 0, VC);
      Switch->ConnectInput(1, 0, Constant(0));
      Feed = Switch;
    }
    Out->ConnectInput(0, 0, Feed);
    Out->ConnectInput(1, 0, Feed);
    Apply();
  }
};

}  // namespace designtest
