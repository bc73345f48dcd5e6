// The POSIX side of the operating-system layer (all of os.h except
// run_command, which lives in os_posix_process.cpp). System calls go
// through the table of os_posix_calls.h.
#include "os/os.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "os/os_posix_calls.h"

namespace tw::os {

namespace {

using posix::calls;

Err from_errno(int e) {
  switch (e) {
    case 0: return Err::None;
    case ENOENT: case ENOTDIR: return Err::NotFound;
    case EACCES: case EPERM: case ETXTBSY: return Err::Access;
    case EISDIR: return Err::IsDir;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return Err::NoSpace;
    case EFBIG: return Err::TooLarge;
    case EPIPE: return Err::BrokenPipe;
    case EBADF: return Err::BadHandle;
    case EMFILE: case ENFILE: return Err::TooMany;
    case EROFS: return Err::ReadOnlyFs;
    case ENAMETOOLONG: return Err::NameTooLong;
    case ELOOP: return Err::LinkLoop;
    case EIO: return Err::Io;
    default: return Err::Other;
  }
}

int fd_of(Handle h) { return static_cast<int>(h); }

// A non-blocking stream that is full (or empty) is waited for rather than
// refused: the program itself never asks for non-blocking streams.
bool wait_ready(int fd, short events) {
  struct pollfd p;
  p.fd = fd;
  p.events = events;
  p.revents = 0;
  for (;;) {
    int r = calls.poll(&p, 1, -1);
    if (r >= 0) return true;
    if (errno != EINTR) return false;
  }
}

int open_retry(const char* name, int flags, mode_t mode) {
  for (;;) {
    int fd = calls.open(name, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// Keeps the handle clear of the standard stream numbers, so that a closed
// standard output never writes into one of our files.
int above_std(int fd, int* err) {
  if (fd > 2) return fd;
  int moved = calls.dup_cloexec(fd, 3);
  int e = errno;
  calls.close(fd);
  if (moved < 0) *err = e;
  return moved;
}

#if !defined(__wasi__)  // no signals in WASI: os_wasi.cpp
TrapHandler g_trap_handler = nullptr;

void on_sigfpe(int, siginfo_t* info, void*) {
  // Nothing that follows should trap again.
  fp::traps_off();
  Trap t = fp::trap_of_signal(info->si_code);
  if (g_trap_handler) g_trap_handler(t);
  calls.exit(1);
  ::_exit(1);  // a replacement that came back
}
#endif

}  // namespace

#if !defined(__wasi__)
void init() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  calls.sigaction(SIGPIPE, &sa, nullptr);
  // A file size limit must come back as a refused write (EFBIG), not kill us.
  calls.sigaction(SIGXFSZ, &sa, nullptr);
}

Handle std_handle(Std which) { return static_cast<Handle>(static_cast<int>(which)); }

bool is_char_device(Handle h) {
  struct stat sb;
  if (calls.fstat(fd_of(h), &sb) != 0) return false;
  return S_ISCHR(sb.st_mode);
}
#endif

namespace {

// Above the standard streams, or the reason it could not be.
Handle settle(int fd, Err* err) {
  if (fd < 0) {
    *err = from_errno(errno);
    return kNoHandle;
  }
  int e = 0;
  fd = above_std(fd, &e);
  if (fd < 0) {
    *err = from_errno(e);
    return kNoHandle;
  }
  return fd;
}

}  // namespace

Handle open_existing(const char* name, Access access, Err* err, bool* missing) {
  int flags = access == Access::ReadWrite ? O_RDWR : access == Access::Read ? O_RDONLY : O_WRONLY;
  int fd = open_retry(name, flags | O_CLOEXEC, 0);
  *missing = fd < 0 && errno == ENOENT;
  return settle(fd, err);
}

Handle create_new(const char* name, Err* err, bool* exists) {
  int fd = open_retry(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  *exists = fd < 0 && errno == EEXIST;
  return settle(fd, err);
}

Handle open_through_link(const char* name, Err* err) {
  return settle(open_retry(name, O_RDWR | O_CREAT | O_CLOEXEC, 0666), err);
}

bool is_directory(const char* name) {
  struct stat sb;
  return calls.stat(name, &sb) == 0 && S_ISDIR(sb.st_mode);
}

FileKind file_kind(Handle h, long long* size, Err* err) {
  struct stat sb;
  if (calls.fstat(fd_of(h), &sb) != 0) {
    *err = from_errno(errno);
    return FileKind::Other;
  }
  *size = static_cast<long long>(sb.st_size);
  if (S_ISDIR(sb.st_mode)) return FileKind::Directory;
  return S_ISREG(sb.st_mode) ? FileKind::Regular : FileKind::Other;
}

Err truncate_file(Handle h) {
  for (;;) {
    if (calls.ftruncate(fd_of(h), 0) == 0) return Err::None;
    if (errno != EINTR) return from_errno(errno);
  }
}

Err write_all(Handle h, const char* data, std::size_t n, std::size_t* accepted) {
  std::size_t done = 0;
  Err err = Err::None;
  while (done < n) {
    ssize_t w = calls.write(fd_of(h), data + done, n - done);
    if (w > 0) { done += static_cast<std::size_t>(w); continue; }
    if (w == 0) { err = Err::Io; break; }
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_ready(fd_of(h), POLLOUT)) continue;
    err = from_errno(errno);
    break;
  }
  if (accepted) *accepted = done;
  return err;
}

Err close_file(Handle h) {
  // Not retried on EINTR: on Linux the handle is gone either way.
  if (calls.close(fd_of(h)) == 0 || errno == EINTR) return Err::None;
  return from_errno(errno);
}

long read_some(Handle h, char* buf, std::size_t n, Err* err) {
  for (;;) {
    ssize_t r = calls.read(fd_of(h), buf, n);
    if (r >= 0) {
      if (err) *err = Err::None;
      return static_cast<long>(r);
    }
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_ready(fd_of(h), POLLIN)) continue;
    if (err) *err = from_errno(errno);
    return -1;
  }
}

bool get_env(const char* name, char* buf, std::size_t cap, std::size_t* len) {
  const char* v = calls.getenv(name);
  if (!v) {
    if (len) *len = 0;
    if (buf && cap > 0) buf[0] = '\0';
    return false;
  }
  std::size_t n = std::strlen(v);
  if (len) *len = n;
  if (buf && cap > 0) {
    std::size_t k = n < cap - 1 ? n : cap - 1;
    std::memcpy(buf, v, k);
    buf[k] = '\0';
  }
  return true;
}

#if !defined(__wasi__)
void enable_fp_traps(TrapHandler handler) {
  g_trap_handler = handler;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = on_sigfpe;
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  calls.sigaction(SIGFPE, &sa, nullptr);
  fp::traps_on();
}
#endif

void exit_process(int status) {
  calls.exit(status);
  ::_exit(status);  // a replacement that came back
}

}  // namespace tw::os
