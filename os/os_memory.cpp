// The memory twin of the OS layer: tw::os in front of the platform layer.
#include "os/os_memory.h"

#include "os/os.h"

// Every header the platform layer includes, read here first so that none of
// them is read under the renaming below.
#include <errno.h>
#include <fcntl.h>
#include <fenv.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

// The platform layer itself, compiled a second time here as tw::os_real, so
// that the twin can present the same interface and hand every call on.
namespace tw::os_real {
using namespace tw::os;
}
#define os os_real
#include "os/os_posix.cpp"
#include "os/os_posix_process.cpp"
#undef os

namespace tw::os_memory {

namespace {

struct Scripted {
  Fault f;
  long seen;
};
std::vector<Scripted> g_faults;

struct Named {
  os::Handle h;
  std::string name;
};
std::vector<Named> g_open;  // files open now, by handle

struct Logged {
  std::string on;
  std::size_t size;
};
std::vector<Logged> g_writes;

// Standard streams in memory.
bool g_memory = false;
std::string g_in;
std::size_t g_in_pos = 0;
bool g_console_in = false, g_console_out = false;
PieceHook g_hook = nullptr;
std::string g_out, g_err;

std::jmp_buf g_exit;
bool g_in_run = false;
struct sigaction g_old_fpe;
bool g_fpe_saved = false;

const char* name_of(os::Handle h) {
  if (h == os_real::std_handle(os::Std::In)) return kStdIn;
  if (h == os_real::std_handle(os::Std::Out)) return kStdOut;
  if (h == os_real::std_handle(os::Std::Err)) return kStdErr;
  for (const Named& n : g_open)
    if (n.h == h) return n.name.c_str();
  return nullptr;
}

void remember(os::Handle h, const char* name) {
  if (h != os::kNoHandle) g_open.push_back(Named{h, name});
}

void forget(os::Handle h) {
  for (std::size_t i = 0; i < g_open.size(); ++i)
    if (g_open[i].h == h) {
      g_open.erase(g_open.begin() + static_cast<long>(i));
      return;
    }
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

os::Err reason(const Fault& f) { return os_real::from_errno(f.error); }

bool memory_stream(os::Handle h) {
  return g_memory && (h == os_real::std_handle(os::Std::In) || h == os_real::std_handle(os::Std::Out) ||
                      h == os_real::std_handle(os::Std::Err));
}

long read_memory(char* buf, std::size_t n) {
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
  return static_cast<long>(k);
}

// The bytes go where the handle leads: memory or the platform layer.
os::Err put(os::Handle h, const char* data, std::size_t n, std::size_t* accepted) {
  if (!memory_stream(h)) return os_real::write_all(h, data, n, accepted);
  (h == os_real::std_handle(os::Std::Err) ? g_err : g_out).append(data, n);
  if (accepted) *accepted = n;
  return os::Err::None;
}

void restore_fp() {
  fedisableexcept(FE_ALL_EXCEPT);
  feclearexcept(FE_ALL_EXCEPT);
  if (g_fpe_saved) {
    sigaction(SIGFPE, &g_old_fpe, nullptr);
    g_fpe_saved = false;
  }
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, SIGFPE);
  sigprocmask(SIG_UNBLOCK, &s, nullptr);
}

}  // namespace

void script(const std::vector<Fault>& faults) {
  g_faults.clear();
  for (const Fault& f : faults) g_faults.push_back(Scripted{f, 0});
  g_writes.clear();
}

void streams_in_memory(const std::uint8_t* input, std::size_t size, bool console_in, bool console_out) {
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
  // Whatever the run leaves set, the next setjmp starts clean.
  static volatile int status;
  status = -1;
  g_in_run = true;
  if (int code = setjmp(g_exit)) {
    status = code - 1;
  } else {
    body();
  }
  g_in_run = false;
  restore_fp();
  return status;
}

}  // namespace tw::os_memory

