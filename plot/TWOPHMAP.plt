# Flow-pattern map of upward gas-liquid flow in a vertical tube, drawn from
# the files the program has just written: TWOPHMAP.plp (ranges and larg) and
# TWOPHMAP.out (blocks E, G, F, H, J, in that order, two empty lines apart).
# Always writes TWOPHMAP.png; shows a window too when window=1 (the launcher
# sets it on a desktop; the Windows gnuplot shows one by default).
# Operating points in TWOPHMAP.pts, when there are any, are marked with their
# flow pattern and listed in TWOPHMAP.reg.

set encoding utf8
if (!exists("window")) window = (strstrt(GPVAL_TERMINALS, " windows ") > 0)

data = "TWOPHMAP.out"
iE = 0; iG = 1; iF = 2; iH = 3; iJ = 4

# Where the curves meet, read back from the data, so that the region labels
# follow the map whatever the fluid, the tube and the ranges. Read before the
# ranges are set: stats leaves out the points outside them.
# One column at a time: two would fit a line and warn on short blocks.
stats data index iE using 1 nooutput
UGSE = STATS_max
stats data index iE using 2 nooutput
ULSE = STATS_max
stats data index iF using ($1 + $2) nooutput
UMT = STATS_mean
stats data index iG using 1 nooutput
UGSFG = STATS_min
stats data index iH using ($1 + $2) nooutput
UMH = STATS_mean
stats data index iH using 2 nooutput
ULSHE = STATS_max
stats data index iJ using 1 nooutput
UGSJ = STATS_min
# The bubble rise velocity back from the end of E (fraction 0.25).
U0 = (4.0 * UGSE - UMT) / 0.75**1.5

# Operating points from TWOPHMAP.pts, one a line: UGS and ULS in m/s, then
# an optional label. The POSIX launcher tells whether the file is there
# (pts_present). Elsewhere gnuplot has no quiet way to ask (reading a missing
# file warns), so the file is first opened for appending: that creates it
# empty when it is missing and leaves its contents alone.
pts = "TWOPHMAP.pts"
if (!exists("pts_present")) {
  set print pts append
  set print
  pts_present = 1
}
# Read byte by byte, so that line numbers, blanks and accents survive.
# splot, unlike plot and stats, reads an empty file without a warning once
# its ranges are fixed; the extra point keeps an unreadable file a warning
# rather than an error that would cost the map.
set xrange [0:1]; set yrange [0:1]; set zrange [0:1]
nbytes = 0; nlines = 1
if (pts_present) {
  set table $ptsread
  splot pts binary format="%uchar" using (nbytes = nbytes + 1, nlines = nlines + ($1 == 10), 0):(0):(0) with points, \
    "++" using (0):(0):(0) every ::0::0 with points
  unset table
}
array ptsline[nlines]
do for [k = 1:nlines] { ptsline[k] = "" }
if (nbytes > 0) {
  k = 1
  set table $ptsread
  splot pts binary format="%uchar" using ($1 == 10 ? (k = k + 1, 0) : (ptsline[k] = ptsline[k] . sprintf("%c", $1), 0)):(0):(0) with points, \
    "++" using (0):(0):(0) every ::0::0 with points
  unset table
}
undefine $ptsread
set autoscale x; set autoscale y; set autoscale z

