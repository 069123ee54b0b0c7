// Named properties of a module or a card. The records have a fixed 800-byte
// layout (the properties editor and external card libraries copy them
// whole); their stored form inside designs and rack configurations is the
// field-by-field encoding of WriteProperty.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "dsp/cardparams/shortstr.h"
#include "foundation/base/qnstreams.h"
#include "foundation/base/qntypes.h"

// Property kinds: 5..16 choose from a fixed list.
constexpr SmallInt kPropertyBoolean = 1;
constexpr SmallInt kPropertyInteger = 2;
constexpr SmallInt kPropertyFloat = 3;
constexpr SmallInt kPropertyString = 4;
constexpr SmallInt kPropertyFirstChoice = 5;
constexpr SmallInt kPropertyLastChoice = 16;

struct TSignalProcessorProperty {
  TShortStr<255> Name;         // 0
  TShortStr<255> Hint;         // 256
  SmallInt Kind;               // 512
  Byte Padding1[2];            // 514
  Integer IntValue;            // 516: kinds 2 and 5..16
  Double FloatValue;           // 520: kind 3
  Byte BoolValue;              // 528: kind 1
  TShortStr<255> StringValue;  // 529: kind 4
  Byte Attributes[12];         // 785: kept verbatim
  Byte Padding2[3];            // 797
};

static_assert(sizeof(TSignalProcessorProperty) == 800);
static_assert(offsetof(TSignalProcessorProperty, Kind) == 512);
static_assert(offsetof(TSignalProcessorProperty, IntValue) == 516);
static_assert(offsetof(TSignalProcessorProperty, FloatValue) == 520);
static_assert(offsetof(TSignalProcessorProperty, BoolValue) == 528);
static_assert(offsetof(TSignalProcessorProperty, StringValue) == 529);
static_assert(offsetof(TSignalProcessorProperty, Attributes) == 785);

using TSignalProcessorProperties = std::vector<TSignalProcessorProperty>;

// A record with every byte zero.
TSignalProcessorProperty EmptyProperty();
TSignalProcessorProperty MakeIntegerProperty(std::string_view Name,
                                             Integer Value,
                                             std::string_view Hint);

// Name, hint, kind, the value its kind holds, the attributes and an
// extension count of 0.
bool WriteProperty(TStream& Stream, const TSignalProcessorProperty& Property);
// Reads the same and skips the extension bytes. False for a short or
// damaged record; Property is then unchanged.
bool ReadProperty(TStream& Stream, TSignalProcessorProperty& Property);
