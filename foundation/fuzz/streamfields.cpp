// The stored field encodings every binary reader is built from, read one
// after another from the fuzzer's bytes as a record reader would.
#include <cstdint>
#include <vector>

#include "foundation/base/qnprojsettings.h"
#include "foundation/base/qnstreams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TMemoryStream S(std::vector<Byte>(Data, Data + Size));
  std::string Sig, Version, Long;
  ShortString Short, Buffer, Picture;
  TCharString Chars;
  TQNFont Font;
  TQNBrush Brush;
  Single Ext = 0;
  std::vector<Byte> Bytes;
  StreamReadSignature(S, Sig);
  StreamReadVersion(S, Version);
  StreamReadShortString(S, Short);
  StreamReadLongString(S, Long);
  StreamReadCharArray(S, Chars);
  StreamReadExtended(S, Ext);
  StreamReadShortStringBuffer(S, Buffer, 31);
  StreamReadFont(S, Font);
  StreamReadBrush(S, Brush);
  StreamReadPictureBytes(S, Picture, Bytes);
  TProjSettings P;
  ReadProjSettings(S, P);
  return 0;
}
