// The formatter on any format text and any items. The first byte picks the
// destination (a text variable, a file unit, the console, or the walker
// alone over a sink of its own) and the second the length of the format
// text that follows; then come items, each a kind byte and its value. A
// write either ends the run through a report or hands over records; a text
// variable is filled to its length and not a byte beyond; finite values
// raise no trap flag.
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "report/failure.h"
#include "io/fileio.h"
#include "format/format.h"
#include "os/os_memory.h"

namespace {

constexpr int kTraps = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
constexpr int kMaxItems = 48;

void check(bool ok) {
  if (!ok) std::abort();
}

// The walker alone: its records in a window of its own.
struct Seen {
  char window[tw::kMaxRecord];
  long records = 0;
  bool open_seen = false;
};

tw::os::Err seen(tw::Sink& s, std::size_t len, bool left_open) {
  Seen* r = static_cast<Seen*>(s.ctx);
  check(len <= static_cast<std::size_t>(tw::kMaxRecord));
  check(s.rec == r->window);
  // Only the last record of a write may be left open.
  check(!r->open_seen);
  r->open_seen = left_open;
  ++r->records;
  return tw::os::Err::None;
}

// One write and what it needs, for the run below.
struct Write {
  tw::Format f;
  const tw::Item* items;
  int n;
  int dest_kind;
  int text_len;
  bool finite;
  char text[64 + 8];
  Seen s;
} g;

void one_write() {
  tw::failure_reset();
  tw::fileio_reset();
  std::feclearexcept(FE_ALL_EXCEPT);
  switch (g.dest_kind) {
    case 0:
      tw::write_text(g.text, g.text_len, g.f, g.items, g.n);
      break;
    case 1:
      tw::unit_open(6, "F");
      tw::write_unit(6, g.f, g.items, g.n);
      break;
    case 2:
      tw::write_console(g.f, g.items, g.n);
      break;
    default: {
      tw::Sink sink{g.s.window, seen, &g.s};
      tw::Outcome o = tw::format_run(sink, g.f, g.items, g.n);
      // A text that cannot be read yields no record; every other write
      // yields at least one.
      check(o.ok() ? g.s.records > 0 : o.faulted());
      if (!g.f.ok) check(g.s.records == 0);
      break;
    }
  }
  if (g.finite) check(std::fetestexcept(kTraps) == 0);
  std::feclearexcept(FE_ALL_EXCEPT);
  tw::end_run(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int dest_kind = data[0] & 3;
  const int text_len = data[0] >> 2;  // 0 to 63
  std::size_t flen = data[1];
  std::size_t at = 2;
  if (flen > size - at) flen = size - at;
  const char* ftext = reinterpret_cast<const char*>(data + at);
  at += flen;

  // Items: kind byte, then 4 bytes for an integer, 8 for a real, or a
  // length byte and the characters for a text.
  tw::Item items[kMaxItems];
  int n = 0;
  bool finite = true;
  while (at < size && n < kMaxItems) {
    std::uint8_t k = data[at++] % 3;
    if (k == 0) {
      std::int32_t v = 0;
      std::size_t take = size - at < 4 ? size - at : 4;
      std::memcpy(&v, data + at, take);
      at += take;
      items[n++] = tw::it_int(v);
    } else if (k == 1) {
      std::uint64_t bits = 0;
      std::size_t take = size - at < 8 ? size - at : 8;
      std::memcpy(&bits, data + at, take);
      at += take;
      double v;
      std::memcpy(&v, &bits, sizeof v);
      if (!std::isfinite(v)) finite = false;
      items[n++] = tw::it_real(v);
    } else {
      std::int32_t len = at < size ? data[at++] % 80 : 0;
      if (static_cast<std::size_t>(len) > size - at) len = static_cast<std::int32_t>(size - at);
      items[n++] = tw::it_text(reinterpret_cast<const char*>(data + at), len);
      at += static_cast<std::size_t>(len);
    }
  }

  // The write as a run of its own: a refusal ends it through the report.
  tw::os_memory::streams_in_memory(nullptr, 0, false, false);
  tw::os_memory::script({});
  std::memset(g.text, 0x5a, sizeof g.text);
  g.s = Seen{};
  g.f = tw::format_compile(ftext, flen);
  g.items = items;
  g.n = n;
  g.dest_kind = dest_kind;
  g.text_len = text_len;
  g.finite = finite;
  const int status = tw::os_memory::run(one_write);
  std::feclearexcept(FE_ALL_EXCEPT);
  check(status == 0 || status == 1);
  const std::string& err = tw::os_memory::err_bytes();
  // A report exactly when the run failed.
  check((status == 1) == !err.empty());
  if (status == 1) check(err.find("run-time error ") != std::string::npos);
  for (std::size_t i = static_cast<std::size_t>(text_len); i < sizeof g.text; ++i)
    check(g.text[i] == 0x5a);
  return 0;
}
