// A small external card library for the rack tests, in three forms: one
// that makes a card, one without the entry "tonecellmain" and one whose entry
// makes no card. Its symbols of the card framework come from the program.
#include "rack/tonecellbase.h"

namespace {
class TLibraryCard : public TToneCellBase {
 public:
  TLibraryCard() {
    FName = "LibraryCard";
    FKind = kCardKindEffect;
  }
};
}  // namespace

extern "C" {
__attribute__((visibility("default"))) int istonecell = 1;

#if defined(TESTCARD_GOOD)
__attribute__((visibility("default"))) TToneCellHandle tonecellmain() {
  return (new TLibraryCard)->GetHandle();
}
#elif defined(TESTCARD_NOCARD)
__attribute__((visibility("default"))) TToneCellHandle tonecellmain() { return nullptr; }
#endif
}
