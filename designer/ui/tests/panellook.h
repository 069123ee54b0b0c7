// The look the panel tests give a design's panel: grey with a raised bevel,
// as a user would set it (a new design's panel has no colours of its own).
#pragma once

#include "modular/kqlist.h"

inline void GreyRaisedPanel(TKQList& L) {
  TKQPanelAppearance& A = L.Header.Appearance;
  A.SurfaceColor = 0xC0C0C0;
  A.GradientColor = 0xFFFFFF;
  A.GradientStyle = 26;  // none: the surface colour alone
  A.BevelOuter = 2;
  A.BevelWidth = 2;
}
