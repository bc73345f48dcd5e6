// The failure report on standard error, byte for byte, and what the end of
// a failed run still does.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "fpenv/real.h"
#include "fpmath/mathfn.h"
#include "map/sampling.h"
#include "report/failure.h"
#include "io/fileio.h"
#include "os/os.h"
#include "plotfiles/plotfiles.h"
#include "tests/support.h"

namespace {

using twt::RunResult;

RunResult child(const std::function<void()>& body, twt::ChildOptions opt = {}) {
  return twt::run_layers(body, opt);
}

// The main program at line 42 of its file, as the driver sets it up.
void main_frame() {
  tw::frame_push(nullptr, "twophmap.cpp", 10);
  tw::frame_at("twophmap.cpp", 42);
}

// clang-format off
void step_here() { TW_AT(); } constexpr int kStepLine = __LINE__;
// clang-format on

const std::string kMainLine = "\t\tfrom main program in twophmap.cpp(42)\r\n";

TEST(FailureReport, FileFailureInMainProgramAndInLire) {
  twt::TempDir dir;
  twt::ChildOptions in_dir;
  in_dir.dir = dir.path;
  RunResult main_only = child(
      [] {
        main_frame();
        tw::unit_open(6, "nodir/f.out");
      },
      in_dir);
  ASSERT_EQ(main_only.status, 1);
  EXPECT_EQ(main_only.err,
            "\r\ntwophmap.cpp(42) : run-time error F6001: OPEN(nodir/f.out)\r\n"
            "- cannot open file: no such file or directory\r\n"
            "\r\nExecution traceback:\r\n" +
                kMainLine);

  RunResult in_lire = child([] {
    main_frame();
    tw::frame_push("LIRE", "lire.cpp", 20);
    tw::frame_push("LIRE", "lire.cpp", 20);
    tw::frame_pop();
    tw::frame_at("lire.cpp", 77);
    tw::fail_file(tw::Stmt::Write, "CON", tw::os::Err::BrokenPipe);
  });
  ASSERT_EQ(in_lire.status, 1);
  EXPECT_EQ(in_lire.err,
            "\r\nlire.cpp(77) : run-time error F6006: WRITE(CON)\r\n"
            "- cannot write file: broken pipe\r\n"
            "\r\nExecution traceback:\r\n"
            "\t\tfrom LIRE in lire.cpp(77)\r\n" +
                kMainLine);
}

// The catalogue as a user reads it: each reason of the system has its own
// number, and the format faults theirs.
TEST(FailureReport, Catalogue) {
  using E = tw::os::Err;
  struct Case {
    std::function<void()> fail;
    std::string text;
  } cases[] = {
      {[] { tw::fail_file(tw::Stmt::Open, "f", E::NotFound); }, "F6001: OPEN(f)\r\n- cannot open file: no such file or directory"},
      {[] { tw::fail_file(tw::Stmt::Write, "f", E::Access); }, "F6002: WRITE(f)\r\n- cannot write file: permission denied"},
      {[] { tw::fail_file(tw::Stmt::Open, "f", E::IsDir); }, "F6003: OPEN(f)\r\n- cannot open file: is a directory"},
      {[] { tw::fail_file(tw::Stmt::Write, "f", E::NoSpace); }, "F6004: WRITE(f)\r\n- cannot write file: disk full"},
      {[] { tw::fail_file(tw::Stmt::Write, "f", E::TooLarge); }, "F6005: WRITE(f)\r\n- cannot write file: file too large"},
      {[] { tw::fail_file(tw::Stmt::Write, "CON", E::BrokenPipe); }, "F6006: WRITE(CON)\r\n- cannot write file: broken pipe"},
      {[] { tw::fail_file(tw::Stmt::Close, "f", E::BadHandle); }, "F6007: CLOSE(f)\r\n- cannot close file: bad file handle"},
      {[] { tw::fail_file(tw::Stmt::Open, "f", E::TooMany); }, "F6008: OPEN(f)\r\n- cannot open file: too many open files"},
      {[] { tw::fail_file(tw::Stmt::Open, "f", E::ReadOnlyFs); }, "F6009: OPEN(f)\r\n- cannot open file: read-only file system"},
      {[] { tw::fail_file(tw::Stmt::Open, "f", E::NameTooLong); }, "F6010: OPEN(f)\r\n- cannot open file: file name too long"},
      {[] { tw::fail_file(tw::Stmt::Close, "f", E::Io); }, "F6011: CLOSE(f)\r\n- cannot close file: input/output error"},
      {[] { tw::fail_file(tw::Stmt::Open, "f", E::Other); }, "F6012: OPEN(f)\r\n- cannot open file: system error"},
      {[] { tw::fail_file(tw::Stmt::Open, "f", E::BadName); }, "F6013: OPEN(f)\r\n- cannot open file: invalid file name"},
      {[] { tw::fail_file(tw::Stmt::Open, "f", E::LinkLoop); },
       "F6014: OPEN(f)\r\n- cannot open file: too many levels of symbolic links"},
      {[] { tw::fail_format(tw::FormatFault::Syntax, "f"); }, "F6500: WRITE(f)\r\n- syntax error in format"},
      {[] { tw::fail_format(tw::FormatFault::WrongItem, "f"); }, "F6501: WRITE(f)\r\n- data item of the wrong kind for its edit"},
      {[] { tw::fail_format(tw::FormatFault::TooLong, "f"); }, "F6502: WRITE(f)\r\n- format too long"},
      {[] { tw::fail_format(tw::FormatFault::RecordTooLong, "f"); }, "F6503: WRITE(f)\r\n- record too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RunResult r = child([&] {
      main_frame();
      c.fail();
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\r\ntwophmap.cpp(42) : run-time error " + c.text + "\r\n\r\nExecution traceback:\r\n" + kMainLine);
  }
}

// A floating-point failure is reported with the position of its statement,
// whether a trap stops the statement or the next step finds the flag. The
// arithmetic goes through tw::Real, as the map's does, so that the soft
// mode notes its flags.
TEST(FailureReport, FloatingPointFailures) {
  struct Case {
    const char* name;
    double (*op)();
    std::string head;
  } cases[] = {
      {"divide", [] { volatile double a = 1.0, z = 0.0; return double(tw::Real(a) / z); },
       "M6103: MATH\r\n- floating-point error: divide by zero"},
      {"invalid", [] { volatile double z = 0.0; return double(tw::Real(z) / z); },
       "M6101: MATH\r\n- floating-point error: invalid"},
      {"overflow", [] { volatile double b = DBL_MAX; return double(tw::Real(b) * 10.0); },
       "M6104: MATH\r\n- floating-point error: overflow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = child([&] {
      tw::fp_watch();
      main_frame();
      volatile double v = c.op();
      (void)v;
      step_here();
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\r\ntwophmap.cpp(42) : run-time error " + c.head +
                         "\r\n\r\nExecution traceback:\r\n" + kMainLine);
  }
  // Underflow and inexact results go on with their default values.
  RunResult quiet = child([] {
    tw::fp_watch();
    volatile double tiny = 1e-308, third = 1.0;
    volatile double u = tw::Real(tiny) * 1e-10, q = tw::Real(third) / 3.0;
    step_here();
    tw::end_run(u >= 0.0 && q > 0.3 ? 0 : 3);
  });
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
}

TEST(FailureReport, RoutineAndMathFailures) {
  struct Case {
    std::function<void()> fail;
    std::string head;
  } cases[] = {
      {[] { tw::fail_routine("**", tw::RoutineErr::Domain); }, "M6201: MATH\r\n- **: DOMAIN error"},
      {[] { tw::fail_routine("sqrt", tw::RoutineErr::Domain); }, "M6201: MATH\r\n- sqrt: DOMAIN error"},
      {[] { tw::fail_routine("**", tw::RoutineErr::Sing); }, "M6202: MATH\r\n- **: SING error"},
      {[] { tw::fail_routine("**", tw::RoutineErr::Overflow); }, "M6203: MATH\r\n- **: OVERFLOW error"},
      {[] { tw::fail_math(6301, "sampling needs more than 100000000 points: Transtion E"); },
       "M6301: MATH\r\n- sampling needs more than 100000000 points: Transtion E"},
      {[] { tw::fail_format(tw::FormatFault::WrongItem, "TWOPHMAP.out"); },
       "F6501: WRITE(TWOPHMAP.out)\r\n- data item of the wrong kind for its edit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    RunResult r = child([&] {
      main_frame();
      c.fail();
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\r\ntwophmap.cpp(42) : run-time error " + c.head +
                         "\r\n\r\nExecution traceback:\r\n" + kMainLine);
  }
}

TEST(FailureReport, WithoutFramesAndWithTheSourcePositionMacro) {
  RunResult bare = child([] { tw::fail_routine("sqrt", tw::RoutineErr::Domain); });
  EXPECT_EQ(bare.status, 1);
  EXPECT_EQ(bare.err, "\r\nrun-time error M6201: MATH\r\n- sqrt: DOMAIN error\r\n\r\nExecution traceback:\r\n");

  // The position carries the file's own name, no directories.
  RunResult at = child([] {
    tw::frame_push(nullptr, "elsewhere.cpp", 1);
    step_here();
    tw::fail_math(6301, "x");
  });
  const std::string pos = "failure_test.cpp(" + std::to_string(kStepLine) + ")";
  EXPECT_EQ(at.err.rfind("\r\n" + pos + " : run-time error M6301", 0), 0u) << at.err;
  EXPECT_NE(at.err.find("\t\tfrom main program in " + pos + "\r\n"), std::string::npos);
}

TEST(FailureReport, EndOfRunWritesFilesAndOwedLineBreak) {
  twt::TempDir dir;
  dir.write("TWOPHMAP.plp", "old\r\n");
  twt::ChildOptions in_dir;
  in_dir.dir = dir.path;
  RunResult r = child(
      [] {
        tw::fp_watch();
        main_frame();
        tw::unit_open(7, "TWOPHMAP.plp");
        const tw::Item x[] = {tw::it_real(0.02), tw::it_real(200)};
        tw::write_unit(7, TW_FORMAT(tw::kXRangeFormat), x, 2);
        tw::write_console(TW_FORMAT("(' shown')"), nullptr, 0);
        volatile double a = 1.0, z = 0.0;
        volatile double q = tw::Real(a) / z;
        (void)q;
        step_here();
      },
      in_dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir.read("TWOPHMAP.plp"), " set xrange[ 2.000E-02: 2.000E+02]\r\n");
  EXPECT_EQ(r.out, "shown\r\n");
  EXPECT_NE(r.err.find("M6103"), std::string::npos);
}

#if TW_FP_READS
// Where the flags are read (no traps here, a TW_FP_FLAGS build, the soft
// mode), a flag left by a statement is reported by whatever step comes
// next, as its trap, with the position it was raised under; nothing of the
// step is done.
volatile double g_big = DBL_MAX, g_one = 1.0, g_zero = 0.0, g_sink;
void divide() { g_sink = tw::Real(g_one) / g_zero; }
void overflow() { g_sink = tw::Real(g_big) * 2.0; }
void invalid() { g_sink = tw::Real(g_zero) / g_zero; }

TEST(FailureReport, PendingFlagIsReportedByTheNextStep) {
  const std::string divide_head = "M6103: MATH\r\n- floating-point error: divide by zero";
  const std::string overflow_head = "M6104: MATH\r\n- floating-point error: overflow";
  struct Case {
    const char* name;
    void (*raise)();
    std::function<void()> step;
    std::string head;
  } cases[] = {
      {"step", divide, [] { step_here(); }, divide_head},
      {"step, overflow", overflow, [] { step_here(); }, overflow_head},
      {"step, invalid", invalid, [] { step_here(); }, "M6101: MATH\r\n- floating-point error: invalid"},
      {"step, invalid after a divide by zero", [] { divide(); g_sink = tw::Real(g_sink) - g_sink; },
       [] { step_here(); }, divide_head},
      {"step, invalid after an overflow", [] { overflow(); g_sink = tw::Real(g_sink) * g_zero; },
       [] { step_here(); }, overflow_head},
      {"console write", divide, [] { tw::write_console(TW_FORMAT("(' written')"), nullptr, 0); }, divide_head},
      {"power", divide, [] { (void)tw::pw(-1.0, 0.5); }, divide_head},
      {"square root", divide, [] { (void)tw::sq(-1.0); }, divide_head},
      {"sampling check", divide, [] { tw::require_end('E', 0.0, 2.0, 1.0); }, divide_head},
      {"file failure", divide, [] { tw::fail_file(tw::Stmt::Open, "f", tw::os::Err::NotFound); }, divide_head},
      {"M6301", divide, [] { tw::fail_math(6301, "x"); }, divide_head},
      {"LIRE called", divide, [] { tw::frame_push("LIRE", "lire.cpp", 20); }, divide_head},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = child([&] {
      main_frame();
      c.raise();
      c.step();
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "\r\ntwophmap.cpp(42) : run-time error " + c.head +
                         "\r\n\r\nExecution traceback:\r\n" + kMainLine);
  }
}

// A record written to a file after a flag was left: the flag is reported
// first, and the record never reaches the file, though the end of the run
// writes out what the unit held before it.
TEST(FailureReport, PendingFlagIsReportedBeforeAFileRecord) {
  twt::TempDir dir;
  twt::ChildOptions in_dir;
  in_dir.dir = dir.path;
  RunResult r = child(
      [] {
        main_frame();
        tw::unit_open(6, "TWOPHMAP.out");
        tw::put_pair(1.0, 2.0);
        divide();
        tw::put_pair(3.0, 4.0);
      },
      in_dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "\r\ntwophmap.cpp(42) : run-time error M6103: MATH\r\n- floating-point error: divide by zero"
                   "\r\n\r\nExecution traceback:\r\n" +
                       kMainLine);
  EXPECT_EQ(dir.read("TWOPHMAP.out"), "  1.000000E+00  2.000000E+00\r\n");
}

// What the sampling check and the routines raise under their hold stays
// there (J's bound rL * ULSmax may overflow in the check, and the loop
// itself must report it), and a new run starts with no flag.
TEST(FailureReport, HeldFlagsAndOldFlagsAreNotReported) {
  RunResult r = child([] {
    main_frame();
    tw::require_end_bound('J', 1.0, 1.12, 1.7e308);
    volatile double tiny = tw::pw(10.0, -400.0);
    (void)tiny;
    step_here();
    overflow();
    tw::failure_reset();
    main_frame();
    step_here();
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}
#endif

}  // namespace
