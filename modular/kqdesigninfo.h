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

struct TKQPanelAppearance {
  Byte Transparent = 0;
  Byte ParentBorder = 1;
  Byte BorderStyle = 0, BorderWidth = 0;
  Byte ParentBevel = 1;
  Byte BevelOuter = 0, BevelInner = 0, BevelWidth = 1;
  Byte ParentText = 1;
  TQNFont Font;
  Byte TextAlign = 0, LabelStyle = 0, TextStyle = 0;
  SmallInt Escapement = 0, TextShift = 0;
  Integer TextColorRaised = 0, TextColorRecessed = 0;
  std::string WebAddress;
  Byte ParentSurface = 1;
  Integer SurfaceColor = 0;
  Byte BrushStyle = 0;
  Byte SurfaceShape = 0, GradientStyle = 0;
  Integer GradientColor = 0;
  Byte PictureStyle = 0, PictureTransparent = 0;
  std::string PictureFileName;
  std::vector<Byte> Picture;
};

struct TKQDesignHeader {
  std::string PresetsFileName;
  Integer PanelWindowTop = 0, PanelWindowHeight = 0, PanelWindowLeft = 0, PanelWindowWidth = 0;
  Integer StructureWindowTop = 0, StructureWindowHeight = 0, StructureWindowLeft = 0,
          StructureWindowWidth = 0;
  Byte StructureWindowState = 0;
  Byte PanelLocked = 0;
  Byte Stored26[26] = {};
  std::string Author, EMail, Website, Caption, Info, Info6;
  TKQPanelAppearance Appearance;
  std::vector<TKQDesignPreset> Presets;
};
