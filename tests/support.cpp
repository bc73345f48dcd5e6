/*
 * Gives the tests temporary folders, whole-file reads and writes, and a way to run the program or
 * a function in a forked child with its standard streams redirected. `run` and `run_child` work
 * the same way: the input is written to a file in a private TempDir, the child is forked and its
 * streams redirected, and the parent polls until the child exits or a deadline passes. The parent
 * then reads the captured files back. The status is the exit code, or 128 plus the signal number.
 * A listener registered at load time clears the floating-point flags before every test.
 */
#include "tests/support.h"

#include "report/failure.h"
#include "io/fileio.h"
#include "os/os.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cfenv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// Each test starts with no floating-point flag raised. Where the processor
// cannot trap, the program's steps read the flags, and one left by an
// earlier test's own arithmetic would end the next test's run as a failure.
struct ClearFlags : ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    std::feclearexcept(FE_ALL_EXCEPT);
    tw::fp::clear();  // the program's own status too (the soft mode)
  }
};
// Runs during static initialisation, so the listener is in place before any test starts; gtest's
// listener list takes ownership of the object.
const bool kClearFlags = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ClearFlags);
  return true;
}();

}  // namespace

namespace twt {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "twophmap-test-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy of
  // the template.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path = buf.data();
  chmod(path.c_str(), 0777);  // tests may run the program as another user
}

TempDir::~TempDir() {
  // Every error goes into ec and is ignored, so the destructor never throws.
  std::error_code ec;
  // Read-only leftovers of a test must not keep the directory alive.
  for (auto& e : fs::recursive_directory_iterator(path, ec))
    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path, ec);
}

bool TempDir::exists(const std::string& name) const {
  struct stat sb;
  // lstat rather than stat, so a dangling symbolic link still counts as present.
  return lstat(file(name).c_str(), &sb) == 0;
}
std::string TempDir::read(const std::string& name) const { return read_file(file(name)); }
void TempDir::write(const std::string& name, const std::string& bytes) const {
  write_file(file(name), bytes);
}

std::string read_file(const std::string& path) {
  // A missing or unreadable file yields an empty string, not an error.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  // Truncates any old content; if the file cannot be opened, nothing is written and nothing is
  // reported.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void exec_program(const std::string& exe) {
#ifdef TWOPHMAP_EMULATOR
  // The emulator's command line, split at blanks, then the program.
  static char line[] = TWOPHMAP_EMULATOR;
  // Sixteen slots: at most 14 emulator tokens, the program and the closing null. strtok cuts the
  // static buffer in place, but this runs only in a forked child, so the parent's copy stays
  // whole.
  char* argv[16];
  int n = 0;
  for (char* tok = strtok(line, " "); tok != nullptr && n < 14; tok = strtok(nullptr, " ")) argv[n++] = tok;
  argv[n++] = const_cast<char*>(exe.c_str());
  argv[n] = nullptr;
  execvp(argv[0], argv);
#else
  // The program gets no arguments; its own path is argv[0].
  execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
#endif
}

