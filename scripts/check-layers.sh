#!/usr/bin/env bash
# The layers' fence: platform <- kit/core <- kit/Windows, kit/model <- game.
# Fails, naming each line, when kit/core includes kit/Windows or kit/model,
# when the kit includes game code, when SDL is included outside
# platform/sdl/, or when a game room includes one on its own floor or above
# (the floors below).
set -uo pipefail
cd "$(dirname "$0")/.."

sources() { git ls-files -- "$@" | grep -E '\.(cpp|h|inc)$'; }
failed=0
check() {
  local what=$1 pattern=$2
  shift 2
  local hits
  hits=$(sources "$@" | xargs -r grep -nE "$pattern" --)
  if [ -n "$hits" ]; then
    echo "check-layers: $what:" >&2
    echo "$hits" >&2
    failed=1
  fi
}

check "kit/core includes the layers above it" '^[[:space:]]*#[[:space:]]*include[[:space:]]*"kit/(Windows|model)' kit/core
check "the kit includes game code" '^[[:space:]]*#[[:space:]]*include[[:space:]]*"game/' kit
check "SDL is included outside platform/sdl" '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]SDL' \
  . ':!platform/sdl'
# The game's floors, bottom to top. A room includes its own headers and
# those of rooms on lower floors; an include of a room on its own floor or
# a higher one fails. creatures and multiplayer share a floor and so know
# nothing of each other; player stands above creatures. Since every include
# runs strictly downward, no circle of includes between game folders can
# form.
#   0 base         settings store, game clock, input bindings, drawing context, HUD gauges
#   1 landscape    the ground
#   2 objects      the object system and the kinds of world object
#   3 creatures    the creatures
#   3 multiplayer  the multiplayer game layer
#   4 player       the player controller and its vehicle
#   5 world        the world and its tick, levels, the camera
#   6 frontend     the pages
#   7 shell        entry, step, error boxes, the game flow, the display set-up
# scripts/layers-pending.txt lists the includes that still run upward
# ("file include-path" per line) until they become registrations; no other
# may be added.
game_floors() {
  local pending=scripts/layers-pending.txt
  sources game | xargs -r awk -v pending="$pending" '
    BEGIN {
      split("base:0 landscape:1 objects:2 creatures:3 multiplayer:3 player:4 world:5 frontend:6 shell:7", rooms, " ")
      for (i in rooms) { split(rooms[i], kv, ":"); floor[kv[1]] = kv[2] }
      while ((getline line < pending) > 0) if (line !~ /^#/ && line != "") allowed[line] = 1
    }
    FNR == 1 { split(FILENAME, part, "/"); room = part[2] }
    /^[[:space:]]*#[[:space:]]*include[[:space:]]*"game\// {
      match($0, /"game\/[^"]*"/)
      path = substr($0, RSTART + 1, RLENGTH - 2)
      split(path, target, "/")
      to = target[2]
      if (to == room) next
      if ((room in floor) && (to in floor) && floor[to] < floor[room]) next
      if ((FILENAME " " path) in allowed) next
      printf "%s:%d:%s\n", FILENAME, FNR, $0
    }' || echo "check-layers: the floors could not be read"
}

hits=$(game_floors)
if [ -n "$hits" ]; then
  echo "check-layers: a game room includes a room on its own floor or above:" >&2
  echo "$hits" >&2
  failed=1
fi
# A pending include that is gone leaves the list.
while read -r file path; do
  case "$file" in '' | '#'*) continue ;; esac
  if ! grep -qE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$path\"" -- "$file" 2>/dev/null; then
    echo "check-layers: scripts/layers-pending.txt lists an include that is gone: $file $path" >&2
    failed=1
  fi
done <scripts/layers-pending.txt
if [ "$failed" -eq 0 ]; then echo "check-layers: the layers hold"; fi
exit "$failed"
