// The system calls of the POSIX layer, through one table. The layer calls
// them as calls.open(...), never ::open(...): a test can put its own call in
// place of one (a fork that fails, a disk that fills) and keep the rest of
// the layer as the program runs it. os_memory.cpp, the tests' twin of this
// layer, works that way.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace tw::os::posix {

struct Calls {
  int (*open)(const char* name, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void* buf, size_t n);
  ssize_t (*write)(int fd, const void* data, size_t n);
  int (*fstat)(int fd, struct stat* sb);
  int (*stat)(const char* name, struct stat* sb);
  int (*access)(const char* name, int mode);
  int (*ftruncate)(int fd, off_t length);
  int (*dup_cloexec)(int fd, int lowest);  // fcntl F_DUPFD_CLOEXEC
  int (*poll)(struct pollfd* fds, nfds_t n, int timeout);
  int (*pipe_cloexec)(int fds[2]);  // both ends closed on exec
  pid_t (*fork)();
  int (*execve)(const char* program, char* const argv[], char* const envp[]);
  pid_t (*waitpid)(pid_t pid, int* status, int options);
  int (*sigaction)(int sig, const struct sigaction* act, struct sigaction* old);
  char* (*getenv)(const char* name);
  void (*exit)(int status);  // _exit: must not return
};

// The system's own calls.
extern const Calls kSystem;
// The calls the layer makes: the system's, unless a test has put others in.
// A started child uses only the system's (kSystem) between fork and exec.
extern Calls calls;

}  // namespace tw::os::posix
