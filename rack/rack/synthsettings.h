// The rack's own settings record and its file "Config/envSynthDiags.env"
// below the System folder: the signature "QVKQKQRS", the version text and
// the 12-byte record, little-endian.
#pragma once

#include <array>
#include <string>

#include "foundation/base/qntypes.h"

struct TSynthSettings {
  Byte Reserved0 = 0;
  Byte Reserved1 = 2;
  Byte Reserved2 = 1;
  SmallInt SafetyTime = 700;    // ms a card may fall behind a stream consumer
  SmallInt ParamUpdate = 434;   // parameter display refresh interval, ms
  SmallInt OverloadLimit = 125; // CPU overloads per card before it is reset
  Byte AutoTimeout = 0;         // new cards start asleep (message 8033)
};

constexpr size_t kSynthSettingsBytes = 12;
constexpr const char* kSynthSettingsSignature = "QVKQKQRS";
constexpr const char* kSynthSettingsFile = "Config/envSynthDiags.env";

std::array<Byte, kSynthSettingsBytes> SynthSettingsToBytes(const TSynthSettings& S);
TSynthSettings SynthSettingsFromBytes(const Byte* B);

std::string SynthSettingsPath();
// A missing file or one with another signature (deleted) gives the defaults.
void ReadSynthSettings(TSynthSettings& S);
// Writes beside the file and renames over it; false when it could not.
bool WriteSynthSettings(const TSynthSettings& S);