RunResult run(const RunOptions& opt) {
  RunResult r;
  TempDir io;
  std::string in_path = io.file("stdin"), out_path = io.file("stdout"), err_path = io.file("stderr");
  write_file(in_path, opt.input);
  std::string exe = opt.exe.empty() ? std::string(TWOPHMAP_EXE) : opt.exe;

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int in = open(in_path.c_str(), O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    close(in);
    close(out);
    close(err);
    // Closing after the dup2 calls lets a test start the program with a standard descriptor
    // missing.
    if (opt.close_stdin) close(0);
    if (opt.close_stdout) close(1);
    if (opt.close_stderr) close(2);
    for (auto& kv : opt.env) setenv(kv.first.c_str(), kv.second.c_str(), 1);
    for (auto& k : opt.unset_env) unsetenv(k.c_str());
    // 126 marks a failed chdir and 127 (below) a failed exec, so neither is confused with the
    // program's own codes.
    if (chdir(opt.dir.c_str()) != 0) _exit(126);
    // An ignored SIGPIPE would stay ignored across exec, so the default is restored.
    signal(SIGPIPE, SIG_DFL);
    exec_program(exe);
    _exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(opt.timeout_seconds);
  int st = 0;
  for (;;) {
    pid_t w = waitpid(pid, &st, WNOHANG);
    if (w == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      // Killed and then reaped, so no zombie is left; a timeout therefore reports 128 + 9 = 137.
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      r.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  return r;
}

RunResult run_child(const std::function<void()>& body, const ChildOptions& opt) {
  RunResult r;
  TempDir io;
  std::string in_path = io.file("stdin"), out_path = io.file("stdout"), err_path = io.file("stderr");
  // In Pty mode the input goes through the terminal master after the fork, so the stdin file stays
  // empty.
  write_file(in_path, opt.out == ChildOptions::Out::Pty ? std::string() : opt.input);

  int master = -1, slave = -1, pipe_w = -1;
  if (opt.out == ChildOptions::Out::Pty) {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    termios t;
    tcgetattr(slave, &t);
    cfmakeraw(&t);  // bytes unchanged both ways, no echo
    tcsetattr(slave, TCSANOW, &t);
  } else if (opt.out == ChildOptions::Out::BrokenPipe) {
    int p[2];
    if (pipe(p) != 0) throw std::runtime_error("pipe failed");
    close(p[0]);  // the reader is gone before the child writes
    pipe_w = p[1];
  }

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Standard error always goes to a file, whatever the output mode.
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (opt.out == ChildOptions::Out::Pty) {
      dup2(slave, 0);
      dup2(slave, 1);
      close(slave);
      close(master);
    } else {
      int in = open(in_path.c_str(), O_RDONLY);
      dup2(in, 0);
      close(in);
      if (opt.out == ChildOptions::Out::BrokenPipe) {
        dup2(pipe_w, 1);
        close(pipe_w);
      } else {
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(out, 1);
        close(out);
      }
    }
    dup2(err, 2);
    close(err);
    if (opt.close_stdin) close(0);
    if (opt.close_stdout) close(1);
    if (!opt.dir.empty() && chdir(opt.dir.c_str()) != 0) _exit(126);
    if (opt.file_size_limit >= 0) {
      // Gives the child a hard limit on the size of the files it writes, so a test can make its
      // writes run past that limit.
      rlimit rl{static_cast<rlim_t>(opt.file_size_limit), static_cast<rlim_t>(opt.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &rl);
    }
    if (opt.as_nobody && geteuid() == 0) {
      // Groups are dropped first and setgid comes before setuid, because once the uid is no longer
      // root the group cannot be changed. This is tried only when running as root.
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(kChildCannotDrop);
    }
    signal(SIGPIPE, SIG_DFL);
    body();
    // 99 shows that the body returned instead of ending the process itself.
    _exit(99);
  }
  // The parent drops its copies of the slave and the pipe's write end. Otherwise the terminal's
  // child side would stay open after the child exits.
  if (slave >= 0) close(slave);
  if (pipe_w >= 0) close(pipe_w);
  if (master >= 0 && !opt.input.empty()) {
    // All input is sent in one write before the wait loop; raw mode delivers it unchanged.
    ssize_t w = write(master, opt.input.data(), opt.input.size());
    (void)w;
  }

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(opt.timeout_seconds);
  int st = 0;
  bool exited = false;
  for (;;) {
    // Each pass polls the terminal for up to 5 ms. Data that arrives is appended and the loop
    // restarts before waitpid. After the child exits, reading goes on until poll times out or read
    // returns nothing.
    if (master >= 0) {
      // Drain the terminal while the child runs, so it never blocks on us.
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 5) > 0) {
        char buf[4096];
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) {
          r.out.append(buf, static_cast<std::size_t>(n));
          continue;
        }
        if (exited) break;  // EIO: the child's side is closed and drained
      } else if (exited) {
        break;
      }
    }
    if (!exited) {
      pid_t w = waitpid(pid, &st, WNOHANG);
      if (w == pid) {
        exited = true;
        // With no terminal there is nothing left to drain once the child is reaped.
        if (master < 0) break;
        continue;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
        r.timed_out = true;
        break;
      }
      if (master < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  if (master >= 0) close(master);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  // Only File mode has an output file; Pty output was collected from the master, and BrokenPipe
  // leaves out empty.
  if (opt.out == ChildOptions::Out::File) r.out = read_file(out_path);
  r.err = read_file(err_path);
  return r;
}

RunResult run_layers(const std::function<void()>& body, const ChildOptions& opt) {
  return run_child(
      [&] {
        // Resets the program's os, failure and file state in the child before the body runs, then
        // ends through tw::end_run(0).
        tw::os::init();
        tw::failure_reset();
        tw::fileio_reset();
        body();
        tw::end_run(0);
      },
      opt);
}

std::vector<std::string> records(const std::string& bytes) {
  std::vector<std::string> recs;
  std::size_t pos = 0;
  // Splits at CRLF only; a lone LF stays inside its record. Trailing bytes without CRLF become a
  // record followed by the marker "<no CRLF>". So "a\r\nb" gives {"a", "b", "<no CRLF>"}, and
  // empty input gives no records.
  while (pos < bytes.size()) {
    std::size_t e = bytes.find("\r\n", pos);
    if (e == std::string::npos) {
      recs.push_back(bytes.substr(pos));
      recs.push_back("<no CRLF>");
      break;
    }
    recs.push_back(bytes.substr(pos, e - pos));
    pos = e + 2;
  }
  return recs;
}

std::string crlf(const std::vector<std::string>& recs) {
  std::string s;
  // The inverse of records for input where every record ends in CRLF.
  for (auto& r : recs) s += r + "\r\n";
  return s;
}

// Asks the shell; only a successful `command -v` gives 0.
bool have_gnuplot() { return std::system("command -v gnuplot >/dev/null 2>&1") == 0; }

bool in_ci() {
  const char* ci = std::getenv("CI");
  // Only the exact value "true" counts.
  return ci != nullptr && std::string(ci) == "true";
}

std::string test_name() {
  const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
  // No test is running, for example during environment setup.
  if (t == nullptr) return "(no test)";
  return std::string(t->test_suite_name()) + "." + t->name();
}

}  // namespace twt
