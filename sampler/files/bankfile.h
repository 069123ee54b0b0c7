// The bank image: one sample bank as it is stored in a ".wbf" file and,
// byte for byte the same, inside a ".cmw" project. The writer produces the
// current version; the reader takes every version back to "1.00",
// including the zlib-packed images whose sample data were 32-bit floats,
// and brings their zones up to the current field set.
#pragma once

#include <string>

#include "foundation/base/qnstreams.h"
#include "sampler/model/sampler.h"

// Messages of the reader (shown in the error box).
extern const char* const kInvalidBankText;        // wrong signature
extern const char* const kInvalidBankHeaderText;  // neither "BANK" nor "KNAB"
extern const char* const kBankConvertedText;      // an older version was converted

// Writes the image of a used slot at the stream's position and leaves the
// position at its end; false for an unused slot or a failed write.
bool WriteBank(const TSampler& Sampler, TStream& Stream, Integer Bank);

// Reads an image from the stream's position. The bank is built apart and
// put into the slot only when all of it has read, so a damaged image shows
// its message and leaves the slot as it was. Path becomes the bank's file
// path. The stream is left after the image.
bool ReadBank(TSampler& Sampler, TStream& Stream, Integer Bank, const std::string& Path);
