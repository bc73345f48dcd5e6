// File units through real files: when old contents go, record bytes, buffer
// boundaries, and every refusal with its report.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "io/fileio.h"
#include "os/os.h"
#include "tests/support.h"

namespace {

using twt::ChildOptions;
using twt::RunResult;

// Options are taken by value, so pointing the child's working directory at the temporary directory
// leaves the caller's copy unchanged; every test in this file runs its body in such a child.
RunResult child(const twt::TempDir& dir, const std::function<void()>& body, ChildOptions opt = {}) {
  opt.dir = dir.path;
  return twt::run_layers(body, opt);
}

void open(int unit, const std::string& name) { tw::unit_open(unit, name); }
// One record of the text's characters, written as the program writes.
void put(int unit, const std::string& rec) {
  // The text's length goes in as a 32-bit count; an empty string gives an empty record, which the
  // file shows as a bare "\r\n".
  const tw::Item it = tw::it_text(rec.data(), static_cast<std::int32_t>(rec.size()));
  tw::write_unit(unit, TW_FORMAT("(a)"), &it, 1);
}

// Builds the expected standard-error text. The number and the statement are joined with no space,
// so callers start the statement with ": ". For example, F6501 with ": WRITE(two.out)" gives
// "\r\nrun-time error F6501: WRITE(two.out)\r\n- message\r\n\r\nExecution traceback:\r\n".
std::string report(const std::string& stmt_and_name, const std::string& number, const std::string& message) {
  return "\r\nrun-time error " + number + stmt_and_name + "\r\n- " + message + "\r\n\r\nExecution traceback:\r\n";
}

// All three runs reuse one file. Each checks that the old bytes, including a last line with no
// end, survive an open with no record after it, whether the run closes the unit, stops, or fails
// with status 1.
TEST(FileUnit, ExistingFileUntouchedUntilFirstRecord) {
  twt::TempDir dir;
  const std::string old = "old contents\r\nsecond line without end";
  dir.write("f.out", old);
  // Opened and closed; opened and left by a stop; opened and left by a failure.
  RunResult closed = child(dir, [] {
    open(6, "f.out");
    tw::unit_close(6);
  });
  EXPECT_EQ(closed.status, 0);
  EXPECT_EQ(dir.read("f.out"), old);
  RunResult stopped = child(dir, [] {
    open(6, "f.out");
    tw::stop_with_message("Retour DOS");
  });
  EXPECT_EQ(stopped.status, 0);
  EXPECT_EQ(dir.read("f.out"), old);
  RunResult failed = child(dir, [] {
    open(6, "f.out");
    tw::fail_trap(tw::os::Trap::DivByZero);
  });
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(dir.read("f.out"), old);
}

TEST(FileUnit, FirstRecordReplacesOldContents) {
  twt::TempDir dir;
  // The old contents (5000 bytes) are longer than the new, so a file overwritten in place without
  // being cut would keep a tail of x's.
  dir.write("f.out", std::string(5000, 'x'));
  RunResult r = child(dir, [] {
    open(6, "f.out");
    put(6, "Transtion E");
    put(6, "");
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.read("f.out"), "Transtion E\r\n\r\n");
}

TEST(FileUnit, MissingFileIsCreatedEmpty) {
  twt::TempDir dir;
  RunResult r = child(dir, [] {
    open(6, "new.out");
    tw::unit_close(6);
  });
  EXPECT_EQ(r.status, 0);
  ASSERT_TRUE(dir.exists("new.out"));
  EXPECT_EQ(dir.read("new.out"), "");
  // stat proves a regular file was made, which an empty read alone would not show.
  struct stat sb;
  ASSERT_EQ(stat(dir.file("new.out").c_str(), &sb), 0);
  EXPECT_TRUE(S_ISREG(sb.st_mode));
}

TEST(FileUnit, RecordsCrossingBufferBoundariesArriveIntact) {
  twt::TempDir dir;
  dir.write("b.out", "stale");
  // One record of the longest length, then 700 records of 0 to 96 characters, shift record ends
  // across every buffer edge. Unit 7 is never closed, so its contents depend on the write-out at
  // the end of the run.
  std::string big(tw::kMaxRecord, ' ');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('A' + i % 23);
  std::string expect_a = big + "\r\n", expect_b;
  for (int i = 0; i < 700; ++i) {
    std::string rec(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26));
    expect_a += rec + "\r\n";
    expect_b += std::to_string(i) + "\r\n";
  }
  // Unit 6 closed explicitly, unit 7 written out by the end of the run.
  RunResult r = child(dir, [&] {
    open(6, "a.out");
    open(7, "b.out");
    put(6, big);
    for (int i = 0; i < 700; ++i) {
      put(6, std::string(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26)));
      put(7, std::to_string(i));
    }
    tw::unit_close(6);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.read("a.out"), expect_a);
  EXPECT_EQ(dir.read("b.out"), expect_b);
}

TEST(FileUnit, ReopeningAUnitClosesItsFirstFile) {
  twt::TempDir dir;
  RunResult r = child(dir, [] {
    open(6, "one.out");
    put(6, "first");
    open(6, "two.out");
    put(6, "second");
    // A refused write names the file the unit is on now.
    const tw::Item wrong = tw::it_real(1);
    tw::write_unit(6, TW_FORMAT("(i3)"), &wrong, 1);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, report(": WRITE(two.out)", "F6501", "data item of the wrong kind for its edit"));
  EXPECT_EQ(dir.read("one.out"), "first\r\n");
  EXPECT_EQ(dir.read("two.out"), "second\r\n");
}

TEST(FileUnit, RefusedOpens) {
  twt::TempDir dir;
  ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0777), 0);
  // 261 characters that the system itself would take.
  const std::string too_long = "./sub/" + std::string(255, 'n');
  struct Case {
    std::string name, number, reason;
  } cases[] = {
      {"sub", "F6003", "is a directory"},
      {"missing/f.out", "F6001", "no such file or directory"},
      {too_long, "F6010", "file name too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    RunResult r = child(dir, [&] { open(6, c.name); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, report(": OPEN(" + c.name + ")", c.number, "cannot open file: " + c.reason));
  }
  // A name the system cannot take: the report shows it up to its NUL.
  RunResult nul = child(dir, [] { open(6, std::string("bad\0name", 8)); });
  EXPECT_EQ(nul.status, 1);
  // The name is 8 bytes with a NUL at index 3, so the report shows only "bad".
  EXPECT_EQ(nul.err, report(": OPEN(bad)", "F6013", "cannot open file: invalid file name"));
  // 260 characters is still a name.
  const std::string longest = "./sub/" + std::string(254, 'n');
  RunResult ok = child(dir, [&] {
    open(6, longest);
    tw::unit_close(6);
  });
  EXPECT_EQ(ok.status, 0);
  EXPECT_TRUE(dir.exists(longest));
}

TEST(FileUnit, FullDeviceFailsAtWriteOutOnce) {
  twt::TempDir dir;
  // Writes to /dev/full fail with no space left. Two links give units 6 and 7 separate files on
  // the same device.
  ASSERT_EQ(symlink("/dev/full", dir.file("full").c_str()), 0);
  ASSERT_EQ(symlink("/dev/full", dir.file("full2").c_str()), 0);
  const std::string rec(99, 'r');

  // Devices are never cut (cutting /dev/full would be refused on its own).
  // A buffer that fills: the write is refused. The other units are still
  // written out at the end (the regular one), silently dropped (the device).
  RunResult w = child(dir, [&] {
    open(7, "full2");
    open(8, "kept.out");
    open(6, "full");
    put(7, "buffered");
    put(8, "kept");
    // Twenty records of 99 characters plus "\r\n" make 2020 bytes. The test expects unit 6's
    // buffer to fill and be written out within them, so the refusal is a WRITE, not a CLOSE.
    for (int i = 0; i < 20; ++i) put(6, rec);
  });
  EXPECT_EQ(w.status, 1);
  EXPECT_EQ(w.err, report(": WRITE(full)", "F6004", "cannot write file: disk full"));
  // Only one report appears: kept.out is still written out after the failure, and full2's buffered
  // record is dropped without a report.
  EXPECT_EQ(dir.read("kept.out"), "kept\r\n");

  // A short write-out at the close, explicit or at the end of the run.
  RunResult c = child(dir, [&] {
    open(6, "full");
    put(6, rec);
    tw::unit_close(6);
  });
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.err, report(": CLOSE(full)", "F6004", "cannot close file: disk full"));
  RunResult e = child(dir, [&] {
    open(6, "full");
    put(6, rec);
  });
  EXPECT_EQ(e.status, 1);
  // A write-out left to the end of the run is reported exactly like the explicit close.
  EXPECT_EQ(e.err, c.err);
}

