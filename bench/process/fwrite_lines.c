/* The floor for the dense map: N lines of 30 bytes written with one
   fwrite each from memory, as a plain C program would write them. */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  static const char line[] = "  1.000000E-03  2.000000E-03\r\n";
  long n;
  long i;
  FILE* f;
  if (argc != 3) {
    fprintf(stderr, "usage: fwrite_lines LINES FILE\n");
    return 2;
  }
  n = atol(argv[1]);
  f = fopen(argv[2], "wb");
  if (f == NULL) return 1;
  for (i = 0; i < n; ++i) fwrite(line, 1, 30, f);
  return fclose(f) == 0 ? 0 : 1;
}
