// Laying text into a fixed-width field, shared by every edit: the blanks
// before right-aligned text, the asterisks of a field too narrow for it,
// and the digits of a digit string with zeros past its end.
#pragma once

#include <cstring>

#include "format/digits.h"

namespace tw {

inline void stars(char* out, int w) { std::memset(out, '*', std::size_t(w)); }

// Blanks before a text of tl characters (tl <= w) right-aligned in a field
// of w; returns where the text goes. A short field is blanked whole with two
// overlapping stores, cheaper than a call for so few: write the text after.
inline char* blanks_before(char* out, int w, int tl) {
  if (w >= 8 && w <= 16) {
    std::memcpy(out, "        ", 8);
    std::memcpy(out + w - 8, "        ", 8);
  } else {
    std::memset(out, ' ', std::size_t(w - tl));
  }
  return out + (w - tl);
}

// The same, or asterisks over the whole field and nullptr when the text
// does not fit.
inline char* right_align(char* out, int w, int tl) {
  if (tl > w) {
    stars(out, w);
    return nullptr;
  }
  return blanks_before(out, w, tl);
}

inline char digit_at(const DecDigits& dd, int i) { return i < dd.n ? dd.d[i] : '0'; }

inline char* put_digits(char* p, const DecDigits& dd, int from, int count) {
  for (int j = 0; j < count; ++j) *p++ = digit_at(dd, from + j);
  return p;
}

}  // namespace tw
