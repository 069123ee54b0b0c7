/*
 * Runs one VST 2 plug-in as a rack card. SetupParameters loads the library named by the first
 * string parameter and builds card parameters from the plug-in's own; later changes go to the
 * plug-in through ParameterChanged and come back through OnPluginAutomate. Notes wait in the
 * plug-in's queue until it processes a block, which RenderBlock has it do between copying the
 * input in and the output out. HandleMessage saves and restores the plug-in's bank with the
 * project, and the functions at the end make a card and put a failed load into words.
 */
#include "rack/vst/vsthostcard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/base/qnmath.h"
#include "foundation/base/qnstreams.h"
#include "foundation/base/qnsysutils.h"
#include "rack/channelsums.h"
#include "rack/rack/cardfiles.h"
#include "rack/vst/vstprogramsfile.h"

namespace InstrVSTMaster1 {

namespace {

// The card's private state in a configuration: the current program and the
// plug-in's whole bank, so that a project gives every program back.
constexpr Integer kStateVersion = 1;
// A bank's size in a state record: far above any real bank, and a damaged
// record cannot make the card allocate more.
constexpr Integer kMaxStateBank = 64 * 1024 * 1024;

// The separator stays on the result, so a file name can be appended directly: "a/b/x.so" gives
// "a/b/". A bare file name gives an empty text.
std::string FolderOf(const std::string& Path) {
  const size_t Cut = Path.find_last_of("/\\");
  return Cut == std::string::npos ? std::string() : Path.substr(0, Cut + 1);
}

// Only the last extension is cut, so "a/Synth.1.so" gives "Synth.1". A dot in first place starts a
// name rather than an extension and is kept.
std::string StemOf(const std::string& Path) {
  const size_t Cut = Path.find_last_of("/\\");
  std::string F = Cut == std::string::npos ? Path : Path.substr(Cut + 1);
  const size_t Dot = F.find_last_of('.');
  if (Dot != std::string::npos && Dot > 0) F.resize(Dot);
  return F;
}

bool OutputsFinite(Single* const* Outs, Integer Channels, Integer Frames) {
  for (Integer c = 0; c < Channels; ++c) {
    // A sum is not finite when one of its terms is not; one test a block.
    Single Sum = 0;
    // A finite sample times zero is zero, while NaN or infinity times zero is NaN and stays NaN
    // through the rest of the sum. This needs IEEE arithmetic: a build that lets the compiler
    // assume finite numbers could drop the test.
    for (Integer f = 0; f < Frames; ++f) Sum += Outs[c][f] * 0.0f;
    if (Sum != 0.0f) return false;
  }
  return true;
}

std::string NumberText(Double V) {
  char B[64];
  std::snprintf(B, sizeof B, "%g", V);
  return B;
}

}  // namespace

TToneCellInstrument::TToneCellInstrument() : FVSTPlugin(std::make_unique<TVSTPlugin>()) {
  FName = "VSTPluginHost";
  FLabel = "VSTPlugin";
  FDescription =
      "VST Plugin Host - Handles the interface to a VST plugin . VST Plug-In Technology by Steinberg ...";
  FAuthor = "Quennard";
  FPresetFile = "TCVSTPluginHost1.pch";
  FVersion = 1.0f;
  FHelpContext = 1307;
  // The card counts as an effect until a plug-in is loaded; SetupParameters then sets the kind
  // from the plug-in's synth flag.
  FKind = kCardKindEffect;
  FIsVSTHost = 1;
  FPlugin = FVSTPlugin->GetPlugin();
  SuspendPlugin();
}

TToneCellInstrument::~TToneCellInstrument() {
  // The plug-in (and its editor window) goes before the common card.
  FVSTPlugin.reset();
  FPlugin = nullptr;
}

void TToneCellInstrument::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TToneCellBase::SetSampleRate(SampleRate, BlockMs);
  TWaveFormat F;
  if (FRackFormat) F = *static_cast<const TWaveFormat*>(FRackFormat);
  else MakePCMFormat(2, static_cast<Cardinal>(SampleRate), 16, F);
  // The card hands the plug-in stereo blocks whatever the device has.
  F.nChannels = 2;
  // With two channels, 44100 Hz and blocks of 10 ms, the plug-in object counts 44 frames or 88
  // values per millisecond, which makes 880 values or 440 frames a block.
  F.nSamplesPerSec = static_cast<Cardinal>(SampleRate);
  FVSTPlugin->SetFormat(F, BlockMs);
}

