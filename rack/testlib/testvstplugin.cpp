// A small VST 2 plug-in for the tests, built in several forms:
//   TESTVST_SYNTH      an instrument (no inputs, two outputs, an editor)
//   TESTVST_EFFECT     a stereo effect that replaces (two in, two out)
//   TESTVST_MONO       a mono effect that only accumulates (one in, one out)
//   TESTVST_NOOUTPUTS  an effect without outputs
//   TESTVST_NODISPATCH an effect record without its dispatcher
//   TESTVST_BADMAGIC   "main" answers a record without the VST magic
//   TESTVST_CARDMARK   exports "istonecell" as well as "main"
//   TESTVST_BADPOINTER "main" answers the address of memory that is gone
//   TESTVST_HUGEPARAMS, TESTVST_HUGEPROGRAMS
//                      the effect claims 2^31-1 parameters or programs
//   TESTVST_LONGNAME   writes a 1,000-character name and vendor
//   TESTVST_NAN        the stereo effect with a NaN in every block
//   TESTVST_PLAIN      a library that exports no entry at all
//   TESTVST_CRASH      "main" ends the process with a segmentation fault
// Three parameters, four programs each holding its own values. What the
// host did is kept in a log that the tests read through exported functions.
#include <X11/Xlib.h>
#include <sys/mman.h>

#include <csignal>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/vst2/vst2abi.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace vst2;

constexpr int kParams = 3;
constexpr int kPrograms = 4;

struct TProgram {
  char Name[64];
  float Values[kParams];
};

const TProgram kDefaultPrograms[kPrograms] = {
    {"Init", {0.5f, 0.25f, 1.0f}},
    {"Bright", {0.75f, 0.5f, 0.5f}},
    {"Dark", {0.125f, 0.75f, 0.25f}},
    {"Wide", {1.0f, 1.0f, 0.0f}},
};
TProgram gPrograms[kPrograms];
int gProgram = 0;
THostCallback gHost = nullptr;
TEffect gEffect;

// The log.
constexpr int kLogSize = 1 << 17;
struct TLogEntry {
  int32_t Kind;  // 0 MIDI, 1 process
  int32_t A, B, C;
};
TLogEntry gLog[kLogSize];
int gLogCount = 0;
int gProcessCalls = 0;
int gFrames = 0;
int gUnmaskedCalls = 0;
int gCalls = 0;
int gOpen = 0;
int gEditOpens = 0, gEditCloses = 0, gEditIdles = 0;
int gLastOpcode = -1;
// Mains switched on while on, or off while off (which some plug-ins assert).
bool gActive = false;
int gBadMains = 0;
float gSampleRate = 0;
int gBlockSize = 0;
unsigned long gEditorWindow = 0;
Display* gDisplay = nullptr;
float gPhase = 0;
int gNote = -1;
char gLastProgramName[64];

void Log(int32_t Kind, int32_t A, int32_t B, int32_t C) {
  if (gLogCount < kLogSize) gLog[gLogCount++] = {Kind, A, B, C};
}

// Every entry checks that the host masked the floating-point exceptions.
void Entered() {
  ++gCalls;
  uint32_t Mxcsr = 0;
  __asm__ __volatile__("stmxcsr %0" : "=m"(Mxcsr));
  uint16_t X87 = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(X87));
  if (((Mxcsr >> 7) & 0x3F) != 0x3F || (X87 & 0x3F) != 0x3F) ++gUnmaskedCalls;
}

void CopyOut(void* Ptr, const char* Text, size_t Max) {
  std::strncpy(static_cast<char*>(Ptr), Text, Max - 1);
  static_cast<char*>(Ptr)[Max - 1] = 0;
}

// A bad parent must not end the host's process (Xlib's default on errors).
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

void OpenEditor(void* Parent) {
  XSetErrorHandler(&IgnoreXError);
  gDisplay = XOpenDisplay(nullptr);
  if (!gDisplay) return;
  const Window P = reinterpret_cast<uintptr_t>(Parent);
  // An orange square, so that a picture of the window shows the editor.
  gEditorWindow = XCreateSimpleWindow(gDisplay, P, 0, 0, 200, 120, 0, 0, 0xFF8000);
  XMapWindow(gDisplay, gEditorWindow);
  XFlush(gDisplay);
}

