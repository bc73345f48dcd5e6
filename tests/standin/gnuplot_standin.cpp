// A stand-in for gnuplot in tests: draws nothing, records how it was
// started, and exits with the status the test asks for.
//
// It appends to the file named by TW_STANDIN_LOG (gnuplot-standin.log in the
// working folder when unset), one "key=value" line each:
//   start            one per run, first
//   cwd=<folder>     the working folder
//   argc=<n>         then arg1=... argn=... (arg0 is left out: it differs
//                    between platforms)
//   env NAME=<value> for DISPLAY, WAYLAND_DISPLAY, LC_ALL, LANG and
//                    TWOPHMAP_WINDOW, or "env NAME unset"
//   end
// TW_STANDIN_EXIT sets the exit status (0 when unset).
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#ifdef _WIN32
#include <direct.h>
#define tw_getcwd _getcwd
#else
#include <unistd.h>
#define tw_getcwd getcwd
#endif

int main(int argc, char** argv) {
  const char* name = std::getenv("TW_STANDIN_LOG");
  std::FILE* log = std::fopen(name && *name ? name : "gnuplot-standin.log", "ab");
  if (!log) return 125;
  char cwd[4096];
  std::fprintf(log, "start\ncwd=%s\nargc=%d\n", tw_getcwd(cwd, sizeof cwd) ? cwd : "?", argc - 1);
  for (int i = 1; i < argc; ++i) std::fprintf(log, "arg%d=%s\n", i, argv[i]);
  for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "LC_ALL", "LANG", "TWOPHMAP_WINDOW"}) {
    const char* v = std::getenv(var);
    if (v)
      std::fprintf(log, "env %s=%s\n", var, v);
    else
      std::fprintf(log, "env %s unset\n", var);
  }
  std::fprintf(log, "end\n");
  if (std::fclose(log) != 0) return 125;
  const char* code = std::getenv("TW_STANDIN_EXIT");
  return code ? std::atoi(code) : 0;
}
