#!/usr/bin/env bash
# The processor time a still menu takes under SDL: starts the game (default
# build/release/game/zoltaric) in a fresh user folder, lets its first page
# settle for 3 s, then measures its user and system time over 10 s and
# prints it as a share of one core. Fails when that is a third of a core or
# more. Without a display it runs itself under xvfb-run.
#
#   bash scripts/menu-cpu.sh [EXECUTABLE]
set -euo pipefail
game=${1:-build/release/game/zoltaric}
settle=${MENU_CPU_SETTLE:-3}
seconds=${MENU_CPU_SECONDS:-10}
if [ ! -x "$game" ]; then
  echo "menu-cpu: no game at $game (make game builds it)" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ]; then
  if ! command -v xvfb-run >/dev/null; then
    echo "menu-cpu: no display and no xvfb-run (install xvfb)" >&2
    exit 1
  fi
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state \
  ZOLTARIC_PLATFORM=sdl ZOLTARIC_NO_BOX=1 "$game" >"$home/out.txt" 2>&1 &
pid=$!
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
sleep "$settle"
if ! kill -0 "$pid" 2>/dev/null; then
  echo "menu-cpu: the game ended before it was measured:" >&2
  cat "$home/out.txt" >&2
  exit 1
fi
before=$(ticks)
sleep "$seconds"
after=$(ticks)
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
hz=$(getconf CLK_TCK)
share=$(awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * t / hz / s }')
echo "menu-cpu: a still menu took ${share} % of a core over ${seconds} s (the game ended with $status on SIGTERM)"
awk -v p="$share" 'BEGIN { exit !(p < 100 / 3) }' || {
  echo "menu-cpu: that is a third of a core or more" >&2
  exit 1
}
