// Stored form of a module port inside designs: texts, flags, range as
// 10-byte extended numbers, display type, the 12 verbatim bytes and an
// extension count.
#pragma once

#include <string>

#include "foundation/base/qnstreams.h"
#include "modular/kqbase.h"

bool WritePort(TStream& Stream, const TKQIOPort& Port);
// Version is the design's 4-character version: files older than "1.48"
// hold the description as a short string. False for a short or damaged
// record; Port is then unchanged.
bool ReadPort(TStream& Stream, TKQIOPort& Port, const std::string& Version);
