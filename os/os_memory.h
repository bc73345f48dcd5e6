// The tests' operating system: the POSIX layer itself, as the program runs
// it, with some of the system calls it makes (os_posix_calls.h) replaced,
// for the two things a real machine will not do on demand.
//
// - Faults: a system call that can be refused is refused with the system
//   error a test names, at the nth such call, once or for good. A test
//   scripts a list of them; there is no other way to make the machine fail.
// - The standard streams in memory: standard input served from bytes,
//   standard output and error kept, each write as it came.
//
// Files are the real ones, in the working directory, opened, cut, written
// and closed by the layer's own code. Linked with the platform layer, for
// the in-process tests and the fuzz targets (POSIX).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tw::os_memory {

// The system calls that a fault may refuse, named for the call of os.h that
// makes them.
enum class Call : std::uint8_t {
  OpenExisting,     // open without O_CREAT
  CreateNew,        // open with O_CREAT and O_EXCL
  OpenThroughLink,  // open with O_CREAT alone
  FileKind,         // fstat of a file (a stream in memory is never refused)
  Truncate,         // ftruncate
  Write,            // write
  Close,            // close
  Read,             // read
  Run,              // run_command's fork: nothing is started (-1)
};

// The standard streams, named for Fault::on.
inline constexpr char kStdIn[] = "<stdin>";
inline constexpr char kStdOut[] = "<stdout>";
inline constexpr char kStdErr[] = "<stderr>";

// The nth call (from 1) of its kind on its file or stream is refused with
// the system's error number, which the layer maps to the program's reason as
// it maps any; for good, every later such call too. A write may take some
// bytes before it is refused, as a disk that fills does: `taken` is the room
// left, and a write that fits in it goes out whole and is not refused (the
// room shrinks by it); one that does not fit takes what is left, and the
// rest of it is refused.
struct Fault {
  Call call;
  const char* on;  // the file's name as the program gave it, or a stream; nullptr: any (Run: always nullptr)
  long nth;
  int error;       // errno
  bool for_good;
  std::size_t taken = 0;  // a refused write: the room left on the disk
};

// The faults from now on, each counting its calls from zero; none by default.
void script(const std::vector<Fault>& faults);

// Standard streams in memory: input from these bytes, output and error kept.
// A console input hands out one line per read, as a terminal in line mode
// does, and takes byte 4 as Ctrl-D; console_out makes standard output a
// terminal too. Forgets what the streams kept before.
void streams_in_memory(const std::uint8_t* input, std::size_t size, bool console_in, bool console_out);
// The process's own standard streams (the default).
void streams_real();

// Sees every read of standard input in memory: at is where its bytes start
// in the input, len how many it would deliver. Returns how many it does
// deliver (at most len); a shortened console read leaves a Ctrl-D after it
// unread. streams_in_memory clears it.
using PieceHook = std::size_t (*)(std::size_t at, std::size_t len);
void set_piece_hook(PieceHook hook);

// What standard output and error took, in memory.
const std::string& out_bytes();
const std::string& err_bytes();
// The size of every write on a file or stream, in order, as asked (refused
// ones included), since the last script().
std::vector<std::size_t> write_sizes(const char* on);

// Runs body as a whole run in this process: the run's exit comes back here,
// and its status is returned (-1 when body returns by itself). An exit is
// thrown back here, through the frames of the run, which unwind as usual;
// an exit from the trap handler (a signal handler, which a throw must not
// leave) jumps back, over the frames of the arithmetic that trapped.
// Afterwards floating-point traps are off and their flags clear, and SIGFPE
// is as before the run. Outside run() an exit ends the process.
int run(void (*body)());

}  // namespace tw::os_memory
