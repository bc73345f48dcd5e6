// The launcher's window decision, through a whole run: the program's fixed
// command reaches the wgnuplot.exe launcher, which starts the stand-in
// gnuplot first on PATH; the stand-in records the settings it was given.
// On a desktop (a display set) the map is shown in a window and the run
// waits for it to be closed, unless TWOPHMAP_WINDOW=0 keeps it away.
#include <cstdlib>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support.h"

namespace {

const std::string kSource = TWOPHMAP_SOURCE_DIR;

struct Window {
  const char* name;
  std::vector<std::pair<std::string, std::string>> env;
  int window;  // the launcher's setting for the plot script
};

void PrintTo(const Window& c, std::ostream* os) { *os << c.name; }

class LauncherWindow : public ::testing::TestWithParam<Window> {};

TEST_P(LauncherWindow, DecidedByDisplayAndSetting) {
  const Window& c = GetParam();
  twt::TempDir dir;
  const char* path = std::getenv("PATH");
  twt::RunOptions o;
  o.dir = dir.path;
  o.input = "0,0\n0,0\n";
  o.env = {{"PATH", kSource + "/gnuplot:" + GNUPLOT_STANDIN_DIR + ":" + (path ? path : "/usr/bin:/bin")},
           {"TW_STANDIN_LOG", dir.file("standin.log")}};
  o.env.insert(o.env.end(), c.env.begin(), c.env.end());
  for (const char* name : {"COMSPEC", "DISPLAY", "WAYLAND_DISPLAY", "TWOPHMAP_WINDOW"}) {
    bool set = false;
    for (const auto& [n, v] : c.env) set = set || n == name;
    if (!set) o.unset_env.push_back(name);
  }
  twt::RunResult r = twt::run(o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("launch was not successful"), std::string::npos) << r.out;
  ASSERT_TRUE(dir.exists("standin.log")) << "gnuplot was not started";
  const std::string log = dir.read("standin.log");
  EXPECT_EQ(log.find("start\n"), log.rfind("start\n")) << "gnuplot started more than once:\n" << log;
  // gnuplot -e "...; window=N; ..." .../TWOPHMAP.plt
  std::smatch m;
  ASSERT_TRUE(std::regex_search(log, m, std::regex("\narg1=-e\narg2=([^\n]*)\narg3=[^\n]*TWOPHMAP\\.plt\n"))) << log;
  const std::string settings = m[1];
  EXPECT_TRUE(std::regex_search(settings, std::regex("(^|;) *window=" + std::to_string(c.window) + " *(;|$)")))
      << settings;
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, LauncherWindow,
    ::testing::Values(
        Window{"DisplayShowsTheWindow", {{"DISPLAY", ":0"}}, 1},
        Window{"DisplayWithWindowOff", {{"DISPLAY", ":0"}, {"TWOPHMAP_WINDOW", "0"}}, 0},
        Window{"DisplayWithWindowOn", {{"DISPLAY", ":0"}, {"TWOPHMAP_WINDOW", "1"}}, 1},
        Window{"WaylandShowsTheWindow", {{"WAYLAND_DISPLAY", "wayland-0"}}, 1},
        Window{"NoDisplayNoWindow", {}, 0},
        Window{"NoDisplayWindowAskedFor", {{"TWOPHMAP_WINDOW", "1"}}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
