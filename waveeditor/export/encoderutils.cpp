/*
 * Fills the choice lists of the encoder dialogs and turns a chosen text back into its value.
 */
#include "waveeditor/export/encoderutils.h"

#include "foundation/base/qnsysutils.h"

void FillChannelNames(TStringList& list) { list = {"MONO", "STEREO"}; }

// Any text but "MONO" counts as stereo.
Integer ChannelNameToCount(const std::string& name) { return name == "MONO" ? 1 : 2; }

void FillQualityNames(TStringList& list) { list = {"Normal", "Low", "High", "Voice"}; }

void FillResampleRates(TStringList& list) {
  list = {"default", "8000", "11025", "12000", "16000", "22050", "24000", "32000", "44100", "48000"};
}

// "44100" gives 44100; "default", a text that is no number and a negative number all give 0.
Cardinal ResampleNameToRate(const std::string& name) {
  Integer n = 0;
  if (name == "default" || !TryStrToInt(name, n) || n < 0) return 0;
  return Cardinal(n);
}

// The order is that of the mode numbers 0 to 3 in ModeNameToMode.
void FillModeNames(TStringList& list) {
  for (const char* m : {"STEREO", "JOINT STEREO", "DUAL CHANNEL", "MONO"}) list.push_back(m);
}

// An unknown name falls back to 0, stereo.
Integer ModeNameToMode(const std::string& name) {
  if (name == "JOINT STEREO") return 1;
  if (name == "DUAL CHANNEL") return 2;
  if (name == "MONO") return 3;
  return 0;
}

void FillBitrates(TStringList& list) {
  list = {"32", "40", "48", "56", "64", "80", "96", "112", "128", "160", "192", "224", "256", "320"};
}
