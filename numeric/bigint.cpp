#include "numeric/bigint.h"

#include <bit>
#include <cassert>

namespace tw {

namespace {

using u128 = unsigned __int128;

constexpr std::uint64_t kPow5_27 = 7450580596923828125ull;  // the largest below 2^64
constexpr std::uint64_t kPow10_19 = 10000000000000000000ull;

std::uint64_t small_pow(std::uint64_t base, int e) {
  std::uint64_t p = 1;
  while (e-- > 0) p *= base;
  return p;
}

void trim(BigUInt& b) {
  while (b.n > 0 && b.l[b.n - 1] == 0) --b.n;
}

std::uint64_t limb(const BigUInt& b, int i) { return i >= 0 && i < b.n ? b.l[i] : 0; }

// The limbs in use end on a non-zero limb.
[[maybe_unused]] bool well_formed(const BigUInt& b) {
  return b.n >= 0 && b.n <= BigUInt::kLimbs && (b.n == 0 || b.l[b.n - 1] != 0);
}

}  // namespace

void big_set(BigUInt& b, std::uint64_t v) {
  b.l[0] = v;
  b.n = v != 0 ? 1 : 0;
}

// Multiplication by one limb (Knuth's Algorithm M with a one-limb
// multiplier), the addend as the first carry.
bool big_mul_add(BigUInt& b, std::uint64_t m, std::uint64_t a) {
  assert(well_formed(b));
  std::uint64_t carry = a;
  for (int i = 0; i < b.n; ++i) {
    u128 t = u128(b.l[i]) * m + carry;
    b.l[i] = std::uint64_t(t);
    carry = std::uint64_t(t >> 64);
  }
  bool fits = true;
  if (carry != 0) {
    if (b.n < BigUInt::kLimbs)
      b.l[b.n++] = carry;
    else
      fits = false;
  }
  trim(b);  // m may be 0
  return fits;
}

bool big_mul_pow5(BigUInt& b, int e) {
  assert(e >= 0);
  for (; e >= 27; e -= 27)
    if (!big_mul_add(b, kPow5_27)) return false;
  return e == 0 || big_mul_add(b, small_pow(5, e));
}

bool big_mul_pow10(BigUInt& b, int e) {
  assert(e >= 0);
  for (; e >= 19; e -= 19)
    if (!big_mul_add(b, kPow10_19)) return false;
  return e == 0 || big_mul_add(b, small_pow(10, e));
}

std::uint64_t big_quotient(const BigUInt& n, const BigUInt& d, bool* exact) {
  assert(well_formed(n) && well_formed(d) && d.n > 0);
  int bd = big_bits(d);
  assert(big_bits(n) <= bd + 64);  // needed for a quotient below 2^64
  if (bd <= 64) {  // n is then below 2^128
    u128 nn = (u128(limb(n, 1)) << 64) | limb(n, 0);
    assert((nn / d.l[0]) >> 64 == 0);
    *exact = nn % d.l[0] == 0;
    return std::uint64_t(nn / d.l[0]);
  }
  // The quotient is guessed from the leading limbs and corrected from the
  // remainder, as in Knuth's Algorithm D (4.3.1). Its divisor is normalized
  // the same way, but the guess comes from below: the top 64 bits of d,
  // top <= d / 2^sh < top + 1, give an estimate never high and a few units
  // low at most, so the correction only adds.
  int sh = bd - 64;
  std::uint64_t top = big_bits_from(d, sh);
  u128 head = (u128(big_bits_from(n, sh + 64)) << 64) | big_bits_from(n, sh);
  std::uint64_t q = std::uint64_t(head / (u128(top) + 1));
  BigUInt prod = d;
  big_mul_add(prod, q);
  BigUInt rem = n;
  big_sub(rem, prod);
  while (big_cmp(rem, d) >= 0) {
    big_sub(rem, d);
    ++q;
  }
  *exact = rem.n == 0;
  return q;
}

void big_shl(BigUInt& b, int s) {
  assert(well_formed(b) && s >= 0);
  if (b.n == 0 || s <= 0) return;
  int limbs = s / 64;
  int bits = s % 64;
  int n = b.n + limbs + 1;
  if (n > BigUInt::kLimbs) n = BigUInt::kLimbs;
  for (int i = n - 1; i >= 0; --i) {
    std::uint64_t hi = limb(b, i - limbs);
    std::uint64_t lo = limb(b, i - limbs - 1);
    b.l[i] = bits != 0 ? (hi << bits) | (lo >> (64 - bits)) : hi;
  }
  b.n = n;
  trim(b);
}

// Knuth's Algorithm S.
void big_sub(BigUInt& a, const BigUInt& b) {
  assert(well_formed(a) && well_formed(b) && big_cmp(a, b) >= 0);
  std::uint64_t borrow = 0;
  for (int i = 0; i < a.n; ++i) {
    std::uint64_t s = limb(b, i);
    std::uint64_t t = a.l[i] - s - borrow;
    borrow = (a.l[i] < s || (a.l[i] == s && borrow != 0)) ? 1 : 0;
    a.l[i] = t;
  }
  trim(a);
}

int big_cmp(const BigUInt& a, const BigUInt& b) {
  if (a.n != b.n) return a.n < b.n ? -1 : 1;
  for (int i = a.n - 1; i >= 0; --i)
    if (a.l[i] != b.l[i]) return a.l[i] < b.l[i] ? -1 : 1;
  return 0;
}

int big_bits(const BigUInt& b) {
  if (b.n == 0) return 0;
  return (b.n - 1) * 64 + (64 - std::countl_zero(b.l[b.n - 1]));
}

std::uint64_t big_bits_from(const BigUInt& b, int sh) {
  assert(sh >= 0);
  int li = sh / 64;
  int bi = sh % 64;
  u128 w = u128(limb(b, li)) | (u128(limb(b, li + 1)) << 64);
  return std::uint64_t(w >> bi);
}

bool big_any_below(const BigUInt& b, int sh) {
  assert(sh >= 0);
  int li = sh / 64;
  for (int i = 0; i < li && i < b.n; ++i)
    if (b.l[i] != 0) return true;
  int bi = sh % 64;
  return bi != 0 && (limb(b, li) & ((std::uint64_t(1) << bi) - 1)) != 0;
}

}  // namespace tw
