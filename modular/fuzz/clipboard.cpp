// The design clipboard's reader: any bytes pasted into a design, as a
// paste does it (ids made unique, connections among the copies only).
#include <cstdint>
#include <vector>

#include "modular/kqlist.h"
#include "foundation/fuzz/fuzzsupport.h"
#include "modular/kqmaster.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static TKQMaster* Master = new TKQMaster(nullptr);
  TKQList& L = *Master->Design;
  TMemoryStream S(std::vector<Byte>(Data, Data + Size));
  Master->BeginEdit();
  const tKQArray Pasted = L.ReadClipboard(S);
  L.Root()->RepairDuplicateIds();
  Master->EndEdit();
  for (TKQBAse* M : Pasted)
    for (Integer i = 0; i < M->InputCount; ++i)
      for (const TKQLink& Link : M->Inputs[i]->Links)
        vornafuzz::Require(!Link.Module || Link.OtherPort < Link.Module->OutputCount, "links to outputs that exist");
  if (L.Count() > 64) Master->ClearDesign();
  return 0;
}
