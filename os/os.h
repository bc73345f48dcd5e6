// The one door to the operating system. Everything the program asks of the
// machine goes through these calls; the os_posix*.cpp, os_windows.cpp and
// os_wasi.cpp files are the only ones of the program that call the system
// (os_memory.cpp, the tests' twin, puts calls of its own in the POSIX
// layer's table of system calls). The floating-point unit is fpenv's, below
// this layer: the traps' platform files there take the codes a trap arrives
// with from the system's headers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fpenv/traps.h"

namespace tw::os {

// Why an operation was refused, in words of our own; each platform maps its
// error codes onto these so that the failure report reads the same everywhere.
enum class Err : int {
  None = 0,
  NotFound,
  Access,
  IsDir,
  NoSpace,
  TooLarge,
  BrokenPipe,
  BadHandle,
  TooMany,
  ReadOnlyFs,
  NameTooLong,
  Io,
  Other,
  BadName,  // a file name the system cannot take (an embedded NUL)
  LinkLoop,  // symbolic links that never reach a file
};

using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

enum class Std { In = 0, Out = 1, Err = 2 };

// Once, first thing: broken pipes must come back as errors, not kill us.
void init();

Handle std_handle(Std which);
// A terminal (or the Windows console): changes how the console behaves.
bool is_char_device(Handle h);

// Opening files: plain system calls; which to try in what order is the file
// layer's business. A handle never takes the place of a standard stream, and
// a child process does not inherit it.
enum class Access { ReadWrite, Read, Write };
// An existing file (or device, or directory where the system allows it).
// *missing is set when no file has the name.
Handle open_existing(const char* name, Access access, Err* err, bool* missing);
// A new, empty file, read-write; *exists is set when the name is taken.
Handle create_new(const char* name, Err* err, bool* exists);
// Opens read-write the file the name leads to, through any symbolic link,
// creating it when missing.
Handle open_through_link(const char* name, Err* err);
// The name is a directory.
bool is_directory(const char* name);
enum class FileKind { Regular, Directory, Other };
// What the handle is open on; *size is its length for a regular file.
FileKind file_kind(Handle h, long long* size, Err* err);
// Cuts the file to zero length (the handle stands at its start).
Err truncate_file(Handle h);
// Writes all n bytes unless refused; *accepted tells how many the system took.
Err write_all(Handle h, const char* data, std::size_t n, std::size_t* accepted);
Err close_file(Handle h);
// Up to n bytes; 0 at the end of input; -1 when refused (*err tells why).
long read_some(Handle h, char* buf, std::size_t n, Err* err);

// The value of an environment variable into buf (cap bytes, NUL added).
// Returns false when it is not set; *len is its full length, which may
// exceed cap - 1, in which case buf holds only the start of it.
bool get_env(const char* name, char* buf, std::size_t cap, std::size_t* len);

// Runs the interpreter on the command with the argument "/c", inheriting the
// standard streams, environment and working directory; waits without limit.
// interpreter may be null when COMSPEC was not set: then "cmd.exe" runs the
// command (on POSIX the first cmd.exe on PATH, else /bin/sh -c). A named
// interpreter is never replaced: one that cannot be started gives -1.
// On POSIX a name without a slash is looked for on PATH.
// Returns the exit code (128 + signal number for a child killed by a signal)
// or -1 when the interpreter could not be started.
int run_command(const char* interpreter, const char* command);

// Floating-point traps for invalid operation, division by zero and overflow,
// each reported through the handler (which does not return): the system's
// handler (a signal handler, a vectored exception handler) is installed
// here, and fpenv turns the traps on (fp::traps_on), turns them off again
// in the handler and tells which trap it was. Where the processor or the C
// library cannot trap, nothing traps: the program then reads the flags
// itself (fpenv/fpenv.h).
using Trap = fp::Trap;
using TrapHandler = void (*)(Trap);
void enable_fp_traps(TrapHandler handler);

[[noreturn]] void exit_process(int status);

}  // namespace tw::os
