#include "foundation/base/qnzlib.h"

#include <zlib.h>

namespace {

// Runs one zlib stream through inflate, handing each piece to Take, which
// answers false to stop. Z_STREAM_END for a whole stream; Z_DATA_ERROR
// also for one that ends before its end mark; Z_MEM_ERROR when Take stopped.
template <class TTake>
int InflateEach(const Byte* Packed, size_t Size, TTake&& Take) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return Z_MEM_ERROR;
  z.next_in = const_cast<Byte*>(Packed);
  z.avail_in = uInt(Size);
  Byte chunk[64 * 1024];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    const size_t got = sizeof chunk - z.avail_out;
    if (!Take(chunk, got)) {
      rc = Z_MEM_ERROR;
      break;
    }
    if (rc == Z_OK && got == 0 && z.avail_in == 0) {
      rc = Z_DATA_ERROR;  // the stream ends before its end mark
      break;
    }
  }
  inflateEnd(&z);
  return rc;
}

}  // namespace

bool InflateAppend(const Byte* Packed, size_t Size, std::vector<Byte>& Out, Int64 Limit) {
  return InflateEach(Packed, Size, [&](const Byte* Piece, size_t Got) {
           if (Int64(Out.size() + Got) > Limit) return false;
           Out.insert(Out.end(), Piece, Piece + Got);
           return true;
         }) == Z_STREAM_END;
}

Int64 InflatedSize(const Byte* Packed, size_t Size, Int64 Limit) {
  Int64 Total = 0;
  const int Rc = InflateEach(Packed, Size, [&](const Byte*, size_t Got) {
    Total += Int64(Got);
    return Total <= Limit;
  });
  if (Total > Limit) return Limit + 1;
  return Rc == Z_STREAM_END ? Total : -1;
}
