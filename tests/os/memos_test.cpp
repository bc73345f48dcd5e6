// The whole program in-process over the memory OS. Undisturbed, it gives the
// real program's bytes exactly; then each row of the fault table scripts
// refusals of the system and checks the report, the exit status and what
// the files and the console kept. tests/os/faults_test.cpp meets the faults a
// real machine here can be made to give; this table adds those it cannot
// (a read-only file system, an input/output error, a quota).
#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "os/os.h"
#include "os/os_memory.h"
#include "tests/fuzz/whole_run.h"
#include "tests/support.h"

namespace {

using twrun::Call;
using twrun::Fault;
using twrun::kCurves;
using twrun::kPlot;
using twrun::WholeRun;
using tw::os_memory::kStdIn;
using tw::os_memory::kStdOut;

// Defaults in both menus.
const std::string kDefaults = "0,0\n0,0\n";
// rhoG above rhoL: the power in U0 fails after the two range records.
const std::string kBadPower = "1,2000\n0,0\n0,0\n";
// A zero step on the gas grid: a division by zero, which traps where the
// processor can.
const std::string kTrap = "0,0\n5,0\n0,0\n";
// 1000 points per decade on both grids: a curve file of 300 kB and more.
const std::string kDense = "0,0\n5,1000\n6,1000\n0,0\n";

// The launch succeeds at once, here and in the real program alike.
const bool kLaunch = setenv("COMSPEC", "/bin/true", 1) == 0;

// Each run in a fresh folder, made current for it.
struct Here {
  twt::TempDir dir;
  std::string back;
  Here() {
    char cwd[4096];
    back = getcwd(cwd, sizeof cwd) ? cwd : "/";
    EXPECT_EQ(chdir(dir.path.c_str()), 0);
  }
  ~Here() { EXPECT_EQ(chdir(back.c_str()), 0); }
};

struct Outcome {
  WholeRun r;
  std::map<std::string, std::vector<std::size_t>> writes;  // the run's writes, by file or stream
};

Outcome run(const std::vector<Fault>& faults, const std::string& input = kDefaults, bool old_files = false,
        void (*setup)() = nullptr) {
  Here here;
  if (setup) setup();
  Outcome out;
  out.r = twrun::run_whole(reinterpret_cast<const std::uint8_t*>(input.data()), input.size(), faults, false,
                           old_files);
  for (const char* on : {kCurves, kPlot, kStdOut})
    out.writes[on] = tw::os_memory::write_sizes(on);
  return out;
}

const Outcome& reference() {
  static const Outcome r = run({});
  return r;
}

// A disk or pipe that takes room bytes of what the undisturbed run wrote
// on `on`, then refuses that write and every later one.
Fault full_after(const Outcome& ref, const char* on, std::size_t room, int error) {
  std::size_t before = 0;
  long nth = 1;
  for (std::size_t w : ref.writes.at(on)) {
    if (before + w > room) break;
    before += w;
    ++nth;
  }
  return Fault{Call::Write, on, nth, error, true, room - before};
}

// The disk is full for the settings file too, whose records go out last.
std::vector<Fault> disk_full(const Outcome& ref, std::size_t room, int error = ENOSPC) {
  return {full_after(ref, kCurves, room, error), Fault{Call::Write, kPlot, 1, error, true}};
}

int count(const std::string& hay, const std::string& needle) {
  int k = 0;
  for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++k;
  return k;
}

// The real program on the same answers, in a folder of its own.
TEST(MemoryOs, UndisturbedRunIsTheRealProgramByteForByte) {
  for (const std::string& input : {kDefaults, kBadPower, kTrap, kDefaults}) {
    SCOPED_TRACE(input);
    twt::TempDir d;
    twt::RunResult real = twt::run({.dir = d.path, .input = input, .env = {{"COMSPEC", "/bin/true"}}});
    WholeRun ours = run({}, input).r;
    EXPECT_EQ(ours.status, real.status);
    EXPECT_EQ(ours.out, real.out);
    EXPECT_EQ(ours.err, real.err);
    ASSERT_TRUE(ours.curves_made && ours.plot_made);
    EXPECT_EQ(ours.curves, d.read(kCurves));
    EXPECT_EQ(ours.plot, d.read(kPlot));
  }
  EXPECT_EQ(reference().r.status, 0);
  EXPECT_GT(reference().r.curves.size(), 7000u);
}

// What a row expects of a file afterwards: "ref" the undisturbed bytes,
// "old" the old records, "" empty, "none" not there, or a byte count of the
// undisturbed file's start.
struct Row {
  const char* name;
  std::vector<Fault> (*faults)(const Outcome& ref);
  const char* report;  // the failure's lines, "" for none
  const char* curves;
  const char* plot;
  bool old_files = false;
  void (*setup)() = nullptr;
};

std::vector<Fault> one(Call call, const char* on, int error, bool for_good = true, long nth = 1) {
  return {Fault{call, on, nth, error, for_good}};
}

const Row kRows[] = {
    {"DiskFullAt300", [](const Outcome& ref) { return disk_full(ref, 300); },
     "F6004: WRITE(TWOPHMAP.out)\r\n- cannot write file: disk full", "300", ""},
    {"DiskFullAt1024", [](const Outcome& ref) { return disk_full(ref, 1024); },
     "F6004: WRITE(TWOPHMAP.out)\r\n- cannot write file: disk full", "1024", ""},
    {"DiskFullAt7000", [](const Outcome& ref) { return disk_full(ref, 7000); },
     "F6004: WRITE(TWOPHMAP.out)\r\n- cannot write file: disk full", "7000", ""},
    {"OpenOfCurvesRefused", [](const Outcome&) { return one(Call::OpenExisting, kCurves, EACCES); },
     "F6002: OPEN(TWOPHMAP.out)\r\n- cannot open file: permission denied", "none", "none"},
    {"OpenOfSettingsRefused", [](const Outcome&) { return one(Call::OpenExisting, kPlot, EACCES); },
     "F6002: OPEN(TWOPHMAP.plp)\r\n- cannot open file: permission denied", "", "none"},
    // Opened for reading only: refused at the first write-out, or at the close.
    {"CurvesReadOnly", [](const Outcome&) { return one(Call::OpenExisting, kCurves, EACCES, false); },
     "F6002: WRITE(TWOPHMAP.out)\r\n- cannot write file: permission denied", "old", "ref", true},
    {"SettingsReadOnly", [](const Outcome&) { return one(Call::OpenExisting, kPlot, EACCES, false); },
     "F6002: CLOSE(TWOPHMAP.plp)\r\n- cannot close file: permission denied", "ref", "old", true},
    {"CurvesAreADirectory", [](const Outcome&) { return std::vector<Fault>{}; },
     "F6003: OPEN(TWOPHMAP.out)\r\n- cannot open file: is a directory", "none", "none", false,
     [] { mkdir(kCurves, 0777); }},
    {"SettingsAreADirectory", [](const Outcome&) { return std::vector<Fault>{}; },
     "F6003: OPEN(TWOPHMAP.plp)\r\n- cannot open file: is a directory", "", "none", false,
     [] { mkdir(kPlot, 0777); }},
    {"ConsoleBroken", [](const Outcome& ref) { return std::vector<Fault>{full_after(ref, kStdOut, 100, EPIPE)}; },
     "F6006: WRITE(CON)\r\n- cannot write file: broken pipe", "old", "old", true},
    // A refused read is a bad answer: both menus return, the map is drawn.
    {"ReadRefused", [](const Outcome&) { return one(Call::Read, kStdIn, EIO); }, "", "ref", "ref"},

    // Reasons the machine here will not give on demand, each at a call
    // where a real system gives it.
    {"ReadOnlyFileSystem", [](const Outcome&) { return one(Call::CreateNew, kCurves, EROFS); },
     "F6009: OPEN(TWOPHMAP.out)\r\n- cannot open file: read-only file system", "none", "none"},
    {"ReadOnlyFileSystemOldFile", [](const Outcome&) { return one(Call::OpenExisting, kPlot, EROFS); },
     "F6009: OPEN(TWOPHMAP.plp)\r\n- cannot open file: read-only file system", "old", "old", true},
    {"IoErrorAtWrite", [](const Outcome& ref) { return std::vector<Fault>{full_after(ref, kCurves, 2048, EIO)}; },
     "F6011: WRITE(TWOPHMAP.out)\r\n- cannot write file: input/output error", "2048", "ref"},
    {"IoErrorAtClose", [](const Outcome&) { return one(Call::Close, kPlot, EIO); },
     "F6011: CLOSE(TWOPHMAP.plp)\r\n- cannot close file: input/output error", "ref", "ref"},
    {"IoErrorAtOpen", [](const Outcome&) { return one(Call::FileKind, kCurves, EIO); },
     "F6011: OPEN(TWOPHMAP.out)\r\n- cannot open file: input/output error", "", "none"},
    {"QuotaExceeded", [](const Outcome& ref) { return disk_full(ref, 5000, EDQUOT); },
     "F6004: WRITE(TWOPHMAP.out)\r\n- cannot write file: disk full", "5000", ""},
    {"SystemFileTableFull", [](const Outcome&) { return one(Call::OpenExisting, kPlot, ENFILE); },
     "F6008: OPEN(TWOPHMAP.plp)\r\n- cannot open file: too many open files", "", "none"},
    {"CutRefused", [](const Outcome&) { return one(Call::Truncate, kCurves, EPERM); },
     "F6002: WRITE(TWOPHMAP.out)\r\n- cannot write file: permission denied", "old", "ref", true},
    {"ProgramFileBusy", [](const Outcome&) { return one(Call::OpenExisting, kCurves, ETXTBSY); },
     "F6002: OPEN(TWOPHMAP.out)\r\n- cannot open file: permission denied", "old", "old", true},
    {"ReasonOutsideTheCatalogue", [](const Outcome&) { return one(Call::CreateNew, kPlot, EOVERFLOW); },
     "F6012: OPEN(TWOPHMAP.plp)\r\n- cannot open file: system error", "", "none"},
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class Faults : public ::testing::TestWithParam<Row> {};

std::string expected(const std::string& what, const std::string& ref) {
  if (what == "ref") return ref;
  if (what == "old") return twrun::kOld;
  if (what == "" || what == "none") return "";
  return ref.substr(0, std::stoul(what));
}

TEST_P(Faults, OneReportAndExactlyTheAcceptedBytes) {
  const Row& row = GetParam();
  const Outcome& ref = reference();
  const std::vector<Fault> faults = row.faults(ref);
  const WholeRun r = run(faults, kDefaults, row.old_files, row.setup).r;
  const std::string report = row.report;
  if (report.empty()) {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(count(r.err, "run-time error "), 1) << r.err;
    EXPECT_NE(r.err.find("run-time error " + report + "\r\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("\r\n", 0), 0u);
  }
  EXPECT_EQ(r.curves_made, std::string(row.curves) != "none");
  EXPECT_EQ(r.plot_made, std::string(row.plot) != "none");
  EXPECT_EQ(r.curves, expected(row.curves, ref.r.curves));
  EXPECT_EQ(r.plot, expected(row.plot, ref.r.plot));
  if (faults.size() == 1 && faults[0].on == kStdOut) {
    // The console kept what the pipe took, and nothing after it.
    EXPECT_EQ(r.out, ref.r.out.substr(0, 100));
  }
}

// The number and reason of every report in the table are those the failure
// catalogue lists, one line each.
TEST(MemoryOs, ReportsAreTheCatalogues) {
  const std::string source = twt::read_file(std::string(TWOPHMAP_SOURCE_DIR) + "/report/failure.cpp");
  for (const Row& row : kRows) {
    const std::string report = row.report;
    if (report.empty()) continue;
    SCOPED_TRACE(row.name);
    const std::string number = report.substr(0, 5);
    const std::string reason = report.substr(report.find(": ", report.find("\r\n")) + 2);
    EXPECT_NE(source.find("//   " + number + "  " + reason + "\n"), std::string::npos) << number << " " << reason;
  }
}

// A large file goes out in larger pieces; a disk that fills anywhere in it
// still keeps exactly the bytes it took, with one report.
TEST(MemoryOs, LargeFileOnAFullDisk) {
  const Outcome dense = run({}, kDense);
  ASSERT_EQ(dense.r.status, 0);
  ASSERT_GT(dense.r.curves.size(), 300000u);
  for (std::size_t room : {33000u, 40000u, 100000u, 250001u}) {
    SCOPED_TRACE(room);
    WholeRun r = run(disk_full(dense, room), kDense).r;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(count(r.err, "run-time error F6004: WRITE(TWOPHMAP.out)"), 1) << r.err;
    EXPECT_EQ(r.curves, dense.r.curves.substr(0, room));
    EXPECT_EQ(r.plot, "");
  }
}

// A fault once strikes its nth call only; for good, every one from there.
TEST(MemoryOs, OnceAndForGood) {
  // The first open of the curves file, read-write, refused once: the read-only
  // open that follows succeeds. Refused for good, so does every other.
  WholeRun once = run(one(Call::OpenExisting, kCurves, EACCES, false), kDefaults, true).r;
  EXPECT_NE(once.err.find("WRITE(TWOPHMAP.out)"), std::string::npos) << once.err;
  WholeRun good = run(one(Call::OpenExisting, kCurves, EACCES, true), kDefaults, true).r;
  EXPECT_NE(good.err.find("OPEN(TWOPHMAP.out)"), std::string::npos) << good.err;
  // The second of the console's writes refused: the first went out whole.
  const std::vector<std::size_t>& w = reference().writes.at(kStdOut);
  ASSERT_GE(w.size(), 2u);
  WholeRun second = run({Fault{Call::Write, kStdOut, 2, EPIPE, false}}).r;
  EXPECT_EQ(second.out, reference().r.out.substr(0, w[0]));
  EXPECT_NE(second.err.find("F6006: WRITE(CON)"), std::string::npos) << second.err;
}

// The room a write fault leaves serves writes whole while they fit: the
// first that does not is cut there and refused.
TEST(MemoryOs, RoomOnTheDiskServesWholeWrites) {
  const Outcome& ref = reference();
  const std::vector<std::size_t>& w = ref.writes.at(kCurves);
  ASSERT_GE(w.size(), 4u);
  // From the second write on, room for two: the fourth finds none.
  WholeRun exact = run({Fault{Call::Write, kCurves, 2, ENOSPC, true, w[1] + w[2]}}).r;
  EXPECT_EQ(exact.status, 1);
  EXPECT_NE(exact.err.find("F6004: WRITE(TWOPHMAP.out)"), std::string::npos) << exact.err;
  EXPECT_EQ(exact.curves, ref.r.curves.substr(0, w[0] + w[1] + w[2]));
  // Once, with room for all of the write: nothing is refused.
  WholeRun fits = run({Fault{Call::Write, kCurves, 2, ENOSPC, false, w[1]}}).r;
  EXPECT_EQ(fits.status, 0);
  EXPECT_EQ(fits.curves, ref.r.curves);
}

// A fork that the system refuses (EAGAIN: too many processes) is a start
// that failed, -1; and nothing was started, so no child is waited for: not
// another child of the process, which stays its owner's to reap.
TEST(MemoryOs, RefusedForkIsAFailedStart) {
  const pid_t other = fork();
  if (other == 0) _exit(0);
  ASSERT_GT(other, 0);
  tw::os_memory::script({Fault{Call::Run, nullptr, 1, EAGAIN, false}});
  EXPECT_EQ(tw::os::run_command("/bin/true", "x"), -1);
  int status = -1;
  EXPECT_EQ(waitpid(other, &status, 0), other);
  EXPECT_EQ(status, 0);
  // Refused once: the next start goes ahead.
  EXPECT_EQ(tw::os::run_command("/bin/true", "x"), 0);
  tw::os_memory::script({});
}

INSTANTIATE_TEST_SUITE_P(MemoryOs, Faults, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
