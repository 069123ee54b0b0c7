// A short string held in place: one length byte followed by room for N
// characters, the layout of a string[N] inside a record that cards from
// external libraries fill and the host reads where it lies.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/base/qntypes.h"

template <int N>
struct TShortStr {
  static_assert(N >= 1 && N <= 255, "a short string holds 1..255 characters");
  Byte Len;
  char Chars[N];

  // Copies at most N characters; the rest of the buffer is cleared so a
  // record written out byte for byte carries no stale text.
  void Assign(std::string_view S) {
    size_t n = std::min<size_t>(S.size(), N);
    if (n > 0) std::memcpy(Chars, S.data(), n);  // an empty view may hold no pointer
    std::memset(Chars + n, 0, N - n);
    Len = static_cast<Byte>(n);
  }
  // The characters in place, without a copy.
  std::string_view View() const { return std::string_view(Chars, std::min<int>(Len, N)); }
  std::string Str() const { return std::string(View()); }
  bool Equals(std::string_view S) const { return View() == S; }
  void Clear() { Assign({}); }
};