void CloseEditorWindow() {
  if (!gDisplay) return;
  if (gEditorWindow) XDestroyWindow(gDisplay, gEditorWindow);
  gEditorWindow = 0;
  XCloseDisplay(gDisplay);
  gDisplay = nullptr;
}

intptr_t Dispatcher(TEffect*, int32_t Opcode, int32_t Index, intptr_t Value, void* Ptr, float Opt) {
  Entered();
  gLastOpcode = Opcode;
  switch (Opcode) {
    case effOpen:
      ++gOpen;
      return 0;
    case effClose:
      CloseEditorWindow();
      --gOpen;
      return 0;
    case effSetProgram:
      if (Value >= 0 && Value < kPrograms) gProgram = static_cast<int>(Value);
      return 0;
    case effGetProgram:
      return gProgram;
    case effSetProgramName:
      CopyOut(gPrograms[gProgram].Name, static_cast<const char*>(Ptr), 64);
      CopyOut(gLastProgramName, static_cast<const char*>(Ptr), 64);
      return 0;
    case effGetProgramNameIndexed:
      if (Index < 0 || Index >= kPrograms) return 0;
      CopyOut(Ptr, gPrograms[Index].Name, 64);
      return 1;
    case effGetParamName: {
      static const char* const N[kParams] = {"Cutoff", "Drive", "Mix"};
      CopyOut(Ptr, Index >= 0 && Index < kParams ? N[Index] : "", 64);
      return 0;
    }
    case effGetParamLabel: {
      static const char* const L[kParams] = {"Hz", "dB", "%"};
      CopyOut(Ptr, Index >= 0 && Index < kParams ? L[Index] : "", 64);
      return 0;
    }
    case effGetParamDisplay: {
      char B[64];
      std::snprintf(B, sizeof B, "%.3f", Index >= 0 && Index < kParams ? gPrograms[gProgram].Values[Index] : 0.0f);
      CopyOut(Ptr, B, 64);
      return 0;
    }
    case effGetParameterProperties: {
      static const char* const L[kParams] = {"Filter cutoff", "Input drive", "Dry/wet"};
      static const char* const S[kParams] = {"Cut", "Drv", "Mix"};
      if (Index < 0 || Index >= kParams) return 0;
      char* P = static_cast<char*>(Ptr);
      CopyOut(P + kParamPropsLabel, L[Index], kParamPropsLabelSize);
      CopyOut(P + kParamPropsShortLabel, S[Index], kParamPropsShortLabelSize);
      return 1;
    }
    case effMainsChanged:
      if ((Value != 0) == gActive) ++gBadMains;
      gActive = Value != 0;
      return 0;
    case effSetSampleRate:
      gSampleRate = Opt;
      return 0;
    case effSetBlockSize:
      gBlockSize = static_cast<int>(Value);
      return 0;
    case effEditGetRect: {
      static TRect R = {0, 0, 120, 200};
      *static_cast<TRect**>(Ptr) = &R;
      return 1;
    }
    case effEditOpen:
      ++gEditOpens;
      OpenEditor(Ptr);
      return 1;
    case effEditIdle:
      if (gEditorWindow) ++gEditIdles;
      return 0;
    case effEditClose:
      ++gEditCloses;
      CloseEditorWindow();
      return 0;
    case effProcessEvents: {
      auto* E = static_cast<TEvents*>(Ptr);
      for (int i = 0; i < E->NumEvents; ++i) {
        const TMidiEvent* M = E->Events[i];
        if (M->Type != kMidiEventType || M->ByteSize != kMidiEventByteSize) continue;
        Log(0, M->MidiData[0], M->MidiData[1], M->MidiData[2]);
        if ((M->MidiData[0] & 0xF0) == 0x90 && M->MidiData[2] > 0) gNote = M->MidiData[1];
        else if ((M->MidiData[0] & 0xF0) == 0x80 && M->MidiData[1] == gNote) gNote = -1;
      }
      return 1;
    }
#if defined(TESTVST_LONGNAME)
    case effGetEffectName:
    case effGetVendorString: {
      // Far past the length the interface allows.
      char Long[1001];
      std::memset(Long, Opcode == effGetEffectName ? 'N' : 'V', 1000);
      Long[1000] = 0;
      std::memcpy(Ptr, Long, sizeof Long);
      return 1;
    }
#else
    case effGetEffectName:
      CopyOut(Ptr, "TestVST", 64);
      return 1;
    case effGetVendorString:
      CopyOut(Ptr, "Vorna Tests", 64);
      return 1;
#endif
    default:
      return 0;
  }
}

