/*
 * Writes single records to two units: put_title, put_pair and put_separator write the curve data
 * file (unit 6), while put_ranges and put_larg write the plot settings file (unit 7). Every record
 * is one write_unit call that uses one of the header's named format texts. The grid, fluid and
 * constants come in as arguments, so the caller must fill them first.
 */
#include "plotfiles/plotfiles.h"

#include "fpmath/mathfn.h"
#include "io/fileio.h"
#include "report/failure.h"
#include "state/run_state.h"

namespace tw {

void put_title(char letter) {
  const Format* f;
  switch (letter) {
    case 'E': f = &TW_FORMAT(kTitleE); break;
    case 'G': f = &TW_FORMAT(kTitleG); break;
    case 'F': f = &TW_FORMAT(kTitleF); break;
    case 'H': f = &TW_FORMAT(kTitleH); break;
    default: f = &TW_FORMAT(kTitleJ); break;
  }
  write_unit(kCurveUnit, *f, nullptr, 0);
}

void put_pair(double ugs, double uls) {
  const Item items[] = {it_real(ugs), it_real(uls)};
  write_unit(kCurveUnit, TW_FORMAT(kPairFormat), items, 2);
}

void put_separator() { write_unit(kCurveUnit, TW_FORMAT(kSeparatorFormat), nullptr, 0); }

void put_ranges(const MapGrid& gr) {
  const Item x[] = {it_real(gr.UGSmin), it_real(gr.UGSmax)};
  write_unit(kPlotUnit, TW_FORMAT(kXRangeFormat), x, 2);
  const Item y[] = {it_real(gr.ULSmin), it_real(gr.ULSmax)};
  write_unit(kPlotUnit, TW_FORMAT(kYRangeFormat), y, 2);
}

void put_larg(const Fluid& fq, const MapConstants& k) {
  TW_AT();
  // larg=3 only when D² is strictly greater than 3.78·((rhoL - rhoG)·sigma/(rhoL²·g))^0.25; when
  // the two are equal, larg=1.
  Real left = sq(fq.D);
  TW_AT();
  Real t = fq.rhoL - fq.rhoG;
  t = t * fq.sigma;
  t = t / pw(fq.rhoL, 2.0);
  t = t / k.g;
  t = pw(t, 0.25);
  // The constant is single precision in the formula: 3.7799999713897705.
  Real right = t * static_cast<double>(3.78f);
  TW_AT();
  if (left > right)
    write_unit(kPlotUnit, TW_FORMAT(kLarg3Format), nullptr, 0);
  else
    write_unit(kPlotUnit, TW_FORMAT(kLarg1Format), nullptr, 0);
}

}  // namespace tw
