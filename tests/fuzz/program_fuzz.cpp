// The whole dialogue and computation in one process. The first four bytes
// script one fault of the machine (which call, on what, the how-manyth,
// which error, once or for good, and how much of a refused write is taken),
// the console mode and old files; the rest answers both menus. Every run
// must end with status 0 or 1, one report exactly when the status is 1, the
// five blocks in order after a full run, and after a refusal only bytes that
// a run without it would have written, up to exactly what the system took.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/program.h"
#include "driver/params.h"
#include "menu/lire.h"
#include "menu/reader.h"
#include "report/failure.h"
#include "io/fileio.h"
#include "os/os_memory.h"
#include "tests/fuzz/whole_run.h"

namespace {

// A legal dense map is not a hang: more points per decade than this are
// left out, and so are minimum velocities of the map whose dry runs would
// step towards nothing for 10^8 passes (zero, negative, below 10^-30).
constexpr double kMaxPerDecade = 1000.0;

void check(bool ok) {
  if (!ok) std::abort();
}

// The menus alone, over the same bytes, to see the map parameters asked for.
void menus() {
  tw::state_reset();
  tw::fileio_reset();
  tw::failure_reset();
  tw::reader_reset();
  tw::lire_reset();
  tw::ParamSet& fl = tw::st.fluid;
  tw::st.count = 7;
  tw::LIRE(fl.title, tw::kTextLen, tw::st.count, &fl.labels[0][0], tw::kTextLen, fl.values, fl.desc,
           fl.desc_len);
  tw::ParamSet& pm = tw::st.params;
  tw::st.count = 6;
  tw::LIRE(pm.title, tw::kTextLen, tw::st.count, &pm.labels[0][0], tw::kTextLen, pm.values, pm.desc,
           pm.desc_len);
}

bool dense(const std::uint8_t* data, std::size_t size, bool console) {
  tw::os_memory::streams_in_memory(data, size, console, console);
  tw::os_memory::script({});
  tw::os_memory::run(menus);
  const double* v = tw::st.params.values;
  for (int i : {4, 5})
    if (!(v[i] >= -kMaxPerDecade && v[i] <= kMaxPerDecade)) return true;
  for (int i : {0, 2})
    if (!(v[i] > 1e-30)) return true;
  return false;
}

using twrun::Call;
using twrun::Fault;
using tw::os_memory::kStdErr;
using tw::os_memory::kStdIn;
using tw::os_memory::kStdOut;

// The launch is refused at once: no process is started.
const Fault kNoLaunch{Call::Run, nullptr, 1, ENOENT, true};

twrun::WholeRun run(const std::uint8_t* data, std::size_t size, const std::vector<Fault>& faults, bool console,
                    bool old_files) {
  std::vector<Fault> all = faults;
  all.push_back(kNoLaunch);
  return twrun::run_whole(data, size, all, console, old_files);
}

int count(const std::string& hay, const char* needle) {
  int k = 0;
  for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++k;
  return k;
}

bool prefix_of(const std::string& part, const std::string& whole) {
  return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

// A complete curve file: five blocks E, G, F, H, J, each a title, pair
// records of 28 characters and two empty records, every line ended by CR LF.
void check_curves(const std::string& bytes) {
  static const char kOrder[] = "EGFHJ";
  std::size_t at = 0;
  for (int b = 0; b < 5; ++b) {
    std::string title = std::string("Transtion ") + kOrder[b] + "\r\n";
    check(bytes.compare(at, title.size(), title) == 0);
    at += title.size();
    while (at < bytes.size() && bytes[at] != '\r') {
      check(at + 30 <= bytes.size() && bytes.compare(at + 28, 2, "\r\n") == 0);
      at += 30;
    }
    check(bytes.compare(at, 4, "\r\n\r\n") == 0);
    at += 4;
  }
  check(at == bytes.size());
}

void check_plot(const std::string& bytes) {
  check(bytes.rfind(" set xrange[", 0) == 0);
  check(bytes.find("\r\n set yrange[") != std::string::npos);
  check(bytes.size() > 11 && (bytes.compare(bytes.size() - 11, 11, "\r\n larg=1\r\n") == 0 ||
                              bytes.compare(bytes.size() - 11, 11, "\r\n larg=3\r\n") == 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  static const char* const kOn[8] = {twrun::kCurves, twrun::kPlot, kStdOut, kStdIn, kStdErr,
                                     nullptr, nullptr, nullptr};
  static const int kErrors[8] = {ENOSPC, EACCES, EIO, EROFS, EPIPE, EDQUOT, EISDIR, ENOENT};
  const bool console = data[0] & 1;
  const bool old_files = data[0] & 2;
  const int call = (data[0] >> 2) & 15;  // 8 and above: no fault
  const bool faulted = call < static_cast<int>(Call::Run);
  Fault fault{static_cast<Call>(faulted ? call : 0), kOn[data[1] & 7], 1 + data[2] % 64, kErrors[(data[1] >> 3) & 7],
              (data[0] & 64) != 0, static_cast<std::size_t>(data[3]) * 37};
  data += 4;
  size -= 4;
  if (dense(data, size, console)) return 0;

  std::vector<Fault> faults;
  if (faulted) faults.push_back(fault);
  const twrun::WholeRun r = run(data, size, faults, console, old_files);

  // A refused write to standard error may cut the report short.
  const bool err_refusable = faulted && fault.call == Call::Write && (fault.on == nullptr || fault.on == kStdErr);
  check(r.status == 0 || r.status == 1);
  if (err_refusable) {
    check(count(r.err, "run-time error ") <= 1);
  } else if (r.status == 1) {
    check(count(r.err, "run-time error ") == 1);
    check(r.err.rfind("\r\n", 0) == 0);
  } else {
    check(r.err.empty());
  }
  const bool stopped = count(r.out, "Retour DOS\r\n") > 0 && r.status == 0;
  const std::string old = old_files ? twrun::kOld : "";
  if (stopped) {
    // A stop in a menu writes nothing: old files stay as they were.
    check(r.curves == old && r.plot == old);
  }
  if (r.status == 0 && !stopped) {
    check_curves(r.curves);
    check_plot(r.plot);
  }

  // A refusal other than of a read leaves the dialogue as it was: up to it,
  // the files hold what a run without it wrote (or their old records).
  if (faulted && fault.call != Call::Read) {
    const twrun::WholeRun ref = run(data, size, {}, console, old_files);
    const std::vector<std::size_t> ref_curve_writes = tw::os_memory::write_sizes(twrun::kCurves);
    const std::vector<std::size_t> ref_out_writes = tw::os_memory::write_sizes(kStdOut);
    check(ref.status == r.status || r.status == 1);
    check(prefix_of(r.curves, ref.curves) || r.curves == old);
    check(prefix_of(r.plot, ref.plot) || r.plot == old);
    // A refused write on a named file or the console: exactly the bytes
    // the system took, and nothing after them.
    if (fault.call == Call::Write && (fault.on == twrun::kCurves || fault.on == kStdOut)) {
      const std::vector<std::size_t>& w = fault.on == kStdOut ? ref_out_writes : ref_curve_writes;
      const std::string& got = fault.on == kStdOut ? r.out : r.curves;
      const std::string& full = fault.on == kStdOut ? ref.out : ref.curves;
      // The room the fault leaves serves the nth write (once) or every
      // write from it on (for good); the first that does not fit is refused.
      std::size_t before = 0, room_for = 0;
      for (std::size_t k = 0; k < w.size(); ++k) {
        if (k + 1 < static_cast<std::size_t>(fault.nth)) before += w[k];
        else if (k + 1 == static_cast<std::size_t>(fault.nth) || fault.for_good) room_for += w[k];
      }
      if (fault.taken < room_for) {
        const std::size_t took = before + fault.taken;
        check(r.status == 1);
        check(got == full.substr(0, took));
        // A refusal after another failure is let go; before, it is the report.
        if (fault.on == kStdOut && ref.status == 0) check(r.err.find(": WRITE(CON)") != std::string::npos);
      } else {
        check(got == full);
      }
    }
  }
  return 0;
}