# For each line: the point's velocities and label, or the message that says
# why the line was left out.
array ptsok[nlines]; array ptsx[nlines]; array ptsy[nlines]
array ptslab[nlines]; array ptsmsg[nlines]
npts = 0
isblank(c) = (c eq " " || c eq "\t" || c eq "\r")
isdigit(c) = (strlen(c) == 1 && strstrt("0123456789", c) > 0)
do for [k = 1:nlines] {
  ptsok[k] = 0; ptsx[k] = 0; ptsy[k] = 0; ptslab[k] = ""; ptsmsg[k] = ""
  s = ptsline[k]
  if (k == 1 && strstrt(s, "\357\273\277") == 1) { s = s[2:] }
  while (strlen(s) > 0 && isblank(s[1:1])) { s = s[2:] }
  while (strlen(s) > 0 && isblank(s[strlen(s):strlen(s)])) { s = s[1:strlen(s) - 1] }
  if (s ne "" && s[1:1] ne "#") {
    # Two numbers, then the label: the rest of the line.
    ok = 1
    do for [w = 1:2] {
      i = 1
      while (i <= strlen(s) && !isblank(s[i:i])) { i = i + 1 }
      tok = s[1:i - 1]
      s = s[i:]
      while (strlen(s) > 0 && isblank(s[1:1])) { s = s[2:] }
      # [+-] digits [. digits] [e [+-] digits], with a digit before the
      # exponent. Anything else (a decimal comma, a letter) is refused before
      # the text goes to eval.
      st = 0
      do for [j = 1:strlen(tok)] {
        c = tok[j:j]
        d = isdigit(c); sg = (c eq "+" || c eq "-"); dot = (c eq "."); ex = (c eq "e" || c eq "E")
        st = st == 0 ? (sg ? 1 : d ? 2 : dot ? 3 : -1) \
           : st == 1 ? (d ? 2 : dot ? 3 : -1) \
           : st == 2 ? (d ? 2 : dot ? 4 : ex ? 5 : -1) \
           : st == 3 ? (d ? 4 : -1) \
           : st == 4 ? (d ? 4 : ex ? 5 : -1) \
           : st == 5 ? (sg ? 6 : d ? 7 : -1) \
           : st == 6 ? (d ? 7 : -1) \
           : st == 7 ? (d ? 7 : -1) : -1
      }
      if (ok && (st == 2 || st == 4 || st == 7)) {
        # Always a real literal: "010" must not be read as octal.
        eval sprintf("v = %s%s", tok, st == 7 ? "" : "e0")
        if (!(v * 0 == 0)) { ok = 0 }
        if (w == 1) { ptsx[k] = v } else { ptsy[k] = v }
      } else {
        ok = 0
      }
    }
    if (!ok) {
      ptsmsg[k] = sprintf("TWOPHMAP.pts, ligne %d : ligne illisible, ignorée", k)
    } else {
      if (ptsx[k] <= 0 || ptsy[k] <= 0) {
        ptsmsg[k] = sprintf("TWOPHMAP.pts, ligne %d : vitesse nulle ou négative, point ignoré", k)
      } else {
        ptsok[k] = 1; ptslab[k] = s
        npts = npts + 1
      }
    }
    if (ptsmsg[k] ne "") { print ptsmsg[k] }
  }
}

load "TWOPHMAP.plp"
if (!exists("larg")) larg = 1

set logscale xy
set format x "10^{%L}"
set format y "10^{%L}"
set mxtics 10
set mytics 10
set linetype 100 lc rgb "#bdbdbd" lw 1 dt solid
set linetype 101 lc rgb "#e6e6e6" lw 1 dt solid
set grid xtics ytics mxtics mytics back lt 100, lt 101

# The ranges as the settings file gave them, in numbers we can place labels by.
set table $ranges
plot 1 notitle
unset table
xlo = GPVAL_X_MIN; xhi = GPVAL_X_MAX; ylo = GPVAL_Y_MIN; yhi = GPVAL_Y_MAX

# Geometric mean, the middle on a logarithmic axis; a short tube may give
# negative velocities, which have no place on the map.
gm(a, b) = (a > 0 && b > 0) ? sqrt(a * b) : (a > 0 ? a : (b > 0 ? b : 1.0))
clamp(v, lo, hi) = v < lo ? lo : (v > hi ? hi : v)
inx(x) = clamp(x, xlo * 1.3, xhi / 1.3)
iny(y) = clamp(y, ylo * 1.3, yhi / 1.3)
xE(y) = (U0 * 0.75**1.5 + y) / 3.0

yS = gm(ylo, ULSHE > ylo ? ULSHE : ylo * 10)
# Slug flow lies between E (or the left edge) and H; a short tube may leave
# it no room, and then churn reaches from the left.
xSL = larg == 3 ? xE(yS) : xlo
xSR = UMH - yS
slug = xSR > 1.5 * xSL
xS = gm(xSL, xSR)
xC = gm(slug ? xSR : xlo, UGSJ)
yB = gm(ylo, ULSE > ylo ? ULSE : ylo * 10)

tube = larg == 3 ? "tube large : écoulement à bulles possible" : "tube étroit : pas d'écoulement à bulles"
set title "Carte d'écoulement de Taitel et Dukler\n{/*0.8 écoulement ascendant gaz-liquide en tube vertical, " . tube . "}"
set xlabel "Vitesse superficielle du gaz U_{GS} (m/s)"
set ylabel "Vitesse superficielle du liquide U_{LS} (m/s)"

set label 1 "Bulles dispersées" at inx(gm(xlo, UGSFG)), iny(gm(UMT, yhi)) center front
if (slug) {
  set label 2 "Bouchons" at inx(xS), iny(yS) center front
}
set label 3 "Agité\n(churn)" at inx(xC), iny(yS) center front
set label 4 "Annulaire" at inx(gm(UGSJ, xhi)), iny(gm(ylo, yhi)) center front
if (larg == 3) {
  set label 5 "Bulles" at inx(gm(xlo, xE(yB))), iny(yB) center front
}

