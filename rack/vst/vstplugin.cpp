#include "rack/vst/vstplugin.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/app/fpucontrol.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnsysutils.h"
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
    Dispatch(vst2::effMainsChanged, 0, 0, nullptr, 0);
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
  std::string Error;
  FLibrary = LoadDynLib(FLibraryPath, Error);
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
  if (!E || E->Magic != vst2::kEffectMagic) return Fail(TVSTLoadResult::NotLoadable);
  // What the host calls without asking must be there, and the channel
  // counts size the buffer tables it hands over: a record that breaks
  // either would be called through a null pointer or written past a table.
  if (!E->Dispatcher || (!E->Process && !E->ProcessReplacing) || !E->SetParameter ||
      !E->GetParameter || E->NumInputs < 0 || E->NumInputs > kMaxChannels ||
      E->NumOutputs > kMaxChannels || E->NumParams < 0 || E->NumPrograms < 0)
    return Fail(TVSTLoadResult::Unusable);
  // Nothing to listen to; the frames of a block would divide by it too.
  if (E->NumOutputs <= 0) return Fail(TVSTLoadResult::NoOutputs);
  FEffect = E;
  E->User = this;
  FLoaded = true;
  AllocBuffers();
  Dispatch(vst2::effOpen, 0, 0, nullptr, 0);
  Dispatch(vst2::effMainsChanged, 0, 0, nullptr, 0);
  Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(FWaveFormat.nSamplesPerSec));
  Dispatch(vst2::effSetBlockSize, 0, SampleFrames(), nullptr, 0);
  Dispatch(vst2::effSetProgram, 0, 0, nullptr, 0);
  Dispatch(vst2::effMainsChanged, 0, 1, nullptr, 0);
  char Name[256] = {};
  FPluginName = Dispatch(vst2::effGetEffectName, 0, 0, Name, 0) ? TextOf(Name, sizeof Name) : P;
  char Vendor[256] = {};
  FVendor = Dispatch(vst2::effGetVendorString, 0, 0, Vendor, 0) ? TextOf(Vendor, sizeof Vendor)
                                                                 : "Unknown vendor";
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
    Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(Format.nSamplesPerSec));
    Dispatch(vst2::effSetBlockSize, 0, SampleFrames(), nullptr, 0);
  }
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
    for (size_t c = 0; c < 2 && c < FOutputStore.size(); ++c)
      std::fill(FOutputStore[c].begin(), FOutputStore[c].end(), 0.0f);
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
  Dispatch(vst2::effMainsChanged, 0, 0, nullptr, 0);
  FlushMidiQueue();
  FreeOldEvents(true);
  Dispatch(vst2::effMainsChanged, 0, 1, nullptr, 0);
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
  // Plug-ins are known to write past the length the interface allows for
  // names; the buffer leaves them room.
  std::vector<char> Buffer(std::max<size_t>(Size, 256), 0);
  Dispatch(Opcode, Index, 0, Buffer.data(), 0);
  return TextOf(Buffer.data(), Size);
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
