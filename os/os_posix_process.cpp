// os::run_command on POSIX. There is no command-line string to hand over:
// the interpreter gets "/c" and the command as its two arguments, as
// "cmd.exe /c command" would split them.
//
// The child is started with fork and execve, and a pipe closed on exec
// brings a failed start back to us as its errno: posix_spawn may report such
// a start as a child that exits with 127 (it does under emulators such as
// qemu-user), and then "could not be started" (-1) and "started and
// returned 127" look the same. No end of that pipe reaches the command: one
// that it, or a process it leaves behind (a lasting plot window, a
// background job), kept open would hold our read until that process ends.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "os/os.h"
#include "os/os_posix_calls.h"

extern char** environ;

namespace tw::os {

namespace {

using posix::calls;

constexpr std::size_t kMaxPath = 4096;

bool is_program_file(const char* path) {
  struct stat sb;
  return calls.stat(path, &sb) == 0 && S_ISREG(sb.st_mode) && calls.access(path, X_OK) == 0;
}

// The first executable regular file of that name in a PATH folder, into out,
// as the shell looks for a command; our own search, so that a name that is
// nowhere fails here and not in the child.
bool find_on_path(const char* name, char* out, std::size_t cap) {
  const char* path = calls.getenv("PATH");
  if (path == nullptr) path = "/bin:/usr/bin";
  std::size_t nn = std::strlen(name);
  const char* p = path;
  for (;;) {
    const char* end = std::strchr(p, ':');
    std::size_t n = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
    // An empty entry is the working directory.
    const char* dir = n == 0 ? "." : p;
    std::size_t dn = n == 0 ? 1 : n;
    if (dn + 1 + nn + 1 <= cap) {
      std::memcpy(out, dir, dn);
      out[dn] = '/';
      std::memcpy(out + dn + 1, name, nn + 1);
      if (is_program_file(out)) return true;
    }
    if (end == nullptr) return false;
    p = end + 1;
  }
}

// Starts the program; false when it cannot be started.
bool start(const char* program, char* const argv[], pid_t* pid) {
  // Neither end goes to the program; the write end closes at its exec.
  int pipefd[2];
  if (calls.pipe_cloexec(pipefd) != 0) return false;
  pid_t child = calls.fork();
  if (child < 0) {
    // Nothing started: there is no child to wait for.
    calls.close(pipefd[0]);
    calls.close(pipefd[1]);
    return false;
  }
  if (child == 0) {
    // The system's own calls only, from here to the exec.
    const posix::Calls& sys = posix::kSystem;
    sys.close(pipefd[0]);
    // We ignore these two for ourselves; the child gets them back at default.
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sys.sigaction(SIGPIPE, &dfl, nullptr);
    sys.sigaction(SIGXFSZ, &dfl, nullptr);
    sys.execve(program, argv, environ);
    int e = errno;
    ssize_t w;
    do {
      w = sys.write(pipefd[1], &e, sizeof e);
    } while (w < 0 && errno == EINTR);
    sys.exit(127);
  }
  calls.close(pipefd[1]);
  // Nothing to read (the end closed by the exec) means the program runs.
  int e = 0;
  ssize_t r;
  do {
    r = calls.read(pipefd[0], &e, sizeof e);
  } while (r < 0 && errno == EINTR);
  calls.close(pipefd[0]);
  if (r != 0) {
    int status;
    while (calls.waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return false;
  }
  *pid = child;
  return true;
}

}  // namespace

int run_command(const char* interpreter, const char* command) {
  char found[kMaxPath];
  const char* argv[4] = {nullptr, nullptr, command, nullptr};
  const char* program = nullptr;
  if (interpreter != nullptr) {
    // A name without a slash is looked for on PATH, as the shell would.
    if (std::strchr(interpreter, '/') != nullptr) program = interpreter;
    else if (find_on_path(interpreter, found, sizeof found)) program = found;
    else return -1;
    argv[0] = interpreter;
    argv[1] = "/c";
  } else if (find_on_path("cmd.exe", found, sizeof found)) {
    program = found;
    argv[0] = "cmd.exe";
    argv[1] = "/c";
  } else {
    // Neither COMSPEC nor cmd.exe: our own shell runs the command.
    program = "/bin/sh";
    argv[0] = "sh";
    argv[1] = "-c";
  }

  // With SIGCHLD ignored (inherited from whoever started us) the system
  // reaps the child itself and its exit code is lost: wait with the default
  // in place, and put the inherited setting back afterwards.
  struct sigaction old_chld;
  bool chld_restore = false;
  if (calls.sigaction(SIGCHLD, nullptr, &old_chld) == 0 && old_chld.sa_handler == SIG_IGN &&
      !(old_chld.sa_flags & SA_SIGINFO)) {
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    chld_restore = calls.sigaction(SIGCHLD, &dfl, nullptr) == 0;
  }

  int result = -1;
  pid_t pid = 0;
  if (start(program, const_cast<char* const*>(argv), &pid)) {
    int status = 0;
    pid_t r;
    do {
      r = calls.waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r == pid) {
      if (WIFEXITED(status)) result = WEXITSTATUS(status);
      else if (WIFSIGNALED(status)) result = 128 + WTERMSIG(status);
    }
  }
  if (chld_restore) calls.sigaction(SIGCHLD, &old_chld, nullptr);
  return result;
}

}  // namespace tw::os