TEST(FileUnit, AcceptedRecordsStayAfterARefusal) {
  twt::TempDir dir;
  ChildOptions limit;
  // Forty records of 101 bytes make 4040 bytes. With a 1500-byte limit the file keeps 14 whole
  // records (1414 bytes) and 86 bytes of the 15th, so accepted bytes stay even part way through a
  // record.
  limit.file_size_limit = 1500;
  const std::string rec(99, 's');
  std::string all;
  for (int i = 0; i < 40; ++i) all += rec + "\r\n";
  RunResult r = child(
      dir,
      [&] {
        open(6, "f.out");
        for (int i = 0; i < 40; ++i) put(6, rec);
      },
      limit);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, report(": WRITE(f.out)", "F6005", "cannot write file: file too large"));
  EXPECT_EQ(dir.read("f.out"), all.substr(0, 1500));
}

TEST(FileUnit, ReadOnlyFileFailsAtFirstWriteOut) {
  twt::TempDir dir;
  dir.write("ro.out", "old\r\n");
  ASSERT_EQ(chmod(dir.file("ro.out").c_str(), 0444), 0);
  ChildOptions nobody;
  // Running as nobody is needed because a privileged process may write a 0444 file anyway.
  nobody.as_nobody = true;
  const std::string rec(99, 'q');

  RunResult full = child(
      dir,
      [&] {
        open(6, "ro.out");
        for (int i = 0; i < 20; ++i) put(6, rec);
      },
      nobody);
  TW_SKIP_IF_CANNOT_DROP(full);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, report(": WRITE(ro.out)", "F6002", "cannot write file: permission denied"));
  // The old line survives: the refusal comes before the file is cut.
  EXPECT_EQ(dir.read("ro.out"), "old\r\n");

  RunResult at_close = child(
      dir,
      [&] {
        open(6, "ro.out");
        // One record does not fill the buffer, so the refusal waits for the end-of-run write-out
        // and is reported as a CLOSE.
        put(6, rec);
      },
      nobody);
  EXPECT_EQ(at_close.status, 1);
  EXPECT_EQ(at_close.err, report(": CLOSE(ro.out)", "F6002", "cannot close file: permission denied"));
  EXPECT_EQ(dir.read("ro.out"), "old\r\n");
}

TEST(FileUnit, HandleNeverTakesAClosedStandardOutput) {
  twt::TempDir dir;
  ChildOptions closed;
  // With descriptor 1 closed, an open that took the lowest free descriptor would hand standard
  // output's number to f.out. The console's text would then land in the file; the test expects
  // F6007 instead and f.out holding only its own record.
  closed.close_stdout = true;
  RunResult r = child(
      dir,
      [] {
        open(6, "f.out");
        put(6, "data");
        tw::write_console(TW_FORMAT("(' hello')"), nullptr, 0);
      },
      closed);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, report(": WRITE(CON)", "F6007", "cannot write file: bad file handle"));
  EXPECT_EQ(dir.read("f.out"), "data\r\n");
}

}  // namespace
