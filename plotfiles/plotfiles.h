// The records of the curve data file (unit 6) and the plot settings file (unit 7).
#pragma once

#include "state/run_state.h"

namespace tw {

inline constexpr int kCurveUnit = 6;
inline constexpr int kPlotUnit = 7;

// The records' format texts, named so that the tests write with these very
// texts rather than copies of them.
inline constexpr char kTitleE[] = "('Transtion E')";
inline constexpr char kTitleG[] = "('Transtion G')";
inline constexpr char kTitleF[] = "('Transtion F')";
inline constexpr char kTitleH[] = "('Transtion H')";
inline constexpr char kTitleJ[] = "('Transtion J')";
inline constexpr char kPairFormat[] = "(1p2e14.6)";
inline constexpr char kSeparatorFormat[] = "(/)";
inline constexpr char kXRangeFormat[] = "(' set xrange[',1pE10.3,':',1pE10.3,']')";
inline constexpr char kYRangeFormat[] = "(' set yrange[',1pE10.3,':',1pE10.3,']')";
inline constexpr char kLarg1Format[] = "(' larg=1')";
inline constexpr char kLarg3Format[] = "(' larg=3')";

void put_title(char letter);  // "Transtion X"
void put_pair(double ugs, double uls);
void put_separator();
// The xrange and yrange records.
void put_ranges(const MapGrid& gr);
// The larg test and its record; reads g, so after the first map constants.
void put_larg(const Fluid& fq, const MapConstants& k);

}  // namespace tw