namespace tw::os {

using namespace os_memory;

void init() { os_real::init(); }

Handle std_handle(Std which) { return os_real::std_handle(which); }

bool is_char_device(Handle h) {
  if (!memory_stream(h)) return os_real::is_char_device(h);
  if (h == os_real::std_handle(Std::In)) return g_console_in;
  return h == os_real::std_handle(Std::Out) && g_console_out;
}

Handle open_existing(const char* name, Access access, Err* err, bool* missing) {
  if (const Fault* f = refusal(Call::OpenExisting, name)) {
    *missing = f->error == ENOENT;
    *err = reason(*f);
    return kNoHandle;
  }
  Handle h = os_real::open_existing(name, access, err, missing);
  remember(h, name);
  return h;
}

Handle create_new(const char* name, Err* err, bool* exists) {
  if (const Fault* f = refusal(Call::CreateNew, name)) {
    *exists = f->error == EEXIST;
    *err = reason(*f);
    return kNoHandle;
  }
  Handle h = os_real::create_new(name, err, exists);
  remember(h, name);
  return h;
}

Handle open_through_link(const char* name, Err* err) {
  if (const Fault* f = refusal(Call::OpenThroughLink, name)) {
    *err = reason(*f);
    return kNoHandle;
  }
  Handle h = os_real::open_through_link(name, err);
  remember(h, name);
  return h;
}

bool is_directory(const char* name) { return os_real::is_directory(name); }

FileKind file_kind(Handle h, long long* size, Err* err) {
  if (const Fault* f = refusal(Call::FileKind, name_of(h))) {
    *err = reason(*f);
    return FileKind::Other;
  }
  return os_real::file_kind(h, size, err);
}

Err truncate_file(Handle h) {
  if (const Fault* f = refusal(Call::Truncate, name_of(h))) return reason(*f);
  return os_real::truncate_file(h);
}

Err write_all(Handle h, const char* data, std::size_t n, std::size_t* accepted) {
  const char* on = name_of(h);
  g_writes.push_back(Logged{on ? on : "", n});
  if (Fault* f = refusal(Call::Write, on)) {
    // The part a filling disk still took; a fault for good takes it once.
    std::size_t k = f->taken < n ? f->taken : n;
    f->taken -= k;
    std::size_t took = 0;
    if (k > 0) put(h, data, k, &took);
    if (accepted) *accepted = took;
    return reason(*f);
  }
  return put(h, data, n, accepted);
}

Err close_file(Handle h) {
  const Fault* f = refusal(Call::Close, name_of(h));
  // A refused close lets the handle go all the same, as POSIX does.
  forget(h);
  Err e = memory_stream(h) ? Err::None : os_real::close_file(h);
  return f ? reason(*f) : e;
}

long read_some(Handle h, char* buf, std::size_t n, Err* err) {
  if (const Fault* f = refusal(Call::Read, name_of(h))) {
    if (err) *err = reason(*f);
    return -1;
  }
  if (!memory_stream(h)) return os_real::read_some(h, buf, n, err);
  if (err) *err = Err::None;
  if (h != os_real::std_handle(Std::In)) {
    if (err) *err = Err::BadHandle;
    return -1;
  }
  return read_memory(buf, n);
}

bool get_env(const char* name, char* buf, std::size_t cap, std::size_t* len) {
  return os_real::get_env(name, buf, cap, len);
}

int run_command(const char* interpreter, const char* command) {
  if (refusal(Call::Run, interpreter)) return -1;
  return os_real::run_command(interpreter, command);
}

void enable_fp_traps(TrapHandler handler) {
  // The handler the run replaces comes back when the run ends.
  if (g_in_run && !g_fpe_saved) g_fpe_saved = sigaction(SIGFPE, nullptr, &g_old_fpe) == 0;
  os_real::enable_fp_traps(handler);
}

void exit_process(int status) {
  if (g_in_run) std::longjmp(g_exit, status + 1);
  os_real::exit_process(status);
  std::abort();  // not reached: the platform's exit does not return
}

}  // namespace tw::os
