// Texts of the system audio and MIDI call results, and the error boxes
// built from them: Context + ": " + the code's text. Devices name the
// failed call as the context.
#pragma once

#include <string>

#include "foundation/base/qntypes.h"

ShortString MMErrorText(Cardinal Code);
ShortString DSErrorText(Cardinal Code);
void ShowMMError(const std::string& Context, Cardinal Code);
void ShowDSError(const std::string& Context, Cardinal Code);
