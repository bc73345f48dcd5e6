// The memory twin of the OS layer: the POSIX layer as the program runs it,
// with some of its system calls (os_posix_calls.h) replaced by ours.
#include "os/os_memory.h"

#include <errno.h>
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstring>

#include "fpenv/traps.h"
#include "os/os_posix_calls.h"

namespace tw::os_memory {

namespace {

const os::posix::Calls& sys = os::posix::kSystem;

struct Scripted {
  Fault f;
  long seen;
};
std::vector<Scripted> g_faults;

struct Named {
  int fd;
  std::string name;
};
std::vector<Named> g_open;  // files open now, by descriptor

struct Logged {
  std::string on;
  std::size_t size;
};
std::vector<Logged> g_writes;

// A write the fault let take some bytes: the rest of it, which the layer
// asks for next, is refused with this error, uncounted.
int g_cut_fd = -1;
int g_cut_error = 0;

// Standard streams in memory.
bool g_memory = false;
std::string g_in;
std::size_t g_in_pos = 0;
bool g_console_in = false, g_console_out = false;
PieceHook g_hook = nullptr;
std::string g_out, g_err;

// A run in progress, and how it ends (see run()).
struct RunEnd {
  int status;
};
bool g_in_run = false;
bool g_in_trap = false;
sigjmp_buf g_trap_exit;
struct sigaction g_old_fpe;
bool g_fpe_saved = false;
void (*g_layer_fpe)(int, siginfo_t*, void*) = nullptr;

const char* name_of(int fd) {
  for (const Named& n : g_open)
    if (n.fd == fd) return n.name.c_str();
  if (fd == 0) return kStdIn;
  if (fd == 1) return kStdOut;
  if (fd == 2) return kStdErr;
  return nullptr;
}

void forget(int fd) {
  for (std::size_t i = 0; i < g_open.size(); ++i)
    if (g_open[i].fd == fd) {
      g_open.erase(g_open.begin() + static_cast<long>(i));
      return;
    }
}

void remember(int fd, const char* name) {
  if (fd < 0 || name == nullptr) return;
  forget(fd);
  g_open.push_back(Named{fd, name});
}

// Counts the call against every fault that watches it; the first fault it
// meets refuses it.
Fault* refusal(Call call, const char* on) {
  Fault* hit = nullptr;
  for (Scripted& s : g_faults) {
    if (s.f.call != call) continue;
    if (s.f.on != nullptr && (on == nullptr || std::strcmp(s.f.on, on) != 0)) continue;
    long k = ++s.seen;
    bool now = k == s.f.nth || (s.f.for_good && k > s.f.nth);
    if (now && hit == nullptr) hit = &s.f;
  }
  return hit;
}

int refuse(const Fault& f) {
  errno = f.error;
  return -1;
}

// A standard stream's number, unless a file took it (one that was closed).
bool memory_stream(int fd) {
  if (!g_memory || fd < 0 || fd > 2) return false;
  for (const Named& n : g_open)
    if (n.fd == fd) return false;
  return true;
}

ssize_t read_memory(char* buf, std::size_t n) {
  std::size_t k = g_in.size() - g_in_pos < n ? g_in.size() - g_in_pos : n;
  bool ctrl_d = false;
  if (g_console_in) {
    // A terminal line: up to and including a line feed, or up to a Ctrl-D
    // (taken and not delivered); Ctrl-D at a line start reads 0.
    std::size_t end = g_in_pos + k;
    k = 0;
    while (g_in_pos + k < end) {
      char c = g_in[g_in_pos + k];
      if (c == 4) {
        ctrl_d = true;
        break;
      }
      ++k;
      if (c == '\n') break;
    }
  }
  if (g_hook) {
    std::size_t m = g_hook(g_in_pos, k);
    if (m < k) {
      k = m;
      ctrl_d = false;
    }
  }
  std::memcpy(buf, g_in.data() + g_in_pos, k);
  g_in_pos += k + (ctrl_d ? 1 : 0);
  return static_cast<ssize_t>(k);
}

// The bytes go where the descriptor leads: memory or the system.
ssize_t put(int fd, const void* data, std::size_t n) {
  if (!memory_stream(fd)) return sys.write(fd, data, n);
  (fd == 2 ? g_err : g_out).append(static_cast<const char*>(data), n);
  return static_cast<ssize_t>(n);
}

// The calls put in the layer's table.

int twin_open(const char* name, int flags, mode_t mode) {
  Call call = !(flags & O_CREAT) ? Call::OpenExisting : (flags & O_EXCL) ? Call::CreateNew : Call::OpenThroughLink;
  if (const Fault* f = refusal(call, name)) return refuse(*f);
  int fd = sys.open(name, flags, mode);
  remember(fd, name);
  return fd;
}

int twin_dup_cloexec(int fd, int lowest) {
  int moved = sys.dup_cloexec(fd, lowest);
  remember(moved, name_of(fd));
  return moved;
}

int twin_fstat(int fd, struct stat* sb) {
  if (memory_stream(fd)) {
    // Not refusable: a terminal where the test says so, else a pipe.
    std::memset(sb, 0, sizeof *sb);
    bool console = (fd == 0 && g_console_in) || (fd == 1 && g_console_out);
    sb->st_mode = console ? S_IFCHR : S_IFIFO;
    return 0;
  }
  if (const Fault* f = refusal(Call::FileKind, name_of(fd))) return refuse(*f);
  return sys.fstat(fd, sb);
}

int twin_ftruncate(int fd, off_t length) {
  if (const Fault* f = refusal(Call::Truncate, name_of(fd))) return refuse(*f);
  return sys.ftruncate(fd, length);
}

ssize_t twin_write(int fd, const void* data, std::size_t n) {
  if (fd == g_cut_fd) {
    g_cut_fd = -1;
    errno = g_cut_error;
    return -1;
  }
  const char* on = name_of(fd);
  g_writes.push_back(Logged{on ? on : "", n});
  Fault* f = refusal(Call::Write, on);
  if (f == nullptr) return put(fd, data, n);
  // The room the system still has: what fits is taken, the rest refused.
  std::size_t k = f->taken < n ? f->taken : n;
  if (k == 0) return refuse(*f);
  ssize_t w = put(fd, data, k);
  if (w < 0) return w;
  f->taken -= static_cast<std::size_t>(w);
  if (static_cast<std::size_t>(w) < n) {
    g_cut_fd = fd;
    g_cut_error = f->error;
  }
  return w;
}

int twin_close(int fd) {
  const Fault* f = refusal(Call::Close, name_of(fd));
  // A refused close lets the descriptor go all the same, as POSIX does.
  const bool stream = memory_stream(fd);
  forget(fd);
  if (fd == g_cut_fd) g_cut_fd = -1;
  int r = stream ? 0 : sys.close(fd);
  return f ? refuse(*f) : r;
}

ssize_t twin_read(int fd, void* buf, std::size_t n) {
  if (const Fault* f = refusal(Call::Read, name_of(fd))) return refuse(*f);
  if (!memory_stream(fd)) return sys.read(fd, buf, n);
  if (fd != 0) {
    errno = EBADF;
    return -1;
  }
  return read_memory(static_cast<char*>(buf), n);
}

pid_t twin_fork() {
  if (const Fault* f = refusal(Call::Run, nullptr)) return refuse(*f);
  return sys.fork();
}

// The layer's trap handler, entered through ours so that an exit from it
// is known to come from a signal handler.
void twin_on_fpe(int sig, siginfo_t* info, void* context) {
  g_in_trap = true;
  g_layer_fpe(sig, info, context);
}

int twin_sigaction(int sig, const struct sigaction* act, struct sigaction* old) {
  if (sig != SIGFPE || act == nullptr || !(act->sa_flags & SA_SIGINFO)) return sys.sigaction(sig, act, old);
  // The handler the run replaces comes back when the run ends.
  if (g_in_run && !g_fpe_saved) g_fpe_saved = sys.sigaction(SIGFPE, nullptr, &g_old_fpe) == 0;
  struct sigaction ours = *act;
  g_layer_fpe = act->sa_sigaction;
  ours.sa_sigaction = twin_on_fpe;
  return sys.sigaction(sig, &ours, old);
}

void twin_exit(int status) {
  if (!g_in_run) sys.exit(status);
  if (g_in_trap) siglongjmp(g_trap_exit, status + 1);
  throw RunEnd{status};
}

void install() {
  static bool done = false;
  if (done) return;
  done = true;
  os::posix::Calls& c = os::posix::calls;
  c.open = twin_open;
  c.dup_cloexec = twin_dup_cloexec;
  c.fstat = twin_fstat;
  c.ftruncate = twin_ftruncate;
  c.write = twin_write;
  c.close = twin_close;
  c.read = twin_read;
  c.fork = twin_fork;
  c.sigaction = twin_sigaction;
  c.exit = twin_exit;
}

void restore_fp() {
  fp::traps_off();
  if (g_fpe_saved) {
    sys.sigaction(SIGFPE, &g_old_fpe, nullptr);
    g_fpe_saved = false;
  }
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, SIGFPE);
  sigprocmask(SIG_UNBLOCK, &s, nullptr);
}

}  // namespace

