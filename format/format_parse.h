// The format text reader, usable when the program is built: the program's
// own format texts are checked by the compiler.
#pragma once

#include <cstddef>

namespace tw {

namespace format_detail {

// Widths, digit counts, positions and scale factors above this are refused
// when the text is read; the record limit catches what is still too wide.
constexpr int kMaxNumber = 32767;

// Only ASCII a-z are raised, so edit letters are matched case-blind and every other character
// passes through unchanged.
constexpr char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Reads a format text once into the edit list. Blanks outside literals are
// ignored everywhere, inside numbers too.
struct Parser {
  const char* t;
  std::size_t len;
  std::size_t i;
  // The cursor i only moves forward, and f receives the edits, the literal pool and any fault.
  Format* f;

  // Fails with the given fault and returns false, so a caller can write return fail(...).
  constexpr bool fail(FormatFault fault) {
    f->fault = fault;
    return false;
  }
  constexpr void skip() {
    while (i < len && t[i] == ' ') ++i;
  }
  constexpr bool add(Edit::Kind kind, int a, int b) {
    // The edit limit is checked before each store, and a text that needs too many edits ends with
    // TooLong.
    if (f->count >= kMaxEdits) return fail(FormatFault::TooLong);
    f->edits[f->count++] = Edit{kind, a, b};
    return true;
  }
  // An unsigned number, or none. *bad is set for one beyond kMaxNumber.
  constexpr bool number(int* out, bool* bad) {
    skip();
    bool any = false;
    int v = 0;
    while (i < len && t[i] >= '0' && t[i] <= '9') {
      // Digits stop adding up once v passes kMaxNumber, so v stays at most 327679 and never
      // overflows. The rest of the digits are still consumed.
      if (v <= kMaxNumber) v = v * 10 + (t[i] - '0');
      any = true;
      ++i;
      // This skip lets blanks sit between digits, so "1 2" reads as 12.
      skip();
    }
    if (v > kMaxNumber) *bad = true;
    // With no digit, *out keeps the caller's value, as the -1 for a bare A.
    if (any) *out = v;
    return any;
  }
  constexpr bool required(int* out) {
    bool bad = false;
    if (!number(out, &bad) || bad) return fail(FormatFault::Syntax);
    return true;
  }
  constexpr bool literal() {
    ++i;  // the opening apostrophe
    int start = f->pool_len;
    for (;;) {
      if (i >= len) return fail(FormatFault::Syntax);
      char c = t[i++];
      if (c == '\'') {
        if (i < len && t[i] == '\'') {
          ++i;  // a doubled apostrophe stands for one
        } else {
          break;
        }
      }
      // The pool limit is checked per character, so a literal that fills it ends with TooLong.
      if (f->pool_len >= kMaxPool) return fail(FormatFault::TooLong);
      f->pool[f->pool_len++] = c;
    }
    // The literal edit holds the pool offset and length. For 'it''s', the pool gets it's and the
    // length is 4.
    return add(Edit::Literal, start, f->pool_len - start);
  }
  constexpr bool repeated(Edit::Kind kind, int r, int a, int b) {
    for (int n = 0; n < r; ++n)
      if (!add(kind, a, b)) return false;
    return true;
  }

  constexpr bool parse() {
    skip();
    // The text must be one parenthesised list, and nothing but blanks may follow the closing
    // parenthesis.
    if (i >= len || t[i] != '(') return fail(FormatFault::Syntax);
    ++i;
    for (;;) {
      skip();
      if (i >= len) return fail(FormatFault::Syntax);
      char c = t[i];
      if (c == ')') {
        ++i;
        skip();
        return i >= len ? true : fail(FormatFault::Syntax);
      }
      // Commas are optional between edits.
      if (c == ',') {
        ++i;
        continue;
      }
      if (c == '\'') {
        if (!literal()) return false;
        continue;
      }
      if (c == '\\' || c == '$') {
        ++i;
        if (!add(Edit::NoAdvance, 0, 0)) return false;
        continue;
      }
      bool sign = false;
      bool neg = false;
      if (c == '+' || c == '-') {
        sign = true;
        neg = c == '-';
        ++i;
      }
      int num = 0;
      bool bad = false;
      bool has_num = number(&num, &bad);
      // A sign without digits, or text ending after the number, has no edit letter and is refused.
      if (bad || (sign && !has_num) || i >= len) return fail(FormatFault::Syntax);
      c = t[i];
      char u = upper(c);
      // Only P takes a sign, so -2P stores Scale -2.
      if (u == 'P') {
        ++i;
        if (!has_num) return fail(FormatFault::Syntax);
        if (!add(Edit::Scale, neg ? -num : num, 0)) return false;
        continue;
      }
      if (sign) return fail(FormatFault::Syntax);
      int r = has_num ? num : 1;
      if (c == '/') {
        ++i;
        if (r == 0) return fail(FormatFault::Syntax);
        if (!repeated(Edit::Slash, r, 0, 0)) return false;
        continue;
      }
      ++i;
      switch (u) {
        case 'X':
          if (!add(Edit::X, r, 0)) return false;
          break;
        case 'T': {
          int pos = 0;
          // T takes no count before it, and its position must follow and be at least 1, so T5
          // stores (T, 5).
          if (has_num || !required(&pos) || pos == 0) return fail(FormatFault::Syntax);
          if (!add(Edit::T, pos, 0)) return false;
          break;
        }
        case 'E':
        case 'F': {
          int w = 0;
          int d = 0;
          // E and F need w.d, so 2F8.3 stores two F edits of (8, 3).
          if (r == 0 || !required(&w)) return fail(FormatFault::Syntax);
          skip();
          if (i >= len || t[i] != '.') return fail(FormatFault::Syntax);
          ++i;
          if (!required(&d)) return false;
          if (!repeated(u == 'E' ? Edit::E : Edit::F, r, w, d)) return false;
          break;
        }
        case 'I': {
          int w = 0;
          if (r == 0 || !required(&w)) return fail(FormatFault::Syntax);
          if (!repeated(Edit::I, r, w, 0)) return false;
          break;
        }
        case 'A': {
          int w = -1;
          bool wbad = false;
          // The width is optional, and -1 stands for none, so 3A4 stores three (A, 4) and A alone
          // stores (A, -1).
          if (r == 0 || (number(&w, &wbad) && wbad)) return fail(FormatFault::Syntax);
          if (!repeated(Edit::A, r, w, 0)) return false;
          break;
        }
        default:
          return fail(FormatFault::Syntax);
      }
    }
  }
};

}  // namespace format_detail

constexpr Format format_compile(const char* text, std::size_t len) {
  Format f{};
  format_detail::Parser p{text, len, 0, &f};
  // ok is false when the fault is set, and any edits stored before the fault remain in f.
  f.ok = p.parse();
  return f;
}

}  // namespace tw
