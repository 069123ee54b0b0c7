// The wave editor's questions to the user. The window layer installs the
// dialogs; without them the core answers as a cancelled dialog would.
#pragma once

#include <functional>
#include <string>

#include "foundation/audio/wavehelpers.h"
#include "foundation/base/qntypes.h"

enum TWaveAnswer { waCancel, waYes, waNo };

struct TWaveDialogs {
    // Save dialog: FileName holds the proposal and receives the choice.
    std::function<bool(std::string& FileName, const std::string& Folder)> SaveAs;
    // Question with Yes, No and Cancel.
    std::function<TWaveAnswer(const std::string& Text)> YesNoCancel;
    // Fade levels (1.0 = 100 %).
    std::function<bool(Single& LeftStart, Single& LeftEnd, Single& RightStart, Single& RightEnd)> Fade;
    // "Convert Sample Type": edits the format.
    std::function<bool(TWaveFormat& Format)> ConvertFormat;
};

TWaveDialogs& WaveDialogs();
