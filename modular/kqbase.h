// Base of every module of a modular design: identity texts, ports and the
// links between them, properties, the reader protocol through which a module
// hands its values and blocks to the modules it feeds, the run-step list and
// the one broadcast entry, Notify.
//
// The base computes nothing: its readers answer silence. Module families
// fill the hooks; the compiler's graph walks arrive with the design engine.
#pragma once

#include <string>
#include <vector>

#include "dsp/base/dspbase.h"
#include "dsp/base/dspcontrol.h"
#include "foundation/base/qntypes.h"
#include "modular/kqproperties.h"

class TKQBAse;

// A value request: the voice asked for, the value handed back, and the
// output (or, when propagating, the target input) it concerns.
struct TKQValueRequest {
  Byte Voice = 0;
  Single Value = 0;
  SmallInt Index = 0;
};

// A block request: the buffer to fill (one block of the module's length),
// the voice and the output asked for.
struct TKQBlockRequest {
  Single* Buffer = nullptr;
  Byte Voice = 0;
  SmallInt Index = 0;
};

// A reader bound to its module; calling a virtual reader reaches the
// module's override.
struct TKQValueReader {
  using TMethod = void (TKQBAse::*)(TKQValueRequest&);
  TKQBAse* Object = nullptr;
  TMethod Method = nullptr;
  bool Assigned() const { return Object && Method; }
  void operator()(TKQValueRequest& R) const { (Object->*Method)(R); }
};

struct TKQBlockReader {
  using TMethod = void (TKQBAse::*)(TKQBlockRequest&);
  TKQBAse* Object = nullptr;
  TMethod Method = nullptr;
  bool Assigned() const { return Object && Method; }
  void operator()(TKQBlockRequest& R) const { (Object->*Method)(R); }
};

// One end of a connection, held by both ports it joins.
struct TKQLink {
  TKQBAse* Module = nullptr;  // the module at the other end
  SmallInt OtherPort = 0;     // the port index at the other end
  SmallInt ResolvedOutput = 0;
  TKQBAse* ResolvedSource = nullptr;
  SmallInt ResolvedIndex = 0;
};

constexpr size_t kPortNameMax = 32;

struct TKQIOPort {
  TKQValueReader ValueReader;
  TKQBlockReader BlockReader;
  std::string Name;       // at most 32 characters
  std::string ShortName;  // at most 32 characters
  SmallInt LinkCount = 0;
  std::vector<TKQLink> Links;
  Single Value = 0;
  Byte Disabled = 0;
  std::string Description;
  Byte IsInput = 0;
  SmallInt OutputFlag = 0;
  Word Reserved1 = 0;
  Word Reserved2 = 0;
  Byte Active = 0;
  Single Minimum = -32.0f;
  Single Maximum = 32.0f;
  Single Default = 0;
  SmallInt DisplayType = 8;
  Single Step = 0.1f;
  Byte CriticalInput = 0;
  Byte FeedbackInput = 0;
  Byte OnLoop = 0;
  Byte SourceResolved = 0;
  Byte LoopCandidate = 0;
  Byte CriticalPath = 0;
  SmallInt CriticalConsumers = 0;
  Byte Extra[12] = {};
};

// One step of a run list: a routine and the object it runs on.
struct TRTProcStep {
  TDSPMethod Routine;
  TKQBAse* Module = nullptr;
  Byte Merged = 0;
  // Steps of modules that have no kernel run a routine of the module.
  void (TKQBAse::*ModuleRoutine)() = nullptr;
  void Run() const;
};
using TRTProcsList = std::vector<TRTProcStep>;

// Broadcast codes of Notify.
enum : Integer {
  kqnInputAdded = 2,
  kqnOutputAdded = 3,
  kqnDeleted = 4,
  kqnPortsChanged = 5,
  kqnInputFromInner = 6,
  kqnOutputFromInner = 7,
  kqnInputToInner = 8,
  kqnOutputToInner = 9,
  kqnRefreshNode = 10,
  kqnSampleRate = 11,
  kqnFormatValue = 12,
  kqnVoicesChanged = 13,
  kqnPropertiesChanged = 14,
  kqnSetVoiceCount = 15,
  kqnCommand = 16,
  kqnClearVisiting = 18,
  kqnCollectEventLinks = 19,
  kqnFindFeedback = 20,
  kqnControlChanged = 23,
  kqnEvaluateStatic = 24,
  kqnRefreshInput = 25,
  kqnClearDeadInputs = 26,
  kqnResetCompile = 27,
  kqnSwitchChanged = 29,
  kqnResetVoiceTicks = 30,
  kqnSplitFeedback = 31,
  kqnSetFeedbackAsBuffer = 32,
  kqnSetFeedbackUndenormalization = 33,
  kqnPrepareRun = 34,
};

constexpr Integer kMaxModuleVoices = 9;

class TKQBAse : public TDSPBaseControl {
 public:
  TKQBAse();
  ~TKQBAse() override;
  TKQBAse(const TKQBAse&) = delete;
  TKQBAse& operator=(const TKQBAse&) = delete;

