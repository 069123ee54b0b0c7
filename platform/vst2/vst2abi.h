// The binary interface between a VST 2 plug-in and its host, as the host
// side of this program uses it. A plug-in is a shared library exporting
// "main"; the entry takes the host callback and answers the plug-in's
// effect record. Everything here is
// laid out as compiled plug-ins expect it on x86-64 Linux: field order and
// sizes are the contract, the names are this program's own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vst2 {

// Four characters packed first character highest.
constexpr int32_t FourCC(char A, char B, char C, char D) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(A)) << 24) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(B)) << 16) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(C)) << 8) |
                              static_cast<uint32_t>(static_cast<uint8_t>(D)));
}

constexpr int32_t kEffectMagic = FourCC('V', 's', 't', 'P');

struct TEffect;

// Both directions pass (effect, opcode, index, value, pointer, option) and
// answer a pointer-sized integer.
using THostCallback = intptr_t (*)(TEffect* Effect, int32_t Opcode, int32_t Index,
                                   intptr_t Value, void* Ptr, float Opt);
using TDispatcher = intptr_t (*)(TEffect* Effect, int32_t Opcode, int32_t Index,
                                 intptr_t Value, void* Ptr, float Opt);
using TProcess = void (*)(TEffect* Effect, float** Inputs, float** Outputs, int32_t Frames);
using TProcessDouble = void (*)(TEffect* Effect, double** Inputs, double** Outputs,
                                int32_t Frames);
using TSetParameter = void (*)(TEffect* Effect, int32_t Index, float Value);
using TGetParameter = float (*)(TEffect* Effect, int32_t Index);
using TEntry = TEffect* (*)(THostCallback Host);

struct TEffect {
  int32_t Magic;
  TDispatcher Dispatcher;
  TProcess Process;  // accumulates into the outputs
  TSetParameter SetParameter;
  TGetParameter GetParameter;
  int32_t NumPrograms;
  int32_t NumParams;
  int32_t NumInputs;
  int32_t NumOutputs;
  int32_t Flags;
  intptr_t Reserved1;
  intptr_t Reserved2;
  int32_t InitialDelay;
  int32_t RealQualities;
  int32_t OffQualities;
  float IORatio;
  void* Object;  // the plug-in's own
  void* User;    // the host's own
  int32_t UniqueID;
  int32_t Version;
  TProcess ProcessReplacing;  // overwrites the outputs
  TProcessDouble ProcessDoubleReplacing;
  char Future[56];
};

static_assert(offsetof(TEffect, Dispatcher) == 8);
static_assert(offsetof(TEffect, NumPrograms) == 40);
static_assert(offsetof(TEffect, Flags) == 56);
static_assert(offsetof(TEffect, Object) == 96);
static_assert(offsetof(TEffect, User) == 104);
static_assert(offsetof(TEffect, Version) == 116);
static_assert(offsetof(TEffect, ProcessReplacing) == 120);
static_assert(sizeof(TEffect) == 192);

// Bits of TEffect::Flags.
enum : int32_t {
  kFlagHasEditor = 1 << 0,
  kFlagHasClip = 1 << 1,
  kFlagHasVu = 1 << 2,
  kFlagCanMono = 1 << 3,
  kFlagCanReplacing = 1 << 4,
  kFlagProgramChunks = 1 << 5,
  kFlagIsSynth = 1 << 8,
};

// Opcodes the host sends to the plug-in's dispatcher.
enum : int32_t {
  effOpen = 0,
  effClose = 1,
  effSetProgram = 2,
  effGetProgram = 3,
  effSetProgramName = 4,
  effGetProgramName = 5,
  effGetParamLabel = 6,
  effGetParamDisplay = 7,
  effGetParamName = 8,
  effSetSampleRate = 10,
  effSetBlockSize = 11,
  effMainsChanged = 12,
  effEditGetRect = 13,
  effEditOpen = 14,
  effEditClose = 15,
  effEditIdle = 19,
  effProcessEvents = 25,
  effGetProgramNameIndexed = 29,
  effGetVendorString = 47,
  effGetEffectName = 48,
  effIdle = 53,
  effGetParameterProperties = 56,
};

// Opcodes the plug-in sends to the host callback.
enum : int32_t {
  hostAutomate = 0,
  hostVersion = 1,
  hostCurrentId = 2,
  hostIdle = 3,
  hostPinConnected = 4,
  hostGetTime = 7,
  hostNeedIdle = 14,
  hostGetSampleRate = 16,
  hostGetBlockSize = 17,
  hostGetVendorString = 32,
  hostGetProductString = 33,
  hostGetVendorVersion = 34,
  hostCanDo = 37,
  hostGetLanguage = 38,
  hostUpdateDisplay = 42,
};

// One MIDI message for effProcessEvents.
struct TMidiEvent {
  int32_t Type;         // 1 = MIDI
  int32_t ByteSize;     // the record's size less Type and ByteSize: 24
  int32_t DeltaFrames;  // frame offset within the coming block
  int32_t Flags;
  int32_t NoteLength;
  int32_t NoteOffset;
  uint8_t MidiData[4];  // status, data 1, data 2, 0
  int8_t Detune;
  uint8_t NoteOffVelocity;
  uint8_t Reserved1;
  uint8_t Reserved2;
};
static_assert(sizeof(TMidiEvent) == 32);

constexpr int32_t kMidiEventType = 1;
constexpr int32_t kMidiEventByteSize = static_cast<int32_t>(sizeof(TMidiEvent)) - 8;

// The events block handed with effProcessEvents: a count and as many event
// pointers (the record declares two; a host may allocate more).
struct TEvents {
  int32_t NumEvents;
  intptr_t Reserved;
  TMidiEvent* Events[2];
};
static_assert(offsetof(TEvents, Events) == 16);

// The editor's rectangle that effEditGetRect points the host at.
struct TRect {
  int16_t Top, Left, Bottom, Right;
};

// Offsets inside the parameter-properties record (effGetParameterProperties).
constexpr size_t kParamPropsLabel = 12;       // 64 characters
constexpr size_t kParamPropsLabelSize = 64;
constexpr size_t kParamPropsShortLabel = 96;  // 8 characters
constexpr size_t kParamPropsShortLabelSize = 8;

// The library's entry.
constexpr const char* kEntryMain = "main";

}  // namespace vst2
