// The operating points of the working folder: reads TWOPHMAP.pts, lists
// every point with its flow pattern in TWOPHMAP.reg, shows the first lines
// and the counts on standard error, and leaves what gnuplot draws in
// TWOPHMAP.ptd (the points on the map) and TWOPHMAP.ptg (the counts, and
// the labels set one by one). Without TWOPHMAP.pts it writes nothing, but
// empties an earlier TWOPHMAP.ptg. Files are read and written in pieces of
// fixed size: any length of input costs the same memory.
#pragma once

namespace tw::points {

// 0 when TWOPHMAP.pts is missing or its points are ready to draw; 1 with a
// message when they cannot be drawn.
int run();

}  // namespace tw::points
