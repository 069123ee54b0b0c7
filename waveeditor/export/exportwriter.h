// The writers of each encoder kind, made from the export format settings.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/audio/wavehelpers.h"
#include "foundation/base/qntypes.h"
#include "waveeditor/export/audioformat.h"
#include "waveeditor/export/exportwriterbase.h"

// The writer of the format's current kind; nullptr with a reason when the
// format cannot be written.
std::unique_ptr<TExportWriter> CreateExportWriter(const TAudioFormat& format, std::string* error = nullptr);

// The PCM WAV writer on its own: 8, 16 or 24-bit integers, or 32 bits as
// float (floatData, the studio's 16-bit scale) or as integers.
std::unique_ptr<TExportWriter> CreatePCMWriter(const TWaveFormat& format, bool floatData);

// The comment block of an Ogg Vorbis export.
std::string VorbisEncoderLine();
