#include "rack/vst/vstplugin.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/app/fpucontrol.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnsysutils.h"
#include "rack/vst/vstcrash.h"
#include "rack/vst/vstprogramsfile.h"

namespace {

TVSTEditorFactory GEditorFactory = nullptr;

// A text the plug-in wrote into Buffer: up to its first zero, never past
// the buffer even when the plug-in left no zero.
std::string TextOf(const char* Buffer, size_t Size) {
  return std::string(Buffer, strnlen(Buffer, Size));
}

void CopyText(void* Ptr, const char* Text) {
  // The host's texts are short; the interface gives their buffers at least
  // 64 bytes.
  if (Ptr) std::strcpy(static_cast<char*>(Ptr), Text);
}

}  // namespace

TVSTLoadResult CheckEffectRecord(const vst2::TEffect* E, std::string& Why) {
  Why.clear();
  if (!E) {
    Why = "its entry \"main\" answered no effect";
    return TVSTLoadResult::NotLoadable;
  }
  // The record is read and its user field written by the host: a pointer
  // into nowhere would bring the program down on the first look.
  if (reinterpret_cast<uintptr_t>(E) % alignof(vst2::TEffect) != 0 ||
      !AddressRangeMapped(E, sizeof(vst2::TEffect), TMapAccess::ReadWrite)) {
    Why = "its entry \"main\" answered a pointer outside the program's memory";
    return TVSTLoadResult::Unusable;
  }
  if (E->Magic != vst2::kEffectMagic) {
    Why = "its entry \"main\" answered something that is not a VST 2 effect";
    return TVSTLoadResult::NotLoadable;
  }
  // What the host calls must be code: null or stray routine pointers would
  // be jumped through on the first block.
  auto Code = [](const void* F) { return F && AddressRangeMapped(F, 1, TMapAccess::Execute); };
  auto Missing = [&](const void* F) { return F != nullptr && !Code(F); };
  if (!Code(reinterpret_cast<const void*>(E->Dispatcher)) ||
      (!Code(reinterpret_cast<const void*>(E->Process)) &&
       !Code(reinterpret_cast<const void*>(E->ProcessReplacing))) ||
      Missing(reinterpret_cast<const void*>(E->Process)) ||
      Missing(reinterpret_cast<const void*>(E->ProcessReplacing)) ||
      !Code(reinterpret_cast<const void*>(E->SetParameter)) ||
      !Code(reinterpret_cast<const void*>(E->GetParameter))) {
    Why = "its effect lacks the routines a host calls";
    return TVSTLoadResult::Unusable;
  }
  // The channel counts size the buffer tables handed over; the parameter
  // and program counts size the card's parameters and every saved bank.
  if (E->NumInputs < 0 || E->NumInputs > TVSTPlugin::kMaxChannels || E->NumOutputs < 0 ||
      E->NumOutputs > TVSTPlugin::kMaxChannels) {
    Why = "it claims " + std::to_string(E->NumInputs) + " inputs and " +
          std::to_string(E->NumOutputs) + " outputs, more than a host can give";
    return TVSTLoadResult::Unusable;
  }
  if (E->NumParams < 0 || E->NumParams > TVSTPlugin::kMaxParams) {
    Why = "it claims " + std::to_string(E->NumParams) + " parameters, more than a host can take";
    return TVSTLoadResult::Unusable;
  }
  if (E->NumPrograms < 0 || E->NumPrograms > TVSTPlugin::kMaxPrograms) {
    Why = "it claims " + std::to_string(E->NumPrograms) + " programs, more than a host can take";
    return TVSTLoadResult::Unusable;
  }
  const Int64 BankBytes = static_cast<Int64>(E->NumPrograms) * (56 + 4 * static_cast<Int64>(E->NumParams));
  if (BankBytes > TVSTPlugin::kMaxBankBytes) {
    Why = "its " + std::to_string(E->NumPrograms) + " programs of " + std::to_string(E->NumParams) +
          " parameters make a bank too large to save";
    return TVSTLoadResult::Unusable;
  }
  // Nothing to listen to; the frames of a block would divide by it too.
  if (E->NumOutputs == 0) {
    Why = "it has no audio outputs";
    return TVSTLoadResult::NoOutputs;
  }
  return TVSTLoadResult::Loaded;
}

void SetVSTEditorFactory(TVSTEditorFactory Factory) { GEditorFactory = Factory; }
TVSTEditorFactory VSTEditorFactory() { return GEditorFactory; }

