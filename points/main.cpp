// twophmap-points: the launchers run it in the working folder before
// gnuplot draws the map (see points_run.h).
#include "os/os.h"
#include "points/points_run.h"

int main() {
  tw::os::init();
  return tw::points::run();
}
