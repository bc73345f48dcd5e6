/* Runs one command in DIR with standard input from a file and standard
   output thrown away, and prints the child's CPU seconds (user + system)
   and peak resident set in kB. Written in C so that the peak is the
   command's own, not that of a larger parent it was forked from. */
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  pid_t pid;
  int status = 0;
  struct rusage ru;
  if (argc < 4) {
    fprintf(stderr, "usage: child_usage DIR INPUT COMMAND [ARG...]\n");
    return 2;
  }
  pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    int in = open(argv[2], O_RDONLY);
    int out = open("/dev/null", O_WRONLY);
    if (chdir(argv[1]) != 0 || in < 0 || out < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    execv(argv[3], argv + 3);
    _exit(127);
  }
  if (wait4(pid, &status, 0, &ru) < 0) return 1;
  printf("%.6f %ld %d\n",
         (double)ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 +
             (double)ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6,
         ru.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return 0;
}
