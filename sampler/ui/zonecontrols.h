// The zone editor's controls as data: for every control its page, name,
// tag (the zone parameter code sent with card message 8021), kind, range,
// the zone field it writes, how a control position becomes the field's
// value and back, and the text of its value label.
#pragma once

#include <string>
#include <vector>

#include "sampler/model/samplerrecords.h"

enum class TZoneKind : Byte { Slider, Edit, NoteEdit, Check, Combo };

enum class TZoneConv : Byte {
  Time,         // Round(1000 x 2^(position / 1200)) ms
  PerMille,     // position / 1000
  Percent,      // position x 0.01
  Raw,          // the position itself (bytes and words keep its low bits)
  NegPerMille,  // -(position / 1000)
  Div64,        // position / 64
  Div127,       // position / 127
  Div100,       // position / 100
  Flag,         // a check box: 1 or 0
  Index,        // a combo box: the item index
};

struct TZoneField {
  double (*Get)(const TSamplerZone&);
  void (*Set)(TSamplerZone&, double);
};

struct TZoneControlDef {
  const char* Page;
  const char* Name;
  Integer Tag;
  TZoneKind Kind;
  TZoneConv Conv;
  Integer Min, Max;
  TZoneField Field;
  const char* Caption;
  const char* Items;                          // combo items, '|' between them
  std::string (*Label)(const TSamplerZone&);  // value label, or none
};

constexpr Integer kTimeMin = -13160;  // 0 ms
constexpr Integer kTimeMax = 12000;   // 1,024,000 ms
constexpr Integer kValueLabelTag = 65;

const std::vector<TZoneControlDef>& ZoneControlDefs();
const TZoneControlDef* FindZoneControl(const std::string& Name);
// The zone pages in their order.
const std::vector<const char*>& ZonePageNames();

double ZoneFieldFromPosition(TZoneConv Conv, Integer Position);
Integer ZonePositionFromField(TZoneConv Conv, double Field);

std::string FormatSeconds(double Ms);
std::string FormatGainPercentDb(double Gain);
