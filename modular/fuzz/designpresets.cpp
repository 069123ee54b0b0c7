// A design's presets and control orders on any design: every design that
// reads has each of its presets applied, its preset controls given orders
// and MIDI numbers, a preset stored and applied again, and is played for a
// few blocks; then it is written and read back, which must succeed.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dsp/voicelist/kqvoices.h"
#include "modular/kqcontrols.h"
#include "modular/kqdesignfile.h"
#include "modular/tests/designfixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static TTestHost* Host = [] {
    RegisterChannelSums();
    return new TTestHost();
  }();
  static TKQMaster* Master = new TKQMaster(Host);
  const std::vector<Byte> Bytes(Data, Data + Size);
  std::string Error;
  if (!LoadDesignBytes(*Master, nullptr, Bytes, kDesignFile, nullptr, &Error)) return 0;
  TKQList& Design = *Master->Design;
  std::vector<std::string> Names;
  Design.GetPresetNames(Names);
  for (const std::string& N : Names) Design.ApplyPreset(N);

  tKQArray Controls;
  Design.CollectPresetControls(Controls);
  for (TKQBAse* M : Controls) Master->AssignControlOrder(M);
  Integer Count = 0;
  Design.CountPresetControls(Count);
  Design.IsControlOrderFree(Design.FirstFreeControlOrder());
  for (TKQBAse* M : Controls) Design.FindControlOrderClash(M);
  Design.MidiNumbersFromControlOrder();
  Design.RenumberControlOrders();
  for (TKQBAse* M : Controls) {
    Master->BeginEdit();
    SetControlValue(*M, ControlValue(*M));
    M->Notify(nullptr, kqnControlChanged, 0, nullptr, 0, 0);
    Master->EndEdit();
  }
  if (Design.StorePreset("fuzz")) {
    Design.ApplyPreset("fuzz");
    Design.DeletePreset("fuzz");
  }

  Master->NoteOn(TKQNoteEvent::Make(60, 100, 0));
  for (int b = 0; b < 3; ++b) Master->RenderBlock();
  Master->NoteOff(TKQNoteEvent::Make(60, 0, 0));
  Master->RenderBlock();

  TMemoryStream S;
  if (!WriteDesignFileHeader(S) || !WriteDesign(S, Design)) std::abort();
  TKQMaster Again(nullptr);
  if (!LoadDesignBytes(Again, nullptr, S.Data(), kDesignFile, nullptr, &Error)) {
    std::fprintf(stderr, "a design the program saved does not load: %s\n", Error.c_str());
    std::abort();
  }
  return 0;
}