// Needs the path in string parameter 0. When the load is refused or fails, the card keeps just the
// base class's parameters and FLoadResult holds the reason for VSTHostCardFailure. The editor
// entry, kind and names come after Load because Load fills in the fields they are read from.
void TToneCellInstrument::SetupParameters() {
  TToneCellBase::SetupParameters();
  if (FStringParams.empty()) return;
  const std::string Path = FStringParams[0];
  // Loading runs the library's code: only from the folders the user gave
  // for plug-ins, whoever set the path.
  if (!VSTPluginAllowed(Path)) {
    FLoadResult = TVSTLoadResult::NotLoadable;
    return;
  }
  FLoadResult = FVSTPlugin->Load(Path);
  if (!FVSTPlugin->Loaded()) return;
  TVSTPlugin& P = *FVSTPlugin;
  FHasEditor = P.FHasEditor;
  FMenuEntries.clear();
  if (FHasEditor) {
    TToneCellMenuEntry E;
    E.Caption.Assign(("Show VST Editor for " + P.FPluginName).substr(0, 255));
    E.Command = kCardMsgShowPluginEditor;
    FMenuEntries.push_back(E);
  }
  FMenuEntryCount = static_cast<Integer>(FMenuEntries.size());
  // During the first load no handler is set yet, so values the plug-in reports while it opens are
  // dropped; there are no controllers to hold them at that point.
  P.FOnAutomate = [this](Integer Index, Single Value) { OnPluginAutomate(Index, Value); };
  P.FHostCard = this;
  FKind = P.FIsSynth ? kCardKindInstrument : kCardKindEffect;
  // A synth is played by notes. RenderBlock copies the card's input for effects only, so the port
  // is marked as not in use.
  if (P.FIsSynth && !FInputs.empty()) FInputs[0].InUse = 0;
  BuildVSTParameters();
  BuildControllerMaps();
  FLabel = ("VST-" + P.FPluginName).substr(0, 255);
  FDescription = ("VST Plugin - " + P.FPluginName + " by " + P.FVendor + " . " + "Version " +
                  NumberText(P.FPluginVersion))
                     .substr(0, 255);
  // The folder is that of FLibraryName, not the plug-in's. A plug-in file "Echo.so" of version 2
  // gives "VSTPS Echo2.pch" there.
  FPresetFile = (FolderOf(FLibraryName) + "VSTPS " + StemOf(P.FFileName) +
                 std::to_string(RoundDoubleToInt(P.FPluginVersion)) + ".pch")
                    .substr(0, 255);
}

// Plug-in parameter i becomes card parameter 9 + i, so 20 of them make FParamCount 29. Entries 0
// to 3 stay as the base class left them, 4 is the gain, and 5 to 8 are filled with placeholders so
// that the plug-in's parameters start at a fixed index.
void TToneCellInstrument::BuildVSTParameters() {
  TVSTPlugin& P = *FVSTPlugin;
  const Integer Count = P.NumParams();
  FParamCount = Count + kFirstPluginParam;
  FControllers.resize(static_cast<size_t>(FParamCount), EmptyController());
  TToneCellController& G = FControllers[kGainParam];
  G.ControllerKind = kControllerKindExtended;
  // The plug-in's parameters are numbered from 0 below, so -1 cannot be mistaken for one of them.
  G.ControllerNumber = -1;
  // 100 passes the plug-in's output at its own level (the gain is the value
  // / 100), which is where a new card starts.
  SetControllerInfo(8, G, "Gain", 0, kUnityGain, 0, 2000, "Master gain");
  for (Integer i = 5; i < kFirstPluginParam; ++i) {
    TToneCellController& R = FControllers[static_cast<size_t>(i)];
    R.ControllerKind = kControllerKindExtended;
    R.ControllerNumber = -1;
    SetControllerInfo(54, R, "Reserved", 0, 0, 0, 1, "Do Not use");
  }
  for (Integer i = 0; i < Count; ++i) {
    std::string Name;
    if (P.FPluginVersion > 2.2) {
      // Zeroed first, so that a plug-in which ignores the request leaves both labels empty and the
      // name is put together from the separate name and label queries instead.
      std::vector<char> Props(512, 0);
      P.Dispatch(vst2::effGetParameterProperties, i, 0, Props.data(), 0);
      const char* L = Props.data() + vst2::kParamPropsLabel;
      const char* S = Props.data() + vst2::kParamPropsShortLabel;
      const std::string Label = Trim(std::string(L, strnlen(L, vst2::kParamPropsLabelSize)));
      const std::string Short = Trim(std::string(S, strnlen(S, vst2::kParamPropsShortLabelSize)));
      if (!Label.empty() && !Short.empty()) Name = Short + ":" + Label;
    }
    if (Name.empty()) Name = P.GetParamName(i) + ":" + P.GetParamLabel(i);
    Single V = 0;
    P.GetParameter(i, V);
    TToneCellController& C = FControllers[static_cast<size_t>(kFirstPluginParam + i)];
    C.ControllerKind = kControllerKindExtended;
    C.ControllerNumber = static_cast<SmallInt>(i);
    // The card starts from the value the plug-in has now, scaled from 0..1 to 0..32767: 0.25
    // becomes 8192.
    SetControllerInfo(35, C, Name.substr(0, 255), 1, VSTParamToInt(V), 0, 32767, Name.substr(0, 255));
  }
}

