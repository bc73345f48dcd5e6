// The WebAssembly (WASI) side of the operating-system layer: what differs
// from POSIX. The files and the console are os_posix.cpp's, over wasi-libc
// through the table of os_posix_calls.h; WASI has no signals, no
// floating-point traps, no processes and no dup.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wasi/api.h>

#include <cstring>

#include "os/os.h"
#include "os/os_posix_calls.h"

// The host's command runner (module "twophmap", name "run_command"): it gets
// the command's bytes and returns the launch result, -1 when nothing could
// start. A page draws the map there; a plain WASI host has no way to start
// a command.
__attribute__((import_module("twophmap"), import_name("run_command"))) extern "C" int
tw_host_run_command(const char* command, int len);

namespace tw::os {

namespace posix {

namespace {

int sys_open(const char* name, int flags, mode_t mode) { return ::open(name, flags, mode); }
char* sys_getenv(const char* name) { return ::getenv(name); }
int no_dup(int, int) { errno = ENOSYS; return -1; }
int no_pipe(int[2]) { errno = ENOSYS; return -1; }
pid_t no_fork() { errno = ENOSYS; return -1; }
int no_execve(const char*, char* const[], char* const[]) { errno = ENOSYS; return -1; }
pid_t no_waitpid(pid_t, int*, int) { errno = ENOSYS; return -1; }
int no_sigaction(int, const struct sigaction*, struct sigaction*) { errno = ENOSYS; return -1; }

}  // namespace

// The layer keeps a standard stream's number clear of its files with dup,
// which it never needs here: the host holds those numbers.
constexpr Calls kSystem = {
    .open = sys_open,
    .close = ::close,
    .read = ::read,
    .write = ::write,
    .fstat = ::fstat,
    .stat = ::stat,
    .access = ::access,
    .ftruncate = ::ftruncate,
    .dup_cloexec = no_dup,
    .poll = ::poll,
    .pipe_cloexec = no_pipe,
    .fork = no_fork,
    .execve = no_execve,
    .waitpid = no_waitpid,
    .sigaction = no_sigaction,
    .getenv = sys_getenv,
    .exit = ::_exit,
};

constinit Calls calls = kSystem;

}  // namespace posix

// A broken pipe already comes back as an error (EPIPE): no signal to ignore.
void init() {}

Handle std_handle(Std which) { return static_cast<Handle>(static_cast<int>(which)); }

// The file type of the handle's status, which every WASI host keeps
// (a browser's console among them), rather than its file attributes.
bool is_char_device(Handle h) {
  __wasi_fdstat_t st;
  if (__wasi_fd_fdstat_get(static_cast<__wasi_fd_t>(h), &st) != 0) return false;
  return st.fs_filetype == __WASI_FILETYPE_CHARACTER_DEVICE;
}

// WebAssembly neither traps nor keeps flags: the program finds its
// floating-point failures itself.
void enable_fp_traps(TrapHandler) {}

// No interpreter runs here: the host runs the command (COMSPEC means
// nothing to it).
int run_command(const char*, const char* command) {
  return tw_host_run_command(command, static_cast<int>(std::strlen(command)));
}

}  // namespace tw::os
