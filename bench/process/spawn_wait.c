/* The floor for a default run: start the interpreter named by COMSPEC with
   "/c" and the plot command, as the program does, and wait for it. */
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

extern char** environ;

int main(void) {
  const char* interpreter = getenv("COMSPEC");
  char* argv[4];
  pid_t pid;
  int status = 0;
  if (interpreter == NULL) return 2;
  argv[0] = (char*)interpreter;
  argv[1] = (char*)"/c";
  argv[2] = (char*)"wgnuplot.exe TWOPHMAP.plt";
  argv[3] = NULL;
  if (posix_spawn(&pid, interpreter, NULL, NULL, argv, environ) != 0) return 1;
  if (waitpid(pid, &status, 0) < 0) return 1;
  return 0;
}
