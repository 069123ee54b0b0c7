// A song with a KQSynth1 track, exported offline through a real rack: each
// note sounds from the block in which the song reaches it.
#include <gtest/gtest.h>

#include "instruments/templates/instrtemplates.h"
#include "instruments/tests/cardsong.h"

TEST(TemplateSong, KQSynth1NotesSoundAtTheirTimesInTheOfflineExport) {
  ExpectOnsetsAtTheNoteTimes(kKQSynth1LibraryName, 69);
}
