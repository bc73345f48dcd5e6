// wgnuplot.exe of the Windows package: the program ends with the fixed
// command "wgnuplot.exe TWOPHMAP.plt", and this launcher, found first when
// its folder stands on PATH before gnuplot's own, runs gnuplot's console
// program on it, as the POSIX launcher (gnuplot/wgnuplot.exe) does there:
//
// - gnuplot.exe is the first one on PATH outside this launcher's folder,
//   else %ProgramFiles%\gnuplot\bin\gnuplot.exe;
// - the plot script is the working folder's TWOPHMAP.plt when there is one
//   (a user's own script wins), else the copy beside this launcher, so the
//   map is drawn from any folder;
// - first twophmap-points.exe, beside this launcher, reads TWOPHMAP.pts,
//   lists the points in TWOPHMAP.reg and leaves what the script draws; the
//   script is told that this run's points are ready (pts_present=1);
//   TWOPHMAP_WINDOW=0 or 1 is passed on as window=0 or 1.
//
// It waits for gnuplot and exits with its code. Without gnuplot it says so
// and exits with 1, so that the program's launch message follows.
// Fixed buffers only: a command line holds at most 32767 characters.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kLine = 32768;
char g_line[kLine];      // gnuplot's command line
char g_path[kLine];      // PATH
char g_gnuplot[kLine];   // gnuplot.exe found
char g_here[MAX_PATH];   // this launcher's folder
char g_script[MAX_PATH + 16];
char g_points[MAX_PATH + 32];
char g_points_line[MAX_PATH + 32];
char g_full_a[kLine];
char g_full_b[kLine];

