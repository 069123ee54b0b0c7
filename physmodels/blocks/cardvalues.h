// The factor by which the physical models turn a card's control value
// 0..127 into 0..1: the Single 1/127, not 1/128.
#pragma once

#include "foundation/base/qntypes.h"

constexpr Single CardValueScale = 1.0f / 127.0f;
