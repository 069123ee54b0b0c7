// The wave editor's edits and save on any file opened as a document: the
// last bytes of the input choose a run of edits (delete, insert silence,
// crop, cut, paste of the cut in each mode, a change of format); after each
// the document holds whole frames only. What is saved opens again as the
// same frames.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/audio/wavehelpers.h"
#include "foundation/fuzz/fuzzsupport.h"
#include "waveeditor/editor/wavefile.h"

namespace {

std::vector<Byte> WorkBytes(const TWaveFile& Doc) {
  std::ifstream In(Doc.WorkFileName(), std::ios::binary);
  return std::vector<Byte>(std::istreambuf_iterator<char>(In), {});
}

void RequireWholeFrames(const TWaveFile& Doc) {
  vornafuzz::Require(Doc.FileBytes() % Doc.FrameBytes() == 0, "edits keep whole frames");
  vornafuzz::Require(Doc.Info().Frames * Doc.FrameBytes() == Doc.FileBytes(), "the frames are the work copy");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  InitWaveWorkPaths(vornafuzz::HomeDir());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Path = vornafuzz::HomeDir() + "/doc.wav";
  vornafuzz::WriteBytes(Path, Data, Size);
  TWaveFile Doc;
  if (!Doc.Open(Path)) return 0;
  // Documents of more than a few seconds take the fuzzer's time to copy.
  if (Doc.FileBytes() > (1u << 20)) return 0;
  RequireWholeFrames(Doc);
  const size_t Steps = std::min<size_t>(Size, 6);
  for (size_t k = 0; k < Steps; ++k) {
    const uint8_t Op = Data[Size - 1 - k];
    const Cardinal Frames = Doc.Info().Frames;
    const Cardinal A = Frames ? (Op * 37u) % (Frames + 1) : 0;
    const Cardinal B = std::min<Cardinal>(Frames, A + (Op >> 3) + 1);
    switch (Op % 7) {
      case 0: Doc.DeleteFrames(A, B); break;
      case 1: Doc.InsertSilence(A, B + 3, Op & 8); break;
      case 2: Doc.CropFrames(A, B); break;
      case 3: Doc.CutToClipboard(A, B); break;
      case 4:
        Doc.CopyToClipboard(A, B);
        Doc.PasteFile(A, (Op >> 3) % 3, WaveClipboardFile);
        break;
      case 5: {
        TWaveFormat F{};
        const Word Bits = (Op & 16) ? 8 : 16;
        MakePCMFormat(Word((Op & 32) ? 2 : 1), Doc.Info().Format.nSamplesPerSec, Bits, F);
        Doc.ConvertFormat(F);
        break;
      }
      default: Doc.FillSilence(A * Doc.FrameBytes(), (B - A) * Doc.FrameBytes()); break;
    }
    RequireWholeFrames(Doc);
  }
  const std::string Out = vornafuzz::HomeDir() + "/saved.wav";
  if (!Doc.WriteTo(Out)) return 0;
  TWaveFile Again;
  vornafuzz::Require(Again.Open(Out), "a saved document opens again");
  vornafuzz::Require(WorkBytes(Again) == WorkBytes(Doc), "a saved document holds its frames");
  return 0;
}
