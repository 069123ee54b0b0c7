// Base of every module of a modular design: identity texts, ports and the
// links between them, properties, the reader protocol through which a module
// hands its values and blocks to the modules it feeds, the run-step list and
// the one broadcast entry, Notify.
//
// The base computes nothing: its readers answer silence. Module families
// fill the hooks. The compiler's graph walks (criticality, run steps,
// one-sample-delay loops, feedback marking) are defined in kqwalks.cpp.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "dsp/base/dspbase.h"
#include "dsp/base/dspcontrol.h"
#include "foundation/base/qntypes.h"
#include "modular/kqproperties.h"

class TKQBAse;
class TKQList;
class TKQMaster;
class TKQHostCard;
class TKQVoices;

// What the module knows of the node that shows it on a structure canvas:
// the node is told when the module goes, so it never reaches a freed one.
class TKQNodeView {
 public:
  virtual ~TKQNodeView() = default;
  virtual void ModuleGone() = 0;
};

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

// One entry of a walk's visit memo, per output and voice.
struct TKQVisit {
  Byte OnPath = 0;
  Integer Count = 0;
  Byte Result = 0;
};

// A static value link: an output of this module and the input it feeds.
struct TKQEventLink {
  TKQBAse* Target = nullptr;
  SmallInt Output = 0;
  SmallInt Input = 0;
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
constexpr Integer kVisitStride = kMaxModuleVoices + 1;

// Type ids the engine itself refers to.
constexpr Integer kTypeOutputChannelSum = 1;
constexpr Integer kTypeInputChannelSum = 2;
constexpr Integer kTypeCustomOutput = 3;
constexpr Integer kTypeCustomInput = 4;
constexpr Integer kTypeCustomProcessor = 25;
constexpr Integer kTypeFader = 26;
constexpr Integer kTypeSwitch = 29;
constexpr Integer kTypeMultiSwitch = 89;
constexpr Integer kTypeVoiceReduction = 105;
constexpr Integer kTypeVUMeter = 149;
constexpr Integer kTypeOneSampleDelay = 170;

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
  // Memos of the run-step walk (0), the loop walk (1) and a spare (2):
  // rows per output, kVisitStride voices each.
  std::vector<TKQVisit> VisitTables[3];
  // Feedback marking: 0 not reached, 1 on the walk's path, 2 done.
  Byte FeedbackState = 0;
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
  TKQNodeView* NodeControl = nullptr;  // the structure canvas's node (designer)
  Integer TypeId = 0;
  TKQHostCard* HostCard = nullptr;
  TKQMaster* Master = nullptr;
  TKQList* List = nullptr;
  TSignalProcessorProperties Properties;
  SmallInt InputCount = 0;
  SmallInt FeedbackEntryCount = 0;
  std::vector<TKQIOPort*> Inputs;
  SmallInt OutputCount = 0;
  SmallInt EventLinkCount = 0;
  std::vector<TKQIOPort*> Outputs;
  std::vector<TKQEventLink> EventLinks;
  TDSPControl* CurrentKernel = nullptr;
  Byte CanMultiVoice = 0;
  Byte MultiVoice = 0;
  TKQVoices* VoiceList = nullptr;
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

  // ---- Compile walks (kqwalks.cpp) ----
  // Marks OnLoop on every input through which this module reaches Start
  // again; true when it does. Costs one visit per module and link.
  virtual bool MarkLoopInputs(TKQBAse* Start, Integer Depth);
  virtual void WireKernelInputs();
  virtual void MarkInputsCritical(TKQBAse* Origin);
  virtual void SelectKernelRoutines();
  virtual void BuildRunList();
  virtual bool CollectRunSteps(TKQBAse* Origin, Integer OutputIndex, Integer& Order,
                               TRTProcsList& Steps, Integer Voice);
  virtual bool CollectLoopSteps(TKQBAse* Delay, Integer OutputIndex, TRTProcsList& Steps,
                                Integer Voice);
  virtual void EvaluateStatic();
  virtual void PropagateValueAllVoices(TKQValueRequest& Request, Integer OutputIndex);
  virtual void StartFeedbackMarking();
  // Depth first over resolved inputs; an input whose source is on the
  // walk's path is a feedback input. Each module is entered once per pass.
  virtual void MarkFeedbackConnections();
  virtual void MarkFeedbackInput(Integer InputIndex);
  virtual void CollectEventLinks();
  virtual void ClearEventLinks();
  virtual void RenumberOutputLinks(Integer FromIndex);
  virtual void RenumberInputLinks(Integer FromIndex);
  virtual bool ResolveCriticalSource(TKQBAse*& Module, Integer& OutputIndex,
                                     Integer RequestedVoices);
  virtual bool ResolveSource(TKQBAse*& Module, Integer& OutputIndex, Integer RequestedVoices);
  virtual bool HasPanelControls();
  // Where what reaches input InputIndex of this module is consumed: the
  // module itself, or, behind pass-through modules, the modules they feed.
  virtual void CollectConsumers(Integer InputIndex, std::vector<std::pair<TKQBAse*, Integer>>& Out);
  virtual void ResetKernelTicks();
  virtual bool IsMonoKernel();
  virtual bool IsMonoPerSample();
  virtual bool IsPolyPerSample();
  virtual bool IsMonoDecimated();
  virtual bool IsPolyDecimated();
  virtual void KernelsCreated();
  virtual void CreateKernel(Integer Voice);
  virtual void KernelCreated(Integer Voice);
  // Fuses runs of math steps; Final for block lists, clear for loops.
  virtual void MergeRunSteps(TRTProcsList& Steps, Integer Voice, Byte Final);
  // Takes out of Steps the sample-by-sample loops of one-sample delays.
  // Only the one-sample delay answers; the base takes nothing out.
  virtual bool BuildDelayLoop(TRTProcsList& Steps, Integer Voice);
  // Removes later duplicates, builds the delay loops, fuses math runs.
  void FinishRunList(TRTProcsList& Steps, Integer Voice);
  TKQVisit& Visit(Integer Table, Integer OutputIndex, Integer Voice);
  void SizeVisitTables();

  // ---- Ports ----
  virtual void SetPortCounts(Integer InputCount, Integer OutputCount);
  // Whether a design file's port counts are taken as stored: only for
  // modules whose ports follow their properties or inner design. The others
  // keep the ports they were made with, which their code reaches by index.
  virtual bool TakesStoredPortCounts() const { return false; }
  // Called by the design reader once the stored properties are in, before
  // the stored port texts: a module whose ports follow its properties
  // rebuilds them here.
  virtual void PortsFromProperties() {}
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
  // What a module stores after its ports in a design (the panel modules'
  // appearance block). Version is the 4-character version of the file
  // being read; a false answer marks the record as damaged.
  virtual bool WriteExtraData(TStream& Stream);
  virtual bool ReadExtraData(TStream& Stream, const std::string& Version);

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