TVSTFpuGuard::TVSTFpuGuard() { SetFPUControlWord(kFPUMaskAllExceptions); }
TVSTFpuGuard::~TVSTFpuGuard() { SetFPUControlWord(kFPUMaskAllExceptions); }

Integer VSTParamToInt(Single Value) {
  if (!std::isfinite(Value)) return Value > 0 ? 32767 : 0;
  const Double V = static_cast<Double>(Value) * 32767.0;
  if (V <= 0) return 0;
  if (V >= 32767) return 32767;
  return RoundDoubleToInt(V);
}

Single IntToVSTParam(Integer Value) {
  const Single V = static_cast<Single>(Value) / 32767.0f;
  return std::clamp(V, 0.0f, 1.0f);
}

// ---- Host callback -----------------------------------------------------------

intptr_t VSTHostCallback(vst2::TEffect* Effect, int32_t Opcode, int32_t Index, intptr_t Value,
                         void* Ptr, float Opt) {
  // Before Load stored the plug-in object (from inside "main", or while a
  // file is only being classified) there is nobody to answer for.
  if (!Effect || !Effect->User) {
    if (Opcode == vst2::hostVersion) return 7;
    return 0;
  }
  return VSTHostDispatch(static_cast<TVSTPlugin*>(Effect->User), Opcode, Index, Value, Ptr, Opt);
}

intptr_t VSTHostDispatch(TVSTPlugin* Plugin, int32_t Opcode, int32_t Index, intptr_t,
                         void* Ptr, float Opt) {
  switch (Opcode) {
    case vst2::hostAutomate:
      if (Plugin->FOnAutomate) Plugin->FOnAutomate(Index, Opt);
      return 0;
    case vst2::hostVersion:
      return 7;
    case vst2::hostCurrentId:
      return vst2::FourCC('B', 'X', 'S', 'H');
    case vst2::hostIdle:
      Plugin->Dispatch(vst2::effEditIdle, 0, 0, nullptr, 0);
      return 0;
    case vst2::hostNeedIdle:
      Plugin->Dispatch(vst2::effIdle, 0, 0, nullptr, 0);
      return 1;
    case vst2::hostGetSampleRate:
      return static_cast<intptr_t>(Plugin->WaveFormat().nSamplesPerSec);
    case vst2::hostGetVendorString:
      CopyText(Ptr, "Quennard");
      return 1;
    case vst2::hostGetProductString:
      CopyText(Ptr, "Vorna KQ");
      return 1;
    case vst2::hostGetVendorVersion:
      return 5000;
    case vst2::hostGetLanguage:
      return 1;
    case vst2::hostUpdateDisplay:
      Plugin->Dispatch(vst2::effEditIdle, 0, 0, nullptr, 0);
      return 0;
    default:
      // Pins, time info, block size and every can-do query answer 0: the
      // plug-in sees a host without optional features.
      return 0;
  }
}

// ---- Plug-in -----------------------------------------------------------------

TVSTPlugin::TVSTPlugin() : FSent(new TSentEvent[kSentEventSlots]) {
  TWaveFormat F;
  MakePCMFormat(2, 44100, 16, F);
  SetFormat(F, 1);
}

TVSTPlugin::~TVSTPlugin() {
  CloseEditor();
  if (FLoaded) {
    FLoaded = false;
    SetMains(false);
    Dispatch(vst2::effClose, 0, 0, nullptr, 0);
    FEffect = nullptr;
    FreeDynLib(FLibrary);
    FLibrary = nullptr;
  }
  FreeBuffers();
  FreeOldEvents(true);
}

