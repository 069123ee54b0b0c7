// What a design level stores beside its modules: window bounds, the
// design's information texts, the panel's appearance and the presets.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "foundation/base/qnstreams.h"
#include "foundation/base/qntypes.h"

struct TKQDesignPreset {
  std::string Name;
  std::vector<std::pair<Integer, Double>> Entries;  // module id, value
};

// A new level's panel: a grey surface framed by a single border, a lowered
// inner and a raised outer bevel. A stored design overwrites every group
// it stores; what it leaves out keeps these.
struct TKQPanelAppearance {
  // The button highlight and shadow colours of the system palette.
  static constexpr Integer kButtonHighlight = static_cast<Integer>(0x80000014u);
  static constexpr Integer kButtonShadow = static_cast<Integer>(0x80000010u);

  Byte Transparent = 0;
  Byte ParentBorder = 1;
  Byte BorderStyle = 1, BorderWidth = 1;
  Byte ParentBevel = 1;
  Byte BevelOuter = 2, BevelInner = 1, BevelWidth = 1;
  Byte ParentText = 1;
  TQNFont Font;
  Byte TextAlign = 0, LabelStyle = 0, TextStyle = 0;
  SmallInt Escapement = 0, TextShift = 0;
  Integer TextColorRaised = kButtonHighlight, TextColorRecessed = kButtonShadow;
  std::string WebAddress;
  Byte ParentSurface = 1;
  Integer SurfaceColor = 0xC0C0C0;
  Byte BrushStyle = 0;
  Byte SurfaceShape = 0, GradientStyle = 23;
  Integer GradientColor = 0xFFFFFF;
  Byte PictureStyle = 0, PictureTransparent = 0;
  std::string PictureFileName;
  std::vector<Byte> Picture;
};

// A new level opens its windows at these bounds with its panel locked (play
// mode); a stored design overwrites what its version stores, so an older
// file that lacks the windows or the lock keeps these.
struct TKQDesignHeader {
  std::string PresetsFileName;
  Integer PanelWindowTop = 129, PanelWindowHeight = 355, PanelWindowLeft = 155, PanelWindowWidth = 544;
  Integer StructureWindowTop = 129, StructureWindowHeight = 355, StructureWindowLeft = 155,
          StructureWindowWidth = 544;
  Byte StructureWindowState = 0;
  Byte PanelLocked = 1;
  Byte Stored26[26] = {};
  std::string Author, EMail, Website, Caption, Info, Info6;
  TKQPanelAppearance Appearance;
  std::vector<TKQDesignPreset> Presets;
};
