// The record formatter: a format text is read once into a list of edits,
// then each write walks that list over its items and builds its records in
// a sink. Where the records go is the caller's business.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/sink.h"

namespace tw {

// Why a write could not be made from its format text and items.
enum class FormatFault { Syntax, WrongItem, TooLong, RecordTooLong };

struct Item {
  enum Kind : std::uint8_t { Int, Real, Text };
  Kind kind;
  std::int32_t i;
  double r;
  const char* s;
  std::int32_t len;
};
constexpr Item it_int(std::int32_t v) { return Item{Item::Int, v, 0.0, nullptr, 0}; }
constexpr Item it_real(double v) { return Item{Item::Real, 0, v, nullptr, 0}; }
constexpr Item it_text(const char* s, std::int32_t len) { return Item{Item::Text, 0, 0.0, s, len}; }

struct Edit {
  enum Kind : std::uint8_t {
    Literal,    // pool[a .. a+b)
    X,          // a places right
    T,          // to position a
    Slash,      // record end
    NoAdvance,  // backslash or dollar
    Scale,      // scale factor a
    E,          // width a, digits b
    F,          // width a, digits b
    I,          // width a
    A,          // width a, or the item's own length when a < 0
  };
  Kind kind;
  std::int32_t a;
  std::int32_t b;
};

inline constexpr int kMaxEdits = 128;
inline constexpr int kMaxPool = 512;

struct Format {
  Edit edits[kMaxEdits];
  int count = 0;
  char pool[kMaxPool];
  int pool_len = 0;
  bool ok = false;  // a format that cannot be read fails at its first write
  FormatFault fault = FormatFault::Syntax;  // when !ok
};

// Reads the format text once. Never fails by itself: an unreadable text
// gives a Format with ok false, and writing with it fails.
constexpr Format format_compile(const char* text, std::size_t len);

// How a write ended: done, refused by the format (a fault), or refused by
// the sink (the system's reason). One word, so that returning it is cheap.
struct Outcome {
  int code = 0;  // 0 done, -1 - fault, or the sink's os::Err
  bool ok() const { return code == 0; }
  bool faulted() const { return code < 0; }
  FormatFault fault() const { return static_cast<FormatFault>(-1 - code); }
  os::Err err() const { return code > 0 ? static_cast<os::Err>(code) : os::Err::None; }
};

Outcome format_run(Sink& sink, const Format& f, const Item* items, int n);

// Compiles a literal format text when the program is built; a text that
// cannot be read does not build.
#define TW_FORMAT(literal)                                                     \
  ([]() -> const ::tw::Format& {                                               \
    static constexpr ::tw::Format compiled =                                   \
        ::tw::format_compile(literal, sizeof(literal) - 1);                    \
    static_assert(compiled.ok, "format text cannot be read");                  \
    return compiled;                                                           \
  }())

}  // namespace tw

#include "format/format_parse.h"
