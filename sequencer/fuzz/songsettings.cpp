// The sequencer's settings files: the default project settings, the author
// texts and the edit-dialog values, each filled with the same bytes. Project
// settings that load must save again.
#include <cstdint>

#include "foundation/base/qnsystem.h"
#include "foundation/fuzz/fuzzsupport.h"
#include "sequencer/song/sequencer.h"

namespace {
TSequencer* gSeq = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  gSeq = new TSequencer;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  for (const char* Name : {"envProjSettings.env", "envAuthor.env", "envSongEditparams.env"})
    vornafuzz::WriteBytes(SystemDir + "Config/" + Name, Data, Size);
  TProjSettings P;
  gSeq->LoadDefaultProjectSettings(P);
  vornafuzz::Require(gSeq->SaveDefaultProjectSettings(P), "loaded project settings save again");
  gSeq->LoadAuthorInfo();
  gSeq->SetRememberEditParams(true);
  gSeq->LoadEditParams();
  return 0;
}
