#include "foundation/base/qnzlib.h"

#include <zlib.h>

bool InflateAppend(const Byte* Packed, size_t Size, std::vector<Byte>& Out, Int64 Limit) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Byte*>(Packed);
  z.avail_in = uInt(Size);
  Byte chunk[64 * 1024];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    size_t got = sizeof chunk - z.avail_out;
    if (Int64(Out.size() + got) > Limit) {
      rc = Z_MEM_ERROR;
      break;
    }
    Out.insert(Out.end(), chunk, chunk + got);
    if (rc == Z_OK && got == 0 && z.avail_in == 0) {
      rc = Z_DATA_ERROR;  // the stream ends before its end mark
      break;
    }
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

Int64 InflatedSize(const Byte* Packed, size_t Size, Int64 Limit) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return -1;
  z.next_in = const_cast<Byte*>(Packed);
  z.avail_in = uInt(Size);
  Byte chunk[64 * 1024];
  Int64 total = 0;
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    const size_t got = sizeof chunk - z.avail_out;
    total += Int64(got);
    if (total > Limit) {
      inflateEnd(&z);
      return Limit + 1;
    }
    if (rc == Z_OK && got == 0 && z.avail_in == 0) {
      rc = Z_DATA_ERROR;  // the stream ends before its end mark
      break;
    }
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END ? total : -1;
}
