// tw::os from memory: no files, no processes; standard input is a buffer,
// standard output and error swallow what they are given.
#include "output/os/os_memory.h"

#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <errno.h>
#include <fenv.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "output/os/os.h"

namespace fuzz_os {

// setjmp returns 0 when first called, so exit_process adds one to the status; an exit with status
// 0 then arrives as 1 and can be told apart.
std::jmp_buf exit_jump;

namespace {
const std::uint8_t* g_data = nullptr;
std::size_t g_size = 0, g_pos = 0;
bool g_console = false, g_console_out = false;
PieceHook g_hook = nullptr;
}  // namespace

// A new input also drops any piece hook and sets both the input and the output console flag.
void set_input(const std::uint8_t* data, std::size_t size, bool console) {
  g_data = data;
  g_size = size;
  g_pos = 0;
  g_console = g_console_out = console;
  g_hook = nullptr;
}

void set_output_console(bool console) { g_console_out = console; }
void set_piece_hook(PieceHook hook) { g_hook = hook; }

// Each read takes the lesser of n and the bytes left, and returns 0 once the data is used up.
long read_input(char* buf, std::size_t n) {
  std::size_t k = g_size - g_pos < n ? g_size - g_pos : n;
  bool ctrl_d = false;
  if (g_console) {
    // A terminal line: up to and including a line feed, or up to a Ctrl-D
    // (which is taken and not delivered); Ctrl-D at a line start reads 0.
    std::size_t end = g_pos + k;
    k = 0;
    while (g_pos + k < end) {
      std::uint8_t c = g_data[g_pos + k];
      if (c == 4) {
        ctrl_d = true;
        break;
      }
      ++k;
      if (c == '\n') break;
    }
  }
  if (g_hook) {
    std::size_t m = g_hook(g_pos, k);
    if (m < k) {
      k = m;
      // A shortened read leaves the Ctrl-D unconsumed, so the next read meets it.
      ctrl_d = false;
    }
  }
  std::memcpy(buf, g_data + g_pos, k);
  g_pos += k + (ctrl_d ? 1 : 0);
  return static_cast<long>(k);
}

namespace {

// The settings every tw::os call below consults.
Machine g_m;

constexpr std::size_t kStreamCap = 256 * 1024;
char g_out[kStreamCap], g_err[kStreamCap];
// g_out_total counts the bytes standard output accepted, even past the 256 KiB kept; it is the
// count compared against console_room.
std::size_t g_out_len = 0, g_err_len = 0, g_out_total = 0;
constexpr int kWriteLog = 256;
std::size_t g_writes[kWriteLog];
int g_nwrites = 0;

tw::os::Err err_of(int e) {
  switch (e) {
    case EPIPE: return tw::os::Err::BrokenPipe;
    case EBADF: return tw::os::Err::BadHandle;
    case ENOSPC: return tw::os::Err::NoSpace;
    case EFBIG: return tw::os::Err::TooLarge;
    case EIO: return tw::os::Err::Io;
    default: return tw::os::Err::Other;
  }
}

// Writes until all bytes are done and retries on EINTR. A write that takes zero bytes counts as
// Io, so the loop cannot spin.
tw::os::Err real_write(int fd, const char* p, std::size_t n, std::size_t* accepted) {
  std::size_t done = 0;
  tw::os::Err e = tw::os::Err::None;
  while (done < n) {
    ssize_t w = ::write(fd, p + done, n - done);
    if (w > 0) { done += static_cast<std::size_t>(w); continue; }
    if (w < 0 && errno == EINTR) continue;
    e = w == 0 ? tw::os::Err::Io : err_of(errno);
    break;
  }
  if (accepted) *accepted = done;
  return e;
}

struct MemFile {
  bool used;
  // Names of 264 characters or more are refused by create_new, so strcpy always has room for the
  // name and its NUL.
  char name[264];
  char data[kFileCap];
  std::size_t len;
  bool can_write;
};
constexpr int kFiles = 4;
// Files get handles 10 to 13, clear of the standard handles 0 to 2.
constexpr tw::os::Handle kFileBase = 10;
MemFile g_files[kFiles];
int g_opens = 0;
// The bytes written to all files together, measured against file_room.
long g_file_total = 0;

tw::os::TrapHandler g_trap_handler = nullptr;
// Saved only on the first install, so a second enable_fp_traps does not save this file's own
// handler as the old one.
struct sigaction g_old_fpe;
bool g_fpe_installed = false;

// Copies as much as still fits and drops the rest without a word; callers keep their own counts.
void keep(char* buf, std::size_t* len, const char* p, std::size_t n) {
  std::size_t k = kStreamCap - *len < n ? kStreamCap - *len : n;
  std::memcpy(buf + *len, p, k);
  *len += k;
}

MemFile* file_of(tw::os::Handle h) {
  long i = static_cast<long>(h - kFileBase);
  if (i < 0 || i >= kFiles || !g_files[i].used) return nullptr;
  return &g_files[i];
}

// Traps are disabled first, so floating-point work in the handler cannot trap again. Codes other
// than division and overflow are reported as Invalid, and abort is reached only if the handler
// returns or none is set.
void on_sigfpe(int, siginfo_t* info, void*) {
  fedisableexcept(FE_ALL_EXCEPT);
  tw::os::Trap t = tw::os::Trap::Invalid;
  if (info->si_code == FPE_FLTDIV || info->si_code == FPE_INTDIV) t = tw::os::Trap::DivByZero;
  if (info->si_code == FPE_FLTOVF || info->si_code == FPE_INTOVF) t = tw::os::Trap::Overflow;
  if (g_trap_handler) g_trap_handler(t);
  std::abort();
}

}  // namespace

// Clears the captured output, the write log, every file slot and both counters before a run.
// old_files pre-creates two files, each holding a 5-byte record.
void set_machine(const Machine& m) {
  g_m = m;
  g_out_len = g_err_len = g_out_total = 0;
  g_nwrites = 0;
  for (MemFile& f : g_files) f.used = false;
  g_opens = 0;
  g_file_total = 0;
  if (m.files && m.old_files) {
    static const char* const kNames[2] = {"TWOPHMAP.out", "TWOPHMAP.plp"};
    for (int i = 0; i < 2; ++i) {
      MemFile& f = g_files[i];
      f.used = true;
      std::strcpy(f.name, kNames[i]);
      std::strcpy(f.data, "OLD\r\n");
      f.len = 5;
    }
  }
}

const char* out_bytes(std::size_t* len) { *len = g_out_len; return g_out; }
const char* err_bytes(std::size_t* len) { *len = g_err_len; return g_err; }
const std::size_t* out_writes(int* n) {
  *n = g_nwrites;
  return g_writes;
}
// A closed file keeps its slot, so its bytes stay readable here.
const char* file_bytes(const char* name, std::size_t* len) {
  for (MemFile& f : g_files)
    if (f.used && std::strcmp(f.name, name) == 0) { *len = f.len; return f.data; }
  *len = 0;
  return nullptr;
}

// If a run left a trap handler by jumping, SIGFPE may still be blocked; unblocking it lets the
// next run trap.
void restore_fp() {
  fedisableexcept(FE_ALL_EXCEPT);
  feclearexcept(FE_ALL_EXCEPT);
  if (g_fpe_installed) {
    sigaction(SIGFPE, &g_old_fpe, nullptr);
    g_fpe_installed = false;
  }
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, SIGFPE);
  sigprocmask(SIG_UNBLOCK, &s, nullptr);
  g_trap_handler = nullptr;
}

}  // namespace fuzz_os

