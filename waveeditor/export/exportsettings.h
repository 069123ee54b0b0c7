// What the song export and its dialog hand each other: the output file,
// the format settings and the range of ticks to render.
#pragma once

#include <string>

#include "foundation/base/qntypes.h"

class TAudioFormat;

struct TExportSettings {
  ShortString FileName;
  TAudioFormat* Format = nullptr;  // created and freed by the export
  Integer StartTick = 0;
  Integer EndTick = 0;
};
