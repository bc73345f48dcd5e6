/*
 * Runs the program once, in a fixed order. It resets every module, opens the curve and plot units,
 * and reads the fluid set and then the map set through two menus. It takes the working quantities
 * from each set, writes the ranges, the constants and the five curves, closes both units and
 * launches the plot command. A launch result other than 0 is only reported on the console; the run
 * still ends with status 0.
 */
#include "driver/program.h"
#include "driver/params.h"
#include "map/curves.h"
#include "menu/lire.h"
#include "menu/reader.h"
#include "report/failure.h"
#include "io/fileio.h"
#include "os/os.h"
#include "plotfiles/plotfiles.h"
#include "plotfiles/runner.h"

namespace tw {

void run_program() {
  os::init();
  state_reset();
  fileio_reset();
  failure_reset();
  reader_reset();
  lire_reset();
  fp_watch();
  frame_push(nullptr, __FILE_NAME__, __LINE__);

  TW_AT();
  unit_open(kCurveUnit, "TWOPHMAP.out");
  TW_AT();
  unit_open(kPlotUnit, "TWOPHMAP.plp");

  ParamSet& fl = st.fluid;
  TW_AT();
  // The entry count goes through st.count before each menu call: 7 for the fluid set and 6 for the
  // map set, matching the labels filled by state_reset.
  st.count = 7;
  TW_AT();
  LIRE(fl.title, kTextLen, st.count, &fl.labels[0][0], kTextLen, fl.values, fl.desc, fl.desc_len);

  TW_AT();
  take_fluid(fl, st.fq);

  ParamSet& pm = st.params;
  TW_AT();
  st.count = 6;
  TW_AT();
  LIRE(pm.title, kTextLen, st.count, &pm.labels[0][0], kTextLen, pm.values, pm.desc, pm.desc_len);

  TW_AT();
  take_map(pm, st.grid);

  TW_AT();
  put_ranges(st.grid);
  TW_AT();
  map_constants_g_ld_u0(st.fq, st.k);
  TW_AT();
  // This call must stay after map_constants_g_ld_u0, which sets the g it uses.
  put_larg(st.fq, st.k);  // reads g
  TW_AT();
  map_constants_shared(st.fq, st.k, st.mix);

  TW_AT();
  curve_E(st.grid, st.k, st.mix);
  TW_AT();
  curve_G(st.fq, st.grid, st.k, st.mix, st.gm);  // the meeting points F and J read
  TW_AT();
  curve_F(st.grid, st.mix, st.gm);
  TW_AT();
  curve_H(st.fq, st.grid, st.k, st.mix, st.h);
  TW_AT();
  curve_J(st.grid, st.gm);

  TW_AT();
  unit_close(kCurveUnit);
  TW_AT();
  unit_close(kPlotUnit);

  TW_AT();
  int result = run_command("wgnuplot.exe TWOPHMAP.plt");
  TW_AT();
  // The result is written with the i3 edit, so a value outside -99 to 999 does not fit the field.
  if (result != 0) {
    const Item items[] = {it_int(result)};
    write_console(TW_FORMAT(kLaunchFailedFormat), items, 1);
  }
  frame_pop();
  end_run(0);
}

}  // namespace tw
