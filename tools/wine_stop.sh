# Sourced by the scripts that run Wine in a prefix of their own.
#
# wine_stop: ends every Wine process of $WINEPREFIX, the server and the
# programs it serves. wineboot leaves services running (winedevice.exe,
# services.exe, explorer.exe), and a program still starting when its server
# is killed starts a new server of its own: so kill, wait, and look again.

# wine_pids LINE: the Wine processes whose environment holds LINE, such as
# WINEPREFIX=/tmp/twophmap-wine.abc123/prefix.
wine_pids() {
  local f pid exe
  for f in /proc/[0-9]*/environ; do
    pid=${f#/proc/}
    pid=${pid%/environ}
    exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
    case $exe in *wine*) ;; *) continue ;; esac
    if tr '\0' '\n' <"$f" 2>/dev/null | grep -qxF -- "$1"; then echo "$pid"; fi
  done
}

wine_stop() {
  [ -n "${WINEPREFIX:-}" ] || return 0
  local i pids
  for i in 1 2 3 4 5 6 7 8 9 10; do
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    pids=$(wine_pids "WINEPREFIX=$WINEPREFIX")
    [ -z "$pids" ] && return 0
    sleep 0.3
  done
  echo "warning: Wine processes of $WINEPREFIX still running, killed: $(echo $pids)" >&2
  # shellcheck disable=SC2086
  kill -KILL $pids 2>/dev/null || true
}
