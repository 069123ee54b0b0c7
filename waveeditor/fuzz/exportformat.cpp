// "exportformat.fmt" read by the export dialog, and the stored image of the
// settings that a song export hands to its writer: the writer it makes
// writes a short block and completes its file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base/qnsystem.h"
#include "foundation/fuzz/fuzzsupport.h"
#include "waveeditor/export/audioformat.h"
#include "waveeditor/export/exportwriterbase.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vornafuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Path = SystemDir + kExportFormatFileName;
  vornafuzz::WriteBytes(Path, Data, Size);
  TAudioFormat Format;
  Format.LoadFromFile(Path);
  // The image is always whole: a short input overlays the defaults. The
  // settings as loaded are what the dialog would hand on.
  std::vector<Byte> Image, Loaded;
  TAudioFormat().ToBytes(Image);
  std::copy_n(Data, std::min(Size, Image.size()), Image.begin());
  Format.ToBytes(Loaded);
  for (const std::vector<Byte>* I : {&Image, &Loaded}) {
    std::string Error;
    std::unique_ptr<TExportWriter> W = CreateExportWriterFromImage(*I, &Error);
    if (!W) continue;
    if (!W->Open(vornafuzz::HomeDir() + "/out.wav", 2)) continue;
    std::vector<Single> Block(2 * 512);
    for (size_t i = 0; i < Block.size(); ++i) Block[i] = Single((i % 64) * 512.0 - 16384.0);
    W->WriteBlock(Block.data(), 512);
    W->Close();
  }
  return 0;
}
