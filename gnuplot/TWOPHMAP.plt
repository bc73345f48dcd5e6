# Flow-pattern map of upward gas-liquid flow in a vertical tube, drawn from
# the files the program has just written: TWOPHMAP.plp (ranges and larg) and
# TWOPHMAP.out (blocks E, G, F, H, J, in that order, two empty lines apart).
# Always writes TWOPHMAP.png and its vector copy TWOPHMAP.svg; shows a window
# too when window=1 (the launcher sets it on a desktop; the Windows gnuplot
# shows one by default).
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
# an optional label. The launchers (POSIX and Windows) tell whether the
# file is there (pts_present). Run without them, gnuplot has no quiet way to
# ask (reading a missing file warns), so the file is first opened for
# appending: that creates it empty when it is missing and leaves its
# contents alone.
pts = "TWOPHMAP.pts"
if (!exists("pts_present")) {
  set print pts append
  set print
  pts_present = 1
}
# The work is done line by line inside plot commands, which gnuplot parses
# once, rather than in loops, which it parses again at every turn: a few
# thousand points then cost a fraction of a second.
#
# First the number of lines that are not blank, as gnuplot's data reader
# counts them; it cannot give the lines themselves (it cuts them at a
# quote). These reading passes are splots, which read an empty file
# without a warning once their ranges are fixed, and their table goes to
# TWOPHMAP.svg, which the map's vector copy replaces below (a table in
# memory would cost time in the square of the lines). The extra point
# keeps an unreadable file a warning, never an error that would cost the
# map.
set xrange [0:1]; set yrange [0:1]; set zrange [0:1]
set datafile separator "\001"
set datafile commentschars ""
nrows = 0
if (pts_present) {
  set table "TWOPHMAP.svg"
  splot pts using (nrows = nrows + 1, 0):(0):(0) with points, \
    "++" using (0):(0):(0) every ::0::0 with points
  unset table
}
# Then each of those lines byte by byte, with its line number, read four
# bytes at a time (a third of the time of one at a time), then the last few
# bytes. A line is blank when it holds only blanks, as for the data reader.
npl = nrows > 0 ? nrows : 1
array ptsline[npl]; array ptsno[npl]
# Each line is kept without the blanks at its ends and, the first, without
# a byte-order mark. Lines are counted past the arrays' end: the data reader
# garbles lines that hold a NUL byte, so its count may fall short, and then
# the file is read again into larger arrays. NUL bytes are dropped.
nobom(s) = strstrt(s, "\357\273\277") == 1 ? s[2:] : s
ptseol(d) = (pt_t = trim(ptsn == 1 ? nobom(ptscur) : ptscur), \
             pt_t ne "" ? (ptsall = ptsall + 1, ptsall <= npl ? (ptsline[ptsall] = pt_t, ptsno[ptsall] = ptsn) : 0) : 0, \
             ptsn = ptsn + 1, ptscur = "", 0)
ptsbyte(c) = c == 10 ? ptseol(0) : c == 0 ? 0 : (ptscur = ptscur . sprintf("%c", c), 0)
# Four bytes with no line end and no NUL are added at once.
ptsword(v) = (ptswords = ptswords + 1, pt_0 = int(v) % 256, pt_1 = int(v / 256) % 256, \
  pt_2 = int(v / 65536) % 256, pt_3 = int(v / 16777216), \
  (pt_0 == 10 || pt_1 == 10 || pt_2 == 10 || pt_3 == 10 || pt_0 == 0 || pt_1 == 0 || pt_2 == 0 || pt_3 == 0) \
  ? (ptsbyte(pt_0), ptsbyte(pt_1), ptsbyte(pt_2), ptsbyte(pt_3)) \
  : (ptscur = ptscur . sprintf("%c%c%c%c", pt_0, pt_1, pt_2, pt_3), 0))
ptsall = 0
do for [pass = 1:2] {
  if (nrows > 0 && (pass == 1 || ptsall > npl)) {
    if (pass == 2) { npl = ptsall; array ptsline[npl]; array ptsno[npl] }
    ptsall = 0; ptsn = 1; ptscur = ""; ptswords = 0
    set table "TWOPHMAP.svg"
    splot pts binary format="%uint32" endian=little using (ptsword($1)):(0):(0) with points, \
      "++" using (0):(0):(0) every ::0::0 with points
    splot pts binary format="%uchar" skip=4 * ptswords using (ptsbyte($1)):(0):(0) with points, \
      "++" using (0):(0):(0) every ::0::0 with points
    unset table
    # The last line may have no line end.
    dummy = ptseol(0)
  }
}
nrows = ptsall
do for [k = nrows + 1:npl] { ptsline[k] = ""; ptsno[k] = 0 }
set datafile separator whitespace
set datafile commentschars "#!"
set autoscale x; set autoscale y; set autoscale z