void TToneCellInstrument::ParameterChanged(Integer Index) {
  if (Index < 4) {
    TToneCellBase::ParameterChanged(Index);
  } else if (Index == kGainParam) {
    // A value of 50 gives 0.5 and the highest, 2000, gives 20.
    FOutputGain = static_cast<Single>(ParameterValue(kGainParam)) * 0.01f;
  } else if (Index >= kFirstPluginParam && Index < FParamCount) {
    FVSTPlugin->SetParameter(Index - kFirstPluginParam, IntToVSTParam(ParameterValue(Index)));
  }
}

void TToneCellInstrument::OnPluginAutomate(Integer Index, Single Value) {
  // The plug-in reports from its editor's thread (or any other) while the
  // render, the card window and the sequencer read and write the same
  // values under the card's lock: the write takes it too.
  Lock();
  // The index comes from the plug-in and is checked against its own count and against what the
  // card has built so far, because a report can arrive before BuildVSTParameters has run.
  const bool Known = Index >= 0 && Index < FVSTPlugin->NumParams() &&
                     Index + kFirstPluginParam < FParamCount &&
                     Index + kFirstPluginParam < static_cast<Integer>(FControllers.size());
  if (Known) {
    // A nested report still stores its value here; only the call back into the plug-in is left
    // out. Such a report comes while the outer call holds the lock, so the lock must admit the
    // same thread again.
    FControllers[static_cast<size_t>(Index + kFirstPluginParam)].Value = VSTParamToInt(Value);
    // A plug-in that reports again from inside the setter it is handed the
    // value with would go round without end.
    if (!FInAutomate) {
      FInAutomate = true;
      ParameterChanged(Index + kFirstPluginParam);
      FInAutomate = false;
    }
  }
  Unlock();
  if (Known && FPanelNotify.Code) FPanelNotify.Code(FPanelNotify.Data);
}

Integer TToneCellInstrument::GetParameterText(Integer Kind, Integer Number, Integer Raw,
                                              TCardText& Text) {
  const Integer R = TToneCellBase::GetParameterText(Kind, Number, Raw, Text);
  Integer Index = 0, Value = 0;
  // The base class's text stands unless the controller has display kind 35; then the plug-in words
  // its own current value, cut to 20 characters.
  if (MapController(Index, Value, Kind, Number, Raw) &&
      FControllers[static_cast<size_t>(Index)].DisplayKind == 35)
    Text.Assign(FVSTPlugin->GetParamDisplay(Index - kFirstPluginParam).substr(0, 20));
  return R;
}

// The message is only queued here. Process sends the queue before it renders, so a note takes
// effect with the next block, whenever it arrived.
void TToneCellInstrument::NoteOn(const TToneCellEvent& E) {
  FVSTPlugin->QueueMidi(0x90, static_cast<Byte>(E.Number), static_cast<Byte>(E.Value & 0xFF));
}

void TToneCellInstrument::NoteOff(const TToneCellEvent& E) {
  FVSTPlugin->QueueMidi(0x80, static_cast<Byte>(E.Number), 0);
}

bool TToneCellInstrument::ProcessBlock() {
  if (FVisiting) return false;
  bool R;
  // The plug-in runs only when the counter is 0, and other calls answer with the cached result.
  // Running it again would move its sound on by another block.
  if (FCycleCounter == 0) {
    if (CardKind() == kCardKindEffect) GatherInputs();
    StartTiming();
    R = false;
    if (FEnabled) {
      RenderBlock();
      if (FOutputPresent) ApplyVolumePan();
      R = FOutputPresent != 0;
    }
    FCachedResult = R;
    StopTiming();
  } else {
    R = FEnabled && FCachedResult;
  }
  AdvanceCycle();
  return R;
}