TVSTLoadResult TVSTPlugin::Load(const std::string& Path) {
  if (FLoaded) return TVSTLoadResult::Loaded;
  const std::string P = Trim(Path);
  if (P.empty()) return TVSTLoadResult::NotLoadable;
  FLibraryPath = P.substr(0, 255);
  FLoadMessage.clear();
  // Until the plug-in is up, a crash inside it is remembered.
  TVSTLoadMarker Marker(P);
  FLibrary = LoadDynLib(FLibraryPath, FLoadMessage);
  if (!FLibrary) return TVSTLoadResult::NotLoadable;
  FEntry = reinterpret_cast<vst2::TEntry>(GetDynLibSymbol(FLibrary, vst2::kEntryMain));
  vst2::TEffect* E = nullptr;
  if (FEntry) {
    TVSTFpuGuard G;
    E = FEntry(&VSTHostCallback);
  }
  auto Fail = [&](TVSTLoadResult R) {
    FreeDynLib(FLibrary);
    FLibrary = nullptr;
    FEntry = nullptr;
    return R;
  };
  if (!FEntry) {
    FLoadMessage = "it exports no \"main\"";
    return Fail(TVSTLoadResult::NotLoadable);
  }
  const TVSTLoadResult Check = CheckEffectRecord(E, FLoadMessage);
  if (Check != TVSTLoadResult::Loaded) return Fail(Check);
  FEffect = E;
  E->User = this;
  FLoaded = true;
  AllocBuffers();
  Dispatch(vst2::effOpen, 0, 0, nullptr, 0);
  // A plug-in just opened is suspended already: switching its mains off
  // again trips the assertions of plug-ins that check the order.
  Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(FWaveFormat.nSamplesPerSec));
  Dispatch(vst2::effSetBlockSize, 0, SampleFrames(), nullptr, 0);
  Dispatch(vst2::effSetProgram, 0, 0, nullptr, 0);
  SetMains(true);
  std::string Name;
  FPluginName = AskText(vst2::effGetEffectName, 0, kMaxNameLength, &Name) ? Name : P;
  std::string Vendor;
  FVendor = AskText(vst2::effGetVendorString, 0, kMaxNameLength, &Vendor) ? Vendor : "Unknown vendor";
  FPluginVersion = FEffect->Version;
  const int32_t F = FEffect->Flags;
  FHasClip = F & vst2::kFlagHasClip;
  FHasVU = F & vst2::kFlagHasVu;
  FCanMono = F & vst2::kFlagCanMono;
  FCanReplace = (F & vst2::kFlagCanReplacing) && FEffect->ProcessReplacing;
  FHasProgramChunks = F & vst2::kFlagProgramChunks;
  FHasEditor = F & vst2::kFlagHasEditor;
  FIsSynth = F & vst2::kFlagIsSynth;
  FFileName = P;
  return TVSTLoadResult::Loaded;
}

Integer TVSTPlugin::SampleFrames() const {
  // The rack's block in frames. (Dividing by the plug-in's output count
  // instead would have a mono plug-in render two blocks' time per block.)
  return FBlockValues / std::max<Integer>(1, FWaveFormat.nChannels);
}

void TVSTPlugin::SetFormat(const TWaveFormat& Format, Byte BlockMs) {
  FWaveFormat = Format;
  FBlockMs = std::max<Byte>(1, BlockMs);
  FValuesPerMs = static_cast<Integer>(Format.nSamplesPerSec / 1000) * Format.nChannels;
  FBlockValues = FValuesPerMs * FBlockMs;
  FBufferBytes = FBlockValues * 4;
  AllocBuffers();
  if (FEffect) {
    // Rate and block size change while the plug-in is suspended.
    const bool WasOn = FMainsOn;
    SetMains(false);
    Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(Format.nSamplesPerSec));
    Dispatch(vst2::effSetBlockSize, 0, SampleFrames(), nullptr, 0);
    SetMains(WasOn);
  }
}

void TVSTPlugin::SetMains(bool On) {
  if (!FEffect || FMainsOn == On) return;
  FMainsOn = On;
  Dispatch(vst2::effMainsChanged, 0, On ? 1 : 0, nullptr, 0);
}

void TVSTPlugin::AllocBuffers() {
  FreeBuffers();
  const size_t Ins = static_cast<size_t>(std::max(kMinChannels, NumInputs()));
  const size_t Outs = static_cast<size_t>(std::max(kMinChannels, NumOutputs()));
  const size_t Values = static_cast<size_t>(std::max(0, FBlockValues));
  FInputStore.assign(Ins, std::vector<Single>(Values, 0.0f));
  FOutputStore.assign(Outs, std::vector<Single>(Values, 0.0f));
  for (auto& B : FInputStore) FInputs.push_back(B.data());
  for (auto& B : FOutputStore) FOutputs.push_back(B.data());
}

void TVSTPlugin::FreeBuffers() {
  FInputs.clear();
  FOutputs.clear();
  FInputStore.clear();
  FOutputStore.clear();
}