  Byte IsSignalProcessor = 0;
  Single* OutputBuffer0 = nullptr;
  Single* OutputBuffer1 = nullptr;
  Byte FeedbackUndenormalization = 0;
  Byte FeedbackAsBuffer = 1;
  TKQValueReader ReaderMethod;
  TKQValueReader AltReaderMethod;
  Byte OnCycle = 0;
  Byte LoopReentered = 0;
  Byte Critical = 0;
  Byte OwnBuffers = 1;
  Byte Polyphonic = 0;
  Byte PolyCycle = 0;
  Integer HelpId = 1090;
  Byte Visiting = 0;
  Integer PassCount = 0;
  Byte PassResult = 0;
  TKQValueRequest Request;
  TKQValueRequest FeedbackRequest;
  Byte Selected = 0;
  Byte Enabled = 1;
  Byte HasPanelControl = 0;
  Byte NodeStyle = 1;
  Integer ModuleId = 0;
  Integer NodeX = 0, NodeY = 0;
  Integer PanelX = 0, PanelY = 0;
  std::string Description;
  std::string Name;
  std::string Caption;
  Integer RunOrder = -1;
  Integer LoopIndex = -1;
  Byte CanSolo = 0, CanSaveAs = 0, ShowVoiceLed = 1;
  Byte Muted = 0;
  void* NodeControl = nullptr;  // the structure canvas's node (designer)
  Integer TypeId = 0;
  void* HostCard = nullptr;
  void* Master = nullptr;
  void* List = nullptr;
  TSignalProcessorProperties Properties;
  SmallInt InputCount = 0;
  SmallInt FeedbackEntryCount = 0;
  std::vector<TKQIOPort*> Inputs;
  SmallInt OutputCount = 0;
  SmallInt EventLinkCount = 0;
  std::vector<TKQIOPort*> Outputs;
  TDSPControl* CurrentKernel = nullptr;
  Byte CanMultiVoice = 0;
  Byte MultiVoice = 0;
  void* VoiceList = nullptr;
  Byte VoiceCount = 0;
  Byte UsesKernels = 1;
  TRTProcsList Steps;

  // ---- Readers ----
  virtual void GetLastValue(TKQValueRequest& Request);
  // Base: refreshes every singly linked input's Value from its source.
  virtual void GetValue(TKQValueRequest& Request);
  virtual void NoValue(TKQValueRequest& Request);
  virtual void GetBlock(TKQBlockRequest& Request);
  virtual void GetBlockWithFeedback(TKQBlockRequest& Request);
  virtual void ReadZeroBlock(TKQBlockRequest& Request);
  virtual void ReadZeroValue(TKQValueRequest& Request);

  // ---- Kernel wiring and run steps ----
  virtual bool GetOutputAddress(Single*& Address, Integer OutputIndex,
                                Integer Voice);
  virtual void SetKernelInput(Single* Address, Integer InputIndex,
                              Integer Voice);
  virtual bool GetRunStep(TRTProcStep& Step, Integer Voice);
  virtual bool GetLoopStep(TRTProcStep& Step, Integer Voice);
  virtual void SampleRateChanged(Integer SampleRate, Byte BlockMs);
  virtual Integer Notify(TKQBAse* Sender, Integer Code, Single Value,
                         std::string* Text, Integer Param, Integer Index);
  virtual void PropagateValue(TKQValueRequest& Request, Integer OutputIndex);
  virtual void InputChanged(TKQValueRequest& Request);
  virtual Integer IndexOfProperty(const std::string& Name);
  virtual bool FeedsVoiceCombiner();
  virtual bool FindFeedbackConnections(Integer Voice);
  virtual bool MarkCritical(Byte PolyphonicWalk);

  // ---- Ports ----
  virtual void SetPortCounts(Integer InputCount, Integer OutputCount);
  virtual void AfterCreate();
  virtual void FreePorts();
  virtual bool RunSteps();
  virtual TKQBAse* Processor();
  virtual void CreatePorts();
  virtual bool ConnectInput(Integer InputIndex, Integer SourceOutput,
                            TKQBAse* Source);
  virtual bool AddOutputLink(Integer TargetInput, Integer OutputIndex,
                             TKQBAse* Target);
  virtual bool RemoveInputLink(Integer InputIndex, Integer SourceOutput,
                               TKQBAse* Source);
  virtual bool RemoveOutputLink(Integer TargetInput, Integer OutputIndex,
                                TKQBAse* Target);
  virtual void DisconnectInput(Integer InputIndex);
  virtual Integer CountActiveInputs();
  virtual Integer CountActiveOutputs();
  virtual void PropertiesChanged();
  virtual bool OutputIsLive(Integer Index);
  virtual bool InputIsLive(Integer Index);
  virtual bool InputIsCritical(Integer Index);
  virtual void ClearInputValue(Integer Index);
  virtual TKQBlockReader GetBlockReader();
  virtual TKQValueReader GetLastValueReader();
  virtual TKQValueReader GetValueReader();
  virtual TKQBAse* ResolveFeedbackSource(Integer InputIndex);
  virtual void ClearPortMarks();
  virtual void SelectOutputReader();
  virtual TKQBAse* GetProcessorRef();
  virtual TKQValueReader GetReaderMethod();
  virtual TKQValueReader GetAltReaderMethod();
  virtual void FreeKernels();
  virtual void SetVoiceCount(Integer Count);
  virtual bool HasActiveInput(Integer Index);
  virtual void DisconnectAll();
  virtual void DisconnectInputs();
  virtual void DisconnectOutputs();
  virtual void BeforeCompile();

  // Stores the rate as the base does, then tells SampleRateChanged.
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;

  TKQValueReader GetIdleReader();
  bool AnyActiveInput();
  void SetSelected(Byte Value);
  void SetModuleId(Integer Id) { ModuleId = Id; }
  void ClearDeadInputs();

 protected:
  // A default input or output as CreatePorts makes it.
  TKQIOPort* NewInputPort();
  TKQIOPort* NewOutputPort();
  // Output blocks of modules without kernels, one block of FBlockBytes.
  void AllocateOutputBuffers(Integer Count);
  void FreeOutputBuffers();
};