bool gEcho = false;
int gEchoes = 0;

void SetParameter(TEffect*, int32_t Index, float V) {
  Entered();
  if (Index >= 0 && Index < kParams) gPrograms[gProgram].Values[Index] = V;
  // Some plug-ins report every change, also the host's own.
  if (gEcho && gHost) {
    ++gEchoes;
    gHost(&gEffect, hostAutomate, Index, 0, nullptr, V);
  }
}

float GetParameter(TEffect*, int32_t Index) {
  Entered();
  return Index >= 0 && Index < kParams ? gPrograms[gProgram].Values[Index] : 0.0f;
}

// The instrument: a square wave of the held note at the level of parameter
// 1. The effects: each output is its input times twice parameter 2 ("Mix").
void Render(float** In, float** Out, int32_t Frames, bool Add) {
  Entered();
  ++gProcessCalls;
  gFrames = Frames;
  Log(1, Frames, gProcessCalls, 0);
  const int Outs = gEffect.NumOutputs;
#if defined(TESTVST_SYNTH)
  (void)In;
  const float Level = gPrograms[gProgram].Values[1];
  const float Step = gNote < 0 ? 0.0f : 440.0f * std::pow(2.0f, (gNote - 69) / 12.0f) / (gSampleRate > 0 ? gSampleRate : 44100.0f);
  for (int f = 0; f < Frames; ++f) {
    float V = 0;
    if (gNote >= 0) {
      V = gPhase < 0.5f ? Level : -Level;
      gPhase += Step;
      if (gPhase >= 1.0f) gPhase -= 1.0f;
    }
    for (int c = 0; c < Outs; ++c) Out[c][f] = Add ? Out[c][f] + V : V;
  }
#else
  const float G = 2.0f * gPrograms[gProgram].Values[2];
  for (int c = 0; c < Outs; ++c)
    for (int f = 0; f < Frames; ++f) {
      const float V = In[c < gEffect.NumInputs ? c : 0][f] * G;
      Out[c][f] = Add ? Out[c][f] + V : V;
    }
#if defined(TESTVST_NAN)
  if (Frames > 0) Out[0][Frames / 2] = std::nanf("");
#endif
#endif
}

void Process(TEffect*, float** In, float** Out, int32_t Frames) { Render(In, Out, Frames, true); }
void ProcessReplacing(TEffect*, float** In, float** Out, int32_t Frames) { Render(In, Out, Frames, false); }

}  // namespace

#if defined(TESTVST_CARDMARK)
EXPORT int istonecell = 1;
#endif

