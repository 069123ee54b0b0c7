/*
 * Keeps the environment colours in an array indexed by storage order, with one constant table
 * supplying each entry's caption, dialog row and default colour. A new colour set starts from that
 * table, and a colour file replaces the values only after it has been read whole. Both paths end
 * in the change callback, while a plain copy does not. Editing is passed to a hook installed from
 * outside, and the layout value has its own small file, separate from the colours.
 */
#include "foundation/app/vornacolors.h"
#include "foundation/base/hookregistry.h"

#include "foundation/base/qnfileutils.h"
#include "foundation/base/qnstreams.h"
#include "foundation/base/qnsystem.h"

namespace {

constexpr Integer kButtonFace = static_cast<Integer>(0x80000000u | 15u);

struct TFacet {
  const char* Caption;
  int DialogRow;
  Integer Color;
};

// The position here is the storage index, so the order must match both TEnvColorIndex and the
// colour file. Dialog rows differ: Selection is index 7 but row 1, which pushes indices 1 to 6
// down to rows 2 to 7.
const TFacet kFacets[kEnvColorCount] = {
    {"Background", 0, 16777215},
    {"Note", 2, 255},
    {"Note Mouse Down", 3, 65280},
    {"Note Selected", 4, 16711680},
    {"Note Selected Mouse Down", 5, 0},
    {"Major Lines", 6, 0},
    {"Minor Lines", 7, 8421504},
    {"Selection", 1, 0},
    {"Ebony Piano Keys", 8, 32768},
    {"Ivory Piano Keys", 9, 16777215},
    {"Wave Background", 10, 0},
    {"Wave Foreground", 11, 65280},
    {"Wave LoopPoints", 12, 16777215},
    {"Wave Selected Background", 13, 8421504},
    {"Wave Selected Foreground", 14, 16711680},
    {"Wave Selected Loop Points", 15, 16777215},
    {"Generator Tonecell", 16, kButtonFace},
    {"Effect Tonecell", 17, kButtonFace},
    {"Master Tonecell", 18, kButtonFace},
    {"Synth Background", 19, kButtonFace},
    {"Scope Background", 20, 16777215},
    {"Scope ForeGround", 21, 16711680},
    {"Scope Levels Text", 22, 0},
    {"Scope Channel Text", 23, 255},
    {"Scope Borders And Lines", 24, 12632256},
};

// Grows with kEnvColorCount: a 26th facet would make it 116, and existing 112-byte files would
// then be refused.
constexpr Int64 kColorFileSize = 8 + 4 + 4 * kEnvColorCount;

TEditColorsHandler gEditColors;

std::string LayoutFileName() { return SystemDir + "Config/envLayout.env"; }

}  // namespace

const char* EnvColorCaption(int Index) { return Index >= 0 && Index < kEnvColorCount ? kFacets[Index].Caption : ""; }
int EnvColorDialogRow(int Index) { return Index >= 0 && Index < kEnvColorCount ? kFacets[Index].DialogRow : -1; }
int EnvColorAtDialogRow(int Row)
{
  for (int i = 0; i < kEnvColorCount; ++i)
    if (kFacets[i].DialogRow == Row) return i;
  return -1;
}
Integer DefaultEnvColor(int Index) { return Index >= 0 && Index < kEnvColorCount ? kFacets[Index].Color : 0; }

TVornaColors::TVornaColors() { SetDefaults(); }

void TVornaColors::SetDefaults()
{
  for (int i = 0; i < kEnvColorCount; ++i) Colors[i] = kFacets[i].Color;
  Changed();
}

bool TVornaColors::LoadFromFile(const std::string& FileName)
{
  if (!FileExists(FileName)) return false;
  TFileStream in(FileName, fmOpenRead);
  // A short file would leave part of the colours from before; it is
  // refused as a whole instead.
  if (!in.IsOpen() || in.Size() < kColorFileSize) return false;
  std::string sig;
  if (!StreamReadSignature(in, sig) || sig != kSignatureColors) return false;
  Integer version = 0;
  Integer read[kEnvColorCount];
  if (!StreamReadInteger(in, version)) return false;
  for (Integer& c : read)
    if (!StreamReadInteger(in, c)) return false;
  // Copied only once every read has succeeded, so a failure midway leaves the current colours
  // whole.
  for (int i = 0; i < kEnvColorCount; ++i) Colors[i] = read[i];
  Changed();
  return true;
}

void TVornaColors::Assign(const TVornaColors& Source)
{
  for (int i = 0; i < kEnvColorCount; ++i) Colors[i] = Source.Colors[i];
}

void SetEditColorsHandler(TEditColorsHandler Handler) { gEditColors = std::move(Handler); }
VORNA_REGISTER_HOOK("SetEditColorsHandler", Program, gEditColors);

// The handler works on this very object, not a copy, and OnChange is not called from here.
bool TVornaColors::EditColors() { return gEditColors && gEditColors(*this); }

void TVornaColors::Changed()
{
  if (OnChange) OnChange(this);
}

std::string EnvColorFileName() { return SystemDir + "Config/envColor.ecl"; }

bool LoadLayoutValue(SmallInt& Value)
{
  if (!FileExists(LayoutFileName())) return false;
  TFileStream in(LayoutFileName(), fmOpenRead);
  Word w = 0;
  if (!in.IsOpen() || !StreamReadWord(in, w)) return false;
  // Value is written only on success, so a default set beforehand survives a failed load.
  Value = static_cast<SmallInt>(w);
  return true;
}

bool SaveLayoutValue(SmallInt Value)
{
  TMemoryStream out;
  // The cast keeps the bit pattern: -1 is stored as 65535 and loads back as -1.
  StreamWriteWord(out, static_cast<Word>(Value));
  return out.SaveToFile(LayoutFileName());
}

void DefaultLayoutValue(SmallInt& Value) { Value = static_cast<SmallInt>(kDefaultLayoutValue); }