void TToneCellInstrument::RenderBlock() {
  FOutputPresent = 0;
  if (FOutputs.empty() || !FOutputs[0].OutputSum) return;
  std::vector<Single>& Out = FOutputs[0].OutputSum->FBlock;
  TVSTPlugin& P = *FVSTPlugin;
  // The output block is interleaved stereo, so 880 values are 440 frames. Taking the smaller count
  // keeps the loops below inside both the card's block and the plug-in's buffers.
  const Integer Frames = std::min<Integer>(static_cast<Integer>(Out.size()) / 2, P.BlockValues() / 2);
  if (CardKind() == kCardKindEffect && P.Loaded() && !FInputs.empty() && FInputs[0].InputSum) {
    const std::vector<Single>& In = FInputs[0].InputSum->FSum;
    const Integer InFrames = std::min<Integer>(Frames, static_cast<Integer>(In.size()) / 2);
    Single** Ins = P.Inputs();
    // A mono plug-in gets the mean of both sides: 0.4 and 0.8 arrive as 0.6. Halving keeps two
    // full-scale sides from adding up to twice full scale.
    if (P.NumInputs() == 1) {
      for (Integer f = 0; f < InFrames; ++f) Ins[0][f] = (In[2 * f] + In[2 * f + 1]) * 0.5f;
    } else if (P.NumInputs() == 2) {
      for (Integer f = 0; f < InFrames; ++f) {
        Ins[0][f] = In[2 * f];
        Ins[1][f] = In[2 * f + 1];
      }
    }
  }
  P.Process();
  bool Present = false;
  const Single Gain = FOutputGain;
  Single** Outs = P.Outputs();
  // A plug-in that answers NaN or infinity would carry it through every
  // card after it into the output and an export: its block is silence,
  // and the card says so once.
  if (P.Loaded() && !OutputsFinite(Outs, std::min<Integer>(P.NumOutputs(), 2), Frames)) {
    std::fill(Out.begin(), Out.end(), 0.0f);
    // Relaxed order is enough because the count stands alone: no other data is handed to the
    // reader through it.
    FNonFiniteBlocks.fetch_add(1, std::memory_order_relaxed);
    FOutputPresent = 0;
    return;
  }
  if (P.Loaded() && P.NumOutputs() == 1) {
    for (Integer f = 0; f < Frames; ++f) {
      const Single V = Outs[0][f];
      // Judged before the gain, so a sounding plug-in counts as present even at gain 0. A block of
      // nothing but zeros reports no output, and ProcessBlock then skips volume and pan.
      Present = Present || V != 0.0f;
      Out[2 * f] = Out[2 * f + 1] = V * Gain;
    }
  } else if (P.Loaded() && P.NumOutputs() == 2) {
    for (Integer f = 0; f < Frames; ++f) {
      const Single L = Outs[0][f], R = Outs[1][f];
      Present = Present || L != 0.0f || R != 0.0f;
      Out[2 * f] = L * Gain;
      Out[2 * f + 1] = R * Gain;
    }
  } else {
    std::fill(Out.begin(), Out.end(), 0.0f);
  }
  FOutputPresent = Present;
}

// Nothing sets FNonFiniteSaid back, so a card speaks up once in its life; later bad blocks only
// raise the count.
std::string TToneCellInstrument::TakeNonFiniteMessage() {
  if (FNonFiniteSaid || NonFiniteBlocks() == 0) return {};
  FNonFiniteSaid = true;
  const std::string Path = FStringParams.empty() ? FVSTPlugin->FPluginName : std::string(FStringParams[0]);
  return "The VST plug-in \"" + Path +
         "\" produced invalid samples (not a number or infinite); the card outputs silence where it did.";
}

Integer TToneCellInstrument::Reset() {
  const Integer R = TToneCellBase::Reset();
  SuspendPlugin();
  return R;
}

// The plug-in ends up running again: Suspend switches it off, sends the queued notes, frees the
// events already sent and switches it back on. With nothing loaded it does nothing, which is why
// the constructor may call it.
void TToneCellInstrument::SuspendPlugin() { FVSTPlugin->Suspend(); }

void TToneCellInstrument::ShowEditor() {
  if (!FHasEditor) return;
  Lock();
  try {
    FVSTPlugin->ShowEditor();
  } catch (...) {
    // The exception goes on to the caller, but the lock has to be released first, or the next
    // other thread to take it, such as the render, would wait for good.
    Unlock();
    throw;
  }
  Unlock();
}