#if !defined(TESTVST_PLAIN)
// Each load starts the plug-in afresh (a test may keep the library loaded
// to read its log).
EXPORT TEffect* TestVstMain(THostCallback Host) asm("main");
EXPORT TEffect* TestVstMain(THostCallback Host) {
#if defined(TESTVST_CRASH)
  raise(SIGSEGV);
#endif
#if defined(TESTVST_BADPOINTER)
  (void)Host;
  void* Page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  munmap(Page, 4096);
  return static_cast<TEffect*>(Page);
#endif
  gHost = Host;
  std::memcpy(gPrograms, kDefaultPrograms, sizeof gPrograms);
  gProgram = 0;
  gNote = -1;
  gPhase = 0;
  gLogCount = gProcessCalls = gFrames = gCalls = gUnmaskedCalls = gOpen = 0;
  gEditOpens = gEditCloses = gEditIdles = 0;
  gActive = false;
  gBadMains = 0;
  gEcho = false;
  gEchoes = 0;
  std::memset(&gEffect, 0, sizeof gEffect);
  gEffect.Magic = kEffectMagic;
  gEffect.Dispatcher = &Dispatcher;
  gEffect.Process = &Process;
  gEffect.SetParameter = &SetParameter;
  gEffect.GetParameter = &GetParameter;
  gEffect.NumPrograms = kPrograms;
  gEffect.NumParams = kParams;
  gEffect.UniqueID = FourCC('T', 'v', 's', 't');
#if defined(TESTVST_SYNTH)
  gEffect.NumInputs = 0;
  gEffect.NumOutputs = 2;
  gEffect.Flags = kFlagHasEditor | kFlagCanReplacing | kFlagIsSynth;
  gEffect.ProcessReplacing = &ProcessReplacing;
  gEffect.Version = 2400;
#elif defined(TESTVST_MONO)
  gEffect.NumInputs = 1;
  gEffect.NumOutputs = 1;
  gEffect.Version = 2;  // old: names from the name and label opcodes
#else
  gEffect.NumInputs = 2;
  gEffect.NumOutputs = 2;
  gEffect.Flags = kFlagCanReplacing;
  gEffect.ProcessReplacing = &ProcessReplacing;
  gEffect.Version = 1;
#endif
#if defined(TESTVST_NOOUTPUTS)
  gEffect.NumOutputs = 0;
#elif defined(TESTVST_NODISPATCH)
  gEffect.Dispatcher = nullptr;
#elif defined(TESTVST_BADMAGIC)
  gEffect.Magic = FourCC('N', 'o', 'p', 'e');
#elif defined(TESTVST_HUGEPARAMS)
  gEffect.NumParams = 2147483647;
#elif defined(TESTVST_HUGEPROGRAMS)
  gEffect.NumPrograms = 2147483647;
#endif
  return &gEffect;
}
#endif

// ---- What the tests read -----------------------------------------------------

EXPORT int testvst_log_count() { return gLogCount; }
EXPORT void testvst_log_entry(int i, int* Kind, int* A, int* B, int* C) {
  *Kind = gLog[i].Kind;
  *A = gLog[i].A;
  *B = gLog[i].B;
  *C = gLog[i].C;
}
EXPORT void testvst_clear_log() { gLogCount = 0; }
EXPORT int testvst_process_calls() { return gProcessCalls; }
EXPORT int testvst_frames() { return gFrames; }
EXPORT int testvst_calls() { return gCalls; }
EXPORT int testvst_unmasked_calls() { return gUnmaskedCalls; }
EXPORT int testvst_open_count() { return gOpen; }
EXPORT int testvst_bad_mains() { return gBadMains; }
EXPORT void testvst_set_echo(int On) { gEcho = On != 0; }
EXPORT int testvst_echoes() { return gEchoes; }
EXPORT float testvst_sample_rate() { return gSampleRate; }
EXPORT int testvst_block_size() { return gBlockSize; }
EXPORT unsigned long testvst_editor_window() { return gEditorWindow; }
EXPORT int testvst_edit_opens() { return gEditOpens; }
EXPORT int testvst_edit_closes() { return gEditCloses; }
// Idles while its X11 view is open.
EXPORT int testvst_edit_idles() { return gEditIdles; }
EXPORT int testvst_program() { return gProgram; }
EXPORT const char* testvst_last_program_name() { return gLastProgramName; }
// Moves the plug-in's own control: reported to the host as automation.
EXPORT void testvst_automate(int Index, float Value) {
  if (Index >= 0 && Index < kParams) gPrograms[gProgram].Values[Index] = Value;
  if (gHost) gHost(&gEffect, hostAutomate, Index, 0, nullptr, Value);
}
// The host's answer to an opcode, asked as the plug-in asks it.
EXPORT intptr_t testvst_ask_host(int32_t Opcode, void* Ptr) {
  return gHost ? gHost(&gEffect, Opcode, 0, 0, Ptr, 0) : -1;
}
