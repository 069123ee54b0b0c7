// The dialogs a design's panel opens: a panel control's appearance, a
// module's properties, a port's texts, the panel's own appearance and
// picture, and the small text questions (web address, preset name). Each
// is created for one use, filled from what it edits, shown modally and
// writes back only on "&Ok".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/base/qntypes.h"

class QFont;
class QWidget;
class TKQBAse;
class TKQGuiControl;
class TKQIOPort;
class TKQList;
class TKQMaster;

// "Panel Control Appearance"; on OK the module's fields are written and its
// controls redrawn.
bool ShowPanelControlAppearance(TKQGuiControl& Module, QWidget* Parent = nullptr);
// The writes of the appearance dialog's OK, in the order they are made.
std::vector<std::string> AppearanceWriteOrder();

// "Audio Processor Properties"; true on OK. Whatever the answer, a channel
// module tells its card and a preset control keeps its control order
// unique.
bool ShowProcessorProperties(TKQBAse& Module, QWidget* Parent = nullptr);
// "IO Properties" for one port; true on OK.
bool ShowPortProperties(TKQIOPort& Port, bool IsInput, QWidget* Parent = nullptr);

// "Panel Properties" of one design level (after it took its parent's
// values where it inherits them); true on OK, then its panels redraw.
bool EditPanelProperties(TKQList& List, QWidget* Parent = nullptr);

// "Web address" / "Enter WWW or E-Mail address ."; true when stored.
bool EditControlWebAddress(TKQGuiControl& Module, QWidget* Parent = nullptr);
bool EditListWebAddress(TKQList& List, QWidget* Parent = nullptr);

// A one-line question; true on OK with Value holding the text. The
// questions and the font dialog are replaceable so tests need no user.
bool PanelInputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value,
                     QWidget* Parent = nullptr);
extern std::function<bool(const std::string& Caption, const std::string& Prompt, std::string& Value,
                          QWidget* Parent)>
    PanelInputQueryHandler;
extern std::function<bool(QFont& Font, QWidget* Parent)> PanelFontDialog;
