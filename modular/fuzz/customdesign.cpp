// The design reader on designs with custom processors: every design that
// reads is compiled and played for a few blocks with a note held, then
// written and read back, which must succeed.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dsp/voicelist/kqvoices.h"
#include "modular/kqdesignfile.h"
#include "modular/tests/designfixture.h"

namespace {

Integer CountModules(TKQList& L) {
  Integer N = L.Count();
  for (TKQList* C : L.Children) N += CountModules(*C);
  return N;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static TTestHost* Host = [] {
    RegisterChannelSums();
    return new TTestHost();
  }();
  static TKQMaster* Master = new TKQMaster(Host);
  const std::vector<Byte> Bytes(Data, Data + Size);
  std::string Error;
  if (!LoadDesignBytes(*Master, nullptr, Bytes, kDesignFile, nullptr, &Error)) {
    // The same body as a design module, inserted into the open design.
    if (Size >= 8) {
      std::vector<Byte> Module = Bytes;
      std::copy_n("QVKQTCDC", 8, Module.begin());
      LoadDesignBytes(*Master, nullptr, Module, kDesignModuleFile, nullptr, &Error);
    }
    if (Master->Design->Count() > 64) Master->ClearDesign();
    return 0;
  }
  if (CountModules(*Master->Design) <= 512) {
    Master->NoteOn(TKQNoteEvent::Make(60, 100, 0));
    for (int b = 0; b < 4; ++b) Master->RenderBlock();
    Master->NoteOff(TKQNoteEvent::Make(60, 0, 0));
    Master->RenderBlock();
  }
  TMemoryStream S;
  if (!WriteDesignFileHeader(S) || !WriteDesign(S, *Master->Design)) std::abort();
  TKQMaster Again(nullptr);
  if (!LoadDesignBytes(Again, nullptr, S.Data(), kDesignFile, nullptr, &Error)) std::abort();
  return 0;
}