bool is_file(const char* name) {
  DWORD a = GetFileAttributesA(name);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool exists(const char* name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }

// a + b into out (of cap bytes); false when it does not fit.
bool join(char* out, std::size_t cap, const char* a, const char* b) {
  std::size_t la = std::strlen(a), lb = std::strlen(b);
  if (la + lb + 1 > cap) return false;
  std::memmove(out, a, la);
  std::memcpy(out + la, b, lb + 1);
  return true;
}

// Whether two folders are the same, whatever their spelling: full paths,
// no trailing backslash, any case.
bool same_folder(const char* a, const char* b) {
  DWORD na = GetFullPathNameA(a, kLine, g_full_a, nullptr);
  DWORD nb = GetFullPathNameA(b, kLine, g_full_b, nullptr);
  if (na == 0 || na >= kLine || nb == 0 || nb >= kLine) return false;
  while (na > 1 && g_full_a[na - 1] == '\\') g_full_a[--na] = '\0';
  while (nb > 1 && g_full_b[nb - 1] == '\\') g_full_b[--nb] = '\0';
  return lstrcmpiA(g_full_a, g_full_b) == 0;
}

bool find_gnuplot() {
  DWORD n = GetEnvironmentVariableA("PATH", g_path, kLine);
  if (n > 0 && n < kLine) {
    char* p = g_path;
    while (*p) {
      char* end = std::strchr(p, ';');
      char* next = end ? end + 1 : p + std::strlen(p);
      if (end) *end = '\0';
      // An entry may stand in double quotes.
      if (*p == '"') {
        ++p;
        char* q = std::strchr(p, '"');
        if (q) *q = '\0';
      }
      if (*p && !same_folder(p, g_here) &&
          join(g_gnuplot, kLine, p, p[std::strlen(p) - 1] == '\\' ? "gnuplot.exe" : "\\gnuplot.exe") &&
          is_file(g_gnuplot))
        return true;
      p = next;
    }
  }
  char pf[MAX_PATH];
  n = GetEnvironmentVariableA("ProgramFiles", pf, sizeof pf);
  return n > 0 && n < sizeof pf && join(g_gnuplot, kLine, pf, "\\gnuplot\\bin\\gnuplot.exe") &&
         is_file(g_gnuplot);
}

// Appends one argument to the command line, quoted as the C runtime reads
// it back: backslashes doubled before a quote, quotes escaped.
bool append_arg(const char* arg) {
  std::size_t n = std::strlen(g_line);
  auto put = [&n](char c) {
    if (n + 1 >= kLine) return false;
    g_line[n++] = c;
    g_line[n] = '\0';
    return true;
  };
  if (n > 0 && !put(' ')) return false;
  if (!put('"')) return false;
  for (const char* p = arg;; ++p) {
    std::size_t slashes = 0;
    while (*p == '\\') ++p, ++slashes;
    std::size_t times = *p == '\0' ? 2 * slashes : *p == '"' ? 2 * slashes + 1 : slashes;
    for (std::size_t i = 0; i < times; ++i)
      if (!put('\\')) return false;
    if (*p == '\0') break;
    if (!put(*p)) return false;
  }
  return put('"');
}

// Runs a program with this launcher's standard streams and waits for it:
// its exit code, or -1 when it could not be started.
long run_waiting(const char* program, char* line) {
  STARTUPINFOA si;
  std::memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi;
  if (!CreateProcessA(program, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return -1;
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  return static_cast<long>(code);
}

// The operating points, when there are any (or an earlier run's drawing
// to empty): whether this run's are ready to draw.
bool read_points() {
  const bool pts = exists("TWOPHMAP.pts");
  if (!pts && !exists("TWOPHMAP.ptg")) return false;
  if (!join(g_points, sizeof g_points, g_here, "\\twophmap-points.exe") || !is_file(g_points)) {
    if (pts)
      std::fputs("wgnuplot.exe : twophmap-points.exe introuvable : carte sans les points de TWOPHMAP.pts.\n",
                 stderr);
    return false;
  }
  std::snprintf(g_points_line, sizeof g_points_line, "\"%s\"", g_points);
  return run_waiting(g_points, g_points_line) == 0 && pts;
}

}  // namespace

int main(int argc, char** argv) {
  DWORD n = GetModuleFileNameA(nullptr, g_here, sizeof g_here);
  if (n == 0 || n >= sizeof g_here) return 1;
  char* slash = std::strrchr(g_here, '\\');
  if (slash) *slash = '\0';

  if (!find_gnuplot()) {
    std::fputs("wgnuplot.exe : gnuplot.exe introuvable, ni dans le PATH ni dans "
               "%ProgramFiles%\\gnuplot\\bin : installez gnuplot pour Windows.\n",
               stderr);
    return 1;
  }

  char settings[64];
  std::snprintf(settings, sizeof settings, "pts_present=%d", read_points() ? 1 : 0);
  char window[4];
  n = GetEnvironmentVariableA("TWOPHMAP_WINDOW", window, sizeof window);
  if (n == 1 && (window[0] == '0' || window[0] == '1')) {
    std::size_t l = std::strlen(settings);
    std::snprintf(settings + l, sizeof settings - l, "; window=%c", window[0]);
  }

  bool ok = append_arg(g_gnuplot) && append_arg("-e") && append_arg(settings);
  if (argc == 2 && lstrcmpiA(argv[1], "TWOPHMAP.plt") == 0 && !exists("TWOPHMAP.plt") &&
      join(g_script, sizeof g_script, g_here, "\\TWOPHMAP.plt") && is_file(g_script)) {
    ok = ok && append_arg(g_script);
  } else {
    for (int i = 1; i < argc; ++i) ok = ok && append_arg(argv[i]);
  }
  if (!ok) {
    std::fputs("wgnuplot.exe : ligne de commande trop longue.\n", stderr);
    return 1;
  }

  const long code = run_waiting(g_gnuplot, g_line);
  if (code == -1) {
    std::fprintf(stderr, "wgnuplot.exe : impossible de lancer %s.\n", g_gnuplot);
    return 1;
  }
  return static_cast<int>(code);
}
