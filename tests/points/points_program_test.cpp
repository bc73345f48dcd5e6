// twophmap-points on its own, without gnuplot: lines of any length or bytes
// are read in pieces of fixed size, and what it leaves when there is
// nothing to read, or no map to read the boundaries from.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support.h"

namespace {

twt::RunResult run_points(const twt::TempDir& dir) {
  twt::RunOptions o;
  o.dir = dir.path;
  o.exe = TWOPHMAP_POINTS_EXE;
  return twt::run(o);
}

// The program's two files for the default map, the launch left to fail
// (an interpreter that cannot start).
void write_map(const twt::TempDir& dir) {
  twt::RunOptions o;
  o.dir = dir.path;
  o.input = "0,0\n0,0\n";
  o.env = {{"COMSPEC", dir.file("no-interpreter")}};
  ASSERT_EQ(twt::run(o).status, 0);
}

std::vector<std::string> reg_lines(const twt::TempDir& dir) {
  std::vector<std::string> out;
  const std::string reg = dir.read("TWOPHMAP.reg");
  for (std::size_t at = 0, end; at < reg.size(); at = end + 1) {
    end = reg.find('\n', at);
    if (end == std::string::npos) end = reg.size();
    out.push_back(reg.substr(at, end - at));
  }
  return out;
}

// A line keeps 4096 bytes between its first and last non-blank byte; the
// blanks around them do not count, and a comment of any length is one.
TEST(PointsProgram, LinesOfAnyLength) {
  twt::TempDir map;
  write_map(map);
  const std::string blanks(10000, ' ');
  const std::string fits = "0.5 0.5 " + std::string(4096 - 8, 'a');
  const std::string binary = [] {
    std::string s;
    unsigned v = 7;
    for (int i = 0; i < 1 << 20; ++i) {
      v = v * 1103515245u + 12345u;
      const char c = static_cast<char>(v >> 16);
      s += c == '\n' ? '\0' : c;
    }
    return s;
  }();
  struct Case {
    const char* name;
    std::string line;
    std::string label;  // of the point kept, or empty when left out
  } cases[] = {
      {"4096 bytes", fits, fits.substr(8)},
      {"4097 bytes", fits + "b", ""},
      {"blanks after", "0.5 0.5 P" + blanks, "P"},
      {"blanks before", blanks + "0.5 0.5 P", "P"},
      {"long comment", "#" + blanks + "x", ""},
      {"binary", binary, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    twt::TempDir dir;
    for (const char* f : {"TWOPHMAP.out", "TWOPHMAP.plp"}) dir.write(f, map.read(f));
    dir.write("TWOPHMAP.pts", "0.1 0.01\n" + c.line + "\n0.2 0.02 fin");
    auto r = run_points(dir);
    EXPECT_EQ(r.status, 0) << r.err;
    const auto reg = reg_lines(dir);
    ASSERT_GE(reg.size(), 2u);
    EXPECT_EQ(reg.back().substr(reg.back().size() - 3), "fin") << "the line after it was lost";
    if (!c.label.empty()) {
      ASSERT_EQ(reg.size(), 3u);
      EXPECT_EQ(reg[1].substr(reg[1].size() - c.label.size()), c.label);
    } else if (c.line[0] == '#') {
      EXPECT_EQ(reg.size(), 2u);
    } else {
      ASSERT_EQ(reg.size(), 3u);
      EXPECT_EQ(reg[1], "# TWOPHMAP.pts, ligne 2 : ligne trop longue, ignorée");
      EXPECT_NE(r.err.find("TWOPHMAP.pts, ligne 2 : ligne trop longue, ignorée\n"), std::string::npos) << r.err;
    }
  }
}

// Without TWOPHMAP.pts nothing is written, but the drawing an earlier run
// left is emptied; a list that cannot be written costs only the list;
// without the map's files, or with a points file that is a folder, it says
// so and fails, so that the launcher draws no points.
TEST(PointsProgram, NothingToDraw) {
  twt::TempDir map;
  write_map(map);
  {
    twt::TempDir dir;
    auto r = run_points(dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (const char* f : {"TWOPHMAP.reg", "TWOPHMAP.ptd", "TWOPHMAP.ptg"}) EXPECT_FALSE(dir.exists(f)) << f;
  }
  {
    twt::TempDir dir;
    for (const char* f : {"TWOPHMAP.out", "TWOPHMAP.plp"}) dir.write(f, map.read(f));
    dir.write("TWOPHMAP.pts", "0.5 0.5 P\n");
    ASSERT_EQ(run_points(dir).status, 0);
    EXPECT_NE(dir.read("TWOPHMAP.ptg").find("array ptscount[5] = [0, 0, 1, 0, 0]\n"), std::string::npos);
    ASSERT_EQ(unlink(dir.file("TWOPHMAP.pts").c_str()), 0);
    auto r = run_points(dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(dir.read("TWOPHMAP.ptg").find("array ptscount[5] = [0, 0, 0, 0, 0]\n"), std::string::npos);
    EXPECT_EQ(dir.read("TWOPHMAP.ptd"), "");
  }
  {
    // A list that cannot be written is said once; the points are drawn.
    twt::TempDir dir;
    for (const char* f : {"TWOPHMAP.out", "TWOPHMAP.plp"}) dir.write(f, map.read(f));
    dir.write("TWOPHMAP.pts", "0.5 0.5 P\n");
    ASSERT_EQ(mkdir(dir.file("TWOPHMAP.reg").c_str(), 0755), 0);
    auto r = run_points(dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "TWOPHMAP.reg : écriture impossible, la liste des points n'est pas écrite\n"
              "Points de fonctionnement (TWOPHMAP.reg) : 1\n"
              "  5.000000E-01  5.000000E-01  bouchons                       P\n");
    EXPECT_NE(dir.read("TWOPHMAP.ptd").find(" 3 1 \"P\"\n"), std::string::npos);
  }
  struct Case {
    const char* name;
    bool map_files;
    bool pts_folder;
    const char* says;
  } cases[] = {
      {"no map", false, false, "TWOPHMAP.pts : TWOPHMAP.out ou TWOPHMAP.plp illisible, les points ne sont pas tracés\n"},
      {"a folder", true, true, "TWOPHMAP.pts : lecture impossible, les points ne sont pas tracés\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    twt::TempDir dir;
    if (c.map_files)
      for (const char* f : {"TWOPHMAP.out", "TWOPHMAP.plp"}) dir.write(f, map.read(f));
    if (c.pts_folder) {
      ASSERT_EQ(mkdir(dir.file("TWOPHMAP.pts").c_str(), 0755), 0);
    } else {
      dir.write("TWOPHMAP.pts", "0.5 0.5 P\n");
    }
    auto r = run_points(dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.says);
    EXPECT_FALSE(dir.exists("TWOPHMAP.ptg"));
  }
}

}  // namespace
