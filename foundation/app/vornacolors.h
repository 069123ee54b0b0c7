// The 25 environment colours the studio windows draw with, and the one
// 16-bit layout value of the main window.
//
// The colours load from "Config/envColor.ecl" (112 bytes: the signature
// "QVKQCLOR", a version slot that is ignored, the 25 colours as 32-bit
// 0x00BBGGRR values in storage order); nothing writes that file. Without
// it, or with another signature, the built-in colours stay.
#pragma once

#include <functional>
#include <string>

#include "foundation/base/qntypes.h"

constexpr int kEnvColorCount = 25;
constexpr Integer kDefaultLayoutValue = 250;

enum TEnvColorIndex : int {
  ecBackground = 0,
  ecNote,
  ecNoteMouseDown,
  ecNoteSelected,
  ecNoteSelectedMouseDown,
  ecMajorLines,
  ecMinorLines,
  ecSelection,
  ecEbonyKeys,
  ecIvoryKeys,
  ecWaveBackground,
  ecWaveForeground,
  ecWaveLoopPoints,
  ecWaveSelBackground,
  ecWaveSelForeground,
  ecWaveSelLoopPoints,
  ecGeneratorCard,
  ecEffectCard,
  ecMasterCard,
  ecSynthBackground,
  ecScopeBackground,
  ecScopeForeground,
  ecScopeLevelsText,
  ecScopeChannelText,
  ecScopeLines,
};

// The dialog's caption of a facet and the dialog row it sits in.
const char* EnvColorCaption(int Index);
int EnvColorDialogRow(int Index);
// The facet shown in a dialog row (-1 for a row outside 0..24).
int EnvColorAtDialogRow(int Row);
Integer DefaultEnvColor(int Index);

class TVornaColors {
 public:
  using TChangeEvent = std::function<void(TVornaColors* Sender)>;

  TVornaColors();
  virtual ~TVornaColors() = default;

  Integer Colors[kEnvColorCount] = {};
  TChangeEvent OnChange;

  Integer Get(int Index) const { return Colors[Index]; }
  void Set(int Index, Integer Color) { Colors[Index] = Color; }

  // The built-in colours, then OnChange.
  void SetDefaults();
  // False and no change when the file is missing, short or has another
  // signature; otherwise the 25 colours, then OnChange.
  bool LoadFromFile(const std::string& FileName);
  // Copies the colours without calling OnChange.
  void Assign(const TVornaColors& Source);
  // The "Environment Colors" dialog on these colours; true on OK.
  bool EditColors();

 private:
  void Changed();
};

// The ui's "Environment Colors" dialog; without one EditColors gives false.
using TEditColorsHandler = std::function<bool(TVornaColors& Colors)>;
void SetEditColorsHandler(TEditColorsHandler Handler);

// The colour file of the application: SystemDir + "Config/envColor.ecl".
std::string EnvColorFileName();

// "Config/envLayout.env": exactly one 16-bit value. Load gives false when
// the file does not exist (or is shorter than two bytes).
bool LoadLayoutValue(SmallInt& Value);
bool SaveLayoutValue(SmallInt Value);
void DefaultLayoutValue(SmallInt& Value);
