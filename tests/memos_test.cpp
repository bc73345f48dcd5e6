// The whole program in-process over the memory OS: each row injects one
// fault of the machine and checks the report, the exit status and what the
// files and the console kept. tests/faults_test.cpp shows the real layers
// behave the same on a few of these.
#include <gtest/gtest.h>

#include <string>

#include "output/os/os_memory.h"
#include "tests/fuzz/whole_run.h"

namespace {

// Defaults in both menus.
const char kDefaults[] = "0,0\n0,0\n";

using Outcome = fuzz_os::WholeRun;

Outcome run(const fuzz_os::Machine& m, const std::string& input = kDefaults) {
  return fuzz_os::run_whole(reinterpret_cast<const std::uint8_t*>(input.data()), input.size(), m, false);
}

fuzz_os::Machine with_files() {
  fuzz_os::Machine m;
  m.files = true;
  m.real_traps = true;
  return m;
}

const Outcome& reference() {
  static const Outcome r = run(with_files());
  return r;
}

int count(const std::string& hay, const std::string& needle) {
  int k = 0;
  for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++k;
  return k;
}

TEST(MemoryOs, FaultFreeRunMatchesTheRealOne) {
  const Outcome& r = reference();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(count(r.curves, "\r\n"), 265);
  EXPECT_EQ(r.plot.substr(r.plot.size() - 11), "\r\n larg=1\r\n");
}

const char kOld[] = "OLD\r\n";

struct Fault {
  const char* name;
  void (*setup)(fuzz_os::Machine&);
  const char* report;  // the failure's line, "" for none
  // What the files hold afterwards: "ref" the fault-free bytes, "old" the
  // old contents, "" empty, "none" never made, or a byte count of the
  // fault-free file's start.
  const char* curves;
  const char* plot;
};

const Fault kFaults[] = {
    {"DiskFullAt300", [](fuzz_os::Machine& m) { m.file_room = 300; },
     "run-time error F6004: WRITE(TWOPHMAP.out)\r\n- cannot write file: disk full\r\n", "300", ""},
    {"DiskFullAt1024", [](fuzz_os::Machine& m) { m.file_room = 1024; },
     "run-time error F6004: WRITE(TWOPHMAP.out)\r\n- cannot write file: disk full\r\n", "1024", ""},
    {"DiskFullAt7000", [](fuzz_os::Machine& m) { m.file_room = 7000; },
     "run-time error F6004: WRITE(TWOPHMAP.out)\r\n- cannot write file: disk full\r\n", "7000", ""},
    {"OpenOfCurvesRefused", [](fuzz_os::Machine& m) { m.refuse_open = 0; },
     "run-time error F6002: OPEN(TWOPHMAP.out)\r\n- cannot open file: permission denied\r\n", "none",
     "none"},
    {"OpenOfSettingsRefused", [](fuzz_os::Machine& m) { m.refuse_open = 1; },
     "run-time error F6002: OPEN(TWOPHMAP.plp)\r\n- cannot open file: permission denied\r\n", "", "none"},
    {"CurvesReadOnly",
     [](fuzz_os::Machine& m) {
       m.old_files = true;
       m.read_only_open = 0;
     },
     "run-time error F6002: WRITE(TWOPHMAP.out)\r\n- cannot write file: permission denied\r\n", "old",
     "ref"},
    {"SettingsReadOnly",
     [](fuzz_os::Machine& m) {
       m.old_files = true;
       m.read_only_open = 1;
     },
     "run-time error F6002: CLOSE(TWOPHMAP.plp)\r\n- cannot close file: permission denied\r\n", "ref",
     "old"},
    {"CurvesAreADirectory", [](fuzz_os::Machine& m) { m.directory = "TWOPHMAP.out"; },
     "run-time error F6003: OPEN(TWOPHMAP.out)\r\n- cannot open file: is a directory\r\n", "none", "none"},
    {"SettingsAreADirectory", [](fuzz_os::Machine& m) { m.directory = "TWOPHMAP.plp"; },
     "run-time error F6003: OPEN(TWOPHMAP.plp)\r\n- cannot open file: is a directory\r\n", "", "none"},
    {"ConsoleBroken",
     [](fuzz_os::Machine& m) {
       m.old_files = true;
       m.console_room = 100;
     },
     "run-time error F6006: WRITE(CON)\r\n- cannot write file: broken pipe\r\n", "old", "old"},
    {"ReadRefused", [](fuzz_os::Machine& m) { m.stdin_refused = true; }, "", "ref", "ref"},
};

class Faults : public ::testing::TestWithParam<Fault> {};

std::string expected(const std::string& what, const std::string& ref) {
  if (what == "ref") return ref;
  if (what == "old") return kOld;
  if (what == "" || what == "none") return "";
  return ref.substr(0, std::stoul(what));
}

TEST_P(Faults, OneReportAndExactlyTheAcceptedBytes) {
  const Fault& f = GetParam();
  const Outcome& ref = reference();
  fuzz_os::Machine m = with_files();
  f.setup(m);
  Outcome r = run(m);
  const std::string report = f.report;
  if (report.empty()) {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(count(r.err, "run-time error "), 1) << r.err;
    EXPECT_NE(r.err.find(report), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("\r\n", 0), 0u);
  }
  EXPECT_EQ(r.curves_made, std::string(f.curves) != "none");
  EXPECT_EQ(r.plot_made, std::string(f.plot) != "none");
  EXPECT_EQ(r.curves, expected(f.curves, ref.curves));
  EXPECT_EQ(r.plot, expected(f.plot, ref.plot));
  if (m.console_room >= 0) {
    // The console kept what the pipe took, and nothing after it.
    EXPECT_EQ(r.out, ref.out.substr(0, static_cast<std::size_t>(m.console_room)));
  }
}

// A large file goes out in larger pieces; a disk that fills anywhere in it
// still keeps exactly the bytes it took, with one report.
TEST(MemoryOs, LargeFileOnAFullDisk) {
  const std::string dense = "0,0\n5,1000\n6,1000\n0,0\n";
  const Outcome full = run(with_files(), dense);
  ASSERT_EQ(full.status, 0);
  ASSERT_GT(full.curves.size(), 300000u);
  for (long room : {33000L, 40000L, 100000L, 250001L}) {
    SCOPED_TRACE(room);
    fuzz_os::Machine m = with_files();
    m.file_room = room;
    Outcome r = run(m, dense);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(count(r.err, "run-time error F6004: WRITE(TWOPHMAP.out)"), 1) << r.err;
    EXPECT_EQ(r.curves, full.curves.substr(0, static_cast<std::size_t>(room)));
    EXPECT_EQ(r.plot, "");
  }
}

INSTANTIATE_TEST_SUITE_P(MemoryOs, Faults, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
