// The resource pictures of the structure editor's nodes: which picture a
// module of a type shows.
#pragma once

#include <string>

#include "foundation/base/qntypes.h"

class TKQBAse;

// "KQ_ADD", "KQ_SWITCH", ... or "DEFAULT"; a custom processor that holds a
// picture of its own shows that one (empty name, OwnPicture set).
std::string ProcessorBitmapName(const TKQBAse& Module, bool& OwnPicture);