# Each line taken apart: "#labels=off" or "=on" (any case, blanks around "=") chooses whether the
# labels are drawn, any other line starting with # is a comment; otherwise
# two numbers and the label, the rest of the line.
minpos(a, b) = a == 0 ? b : (b == 0 || a < b ? a : b)
blankat(s) = minpos(minpos(strstrt(s, " "), strstrt(s, "\t")), strstrt(s, "\r"))
# [+-] digits [. digits] or [+-] . digits, then [eE [+-] digits]: anything
# else (a decimal comma, a letter, inf, nan) is refused before the text is
# read as a number. Halves are checked in turn, so that a long token costs
# no deep recursion.
ptspairs = "|0|1|2|3|4|5|6|7|8|9|"
do for [k = 0:99] { ptspairs = ptspairs . sprintf("%02d|", k) }
digits(s) = strlen(s) <= 2 ? strstrt(ptspairs, "|" . s . "|") > 0 && s ne "" \
  : (digits(s[1:strlen(s) / 2]) && digits(s[strlen(s) / 2 + 1:]))
digits0(s) = s eq "" || digits(s)
unsign(t) = (t[1:1] eq "+" || t[1:1] eq "-") ? t[2:] : t
mantd(m, d) = d == 0 ? digits(m) : (strlen(m) > 1 && digits0(m[1:d - 1]) && digits0(m[d + 1:]))
mantok(m) = mantd(m, strstrt(m, "."))
numep(u, p) = p == 0 ? mantok(u) : (mantok(u[1:p - 1]) && digits(unsign(u[p + 1:])))
numok(t) = (pt_u = unsign(t), numep(pt_u, minpos(strstrt(pt_u, "e"), strstrt(pt_u, "E"))))
upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"; lower = "abcdefghijklmnopqrstuvwxyz"
ieq(a, b) = strlen(a) != strlen(b) ? 0 : strlen(a) == 0 ? 1 \
  : ((a[1:1] eq b[1:1] || (strstrt(lower, b[1:1]) > 0 && a[1:1] eq upper[strstrt(lower, b[1:1]):strstrt(lower, b[1:1])])) && ieq(a[2:], b[2:]))
# -1 for a comment, 0 for labels=off, 1 for labels=on.
ptsdir2(t, p) = p == 0 || blankat(t) == 1 || !ieq(trim(t[1:p - 1]), "labels") ? -1 \
  : ieq(trim(t[p + 1:]), "off") ? 0 : ieq(trim(t[p + 1:]), "on") ? 1 : -1
ptsdir(s) = ptsdir2(s[2:], strstrt(s[2:], "="))
# What each line is: 0 nothing (blank or comment), 1 a point to read,
# 2 unreadable. The numbers of a point then go through the data reader,
# which reads them as the C library does ("010" is ten); pt_ names hold a
# line's pieces while it is taken apart.
ptslabels = 1
array ptskind[npl]; array ptslab[npl]
ptsnums(j) = (pt_s = ptsline[j], ptslab[j] = "", \
  pt_s eq "" ? (ptskind[j] = 0) \
  : pt_s[1:1] eq "#" ? (ptskind[j] = 0, pt_d = ptsdir(pt_s), pt_d >= 0 ? (ptslabels = pt_d) : 0) \
  : (pt_p = blankat(pt_s), pt_a = pt_p == 0 ? pt_s : pt_s[1:pt_p - 1], pt_r = pt_p == 0 ? "" : trim(pt_s[pt_p:]), \
     pt_p = blankat(pt_r), pt_b = pt_p == 0 ? pt_r : pt_r[1:pt_p - 1], \
     numok(pt_a) && numok(pt_b) ? (ptskind[j] = 1, ptslab[j] = pt_p == 0 ? "" : trim(pt_r[pt_p:])) : (ptskind[j] = 2)), \
  ptskind[j] == 1 ? pt_a . " " . pt_b : "0 0")
