// Integers as decimal text, the one routine for every number the program
// writes by itself.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

namespace tw {

// "00" to "99": two digits a lookup, the table of the usual fast integer
// formatting (as {fmt}'s format_decimal has it).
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

// Writes exactly n decimal digits of v (v < 10^n, 1 <= n <= 20), with
// leading zeros.
inline void to_text_fixed(std::uint64_t v, char* out, int n) {
  assert(n >= 1 && n <= 20 && decimal_length(v) <= n);
  char* p = out + n;
  // 64-bit steps only while the value needs them: 32-bit ones are cheaper.
  while (v > 0xffffffffu) {
    unsigned r = unsigned(v % 100);
    v /= 100;
    p -= 2;
    std::memcpy(p, kDigitPairs.c + 2 * r, 2);
  }
  // Four digits a step, whose two pairs do not wait for each other.
  std::uint32_t u = std::uint32_t(v);
  while (p - out >= 4) {
    std::uint32_t r = u % 10000;
    u /= 10000;
    std::uint32_t a = r / 100;
    std::uint32_t b = r % 100;
    p -= 4;
    std::memcpy(p, kDigitPairs.c + 2 * a, 2);
    std::memcpy(p + 2, kDigitPairs.c + 2 * b, 2);
  }
  if (p - out >= 2) {
    std::uint32_t r = u % 100;
    u /= 100;
    p -= 2;
    std::memcpy(p, kDigitPairs.c + 2 * r, 2);
  }
  if (p > out) *--p = char('0' + u % 10);
}

// Writes v in decimal with at least min_digits digits (leading zeros fill
// up, at most 20 in all) and returns how many were written.
inline int to_text(std::uint64_t v, char* out, int min_digits = 1) {
  int n = decimal_length(v);
  if (n < min_digits) n = min_digits > 20 ? 20 : min_digits;
  to_text_fixed(v, out, n);
  return n;
}

// The eight digits of v < 10^8, leading zeros included, as ASCII in one
// word, the first digit in the lowest byte: four independent lanes and a
// few multiplies in place of a chain of divisions. The lanes are SWAR
// (SIMD within a register: Fisher & Dietz, "Compiling for SIMD Within a
// Register", LCPC 1998), and each division by 100 or 10 is a multiply and
// a shift by a rounded-up reciprocal (Granlund & Montgomery, "Division by
// Invariant Integers using Multiplication", PLDI 1994).
inline std::uint64_t eight_digits(std::uint32_t v) {
  assert(v < 100000000u);
  // Two 32-bit lanes of four digits, then each lane / 100: four 16-bit
  // lanes of two digits, then each / 10 (the multipliers are exact below
  // 10^4 and 10^2, and no lane reaches the next).
  std::uint64_t x = (v / 10000) | (std::uint64_t(v % 10000) << 32);
  std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007f0000007fu;
  x = hundreds | ((x - hundreds * 100) << 16);
  std::uint64_t tens = ((x * 103) >> 10) & 0x000f000f000f000fu;
  return (tens | ((x - tens * 10) << 8)) + 0x3030303030303030u;
}

// Stores a word as eight characters, its lowest byte first.
inline void store_chars(char* out, std::uint64_t w) {
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  std::memcpy(out, &w, 8);
}

// v with a minus sign first when negative, then at least min_digits digits
// (the sign is not one of them); returns the characters written, at most 21.
inline int to_text_signed(std::int64_t v, char* out, int min_digits = 1) {
  std::uint64_t u = v < 0 ? std::uint64_t(0) - std::uint64_t(v) : std::uint64_t(v);
  int n = 0;
  if (v < 0) out[n++] = '-';
  return n + to_text(u, out + n, min_digits);
}

}  // namespace tw
