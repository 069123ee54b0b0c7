// The track editor window, found by its class name.
#pragma once

#include "studio/ui/views/trackeditor.h"