array ptsx[npl]; array ptsy[npl]
if (nrows > 0) {
  # Through TWOPHMAP.svg again: a table in memory grows in the square of
  # its lines.
  set table "TWOPHMAP.svg"
  plot ptsline using (ptsnums(int($1))) with table
  unset table
  set table $ptsread
  plot "TWOPHMAP.svg" using (ptsx[int($0) + 1] = $1, ptsy[int($0) + 1] = $2, 0):(0) with table if (0)
  unset table
  undefine $ptsread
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
between(v, a, b) = a <= b ? (v >= a && v <= b) : (v >= b && v <= a)
# Patterns by number, with the colour of their markers (none of the curves').
array ptsname[5] = ["bulles dispersées", "bulles", "bouchons", "agité", "annulaire"]
array ptscolour[5] = ["#17becf", "#8c564b", "#e377c2", "#000000", "#bcbd22"]
array ptsrgbnum[5] = [0x17becf, 0x8c564b, 0xe377c2, 0x000000, 0xbcbd22]
patnum(x, y) = x >= UGSJ ? 5 \
  : (x + y >= UMT && x < xfrac(0.52, y)) ? 1 \
  : (larg == 3 && x < xfrac(0.25, y)) ? 2 \
  : x + y < UMH ? 3 : 4
pattern(x, y) = ptsname[patnum(x, y)]
# Labels in the right part of the map go to the left of their point.
logpos(x) = (xlo > 0 && xhi > 0 && xlo != xhi) ? (log(x) - log(xlo)) / (log(xhi) - log(xlo)) : 0

# Each line's state: 0 nothing, 1 unreadable, 2 a zero or negative
# velocity, 3 a point (on the map or not).
finite(v) = v * 0 == 0
ptsstate(j) = ptskind[j] == 0 ? 0 \
  : (ptskind[j] == 2 || !finite(ptsx[j]) || !finite(ptsy[j])) ? 1 \
  : (ptsx[j] <= 0 || ptsy[j] <= 0) ? 2 : 3
array ptsst[npl]; array ptspat[npl]; array ptson[npl]; array ptsrgb[npl]
# 1 a label to the right of its point, 2 to the left (in the right part of
# the map), 3 and 4 the same for a label with a double quote, which a plot
# of labels would cut short; 0 none.
array ptsside[npl]
array ptscount[5] = [0, 0, 0, 0, 0]
npts = 0; nbad = 0
array ptssides[4] = [0, 0, 0, 0]
# TWOPHMAP.reg's lines in blocks of a hundred, which are printed at once
# (a loop turn a line would cost more than the rest of the list).
nreg = 0
array ptsregs[npl / 100 + 1]
# The first ten of each, for the console.
array firstpts[10]; array firstbad[10]
ptseval(j) = (ptsst[j] = ptsstate(j), ptspat[j] = 0, ptson[j] = 0, ptsside[j] = 0, \
  ptsst[j] == 3 ? (npts = npts + 1, npts <= 10 ? (firstpts[npts] = j) : 0, \
                   ptspat[j] = patnum(ptsx[j], ptsy[j]), ptsrgb[j] = ptsrgbnum[ptspat[j]], \
                   ptson[j] = between(ptsx[j], xlo, xhi) && between(ptsy[j], ylo, yhi), \
                   ptson[j] ? (ptscount[ptspat[j]] = ptscount[ptspat[j]] + 1, \
                               ptsside[j] = ptslab[j] eq "" ? 0 : logpos(ptsx[j]) > 0.7 ? 2 : 1, \
                               ptsside[j] > 0 && strstrt(ptslab[j], "\"") > 0 ? (ptsside[j] = ptsside[j] + 2) : 0, \
                               ptsside[j] > 0 ? (ptssides[ptsside[j]] = ptssides[ptsside[j]] + 1) : 0) : 0) \
  : ptsst[j] > 0 ? (nbad = nbad + 1, nbad <= 10 ? (firstbad[nbad] = j) : 0) : 0, \
  ptsst[j] > 0 ? (nreg = nreg + 1, pt_c = (nreg - 1) / 100 + 1, \
                  ptsregs[pt_c] = (nreg - 1) % 100 == 0 ? ptsreg(j) : ptsregs[pt_c] . "\n" . ptsreg(j)) : 0, 0)
ptsmsg(j) = sprintf("TWOPHMAP.pts, ligne %d : ", ptsno[j]) \
  . (ptsst[j] == 1 ? "ligne illisible, ignorée" : "vitesse nulle ou négative, point ignoré")
# One line a point: both velocities, the pattern (and «hors carte» for a
# point outside the ranges, which is not drawn) padded to 29 characters,
# then the label. Lines left out stay as # comments: on Windows gnuplot's
# messages reach no console.
ptspad = "                               "
ptscol(j) = ptsname[ptspat[j]] . (ptson[j] ? "" : ", hors carte")
ptsreg(j) = ptsst[j] < 3 ? "# " . ptsmsg(j) \
  : sprintf("%14.6E%14.6E  ", ptsx[j], ptsy[j]) . ptscol(j) \
    . (ptslab[j] eq "" ? "" : ptspad[1:31 - strlen(ptscol(j))] . ptslab[j])
if (nrows > 0) {
  set table $ptsread
  plot ptsline using (ptseval(int($1))):(0) with table if (0)
  unset table
  undefine $ptsread
  set print "TWOPHMAP.reg"
  do for [c = 1:(nreg + 99) / 100] { print ptsregs[c] }
  set print
  # The console gets the first lines and the counts; TWOPHMAP.reg has all.
  do for [k = 1:(nbad < 10 ? nbad : 10)] { print ptsmsg(firstbad[k]) }
  if (nbad > 10) {
    print sprintf("TWOPHMAP.pts : %d lignes ignorées en tout, toutes notées dans TWOPHMAP.reg", nbad)
  }
  if (npts > 0) {
    print sprintf("Points de fonctionnement (TWOPHMAP.reg) : %d", npts)
    do for [k = 1:(npts < 10 ? npts : 10)] { print ptsreg(firstpts[k]) }
    if (npts > 10) { print sprintf("... et %d autres, tous dans TWOPHMAP.reg", npts - 10) }
  }
}

# The points on the map: markers coloured by pattern, the patterns in the
# legend, and the labels unless a line "#labels=off" turned them off.
# One plot of all the markers, each in its pattern's colour, and an entry
# in the legend for each pattern that has a point on the map.
ptsplot = ""
if (nrows > 0 && ptscount[1] + ptscount[2] + ptscount[3] + ptscount[4] + ptscount[5] > 0) {
  ptsplot = ", ptsx using (ptson[int($1)] ? ptsx[int($1)] : NaN):(ptsy[int($1)]):(ptsrgb[int($1)]) with points pt 7 ps 1 lc rgb variable notitle"
  do for [p = 1:5] {
    if (ptscount[p] > 0) {
      ptsplot = ptsplot . sprintf(", keyentry with points pt 7 ps 1 lc rgb \"%s\" title \"%s\"", ptscolour[p], ptsname[p])
    }
  }
}
# gnuplot 5.4 crashes on a plot of labels that are all left out: a side
# is drawn only when it has one. Labels with a double quote are set one by
# one.
if (ptslabels) {
  do for [side = 1:2] {
    if (ptssides[side] > 0) {
      ptsplot = ptsplot . sprintf(", ptsx using (ptsside[int($1)] == %d ? ptsx[int($1)] : NaN):(ptsy[int($1)]):(ptslab[int($1)]) with labels %s offset char %s, 0 noenhanced tc rgb \"black\" notitle", \
        side, side == 1 ? "left" : "right", side == 1 ? "0.8" : "-0.8")
    }
  }
  if (ptssides[3] + ptssides[4] > 0) {
    do for [j = 1:nrows] {
      if (ptsside[j] == 3) {
        set label 100 + j ptslab[j] at ptsx[j], ptsy[j] left offset char 0.8, 0 noenhanced tc rgb "black"
      }
      if (ptsside[j] == 4) {
        set label 100 + j ptslab[j] at ptsx[j], ptsy[j] right offset char -0.8, 0 noenhanced tc rgb "black"
      }
    }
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
          . sprintf("data index %d using 1:2 with lines ls 5 title tJ", iJ) . ptsplot

if (strstrt(GPVAL_TERMINALS, " pngcairo ") > 0) {
  set terminal pngcairo enhanced size 960,720 font "Sans,11"
} else {
  set terminal png enhanced size 960,720
}
set output "TWOPHMAP.png"
eval map
set output
print sprintf("TWOPHMAP.png : carte tracée (larg=%d)", larg)
# The same map as a vector drawing, for reports (it scales without blur);
# "mouse standalone" also records the axes' ranges in it.
set terminal svg enhanced size 960,720 font "Sans,11" mouse standalone
set output "TWOPHMAP.svg"
eval map
set output
print "TWOPHMAP.svg : la même carte, en dessin vectoriel"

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
