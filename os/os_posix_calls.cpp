/*
 * Fills the call table with the system's own functions and starts the live table `calls` as a copy
 * of it. A test can replace single entries in `calls`, while `kSystem` keeps the real ones for the
 * child between fork and exec.
 */
#include "os/os_posix_calls.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace tw::os::posix {

namespace {

// open and fcntl take their last argument through "...".
int sys_open(const char* name, int flags, mode_t mode) { return ::open(name, flags, mode); }
int sys_dup_cloexec(int fd, int lowest) { return ::fcntl(fd, F_DUPFD_CLOEXEC, lowest); }
// pipe2 sets close-on-exec on both ends as it creates them, not in a later step.
int sys_pipe_cloexec(int fds[2]) { return ::pipe2(fds, O_CLOEXEC); }
char* sys_getenv(const char* name) { return std::getenv(name); }

}  // namespace

constexpr Calls kSystem = {
    .open = sys_open,
    .close = ::close,
    .read = ::read,
    .write = ::write,
    .fstat = ::fstat,
    .stat = ::stat,
    .access = ::access,
    .ftruncate = ::ftruncate,
    .dup_cloexec = sys_dup_cloexec,
    .poll = ::poll,
    .pipe_cloexec = sys_pipe_cloexec,
    .fork = ::fork,
    .execve = ::execve,
    .waitpid = ::waitpid,
    .sigaction = ::sigaction,
    .getenv = sys_getenv,
    .exit = ::_exit,
};

// constinit fixes this copy before any code runs, so no static initializer can see the table
// unset.
constinit Calls calls = kSystem;

}  // namespace tw::os::posix
