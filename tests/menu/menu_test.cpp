// The parameter menu through the real program: standard output bytes with
// answers on a file, then typed one line at a time on a terminal. Every
// expected screen is written out byte for byte; "\r\n" stands where the
// program ends a line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support.h"

namespace {

const std::string kPrompt = "taper -1,0 pour arreter  --->";

// The first menu up to the open prompt line, with the default values.
const std::string kFluidScreen =
    "                  CARTE D'ECOULEMENT DE TAITEL ET DUKLER  \r\n"
    "\r\n"
    " 1 ---> MASSE VOLUMIQUE OU GAZ en kg/m3          :    1.200E+00\r\n"
    " 2 ---> MASSE VOLUMIQUE OU LIQ. en kg/m3         :    1.000E+03\r\n"
    " 3 ---> VISCOSITE DYNAMIQUE DU GAZ en Pa s       :    1.812E-05\r\n"
    " 4 ---> VISCOSITE DYNAMIQUE DU LIQ. en Pa s      :    1.000E-03\r\n"
    " 5 ---> TENSION DE SURFACE G-L en N/m            :    7.200E-02\r\n"
    " 6 ---> DIAMETRE DU TUBE en mm                   :    2.500E+01\r\n"
    " 7 ---> LONGUEUR OU TUBE en m                    :    2.500E+00\r\n"
    "\r\n"
    "\r\n"
    "Entrer le numero du parametre,nouvelle valeur\r\n"
    "taper 0,0 pour sortir du menu\r\n"
    "taper -1,0 pour arreter  --->";

// What follows the last table row each time: two empty lines, the question
// and the open prompt line.
const std::string kAsk =
    "\r\n"
    "\r\n"
    "\r\n"
    "Entrer le numero du parametre,nouvelle valeur\r\n"
    "taper 0,0 pour sortir du menu\r\n"
    "taper -1,0 pour arreter  --->";

// The map parameter table with its defaults, from the line below the title.
const std::string kMapRows =
    "\r\n"
    "\r\n"
    " 1 ---> VIT. superficielle GAZ. MINI en m/s      :       .02000\r\n"
    " 2 ---> VIT. superficielle GAZ MAXI en m/s       :    200.00000\r\n"
    " 3 ---> VIT. superficielle LIQ. MINI en m/s      :       .00200\r\n"
    " 4 ---> VIT. superficielle LIQ. MAXI en m/s      :     20.00000\r\n"
    " 5 ---> Nombre de points par decade (GAZ)        :     20.00000\r\n"
    " 6 ---> Nombre de points par decade (LIQ)        :     20.00000";

twt::RunResult run_piped(const std::string& input, const twt::TempDir& dir,
                         std::vector<std::pair<std::string, std::string>> env = {}) {
  twt::RunOptions o;
  o.dir = dir.path;
  o.input = input;
  o.env = std::move(env);
  o.timeout_seconds = 60;
  return twt::run(o);
}

// Standard input on a file: the prompt's line stays open across the read, so
// the record after an answer starts whole on it, first character included.
TEST(MenuPiped, ChangesThenStopInSecondMenu) {
  twt::TempDir dir;
  // 7,3 changes the tube length; 8,1 is out of range but reads 1; 3/
  // stores that last value read; ,5 reads 5 but changes nothing; 0/ leaves
  // without reading a value. In the map menu 1/ stores that 5 from the
  // first menu, 2,1e7 does not fit f12.5; -1,0 stops.
  twt::RunResult r = run_piped("7,3\n8,1\n3/\n,5\n0/\n1/\n2,1e7\n-1,0\n", dir);
  const std::string fluid_7_is_3 =
      "  1 ---> MASSE VOLUMIQUE OU GAZ en kg/m3          :    1.200E+00\r\n"
      " 2 ---> MASSE VOLUMIQUE OU LIQ. en kg/m3         :    1.000E+03\r\n"
      " 3 ---> VISCOSITE DYNAMIQUE DU GAZ en Pa s       :    1.812E-05\r\n"
      " 4 ---> VISCOSITE DYNAMIQUE DU LIQ. en Pa s      :    1.000E-03\r\n"
      " 5 ---> TENSION DE SURFACE G-L en N/m            :    7.200E-02\r\n"
      " 6 ---> DIAMETRE DU TUBE en mm                   :    2.500E+01\r\n"
      " 7 ---> LONGUEUR OU TUBE en m                    :    3.000E+00";
  const std::string fluid_3_is_1 =
      "  1 ---> MASSE VOLUMIQUE OU GAZ en kg/m3          :    1.200E+00\r\n"
      " 2 ---> MASSE VOLUMIQUE OU LIQ. en kg/m3         :    1.000E+03\r\n"
      " 3 ---> VISCOSITE DYNAMIQUE DU GAZ en Pa s       :    1.000E+00\r\n"
      " 4 ---> VISCOSITE DYNAMIQUE DU LIQ. en Pa s      :    1.000E-03\r\n"
      " 5 ---> TENSION DE SURFACE G-L en N/m            :    7.200E-02\r\n"
      " 6 ---> DIAMETRE DU TUBE en mm                   :    2.500E+01\r\n"
      " 7 ---> LONGUEUR OU TUBE en m                    :    3.000E+00";
  const std::string map_1_is_5 =
      "  1 ---> VIT. superficielle GAZ. MINI en m/s      :      5.00000\r\n"
      " 2 ---> VIT. superficielle GAZ MAXI en m/s       :    200.00000\r\n"
      " 3 ---> VIT. superficielle LIQ. MINI en m/s      :       .00200\r\n"
      " 4 ---> VIT. superficielle LIQ. MAXI en m/s      :     20.00000\r\n"
      " 5 ---> Nombre de points par decade (GAZ)        :     20.00000\r\n"
      " 6 ---> Nombre de points par decade (LIQ)        :     20.00000";
  const std::string map_2_too_wide =
      "  1 ---> VIT. superficielle GAZ. MINI en m/s      :      5.00000\r\n"
      " 2 ---> VIT. superficielle GAZ MAXI en m/s       : ************\r\n"
      " 3 ---> VIT. superficielle LIQ. MINI en m/s      :       .00200\r\n"
      " 4 ---> VIT. superficielle LIQ. MAXI en m/s      :     20.00000\r\n"
      " 5 ---> Nombre de points par decade (GAZ)        :     20.00000\r\n"
      " 6 ---> Nombre de points par decade (LIQ)        :     20.00000";
  const std::string want = kFluidScreen +                       //
                           fluid_7_is_3 + kAsk +                // 7,3
                           fluid_7_is_3 + kAsk +                // 8,1
                           fluid_3_is_1 + kAsk +                // 3/
                           fluid_3_is_1 + kAsk +                // ,5
                           "                   PARAMETRES DE LA CARTE                  " + kMapRows + kAsk +  // 0/
                           map_1_is_5 + kAsk +                  // 1/
                           map_2_too_wide + kAsk +              // 2,1e7
                           "\r\nRetour DOS\r\n\r\n";            // -1,0
  EXPECT_EQ(r.out, want);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Stopped before the map: nothing written to the curve file.
  EXPECT_EQ(dir.read("TWOPHMAP.out"), "");
}

TEST(MenuPiped, StopAndEndOfInputInFirstMenu) {
  // The prompt's line is still owed at the stop, and the end of the run
  // writes one more line break.
  const std::string stop = "\r\nRetour DOS\r\n\r\n";
  struct {
    const char* name;
    std::string input;
    std::string want;
  } cases[] = {
      {"-1,0", "-1,0\n", kFluidScreen + stop},
      {"-7,2", "-7,2\n", kFluidScreen + stop},
      {"end of input", "", kFluidScreen + stop},
      {"end after a change", "3,2.5\n",
       kFluidScreen +
           "  1 ---> MASSE VOLUMIQUE OU GAZ en kg/m3          :    1.200E+00\r\n"
           " 2 ---> MASSE VOLUMIQUE OU LIQ. en kg/m3         :    1.000E+03\r\n"
           " 3 ---> VISCOSITE DYNAMIQUE DU GAZ en Pa s       :    2.500E+00\r\n"
           " 4 ---> VISCOSITE DYNAMIQUE DU LIQ. en Pa s      :    1.000E-03\r\n"
           " 5 ---> TENSION DE SURFACE G-L en N/m            :    7.200E-02\r\n"
           " 6 ---> DIAMETRE DU TUBE en mm                   :    2.500E+01\r\n"
           " 7 ---> LONGUEUR OU TUBE en m                    :    2.500E+00" +
           kAsk + stop},
      {"end after the entry number", "3\n", kFluidScreen + stop},
      // A Ctrl-Z piece in the discard of a completed answer's line: the
      // answer is not taken and nothing after it is read.
      {"Ctrl-Z piece after an answer", "7,3," + std::string(128, 'x') + std::string(129, 'z') + "\x1a\r\n0,0\n0,0\n",
       kFluidScreen + stop},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    twt::TempDir dir;
    twt::RunResult r = run_piped(c.input, dir);
    EXPECT_EQ(r.out, c.want);
    EXPECT_EQ(r.status, 0);
  }
}

// Both menus left: 0,5 leaves the first, 3,abc fails and leaves the second.
// The run goes on to the map and the launch (an interpreter that succeeds),
// and the end of the run closes the open line.
TEST(MenuPiped, LeaveBothMenus) {
  twt::TempDir dir;
  twt::RunResult r = run_piped("7,3\n0,5\n3,abc\n", dir, {{"COMSPEC", "/bin/true"}});
  const std::string want = kFluidScreen +
                           "  1 ---> MASSE VOLUMIQUE OU GAZ en kg/m3          :    1.200E+00\r\n"
                           " 2 ---> MASSE VOLUMIQUE OU LIQ. en kg/m3         :    1.000E+03\r\n"
                           " 3 ---> VISCOSITE DYNAMIQUE DU GAZ en Pa s       :    1.812E-05\r\n"
                           " 4 ---> VISCOSITE DYNAMIQUE DU LIQ. en Pa s      :    1.000E-03\r\n"
                           " 5 ---> TENSION DE SURFACE G-L en N/m            :    7.200E-02\r\n"
                           " 6 ---> DIAMETRE DU TUBE en mm                   :    2.500E+01\r\n"
                           " 7 ---> LONGUEUR OU TUBE en m                    :    3.000E+00" +
                           kAsk + "                   PARAMETRES DE LA CARTE                  " + kMapRows + kAsk +
                           "\r\n";
  EXPECT_EQ(r.out, want);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(dir.read("TWOPHMAP.out"), "");
}

// ---------------------------------------------------------------------------
// On a terminal: standard input and output on one pseudo-terminal in line
// mode with echo, output post-processing off so the bytes are the program's
// (and the echo of the typed line, which ends with a line feed).

struct PtyResult {
  std::string out;
  int status = -1;
  bool timed_out = false;
};

std::size_t count_of(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

// Types each answer once the program has shown one more prompt.
PtyResult pty_session(const std::vector<std::string>& answers) {
  PtyResult r;
  twt::TempDir dir;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return r;
  if (pid == 0) {
    termios t;
    tcgetattr(0, &t);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(0, TCSANOW, &t);
    if (chdir(dir.path.c_str()) != 0) _exit(126);
    twt::exec_program(TWOPHMAP_EXE);
    _exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::size_t typed = 0;
  for (;;) {
    if (typed < answers.size() && count_of(r.out, kPrompt) > typed) {
      ssize_t w = write(master, answers[typed].data(), answers[typed].size());
      (void)w;
      ++typed;
    }
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 20) > 0) {
      char buf[4096];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;  // the program's side is closed
      r.out.append(buf, static_cast<std::size_t>(n));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      r.timed_out = true;
      break;
    }
  }
  int st = 0;
  waitpid(pid, &st, 0);
  close(master);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

// After a completed answer the table starts on the line below it, with no
// empty line; the stop message too.
TEST(MenuTerminal, AnswersFollowThePromptAndTablesFollowTheAnswer) {
  PtyResult r = pty_session({"7,3\r", "0,0\r", "-1,0\r"});
  ASSERT_FALSE(r.timed_out) << r.out;
  const std::string want = kFluidScreen + "7,3\n" +
                           " 1 ---> MASSE VOLUMIQUE OU GAZ en kg/m3          :    1.200E+00\r\n"
                           " 2 ---> MASSE VOLUMIQUE OU LIQ. en kg/m3         :    1.000E+03\r\n"
                           " 3 ---> VISCOSITE DYNAMIQUE DU GAZ en Pa s       :    1.812E-05\r\n"
                           " 4 ---> VISCOSITE DYNAMIQUE DU LIQ. en Pa s      :    1.000E-03\r\n"
                           " 5 ---> TENSION DE SURFACE G-L en N/m            :    7.200E-02\r\n"
                           " 6 ---> DIAMETRE DU TUBE en mm                   :    2.500E+01\r\n"
                           " 7 ---> LONGUEUR OU TUBE en m                    :    3.000E+00" +
                           kAsk + "0,0\n" + "                  PARAMETRES DE LA CARTE                  " + kMapRows +
                           kAsk + "-1,0\nRetour DOS\r\n";
  EXPECT_EQ(r.out, want);
  EXPECT_EQ(r.status, 0);
}

// A bad entry number fails before its line end is read: the second title
// then starts with a line break, an empty line under the answer. Ctrl-D
// at the prompt leaves the prompt's line owed before the stop message.
TEST(MenuTerminal, FailedAnswerAndCtrlD) {
  const std::string map_screen = "                  PARAMETRES DE LA CARTE                  " + kMapRows + kAsk;
  struct {
    const char* name;
    std::vector<std::string> answers;
    std::string want;
  } cases[] = {
      {"x,5 then Ctrl-D", {"x,5\r", "\x04"}, kFluidScreen + "x,5\n\r\n" + map_screen + "\r\nRetour DOS\r\n\r\n"},
      {"3,abc then -1,0", {"3,abc\r", "-1,0\r"}, kFluidScreen + "3,abc\n" + map_screen + "-1,0\nRetour DOS\r\n"},
      {"Ctrl-D in the first menu", {"\x04"}, kFluidScreen + "\r\nRetour DOS\r\n\r\n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyResult r = pty_session(c.answers);
    ASSERT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(r.out, c.want);
    EXPECT_EQ(r.status, 0);
  }
}

// An empty typed line is a line feed alone, with nothing before it to look
// at for a Ctrl-Z (a look before the buffer shows in the sanitizer build).
// The read goes on to the next line, as for a line of blanks.
TEST(MenuTerminal, EmptyLineTyped) {
  const std::string map_screen = "                  PARAMETRES DE LA CARTE                  " + kMapRows + kAsk;
  PtyResult r = pty_session({"\r0,0\r", "-1,0\r"});
  ASSERT_FALSE(r.timed_out) << r.out;
  EXPECT_EQ(r.out, kFluidScreen + "\n0,0\n" + map_screen + "-1,0\nRetour DOS\r\n");
  EXPECT_EQ(r.status, 0);
}

// Answers typed at a terminal while standard output is a pipe: the typed
// line rules hold (a line of 131 characters fails, Ctrl-Z then Enter ends
// the input), and the output is that of a redirected console.
TEST(MenuTerminal, TypedAnswersWithOutputPiped) {
  twt::TempDir dir;
  int master = -1, slave = -1, out[2];
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(pipe(out), 0);
  termios t;
  tcgetattr(slave, &t);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ISIG);
  tcsetattr(slave, TCSANOW, &t);
  // 7,3 then blanks to 131 characters: refused, the first menu is left
  // unchanged. Ctrl-Z then Enter in the second menu stops the program.
  std::string typed = "7,3" + std::string(128, ' ') + "\r\x1a\r";
  ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(slave, 0);
    dup2(out[1], 1);
    close(slave);
    close(out[0]);
    close(out[1]);
    close(master);
    alarm(30);
    if (chdir(dir.path.c_str()) != 0) _exit(126);
    twt::exec_program(TWOPHMAP_EXE);
    _exit(127);
  }
  close(slave);
  close(out[1]);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  close(master);
  const std::string want = kFluidScreen + "                   PARAMETRES DE LA CARTE                  " + kMapRows +
                           kAsk + "\r\nRetour DOS\r\n\r\n";
  EXPECT_EQ(got, want);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  EXPECT_EQ(dir.read("TWOPHMAP.out"), "");
}

}  // namespace