Integer TToneCellInstrument::HandleMessage(Integer Code, intptr_t P1, intptr_t P2, intptr_t P3,
                                           intptr_t P4) {
  switch (Code) {
    case kCardMsgShowPluginEditor:
      ShowEditor();
      return 1;
    case kCardMsgShowEditor:
      if (!FHasEditor) return 0;
      ShowEditor();
      return 2;
    // The record is the version, the current program, the bank's size in bytes and then the bank.
    // kCardMsgReadState reads them in this order, so a change to the layout needs a new
    // kStateVersion.
    case kCardMsgWriteState: {
      auto* S = reinterpret_cast<TStream*>(P1);
      if (!S || !FVSTPlugin->Loaded()) return 1;
      TVSTProgramsFile Bank;
      const Integer Current = FVSTPlugin->GetProgram();
      Bank.CopyFromPlugin(*FVSTPlugin);
      const std::vector<Byte> Bytes = Bank.SaveToBytes();
      StreamWriteInteger(*S, kStateVersion);
      StreamWriteInteger(*S, Current);
      StreamWriteInteger(*S, static_cast<Integer>(Bytes.size()));
      S->WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
      return 1;
    }
    case kCardMsgReadState: {
      auto* S = reinterpret_cast<TStream*>(P1);
      if (!S || !FVSTPlugin->Loaded()) return 1;
      Integer Version = 0, Current = 0, Size = 0;
      // The size is checked against the limit and against what is left in the stream before memory
      // is allocated for it. A record that fails here leaves the plug-in as it was, and the answer
      // is still 1.
      if (!StreamReadInteger(*S, Version) || Version != kStateVersion ||
          !StreamReadInteger(*S, Current) || !StreamReadInteger(*S, Size) || Size <= 0 ||
          Size > kMaxStateBank || Size > S->Remaining())
        return 1;
      std::vector<Byte> Bytes(static_cast<size_t>(Size));
      if (!S->ReadBuffer(Bytes.data(), Size)) return 1;
      TVSTProgramsFile Bank;
      if (Bank.LoadFromBytes(Bytes)) Bank.ApplyToPlugin(*FVSTPlugin);
      // Comes after the bank, since loading the programs may leave another one selected.
      // SetProgram ignores a number outside the plug-in's range, so a bad one in the record
      // changes nothing.
      FVSTPlugin->SetProgram(Current);
      return 1;
    }
    default:
      return TToneCellBase::HandleMessage(Code, P1, P2, P3, P4);
  }
}

}  // namespace InstrVSTMaster1

TToneCellHandle NewCardForVSTPluginHost() {
  return (new InstrVSTMaster1::TToneCellInstrument)->GetHandle();
}

// Only stores the path; the plug-in is loaded later, in SetupParameters, which checks the folders
// once more. Message is empty whenever a handle is returned.
TToneCellHandle NewVSTHostCardFor(const std::string& Path, std::string& Message) {
  Message.clear();
  if (!VSTPluginAllowed(Path)) {
    Message = "The VST plug-in \"" + Path + "\" lies outside the VST search folders and was not loaded.";
    return nullptr;
  }
  TToneCellHandle H = NewCardForVSTPluginHost();
  CardOf(H)->AddStringParam(Path.c_str());
  return H;
}

// Meaningful only after SetupParameters has run. A card of another class gives an empty text, as
// does a plug-in that loaded.
std::string VSTHostCardFailure(TToneCell* Card) {
  auto* C = dynamic_cast<InstrVSTMaster1::TToneCellInstrument*>(Card);
  if (!C) return {};
  const std::string Path = C->FStringParams.empty() ? std::string() : std::string(C->FStringParams[0]);
  // Both are asked because FLoadResult starts as Loaded: a card that never had a path still holds
  // that value with no plug-in behind it.
  if (C->LoadResult() == TVSTLoadResult::Loaded && C->Plugin().Loaded()) return {};
  // The text from Load is more exact than the result code and goes first. A path refused in
  // SetupParameters never reaches Load, so it has no such text and ends at the general sentence
  // below.
  const std::string& Why = C->Plugin().LoadMessage();
  if (!Why.empty()) return "The VST plug-in \"" + Path + "\" was not loaded: " + Why + ".";
  switch (C->LoadResult()) {
    case TVSTLoadResult::NoOutputs:
      return "The VST plug-in \"" + Path + "\" has no audio outputs and was not loaded.";
    case TVSTLoadResult::Unusable:
      return "The VST plug-in \"" + Path + "\" does not answer as a VST 2 plug-in and was not loaded.";
    default:
      break;
  }
  return "The VST plug-in \"" + Path + "\" could not be loaded.";
}
