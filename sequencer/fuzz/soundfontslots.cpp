// The SoundFont slot files: "envDefSoundFonts.env" (the default slots read
// into a new song), "envSoundfont.env" (the presets of the "SoundFont
// Banks" window) and the SF2 header a slot reads its bank name from. Each
// reader gets the same bytes.
#include <cstdint>
#include <string>

#include "foundation/base/qnsystem.h"
#include "foundation/fuzz/fuzzsupport.h"
#include "sequencer/project/soundfonts.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Defaults = SystemDir + "Config/envDefSoundFonts.env";
  vornafuzz::WriteBytes(Defaults, Data, Size);
  TSoundFonts Slots;
  Slots.LoadDefaultBanks();
  vornafuzz::Require(Slots.BankCount() <= kSoundFontSlots, "no more banks than slots");
  for (Integer i = 0; i < kSoundFontSlots; ++i)
    if (TSoundFontBank* B = Slots.GetBank(i)) vornafuzz::Require(B->SlotNumber == i, "a bank in its own slot");

  vornafuzz::WriteBytes(SystemDir + "Config/envSoundfont.env", Data, Size);
  TSoundFontPresetFile Presets;
  if (Presets.LoadPresets())
    for (const TSoundFontPreset& P : Presets.Presets()) vornafuzz::Require(P.Name.size() <= 64, "a name of 64 at most");

  const std::string Bank = vornafuzz::HomeDir() + "/bank.sf2";
  vornafuzz::WriteBytes(Bank, Data, Size);
  TSoundFontBank B;
  std::string Error;
  if (B.LoadFromFile(Bank, &Error)) vornafuzz::Require(B.BankName.size() <= 255, "a short bank name");
  Slots.LoadBank(3, Bank);
  return 0;
}
