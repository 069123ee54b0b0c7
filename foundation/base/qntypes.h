// Fixed-size scalar names used throughout the studio. Stored records keep
// these widths; a Boolean inside a record is one byte.
#pragma once

#include <cstdint>
#include <string>

using Integer = int32_t;
using Cardinal = uint32_t;
using LongWord = uint32_t;
using SmallInt = int16_t;
using ShortInt = int8_t;
using Word = uint16_t;
using Byte = uint8_t;
using Int64 = int64_t;
using Single = float;
using Double = double;
using ByteBool = uint8_t;

// Short strings hold at most 255 bytes; they are byte strings in the
// stored files' own code page (Windows-1252), converted only at the ui.
using ShortString = std::string;
constexpr size_t kShortStringMax = 255;