# The flow pattern of each operating point, decided from the boundaries
# recovered above, not from the samples: the first rule that holds wins.
xfrac(a, y) = ((1 - a)**1.5 * U0 + y) * (a / (1 - a))
pattern(x, y) = x >= UGSJ ? "annulaire" \
  : (x + y >= UMT && x < xfrac(0.52, y)) ? "bulles dispersées" \
  : (larg == 3 && x < xfrac(0.25, y)) ? "bulles" \
  : x + y < UMH ? "bouchons" : "agité"
between(v, a, b) = a <= b ? (v >= a && v <= b) : (v >= b && v <= a)
# Labels in the right part of the map go to the left of their point.
logpos(x) = (xlo > 0 && xhi > 0 && xlo != xhi) ? (log(x) - log(xlo)) / (log(xhi) - log(xlo)) : 0
if (nbytes > 0) {
  # One line a point: both velocities, the pattern (and «hors carte» for a
  # point outside the ranges, which is not drawn) padded to 29 characters,
  # then the label. Lines left out stay as # comments: on Windows gnuplot's
  # messages reach no console.
  array ptsreg[nlines]
  do for [k = 1:nlines] {
    ptsreg[k] = ptsmsg[k] eq "" ? "" : "# " . ptsmsg[k]
    if (ptsok[k]) {
      px = ptsx[k]; py = ptsy[k]; pp = pattern(px, py)
      on = between(px, xlo, xhi) && between(py, ylo, yhi)
      col = on ? pp : pp . ", hors carte"
      ptsreg[k] = sprintf("%14.6E%14.6E  ", px, py) . col
      if (ptslab[k] ne "") {
        ptsreg[k] = ptsreg[k] . "                               "[1:31 - strlen(col)] . ptslab[k]
      }
      if (on) {
        txt = ptslab[k] eq "" ? pp : ptslab[k] . " (" . pp . ")"
        if (logpos(px) > 0.7) {
          set label 100 + k txt at px, py right offset char -0.8, 0 point pt 7 ps 1.2 lc rgb "black" front noenhanced
        } else {
          set label 100 + k txt at px, py left offset char 0.8, 0 point pt 7 ps 1.2 lc rgb "black" front noenhanced
        }
      }
    }
  }
  set print "TWOPHMAP.reg"
  do for [k = 1:nlines] { if (ptsreg[k] ne "") { print ptsreg[k] } }
  set print
  if (npts > 0) {
    print "Points de fonctionnement (TWOPHMAP.reg) :"
    do for [k = 1:nlines] { if (ptsok[k]) { print ptsreg[k] } }
  }
}

set key outside below horizontal maxcols 3 Left reverse samplen 2.5 spacing 1.2 width 2 box lc rgb "#999999"

set style line 1 lc rgb "#1f77b4" lw 2.5
set style line 2 lc rgb "#d62728" lw 2.5
set style line 3 lc rgb "#2ca02c" lw 2.5
set style line 4 lc rgb "#9467bd" lw 2.5
set style line 5 lc rgb "#ff7f0e" lw 2.5

tE = "E : bulles → bouchons"
tG = "G : limite des bulles dispersées (α = 0,52)"
tF = "F : bulles dispersées (U_{GS}+U_{LS} = U_{MT})"
tH = "H : bouchons → agité"
tJ = "J : → annulaire"

# Narrow tube (larg=1): no bubbly flow, so no transition E.
if (larg == 3) {
  map = sprintf("plot data index %d using 1:2 with lines ls 1 title tE, ", iE)
} else {
  map = "plot "
}
map = map . sprintf("data index %d using 1:2 with lines ls 3 title tF, ", iF) \
          . sprintf("data index %d using 1:2 with lines ls 2 title tG, ", iG) \
          . sprintf("data index %d using 1:2 with lines ls 4 title tH, ", iH) \
          . sprintf("data index %d using 1:2 with lines ls 5 title tJ", iJ)

if (strstrt(GPVAL_TERMINALS, " pngcairo ") > 0) {
  set terminal pngcairo enhanced size 960,720 font "Sans,11"
} else {
  set terminal png enhanced size 960,720
}
set output "TWOPHMAP.png"
eval map
set output
print sprintf("TWOPHMAP.png : carte tracée (larg=%d)", larg)

if (window) {
  gui = ""
  do for [t in "windows qt wxt x11 aqua"] {
    if (gui eq "" && strstrt(GPVAL_TERMINALS, " " . t . " ") > 0) { gui = t }
  }
  if (gui ne "") {
    eval "set terminal " . gui . " enhanced size 960,720"
    eval map
    pause mouse close
  }
}
