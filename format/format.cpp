#include "format/format.h"

#include <cstring>

#include "format/edits.h"

namespace tw {

namespace {

// The record being built, in the sink's window. Positions past the last
// character written are pending blanks: they appear only when something is
// written after them.
struct Writer {
  Sink* sink;
  int len;  // characters in the record
  int pos;  // current position, from 0; at most kMaxRecord + 1

  // The field's first character, or nullptr when the record would grow
  // past its limit.
  char* place(int w) {
    if (w > kMaxRecord - pos) return nullptr;
    char* rec = sink->rec;
    if (pos > len) std::memset(rec + len, ' ', std::size_t(pos - len));
    char* p = rec + pos;
    pos += w;
    if (pos > len) len = pos;
    return p;
  }
  void move_to(long p) { pos = int(p > kMaxRecord ? kMaxRecord + 1 : p); }

  os::Err end_record(bool left_open) {
    os::Err e = sink->end(*sink, std::size_t(len), left_open);
    len = 0;
    pos = 0;
    return e;
  }
};

Outcome fault(FormatFault f) {
  return Outcome{-1 - static_cast<int>(f)};
}

Outcome refused(os::Err e) {
  return Outcome{static_cast<int>(e)};
}

}  // namespace

Outcome format_run(Sink& sink, const Format& f, const Item* items, int n) {
  if (!f.ok) return fault(f.fault);
  Writer w{&sink, 0, 0};
  int scale = 0;       // anew at every write, kept across reversion
  int next = 0;        // the next item
  bool no_advance = false;
  bool took = false;   // an item was used since the text was last started
  int e = 0;
  for (;;) {
    if (e == f.count) {  // the closing parenthesis
      if (next >= n) break;
      // Items left that no edit of the text can take would revert forever.
      if (!took) return fault(FormatFault::WrongItem);
      if (os::Err er = w.end_record(false); er != os::Err::None) return refused(er);
      e = 0;
      took = false;
      continue;
    }
    const Edit& ed = f.edits[e++];
    switch (ed.kind) {
      case Edit::Literal: {
        char* out = w.place(ed.b);
        if (out == nullptr) return fault(FormatFault::RecordTooLong);
        std::memcpy(out, f.pool + ed.a, std::size_t(ed.b));
        continue;
      }
      case Edit::X:
        w.move_to(long(w.pos) + ed.a);
        continue;
      case Edit::T:
        w.move_to(long(ed.a) - 1);
        continue;
      case Edit::Slash:
        if (os::Err er = w.end_record(false); er != os::Err::None) return refused(er);
        continue;
      case Edit::NoAdvance:
        if (next >= n) no_advance = true;
        continue;
      case Edit::Scale:
        scale = ed.a;
        continue;
      case Edit::E:
      case Edit::F:
      case Edit::I:
      case Edit::A:
        break;
    }
    if (next >= n) break;  // a data edit with nothing left to take
    const Item& it = items[next++];
    took = true;
    Item::Kind wants = ed.kind == Edit::I ? Item::Int : ed.kind == Edit::A ? Item::Text : Item::Real;
    if (it.kind != wants) return fault(FormatFault::WrongItem);
    switch (ed.kind) {
      case Edit::E:
      case Edit::F: {
        if (ed.kind == Edit::E && e < f.count && next < n) {
          // The same E edit again for the next item: both fields at once.
          const Edit& again = f.edits[e];
          const Item& it2 = items[next];
          if (again.kind == Edit::E && again.a == ed.a && again.b == ed.b && it2.kind == Item::Real) {
            if (char* out = w.place(2 * ed.a)) {
              e_field_pair(out, ed.a, ed.b, scale, it.r, it2.r);
              ++e;
              ++next;
              break;
            }
          }
        }
        char* out = w.place(ed.a);
        if (out == nullptr) return fault(FormatFault::RecordTooLong);
        if (ed.kind == Edit::E)
          e_field(out, ed.a, ed.b, scale, it.r);
        else
          f_field(out, ed.a, ed.b, scale, it.r);
        break;
      }
      case Edit::I: {
        char* out = w.place(ed.a);
        if (out == nullptr) return fault(FormatFault::RecordTooLong);
        i_field(out, ed.a, it.i);
        break;
      }
      default: {  // A
        int tl = it.len > 0 && it.s != nullptr ? it.len : 0;
        int fw = ed.a < 0 ? tl : ed.a;
        char* out = w.place(fw);
        if (out == nullptr) return fault(FormatFault::RecordTooLong);
        a_field(out, fw, it.s, tl);
        break;
      }
    }
  }
  if (os::Err er = w.end_record(no_advance); er != os::Err::None) return refused(er);
  return Outcome{};
}

}  // namespace tw