namespace tw::os {

void init() {
  // Only the real streams need SIGPIPE ignored, so that a closed pipe comes back as EPIPE and
  // becomes BrokenPipe. In memory mode a broken pipe comes from console_room.
  if (!fuzz_os::g_m.real_std) return;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGPIPE, &sa, nullptr);
}
Handle std_handle(Std which) { return static_cast<Handle>(which); }
bool is_char_device(Handle h) {
  if (fuzz_os::g_m.real_std) {
    struct stat sb;
    return ::fstat(static_cast<int>(h), &sb) == 0 && S_ISCHR(sb.st_mode);
  }
  // Standard error and file handles are never consoles here.
  return h == 0 ? fuzz_os::g_console : h == 1 && fuzz_os::g_console_out;
}
Handle open_existing(const char* name, Access access, Err* err, bool* missing) {
  using namespace fuzz_os;
  *missing = false;
  *err = Err::Access;
  if (!g_m.files) return kNoHandle;
  // Each open of the program starts with a read-write attempt.
  if (access == Access::ReadWrite) ++g_opens;
  int nth = g_opens - 1;
  if (nth == g_m.refuse_open) return kNoHandle;
  if (g_m.directory && std::strcmp(name, g_m.directory) == 0) {
    *err = access == Access::Read ? Err::Access : Err::IsDir;
    return kNoHandle;
  }
  for (int i = 0; i < kFiles; ++i)
    if (g_files[i].used && std::strcmp(g_files[i].name, name) == 0) {
      // Only the read attempt succeeds on that open.
      if (nth == g_m.read_only_open && access != Access::Read) return kNoHandle;
      g_files[i].can_write = access != Access::Read;
      *err = Err::None;
      return kFileBase + i;
    }
  *missing = true;
  *err = Err::NotFound;
  return kNoHandle;
}
Handle create_new(const char* name, Err* err, bool* exists) {
  using namespace fuzz_os;
  *exists = false;
  for (int i = 0; i < kFiles; ++i) {
    if (g_files[i].used) continue;
    // An over-long name stops the search and is reported as TooMany.
    if (std::strlen(name) >= sizeof g_files[0].name) break;
    MemFile& f = g_files[i];
    f.used = true;
    std::strcpy(f.name, name);
    f.len = 0;
    f.can_write = true;
    *err = Err::None;
    return kFileBase + i;
  }
  *err = Err::TooMany;
  return kNoHandle;
}
Handle open_through_link(const char*, Err* err) {
  *err = Err::NotFound;
  return kNoHandle;
}
bool is_directory(const char* name) {
  return fuzz_os::g_m.directory && std::strcmp(name, fuzz_os::g_m.directory) == 0;
}
// Every handle is reported as a regular file of size 0.
FileKind file_kind(Handle, long long* size, Err*) {
  *size = 0;
  return FileKind::Regular;
}
Err truncate_file(Handle h) {
  fuzz_os::MemFile* f = fuzz_os::file_of(h);
  // When files are off, unknown handles such as the standard streams succeed without doing
  // anything.
  if (!f) return fuzz_os::g_m.files ? Err::BadHandle : Err::None;
  f->len = 0;
  return Err::None;
}
Err write_all(Handle h, const char* data, std::size_t n, std::size_t* accepted) {
  using namespace fuzz_os;
  // The size is logged before any limit applies, up to 256 entries.
  if (h == 1 && g_m.log_writes && g_nwrites < kWriteLog) g_writes[g_nwrites++] = n;
  if (g_m.real_std && (h == 1 || h == 2)) return real_write(static_cast<int>(h), data, n, accepted);
  if (accepted) *accepted = n;
  // With files off and no console limit, all output, standard error included, is accepted and
  // discarded.
  if (!g_m.files && g_m.console_room < 0) return Err::None;
  if (h == 1) {
    std::size_t k = n;
    Err e = Err::None;
    // With room 100, 90 already taken and a write of 20, 10 bytes are kept, accepted reports 10,
    // and BrokenPipe is returned; every later write takes 0.
    if (g_m.console_room >= 0 && g_out_total + n > static_cast<std::size_t>(g_m.console_room)) {
      k = static_cast<std::size_t>(g_m.console_room) - g_out_total;
      e = Err::BrokenPipe;
    }
    keep(g_out, &g_out_len, data, k);
    g_out_total += k;
    if (accepted) *accepted = k;
    return e;
  }
  if (h == 2) {
    keep(g_err, &g_err_len, data, n);
    return Err::None;
  }
  MemFile* f = file_of(h);
  if (!f) {
    if (accepted) *accepted = 0;
    return Err::BadHandle;
  }
  std::size_t room = kFileCap - f->len;
  Err e = Err::None;
  // The shared file_room can lower the per-file room. With file_room 50 and 40 used, a write of 15
  // keeps 10 and returns NoSpace.
  if (g_m.file_room >= 0 && static_cast<std::size_t>(g_m.file_room - g_file_total) < room)
    room = static_cast<std::size_t>(g_m.file_room - g_file_total);
  std::size_t k = n;
  if (k > room) {
    k = room;
    e = Err::NoSpace;
  }
  std::memcpy(f->data + f->len, data, k);
  f->len += k;
  g_file_total += static_cast<long>(k);
  if (accepted) *accepted = k;
  return e;
}
Err close_file(Handle h) {
  if (fuzz_os::g_m.files && !fuzz_os::file_of(h)) return Err::BadHandle;
  return Err::None;
}
// Only standard input can be read; any other handle gives BadHandle.
long read_some(Handle h, char* buf, std::size_t n, Err* err) {
  if (err) *err = Err::None;
  if (h == 0 && fuzz_os::g_m.real_std) {
    for (;;) {
      ssize_t r = ::read(0, buf, n);
      if (r >= 0) return static_cast<long>(r);
      if (errno == EINTR) continue;
      if (err) *err = fuzz_os::err_of(errno);
      return -1;
    }
  }
  if (h == 0 && fuzz_os::g_m.stdin_refused) {
    if (err) *err = Err::Io;
    return -1;
  }
  if (h != 0) {
    if (err) *err = Err::BadHandle;
    return -1;
  }
  return fuzz_os::read_input(buf, n);
}
// Every variable reads as unset.
bool get_env(const char*, char* buf, std::size_t cap, std::size_t* len) {
  if (len) *len = 0;
  if (buf && cap) buf[0] = '\0';
  return false;
}
int run_command(const char*, const char*) { return -1; }
// Without real_traps this does nothing, so floating-point faults yield infinities and NaNs as
// usual.
void enable_fp_traps(TrapHandler handler) {
  using namespace fuzz_os;
  if (!g_m.real_traps) return;
  g_trap_handler = handler;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = on_sigfpe;
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGFPE, &sa, g_fpe_installed ? nullptr : &g_old_fpe);
  g_fpe_installed = true;
  feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
}
void exit_process(int status) {
  // _exit skips atexit handlers and stdio flushing. In memory mode exit_jump must be armed by
  // setjmp before any run that can exit.
  if (fuzz_os::g_m.real_std) _exit(status);
  std::longjmp(fuzz_os::exit_jump, status + 1);
}

}  // namespace tw::os
