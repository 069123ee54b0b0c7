// The parameter record of a card and the helper that fills it. Cards built
// in external card libraries fill records of exactly this layout and the
// host reads them in place, so every offset below is part of that contract.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "dsp/cardparams/shortstr.h"
#include "foundation/base/qntypes.h"

// Ways a MIDI message reaches a parameter.
constexpr Byte kControllerKindCC = 0xB0;         // control change 0..127
constexpr Byte kControllerKindExtended = 20;     // extended controller 0..510
constexpr Byte kControllerKindPitchBend = 0xE0;  // pitch bend

struct TToneCellController {
  SmallInt DisplayKind;        // 0: how the value is shown
  Byte Padding[2];             // 2: unused
  Integer Min;                 // 4
  Integer Max;                 // 8
  Integer Default;             // 12: value after a reset
  Integer Value;               // 16: current value
  Byte Flag;                   // 20: 1 = the card window may randomise it
  Byte ControllerKind;         // 21: 0xB0, 20 or 0xE0
  SmallInt ControllerNumber;   // 22: -1 = let the card framework assign one
  TShortStr<255> Name;         // 24
  TShortStr<255> Description;  // 280
  // 536: a pointer in the original 32-bit layout, always nil; kept as four
  // bytes so the record stays 540 bytes on every platform.
  Cardinal Spare;
};

static_assert(sizeof(TToneCellController) == 540);
static_assert(offsetof(TToneCellController, Min) == 4);
static_assert(offsetof(TToneCellController, Value) == 16);
static_assert(offsetof(TToneCellController, Flag) == 20);
static_assert(offsetof(TToneCellController, ControllerKind) == 21);
static_assert(offsetof(TToneCellController, ControllerNumber) == 22);
static_assert(offsetof(TToneCellController, Name) == 24);
static_assert(offsetof(TToneCellController, Description) == 280);
static_assert(offsetof(TToneCellController, Spare) == 536);

using TToneCellControllers = std::vector<TToneCellController>;

constexpr size_t kToneCellControllerBytes = 540;

// Sets kind, range, default (and value), flag, name and description; leaves
// controller kind, number and the spare field as the card framework set them.
void SetControllerInfo(SmallInt Kind, TToneCellController& Info,
                       std::string_view Name, Byte Flag, Integer Default,
                       Integer Min, Integer Max,
                       std::string_view Description);

// A record with every byte zero (names empty).
TToneCellController EmptyController();

// The record's bytes, field by field and little-endian, in the layout above.
std::array<Byte, kToneCellControllerBytes> ControllerToBytes(
    const TToneCellController& C);
TToneCellController ControllerFromBytes(const Byte* Bytes);
