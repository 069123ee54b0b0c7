// The option lists the encoder dialogs share and the text-to-value
// conversions of their choices.
#pragma once

#include <string>
#include <vector>

#include "foundation/base/qntypes.h"

using TStringList = std::vector<std::string>;

void FillChannelNames(TStringList& list);
Integer ChannelNameToCount(const std::string& name);
void FillQualityNames(TStringList& list);
void FillResampleRates(TStringList& list);
Cardinal ResampleNameToRate(const std::string& name);
// Adds without clearing first.
void FillModeNames(TStringList& list);
Integer ModeNameToMode(const std::string& name);
void FillBitrates(TStringList& list);
