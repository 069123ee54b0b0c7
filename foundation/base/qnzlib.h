// One-shot zlib inflation of a memory buffer (project bodies, old sample
// banks).
#pragma once

#include <cstddef>
#include <vector>

#include "foundation/base/qntypes.h"

// Appends the inflated bytes of one zlib stream (header and checksum) to
// Out. False for a damaged or unfinished stream, or one that would make Out
// grow beyond Limit bytes; Out then holds what came before the failure.
bool InflateAppend(const Byte* Packed, size_t Size, std::vector<Byte>& Out, Int64 Limit);

// What one zlib stream inflates to, counted without keeping the bytes: -1
// for a damaged or unfinished stream, Limit + 1 as soon as it passes Limit
// (the rest is not inflated). Lets a reader refuse an oversized body before
// it takes any memory for it.
Int64 InflatedSize(const Byte* Packed, size_t Size, Int64 Limit);