void script(const std::vector<Fault>& faults) {
  install();
  g_faults.clear();
  for (const Fault& f : faults) g_faults.push_back(Scripted{f, 0});
  g_writes.clear();
  g_cut_fd = -1;
}

void streams_in_memory(const std::uint8_t* input, std::size_t size, bool console_in, bool console_out) {
  install();
  g_memory = true;
  g_in.assign(input ? reinterpret_cast<const char*>(input) : "", input ? size : 0);
  g_in_pos = 0;
  g_console_in = console_in;
  g_console_out = console_out;
  g_hook = nullptr;
  g_out.clear();
  g_err.clear();
}

void streams_real() { g_memory = false; }

void set_piece_hook(PieceHook hook) { g_hook = hook; }

const std::string& out_bytes() { return g_out; }
const std::string& err_bytes() { return g_err; }

std::vector<std::size_t> write_sizes(const char* on) {
  std::vector<std::size_t> sizes;
  for (const Logged& w : g_writes)
    if (w.on == on) sizes.push_back(w.size);
  return sizes;
}

int run(void (*body)()) {
  install();
  // Read after a jump back: kept in memory, not in a register.
  static volatile int status;
  status = -1;
  g_in_run = true;
  g_in_trap = false;
  if (int code = sigsetjmp(g_trap_exit, 1)) {
    status = code - 1;
  } else {
    try {
      body();
    } catch (const RunEnd& end) {
      status = end.status;
    }
  }
  g_in_run = false;
  g_in_trap = false;
  restore_fp();
  return status;
}

}  // namespace tw::os_memory
