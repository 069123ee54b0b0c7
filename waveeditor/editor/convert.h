// Conversion of PCM sample data to another sample width, channel count and
// sample rate, one pass each, streamed in fixed chunks through temporary
// files so that data of any length converts in bounded memory. Supported
// are 8-bit unsigned, 16-bit signed and 32-bit samples (integer PCM for
// tag 1, IEEE float otherwise, each at its own full scale), mono and
// stereo.
#pragma once

#include <string>

#include "foundation/audio/wavehelpers.h"
#include "foundation/base/qntypes.h"

// Reads Source's bytes [DataOffset, DataEnd) as samples of SourceFormat and
// leaves at Destination a WAV file (44-byte header, then the data) in
// DestinationFormat. The intermediate files of the passes get names of
// their own in the wave temporary folder and are gone afterwards; the
// destination is replaced only by a complete file. False when a write
// failed (the error is shown) or a file could not be opened.
bool ConvertWaveData(const std::string& Source, const std::string& Destination, Integer DataOffset,
                     Integer DataEnd, const TWaveFormat& SourceFormat,
                     const TWaveFormat& DestinationFormat);

// Count bytes of source samples to the destination width; 8 and 16-bit
// results are clamped to their range. False for a source width other than
// 8, 16 or 32.
bool ConvertSampleBits(const Byte* Source, Byte* Destination, const TWaveFormat& SourceFormat,
                       const TWaveFormat& DestinationFormat, Cardinal ByteCount);
// Doubles every sample in place (left, right); Buffer must hold twice
// ByteCount. Scratch holds at least ByteCount bytes.
void MonoToStereo(Byte* Buffer, Byte* Scratch, Word Bits, Cardinal ByteCount);
// One sample per frame in place; ByteCount / 2 bytes remain.
void StereoToMono(Byte* Buffer, Word Bits, Cardinal ByteCount, Word Tag = kWaveFormatPCM);
// Resamples the frames of Source (ByteCount bytes in DestinationFormat's
// width and channels) from SourceRate to DestinationFormat's rate into
// Output, which holds at least ResampledBytes(...). The frame after the
// last one is taken to repeat the last one. Returns the output bytes.
Cardinal ResampleLinear(const Byte* Source, Byte* Output, Cardinal SourceRate,
                        const TWaveFormat& DestinationFormat, Cardinal ByteCount);
Cardinal ResampledBytes(Cardinal SourceRate, const TWaveFormat& DestinationFormat, Cardinal ByteCount);