void TVSTPlugin::Process() {
  if (!FLoaded) return;
  FlushMidiQueue();
  const Integer Frames = SampleFrames();
  if (!FIsSynth && FCanReplace) {
    TVSTFpuGuard G;
    FEffect->ProcessReplacing(FEffect, FInputs.data(), FOutputs.data(), Frames);
  } else {
    // Every output the plug-in adds into starts from silence, not only the
    // two the card reads.
    for (auto& B : FOutputStore) std::fill(B.begin(), B.end(), 0.0f);
    TVSTFpuGuard G;
    // A synth that only replaces is given its replacing routine: the
    // cleared outputs make both routines mean the same here.
    if (FEffect->Process)
      FEffect->Process(FEffect, FInputs.data(), FOutputs.data(), Frames);
    else
      FEffect->ProcessReplacing(FEffect, FInputs.data(), FOutputs.data(), Frames);
  }
  FreeOldEvents(false);
}

void TVSTPlugin::QueueMidi(Byte Status, Byte Data1, Byte Data2) {
  // Full: the message is dropped rather than the queue grown on a note.
  if (FQueueCount >= FQueue.size()) return;
  FQueue[FQueueCount++] = {Status, Data1, Data2};
}

void TVSTPlugin::FlushMidiQueue() {
  if (!FLoaded || FQueueCount == 0) return;
  for (size_t i = 0; i < FQueueCount; ++i) SendMidiEvent(FQueue[i].Status, FQueue[i].Data1, FQueue[i].Data2);
  FQueueCount = 0;
}

TVSTPlugin::TSentEvent* TVSTPlugin::FreeEventSlot() {
  TSentEvent* Oldest = nullptr;
  for (size_t i = 0; i < kSentEventSlots; ++i) {
    TSentEvent& S = FSent[i];
    if (S.Age < 0) return &S;
    if (S.Age > 0 && (!Oldest || S.Age > Oldest->Age)) Oldest = &S;
  }
  // Every slot in use: the oldest event went with an earlier block, which
  // the plug-in is done with.
  return Oldest;
}

void TVSTPlugin::SendMidiEvent(Byte Status, Byte Data1, Byte Data2) {
  if (!FLoaded) return;
  TSentEvent* S = FreeEventSlot();
  if (!S) return;
  if (S->Age < 0) ++FSentCount;
  S->Event = {};
  S->Event.Type = vst2::kMidiEventType;
  S->Event.ByteSize = vst2::kMidiEventByteSize;
  S->Event.MidiData[0] = Status;
  S->Event.MidiData[1] = Data1;
  S->Event.MidiData[2] = Data2;
  S->Block = {};
  S->Block.NumEvents = 1;
  S->Block.Events[0] = &S->Event;
  S->Age = 0;
  Dispatch(vst2::effProcessEvents, 0, 0, &S->Block, 0);
}

void TVSTPlugin::FreeOldEvents(bool All) {
  if (!FSent || FSentCount == 0) return;
  for (size_t i = 0; i < kSentEventSlots; ++i) {
    TSentEvent& S = FSent[i];
    if (S.Age < 0) continue;
    S.Age = All ? 100 : S.Age + 1;
    if (S.Age > kEventLifetime) {
      S.Age = -1;
      --FSentCount;
    }
  }
}

size_t TVSTPlugin::SentEvents() const { return FSentCount; }

void TVSTPlugin::Suspend() {
  if (!FLoaded) return;
  SetMains(false);
  FlushMidiQueue();
  FreeOldEvents(true);
  SetMains(true);
}

bool TVSTPlugin::GetParameter(Integer Index, Single& Value) {
  if (!FLoaded || Index < 0 || Index >= NumParams()) return false;
  TVSTFpuGuard G;
  Value = FEffect->GetParameter(FEffect, Index);
  return true;
}

void TVSTPlugin::SetParameterRaw(Integer Index, Single Value) {
  if (!FLoaded || Index < 0 || Index >= NumParams()) return;
  TVSTFpuGuard G;
  FEffect->SetParameter(FEffect, Index, Value);
}

bool TVSTPlugin::SetParameter(Integer Index, Single Value) {
  if (!FLoaded || Index < 0 || Index >= NumParams()) return false;
  SetParameterRaw(Index, Value);
  Dispatch(vst2::effEditIdle, 0, 0, nullptr, 0);
  return true;
}

std::string TVSTPlugin::AskText(int32_t Opcode, Integer Index, size_t Size) {
  std::string Text;
  AskText(Opcode, Index, Size, &Text);
  return Text;
}

