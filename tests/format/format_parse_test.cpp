// A literal of a format text that is never closed: the reader refuses it
// without reading past the text's end, when the program is built (a read
// past the end is no constant expression, so such a build fails) and at
// run time (a text in a buffer of its own exact size, which the sanitizer
// build checks).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "format/format.h"

namespace {

// No terminating zero after the last character: nothing to lean on.
constexpr char kUnclosed[] = {'(', '\'', 'a', 'b', 'c'};
constexpr char kUnclosedAfterDoubled[] = {'(', '\'', 'a', '\'', '\''};
constexpr char kApostropheOnly[] = {'(', '\''};
static_assert(!tw::format_compile(kUnclosed, sizeof kUnclosed).ok);
static_assert(!tw::format_compile(kUnclosedAfterDoubled, sizeof kUnclosedAfterDoubled).ok);
static_assert(!tw::format_compile(kApostropheOnly, sizeof kApostropheOnly).ok);
// Closed, the same text reads.
constexpr char kClosed[] = {'(', '\'', 'a', 'b', 'c', '\'', ')'};
static_assert(tw::format_compile(kClosed, sizeof kClosed).ok);

TEST(FormatParse, UnclosedLiteralIsASyntaxErrorAtRunTime) {
  for (const std::string text : {"('abc", "('a''", "('", "(i3,'abc"}) {
    SCOPED_TRACE(text);
    std::unique_ptr<char[]> exact(new char[text.size()]);
    std::memcpy(exact.get(), text.data(), text.size());
    const tw::Format f = tw::format_compile(exact.get(), text.size());
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.fault, tw::FormatFault::Syntax);
  }
}

}  // namespace
