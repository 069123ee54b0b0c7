// The resource pictures of the structure editor's nodes: which picture a
// module of a type shows.
#pragma once

#include <string>
#include <vector>

#include "foundation/base/qntypes.h"

class TKQBAse;
struct TKQModuleCommand;

// "KQ_ADD", "KQ_SWITCH", ... or "DEFAULT"; a custom processor set to use a
// picture of its own shows that one (empty name, OwnPicture set), or none
// when it holds none.
std::string ProcessorBitmapName(const TKQBAse& Module, bool& OwnPicture);

// The module's own menu commands (a custom processor's, a picture's), as
// the node menu and the panel control's menu offer them; empty for others.
const std::vector<TKQModuleCommand>& ModuleCommands(const TKQBAse& Module);