bool TVSTPlugin::AskText(int32_t Opcode, Integer Index, size_t Size, std::string* Text) {
  // Plug-ins are known to write far past the length the interface allows
  // for their texts: the buffer leaves them room, and only the first Size
  // characters are kept.
  std::vector<char> Buffer(kTextBufferSize, 0);
  const intptr_t R = Dispatch(Opcode, Index, 0, Buffer.data(), 0);
  Buffer.back() = 0;
  *Text = TextOf(Buffer.data(), std::min(Size, Buffer.size()));
  return R != 0;
}

std::string TVSTPlugin::GetParamName(Integer Index) {
  if (!FLoaded) return "Not loaded";
  if (static_cast<Word>(Index) >= NumParams()) return "Invalid_param";
  return AskText(vst2::effGetParamName, Index, 64);
}

std::string TVSTPlugin::GetParamLabel(Integer Index) {
  if (!FLoaded) return "Not loaded";
  if (static_cast<Word>(Index) >= NumParams()) return "Invalid_param";
  return AskText(vst2::effGetParamLabel, Index, 64);
}

std::string TVSTPlugin::GetParamDisplay(Integer Index) {
  if (!FLoaded) return "Not loaded";
  if (static_cast<Word>(Index) >= NumParams()) return "Invalid_param";
  return AskText(vst2::effGetParamDisplay, Index, 64);
}

bool TVSTPlugin::SetProgram(Integer N) {
  if (!FLoaded || N < 0 || N >= NumPrograms()) return false;
  Dispatch(vst2::effSetProgram, 0, N, nullptr, 0);
  return true;
}

Integer TVSTPlugin::GetProgram() {
  if (!FLoaded) return 0;
  return static_cast<Integer>(Dispatch(vst2::effGetProgram, 0, 0, nullptr, 0));
}

void TVSTPlugin::SetProgramName(const std::string& Name) {
  if (!FLoaded) return;
  std::string N = Name;
  if (N.size() < 25) N.resize(24, ' ');
  char Buffer[64] = {};
  std::memcpy(Buffer, N.data(), std::min<size_t>(N.size(), 63));
  Dispatch(vst2::effSetProgramName, 0, 0, Buffer, 0);
}

std::string TVSTPlugin::GetProgramNameIndexed(Integer N) {
  if (!FLoaded) return "Not loaded";
  if (N < 0 || N >= NumPrograms()) return "Invalid_prog";
  return AskText(vst2::effGetProgramNameIndexed, N, 64);
}

void TVSTPlugin::GetProgramNames(std::vector<std::string>& Names) {
  Names.clear();
  for (Integer n = 0; n < NumPrograms(); ++n) Names.push_back(Trim(GetProgramNameIndexed(n)));
}

void TVSTPlugin::EditorIdle() {
  if (FLoaded && FEditorOpen) Dispatch(vst2::effEditIdle, 0, 0, nullptr, 0);
}

bool TVSTPlugin::ShowEditor() {
  if (!FHasEditor || !FLoaded) return false;
  if (FEditorOpen && FEditorWindow) {
    FEditorWindow->ShowAgain();
    return false;
  }
  if (!GEditorFactory) return false;
  FEditorWindow = GEditorFactory(this);
  FEditorOpen = FEditorWindow != nullptr;
  return FEditorOpen;
}

void TVSTPlugin::CloseEditor() {
  if (TVSTEditorWindow* W = FEditorWindow) W->CloseEditor();
  FEditorWindow = nullptr;
  FEditorOpen = false;
}

void TVSTPlugin::EditorClosed() {
  FEditorOpen = false;
  FEditorWindow = nullptr;
}

bool TVSTPlugin::ImportBank(const std::string& File) {
  TVSTProgramsFile Bank;
  if (!Bank.LoadFromFile(File)) return false;
  return Bank.ApplyToPlugin(*this);
}

bool TVSTPlugin::ExportBank(const std::string& File) {
  TVSTProgramsFile Bank;
  // Saving a bank leaves the plug-in on the program the user had chosen.
  Bank.CopyFromPlugin(*this);
  return Bank.SaveToFile(File);
}

intptr_t TVSTPlugin::Dispatch(int32_t Opcode, int32_t Index, intptr_t Value, void* Ptr, float Opt) {
  if (!FEffect) return 0;
  TVSTFpuGuard G;
  return FEffect->Dispatcher(FEffect, Opcode, Index, Value, Ptr, Opt);
}
