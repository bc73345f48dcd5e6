// Unsigned integers as decimal text, the one routine for every number the
// program writes by itself.
#pragma once

#include <cstdint>

namespace tw {

struct DigitPairs {
  char c[200];
  constexpr DigitPairs() : c{} {
    for (int i = 0; i < 100; ++i) {
      c[2 * i] = char('0' + i / 10);
      c[2 * i + 1] = char('0' + i % 10);
    }
  }
};
inline constexpr DigitPairs kDigitPairs;

inline int decimal_length(std::uint64_t v) {
  int n = 1;
  for (std::uint64_t t = 10; n < 20 && v >= t; t *= 10) ++n;
  return n;
}

// Writes v in decimal with at least min_digits digits (leading zeros fill
// up, at most 20 in all) and returns how many were written.
inline int to_text(std::uint64_t v, char* out, int min_digits = 1) {
  int n = decimal_length(v);
  if (n < min_digits) n = min_digits > 20 ? 20 : min_digits;
  char* p = out + n;
  while (v >= 100) {
    unsigned r = unsigned(v % 100);
    v /= 100;
    p -= 2;
    p[0] = kDigitPairs.c[2 * r];
    p[1] = kDigitPairs.c[2 * r + 1];
  }
  if (v >= 10) {
    p -= 2;
    p[0] = kDigitPairs.c[2 * v];
    p[1] = kDigitPairs.c[2 * v + 1];
  } else {
    *--p = char('0' + v);
  }
  while (p > out) *--p = '0';
  return n;
}

}  // namespace tw
