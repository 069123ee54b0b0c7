// The design card's stored state (card message 8029) on any bytes: a
// design body without a file header, as rack configurations and projects
// keep it.
#include <cstdint>
#include <vector>

#include "designer/tcdesignhost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const bool Registered = RegisterDesignCard();
  (void)Registered;
  static TToneCellDesignHost* Card = [] {
    auto* C = static_cast<TToneCellDesignHost*>(CardOf(NewCardForDesignHost()));
    C->SetSampleRate(44100, 1);
    C->SetupParameters();
    return C;
  }();
  TMemoryStream S(std::vector<Byte>(Data, Data + Size));
  std::string Error;
  if (Card->ReadState(S, &Error)) {
    // What was read plays and writes back.
    Card->FConsumerCount = 1;
    Card->ProcessBlock();
    TMemoryStream Out;
    Card->WriteState(Out);
  }
  if (Card->Master().Design->Count() > 64) Card->Master().ClearDesign();
  return 0;
}
