// The Windows side of the operating-system layer: every call of os.h on top of
// the Win32 API. No C stdio anywhere, so no byte is ever translated.
#include "os/os.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstring>

namespace tw::os {

namespace {

// Folds Win32 error codes into the layer's Err kinds. Several codes share one kind:
// ERROR_SHARING_VIOLATION and ERROR_LOCK_VIOLATION both become Access. ERROR_SUCCESS gives None,
// and any code not listed gives Other.
Err from_win32(DWORD e) {
  switch (e) {
    case ERROR_SUCCESS: return Err::None;
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: case ERROR_BAD_NET_NAME: case ERROR_BAD_PATHNAME:
      return Err::NotFound;
    case ERROR_ACCESS_DENIED: case ERROR_SHARING_VIOLATION: case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED: case ERROR_PRIVILEGE_NOT_HELD:
      return Err::Access;
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL:
      return Err::NoSpace;
    case ERROR_FILE_TOO_LARGE: return Err::TooLarge;
    case ERROR_BROKEN_PIPE: case ERROR_NO_DATA: case ERROR_PIPE_NOT_CONNECTED:
      return Err::BrokenPipe;
    case ERROR_INVALID_HANDLE: return Err::BadHandle;
    case ERROR_TOO_MANY_OPEN_FILES: return Err::TooMany;
    case ERROR_WRITE_PROTECT: return Err::ReadOnlyFs;
    case ERROR_FILENAME_EXCED_RANGE: case ERROR_BUFFER_OVERFLOW: return Err::NameTooLong;
    case ERROR_INVALID_NAME: return Err::BadName;
    case ERROR_CANT_RESOLVE_FILENAME: return Err::LinkLoop;
    case ERROR_CRC: case ERROR_READ_FAULT: case ERROR_WRITE_FAULT: case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE: case ERROR_NOT_READY: case ERROR_SEEK: case ERROR_SECTOR_NOT_FOUND:
      return Err::Io;
    default: return Err::Other;
  }
}

// Handle carries the Win32 HANDLE value unchanged; these two casts convert it at each call.
HANDLE win_of(Handle h) { return reinterpret_cast<HANDLE>(h); }
Handle of_win(HANDLE h) { return reinterpret_cast<Handle>(h); }

// Shared both ways, binary, never inherited by the plot launch.
HANDLE open_shared(const char* name, DWORD access, DWORD how) {
  // The null security-attributes pointer makes the handle non-inheritable, so it stays out of the
  // child that run_command starts with inheritance on.
  return ::CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, how,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Reads GetLastError at once on failure, so no Win32 call may come between the CreateFileA and
// this one.
Handle opened(HANDLE h, Err* err) {
  if (h == INVALID_HANDLE_VALUE) {
    *err = from_win32(::GetLastError());
    return kNoHandle;
  }
  return of_win(h);
}

// Set by enable_fp_traps and read by on_exception; while null, a trap still ends the process, with
// no report.
TrapHandler g_trap_handler = nullptr;

// Which trap it was is fpenv's to read; then nothing traps again, so that
// the report itself cannot.
LONG CALLBACK on_exception(EXCEPTION_POINTERS* info) {
  // Invalid only until trap_of_exception names the trap it recognised.
  Trap t = Trap::Invalid;
  const CONTEXT* c = info->ContextRecord;
  // An exception fp does not take as a floating-point trap goes on to the other handlers
  // untouched; MXCSR is passed only when a context record exists.
  if (!fp::trap_of_exception(info->ExceptionRecord->ExceptionCode, c ? &c->MxCsr : nullptr, &t))
    return EXCEPTION_CONTINUE_SEARCH;
  fp::traps_off();
  if (g_trap_handler) g_trap_handler(t);
  ::ExitProcess(1);
  // ExitProcess does not return; this line only completes the signature.
  return EXCEPTION_CONTINUE_SEARCH;
}

// The command line handed to CreateProcessA, which may write into it.
char g_cmdline[32768];
// The whole value of a variable, so that a long one still yields its start.
char g_envbuf[32768];

}  // namespace

// SetErrorMode sets the mode for the whole process, so init is called once, early.
void init() {
  // A missing drive or a broken device comes back as an error code, with no
  // dialog box waiting for someone to click it.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

Handle std_handle(Std which) {
  // Any value other than In and Out maps to standard error.
  DWORD id = which == Std::In ? STD_INPUT_HANDLE
             : which == Std::Out ? STD_OUTPUT_HANDLE
                                 : STD_ERROR_HANDLE;
  HANDLE h = ::GetStdHandle(id);
  // A process without that stream gets null from GetStdHandle, reported here as kNoHandle.
  if (h == nullptr) return kNoHandle;
  return of_win(h);
}

bool is_char_device(Handle h) {
  // kNoHandle is answered here and never reaches GetFileType.
  if (h == kNoHandle) return false;
  return ::GetFileType(win_of(h)) == FILE_TYPE_CHAR;
}

Handle open_existing(const char* name, Access access, Err* err, bool* missing) {
  // ReadWrite asks for both rights, Read for reading only, and any other value for writing only.
  DWORD a = access == Access::ReadWrite ? GENERIC_READ | GENERIC_WRITE
            : access == Access::Read    ? GENERIC_READ
                                        : GENERIC_WRITE;
  HANDLE h = open_shared(name, a, OPEN_EXISTING);
  *missing = h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_NOT_FOUND;
  return opened(h, err);
}

Handle create_new(const char* name, Err* err, bool* exists) {
  HANDLE h = open_shared(name, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
  // The code is saved before the comparisons and put back with SetLastError, so opened reads the
  // same value.
  DWORD e = h == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
  *exists = e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS;
  if (h == INVALID_HANDLE_VALUE) ::SetLastError(e);
  return opened(h, err);
}

Handle open_through_link(const char* name, Err* err) {
  // OPEN_ALWAYS opens the file if it exists and creates it if not; CreateFileA follows a symbolic
  // link to its target.
  return opened(open_shared(name, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS), err);
}

bool is_directory(const char* name) {
  // INVALID_FILE_ATTRIBUTES, which a missing path gives, counts as not a directory.
  DWORD a = ::GetFileAttributesA(name);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

FileKind file_kind(Handle h, long long* size, Err*) {
  // Pipes, consoles and character devices are Other, and *size is left as it was.
  if (::GetFileType(win_of(h)) != FILE_TYPE_DISK) return FileKind::Other;
  BY_HANDLE_FILE_INFORMATION info;
  // If the information cannot be read, the handle still counts as Regular, *size stays unset and
  // the Err pointer is never written.
  if (::GetFileInformationByHandle(win_of(h), &info)) {
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::Directory;
    *size = static_cast<long long>((static_cast<unsigned long long>(info.nFileSizeHigh) << 32) |
                                   info.nFileSizeLow);
  }
  return FileKind::Regular;
}

Err truncate_file(Handle h) {
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  // Moving the pointer to 0 first makes SetEndOfFile cut everything, so the next write starts an
  // empty file.
  if (!::SetFilePointerEx(win_of(h), zero, nullptr, FILE_BEGIN)) return from_win32(::GetLastError());
  if (!::SetEndOfFile(win_of(h))) return from_win32(::GetLastError());
  return Err::None;
}

Err write_all(Handle h, const char* data, std::size_t n, std::size_t* accepted) {
  std::size_t done = 0;
  Err err = Err::None;
  while (done < n) {
    // Older consoles refuse a single write of more than about 64 KB.
    std::size_t left = n - done;
    // A write of n = 70000 goes out as 32768, 32768 and 4464 bytes.
    DWORD chunk = left > 32768u ? 32768u : static_cast<DWORD>(left);
    DWORD w = 0;
    if (!::WriteFile(win_of(h), data + done, chunk, &w, nullptr)) {
      err = from_win32(::GetLastError());
      // Bytes written before a failure still count in *accepted.
      done += w;
      break;
    }
    // A successful write of zero bytes would never advance done, so it ends the loop as Io.
    if (w == 0) { err = Err::Io; break; }
    done += w;
  }
  if (accepted) *accepted = done;
  return err;
}

Err close_file(Handle h) {
  if (::CloseHandle(win_of(h))) return Err::None;
  return from_win32(::GetLastError());
}

long read_some(Handle h, char* buf, std::size_t n, Err* err) {
  // ReadFile takes a DWORD count, so the request is capped at 2^30; asking for 3 GiB reads at most
  // 1 GiB in one call.
  DWORD want = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
  DWORD got = 0;
  if (!::ReadFile(win_of(h), buf, want, &got, nullptr)) {
    DWORD e = ::GetLastError();
    // The writer of a pipe has gone: that is the end of the input.
    if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF || e == ERROR_PIPE_NOT_CONNECTED) {
      if (err) *err = Err::None;
      return 0;
    }
    if (err) *err = from_win32(e);
    return -1;
  }
  if (err) *err = Err::None;
  return static_cast<long>(got);
}

bool get_env(const char* name, char* buf, std::size_t cap, std::size_t* len) {
  ::SetLastError(ERROR_SUCCESS);
  DWORD r = ::GetEnvironmentVariableA(name, g_envbuf, sizeof g_envbuf);
  bool set = true;
  std::size_t n = 0;
  if (r == 0) {
    set = ::GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    g_envbuf[0] = '\0';
  } else if (r >= sizeof g_envbuf) {
    // Longer than any variable Windows keeps: report its length, keep none.
    n = r - 1;
    g_envbuf[0] = '\0';
  } else {
    n = r;
  }
  if (len) *len = set ? n : 0;
  if (buf && cap > 0) {
    std::size_t have = std::strlen(g_envbuf);
    if (!set) have = 0;
    // At most cap - 1 bytes are copied, then the terminator; cap = 1 yields an empty string.
    std::size_t k = have < cap - 1 ? have : cap - 1;
    std::memcpy(buf, g_envbuf, k);
    buf[k] = '\0';
  }
  return set;
}

int run_command(const char* interpreter, const char* command) {
  // Without an interpreter, cmd.exe is taken as the shell.
  const char* shell = interpreter ? interpreter : "cmd.exe";
  std::size_t ls = std::strlen(shell), lc = std::strlen(command);
  static const char kSwitch[] = " /c ";
  // The line needs the shell, the 4-byte " /c ", the command and a terminator. With ls = 7 and lc
  // = 32760 that is 32772, over 32768, so -1.
  if (ls + 4 + lc + 1 > sizeof g_cmdline) return -1;
  std::memcpy(g_cmdline, shell, ls);
  std::memcpy(g_cmdline + ls, kSwitch, 4);
  std::memcpy(g_cmdline + ls + 4, command, lc);
  g_cmdline[ls + 4 + lc] = '\0';

  // The child shares our console streams; they must be inheritable for that.
  HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE er = ::GetStdHandle(STD_ERROR_HANDLE);
  HANDLE std3[3] = {in, out, er};
  for (HANDLE h : std3) {
    // Null or invalid standard handles are skipped; SetHandleInformation is not tried on them.
    if (h != nullptr && h != INVALID_HANDLE_VALUE)
      ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  STARTUPINFOA si;
  std::memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = er;
  PROCESS_INFORMATION pi;
  std::memset(&pi, 0, sizeof pi);
  // With no application name, CreateProcessA takes the program from the first token of g_cmdline.
  // TRUE passes on the inheritable standard handles named in si.
  if (!::CreateProcessA(nullptr, g_cmdline, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
    return -1;
  ::CloseHandle(pi.hThread);
  DWORD code = 0;
  // The code counts only if the wait ended with the process and the code could be read; otherwise
  // -1. A DWORD above INT_MAX, as exception codes are, comes back as a negative int.
  bool ok = ::WaitForSingleObject(pi.hProcess, INFINITE) == WAIT_OBJECT_0 &&
            ::GetExitCodeProcess(pi.hProcess, &code);
  ::CloseHandle(pi.hProcess);
  if (!ok) return -1;
  return static_cast<int>(code);
}

void enable_fp_traps(TrapHandler handler) {
  // The handler is stored before the exception handler is added and traps are turned on, so the
  // first trap already finds it.
  g_trap_handler = handler;
  ::AddVectoredExceptionHandler(1, on_exception);
  fp::traps_on();
}

void exit_process(int status) { ::ExitProcess(static_cast<UINT>(status)); }

}  // namespace tw::os
