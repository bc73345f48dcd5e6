// Where the real program's failure reports point: the file and line of the
// failing statement, and each routine's line in the traceback, checked
// against the source itself. Each expected position names the statement
// that its TW_AT() mark stands right above; the test finds that statement
// in the source file and wants the mark on the line before it, so an edit
// elsewhere in the file moves the expectation with it, while a dropped or
// moved mark fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support.h"

namespace {

// A marked statement: its file from the source root, its first line's text
// (blanks around it left out), and where needed a line that comes before it
// in the same file, to tell apart statements written alike in several
// routines.
struct Stmt {
  const char* file;
  const char* text;
  const char* after = nullptr;
};

struct Frame {
  const char* routine;  // "main program", or the routine's own name
  Stmt at;
};

std::string trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// "curves.cpp(95)": the statement's file name and the line of its mark, or
// a message saying why there is none.
std::string position(const Stmt& s, std::string* why) {
  std::istringstream in(twt::read_file(std::string(TWOPHMAP_SOURCE_DIR) + "/" + s.file));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(trim(l));
  std::size_t from = 0;
  if (s.after != nullptr) {
    while (from < lines.size() && lines[from].find(s.after) == std::string::npos) ++from;
    if (from == lines.size()) {
      *why = std::string(s.file) + " holds no line with \"" + s.after + "\"";
      return "";
    }
  }
  std::vector<std::size_t> found;
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i] == s.text) found.push_back(i);
  if (found.empty()) {
    *why = std::string(s.file) + " holds no statement \"" + s.text + "\"";
    return "";
  }
  if (s.after == nullptr && found.size() > 1) {
    *why = std::string(s.file) + " holds \"" + s.text + "\" more than once";
    return "";
  }
  std::size_t i = found[0];
  if (i == 0 || lines[i - 1] != "TW_AT();") {
    *why = std::string("no TW_AT() right above \"") + s.text + "\" in " + s.file;
    return "";
  }
  std::string name = s.file;
  name = name.substr(name.rfind('/') + 1);
  return name + "(" + std::to_string(i) + ")";  // the mark's line, counted from 1
}

enum class Setup { None, CurveFileIsAFolder, NoStandardOutput };

struct Case {
  const char* name;
  const char* input;
  Setup setup;
  const char* what;            // the report's number, statement and message
  std::vector<Frame> frames;  // innermost first
};

const char* const kDivide = "M6103: MATH\r\n- floating-point error: divide by zero";
const char* const kOverflow = "M6104: MATH\r\n- floating-point error: overflow";

TEST(FailurePosition, ReportsPointAtTheMarkedStatement) {
  const Frame main_at_lire{
      "main program",
      {"driver/twophmap.cpp",
       "LIRE(fl.title, kTextLen, st.count, &fl.labels[0][0], kTextLen, fl.values, fl.desc, fl.desc_len);"}};
  const Case cases[] = {
      {"zero points per decade", "0,0\n5,0\n0,0\n", Setup::None, kDivide,
       {{"main program", {"driver/params.cpp", "gr.rG = pw(10.0, 1.0 / gr.nG);"}}}},
      {"gas denser than the liquid (the power of U0)", "1,2000\n0,0\n0,0\n", Setup::None,
       "M6201: MATH\r\n- **: DOMAIN error",
       {{"main program", {"map/curves.cpp", "Real t = fq.rhoL - fq.rhoG;"}}}},  // U0's steps
      {"negative diameter (the larg test's square root)", "6,-25\n0,0\n0,0\n", Setup::None,
       "M6201: MATH\r\n- sqrt: DOMAIN error",
       {{"main program", {"plotfiles/plotfiles.cpp", "Real left = sq(fq.D);"}}}},
      {"L/D overflows", "6,1e-300\n7,1e308\n0,0\n0,0\n", Setup::None, kOverflow,
       {{"main program", {"map/curves.cpp", "k.LD = fq.Ltube / fq.D;"}}}},
      {"curve E's grid overflows", "0,0\n3,1.7e308\n0,0\n", Setup::None, kOverflow,
       {{"main program", {"map/curves.cpp", "ULS = ULS * gr.rL;", "void curve_E("}}}},
      {"curve J's bound overflows", "0,0\n4,1.7e308\n0,0\n", Setup::None, kOverflow,
       {{"main program", {"map/curves.cpp", "if (gr.rL * gr.ULSmax <= ULS) break;"}}}},
      {"curve E would not end", "0,0\n3,0\n0,0\n", Setup::None,
       "M6301: MATH\r\n- sampling needs more than 100000000 points: Transtion E",
       {{"main program", {"map/curves.cpp", "require_end('E', ULS, gr.rL, mix.ULSE);"}}}},
      {"the curve file is a folder", "0,0\n0,0\n", Setup::CurveFileIsAFolder,
       "F6003: OPEN(TWOPHMAP.out)\r\n- cannot open file: is a directory",
       {{"main program", {"driver/twophmap.cpp", "unit_open(kCurveUnit, \"TWOPHMAP.out\");"}}}},
      {"no standard output (in the menu)", "0,0\n0,0\n", Setup::NoStandardOutput,
       "F6007: WRITE(CON)\r\n- cannot write file: bad file handle",
       {{"LIRE", {"menu/lire.cpp", "char head[kField];"}}, main_at_lire}},  // the title's steps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    std::vector<std::string> at;
    for (const Frame& f : c.frames)
      if (why.empty()) at.push_back(position(f.at, &why));
    if (!why.empty()) {
      ADD_FAILURE() << why;
      continue;
    }
    std::string expected = "\r\n" + at[0] + " : run-time error " + c.what + "\r\n\r\nExecution traceback:\r\n";
    for (std::size_t i = 0; i < at.size(); ++i)
      expected += std::string("\t\tfrom ") + c.frames[i].routine + " in " + at[i] + "\r\n";

    twt::TempDir dir;
    if (c.setup == Setup::CurveFileIsAFolder) {
      ASSERT_TRUE(std::filesystem::create_directory(dir.file("TWOPHMAP.out")));
    }
    twt::RunResult r = twt::run({.dir = dir.path,
                                 .input = c.input,
                                 .env = {{"COMSPEC", "/bin/true"}},
                                 .close_stdout = c.setup == Setup::NoStandardOutput});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, expected);
  }
}

}  // namespace
