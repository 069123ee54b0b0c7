// A design hosted by a test card, and the small source modules the tests
// feed designs with.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "modular/kqcritical.h"
#include "modular/kqfactory.h"
#include "modular/kqhost.h"
#include "modular/kqlist.h"
#include "modular/kqmaster.h"
#include "modular/math/kqmaths.h"
#include "rack/channelsums.h"

class TTestHost : public TKQHostCard {
 public:
  std::recursive_mutex AppLock;
  std::vector<Integer> Messages;
  std::vector<TKQBAse*> OutputsTable, InputsTable;
  std::function<void()> OnUnlock;

  void Lock() override { AppLock.lock(); }
  void Unlock() override {
    if (OnUnlock) OnUnlock();
    AppLock.unlock();
  }
  Integer HostSampleRate() override { return 44100; }
  Byte HostBlockMs() override { return 1; }
  void HandleMessage(Integer Code) override { Messages.push_back(Code); }
  bool HasOutputChannel() override { return !OutputsTable.empty(); }
  void AddOutputChannel(TKQBAse* M) override { OutputsTable.push_back(M); }
  void AddInputChannel(TKQBAse* M) override { InputsTable.push_back(M); }
  void RemoveChannel(TKQBAse* M) override {
    std::erase(OutputsTable, M);
    std::erase(InputsTable, M);
  }
  void ClearChannels() override {
    OutputsTable.clear();
    InputsTable.clear();
  }
  void PostEvent(Word, Word, Integer) override {}
};

// Plays a fixed signal, one sample per call of its sample routine or one
// block per call of its block routine, then zeros.
class TSignalKernel : public TDSPControl {
 public:
  std::vector<Single> Signal;
  size_t Position = 0;
  TSignalKernel() {
    FBlockProc = TDSPMethod::Bind(this, &TSignalKernel::Block);
    FSampleProc = TDSPMethod::Bind(this, &TSignalKernel::Sample);
  }
  Single Next() { return Position < Signal.size() ? Signal[Position++] : (Position++, 0.0f); }
  void Block() {
    for (Integer i = 0; i <= FBlockLast; ++i) FOutBuf[i] = Next();
    FOut = FOutBuf[FBlockLast];
  }
  void Sample() { FOut = FOutBuf[CurrentSampleIndex] = Next(); }
};

// A stateful source: critical on its own.
class TSignalSource : public TKQAlwaysCritical {
 public:
  std::vector<Single> Signal;
  explicit TSignalSource(std::vector<Single> S) : Signal(std::move(S)) {
    Name = Caption = "Signal";
    SetPortCounts(0, 1);
  }
  void CreateKernel(Integer Voice) override {
    auto* K = new TSignalKernel();
    K->Signal = Signal;
    Kernels[Voice] = K;
  }
  // Plays only when rendered, not when a compile evaluates it statically.
  void EvaluateStatic() override {}
  TSignalKernel* Kernel(Integer V = 0) { return static_cast<TSignalKernel*>(Kernels[V]); }
};

// A stateful source whose level the test sets.
class TLevelKernel : public TDSPControl {
 public:
  Single* Level = nullptr;
  TLevelKernel() { FBlockProc = TDSPMethod::Bind(this, &TLevelKernel::Block); }
  void Block() {
    for (Integer i = 0; i <= FBlockLast; ++i) FOutBuf[i] = *Level;
  }
};

class TLevelSource : public TKQAlwaysCritical {
 public:
  Single Level = 1.0f;
  TLevelSource() { SetPortCounts(0, 1); }
  void CreateKernel(Integer Voice) override {
    auto* K = new TLevelKernel();
    K->Level = &Level;
    Kernels[Voice] = K;
  }
};

inline void RegisterChannelSums() {
  RegisterModuleCreator(kTypeOutputChannelSum, [] { return static_cast<TKQBAse*>(new TOutPutChannelSum()); });
  RegisterModuleCreator(kTypeInputChannelSum, [] { return static_cast<TKQBAse*>(new TInputChannelSum()); });
}

struct TDesign {
  TTestHost Host;
  TKQMaster Master{&Host};
  TOutPutChannelSum* Out = nullptr;

  TDesign() {
    RegisterChannelSums();
    Out = static_cast<TOutPutChannelSum*>(Add(kTypeOutputChannelSum));
  }
  TKQList& L() { return *Master.Design; }
  TKQBAse* Add(Integer TypeId) { return L().AddProcessor(TypeId, 0, 0); }
  // Takes a module made outside the factory into the root level.
  template <class T>
  T* Adopt(T* M) {
    M->List = &L();
    M->Master = &Master;
    M->HostCard = &Host;
    M->SetSampleRate(44100, 1);
    M->SetModuleId(L().NewModuleId());
    L().Modules.push_back(M);
    return M;
  }
  TKQConstant* Constant(Single V) {
    auto* C = static_cast<TKQConstant*>(Add(28));
    C->Properties[0].FloatValue = V;
    return C;
  }
  // Renders Blocks blocks and returns the left channel.
  std::vector<Single> Render(Integer Blocks) {
    std::vector<Single> Left;
    for (Integer b = 0; b < Blocks; ++b) {
      Master.RenderBlock();
      for (size_t k = 0; k + 1 < Out->FBlock.size(); k += 2) Left.push_back(Out->FBlock[k]);
    }
    return Left;
  }
  Integer BlockSize() const { return Out->FBlockSize; }
};
