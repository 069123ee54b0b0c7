// The three encoder bindings the export format settings and dialogs talk
// to: the BladeEnc and LAME MP3 kinds and the Vorbis encoder. All three are
// served by libraries linked into the program, so each counts as loaded
// from the start; the flags stay so that callers keep asking before use
// (and tests can take an encoder away).
#pragma once

#include <string>

#include "foundation/base/qntypes.h"
#include "platform/encoders/encoders.h"
#include "waveeditor/export/formatrecords.h"

using TBEVersion = encoders::TBEVersion;

bool BladeLoaded();
bool LameLoaded();
bool VorbisLoaded();
// Always succeeds here; kept for callers that load before use.
bool LoadVorbisLibrary();
// Takes an encoder out of (or back into) use.
void SetBladeLoaded(bool loaded);
void SetLameLoaded(bool loaded);
void SetVorbisLoaded(bool loaded);

// The stream operations; an unloaded binding calls nothing and answers
// BE_ERR_INVALID_HANDLE.
Cardinal BladeInitStream(const TBladeEncConfig& config, Cardinal& samples, Cardinal& bufferSize,
                         encoders::HBE_STREAM& stream);
Cardinal BladeEncodeChunk(encoders::HBE_STREAM stream, Cardinal samples, const SmallInt* input,
                          Byte* output, Cardinal& outputBytes);
Cardinal BladeDeinitStream(encoders::HBE_STREAM stream, Byte* output, Cardinal& outputBytes);
void BladeCloseStream(encoders::HBE_STREAM stream);
void BladeVersion(TBEVersion& version);

Cardinal LameInitStream(const TLameConfig& config, Cardinal& samples, Cardinal& bufferSize,
                        encoders::HBE_STREAM& stream);
Cardinal LameEncodeChunk(encoders::HBE_STREAM stream, Cardinal samples, const SmallInt* input,
                         Byte* output, Cardinal& outputBytes);
Cardinal LameDeinitStream(encoders::HBE_STREAM stream, Byte* output, Cardinal& outputBytes);
void LameCloseStream(encoders::HBE_STREAM stream);
void LameVersion(TBEVersion& version);

// "Ver 1.03 (Engine Ver : 1.05, Date : 2020-7-4)"; empty when not loaded.
void GetVorbisVersionText(std::string& text);
// The vbVersion entry: the record stays zero when not loaded.
void VorbisVersion(TBEVersion& version);
