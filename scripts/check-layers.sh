#!/usr/bin/env bash
# The layers' fence: platform <- kit/core <- kit/Windows, kit/model <- game.
# Fails, naming each line, when kit/core includes kit/Windows or kit/model,
# when the kit includes game code, when SDL is included outside
# platform/sdl/, or when a game room includes one on its own floor or above
# (the floors below); and, naming the libraries, when the build's library
# graph holds a cycle or a game room's library links one on its own floor or
# above (a throwaway configure in a temporary folder, so CMake and what the
# build finds must be there).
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
# those of rooms on lower floors, and its library links only the libraries
# of rooms on lower floors; an include or a link of a room on its own floor
# or a higher one fails. Rooms that share a floor (landscape and sound,
# creatures and multiplayer) know nothing of each other; player stands above
# creatures. A folder of game/ that is named here on no floor fails too.
# Since every include runs strictly downward, no circle of includes between
# game folders can form.
#   0 base         settings store, game clock, input bindings, drawing context, HUD gauges,
#                  display set-up, error boxes, menus
#   1 landscape    the ground
#   1 sound        the sound-effect instances and the world's positional sound
#   2 resources    the game's resource types
#   3 objects      the object system: handles, templates, base classes, the manager
#   4 navigation   AI targets, path nodes, rays
#   5 effects      particle kinds, jets, trails, lights, small bodies
#   6 ordnance     projectiles, shells, charges, dispensers, loose bodies
#   7 machines     the level's machines: stations, exits, pickups, triggers, races ...
#   8 creatures    the creatures
#   8 multiplayer  the multiplayer game layer
#   9 player       the player controller, its vehicle and panels, the radar
#  10 world        the world and its tick, levels, the camera
#  11 frontend     the game flow and the pages
#  12 shell        entry, per-frame step
floors="base:0 landscape:1 sound:1 resources:2 objects:3 navigation:4 effects:5 ordnance:6 machines:7 creatures:8 multiplayer:8 player:9 world:10 frontend:11 shell:12"
game_floors() {
  sources game | xargs -r awk -v floors="$floors" '
    BEGIN {
      split(floors, rooms, " ")
      for (i in rooms) { split(rooms[i], kv, ":"); floor[kv[1]] = kv[2] }
    }
    FNR == 1 { split(FILENAME, part, "/"); room = part[2] }
    /^[[:space:]]*#[[:space:]]*include[[:space:]]*"game\// {
      match($0, /"game\/[^"]*"/)
      path = substr($0, RSTART + 1, RLENGTH - 2)
      split(path, target, "/")
      to = target[2]
      if (to == room) next
      if ((room in floor) && (to in floor) && floor[to] < floor[room]) next
      printf "%s:%d:%s\n", FILENAME, FNR, $0
    }' || echo "check-layers: the floors could not be read"
}

hits=$(game_floors)
if [ -n "$hits" ]; then
  echo "check-layers: a game room includes a room on its own floor or above:" >&2
  echo "$hits" >&2
  failed=1
fi

# The libraries as CMake links them (its graphviz output: "nodeN" [ label =
# "name" ... ] and "nodeN" -> "nodeM" lines). A game room's library linking
# one of its own floor or above is named; every edge goes to tsort, which
# names the targets of a cycle.
library_graph() {
  local dir status=0
  dir=$(mktemp -d) || return 1
  if ! cmake -S . -B "$dir/build" --graphviz="$dir/libs.dot" >"$dir/cmake.log" 2>&1; then
    echo "check-layers: the build's library graph could not be made; cmake says:" >&2
    tail -n 20 "$dir/cmake.log" >&2
    rm -rf "$dir"
    return 1
  fi
  local upward
  upward=$(awk -v floors="$floors" -v edges="$dir/edges" -v names="$dir/names" '
    BEGIN {
      split(floors, rooms, " ")
      for (i in rooms) { split(rooms[i], kv, ":"); floor["game_" kv[1]] = kv[2] }
    }
    /^[[:space:]]*"node[0-9]+" \[ label = "/ {
      split($0, q, "\"")
      label[q[2]] = q[4]
      print q[2], q[4] > names
    }
    /^[[:space:]]*"node[0-9]+" -> "node[0-9]+"/ {
      split($0, q, "\"")
      print q[2], q[4] > edges
      from = label[q[2]]; to = label[q[4]]
      if ((from in floor) && (to in floor) && floor[to] >= floor[from]) print from " links " to
    }' "$dir/libs.dot")
  if [ ! -s "$dir/edges" ]; then
    echo "check-layers: the build's library graph holds no links" >&2
    status=1
  fi
  if [ -n "$upward" ]; then
    echo "check-layers: a game room's library links one on its own floor or above:" >&2
    echo "$upward" >&2
    status=1
  fi
  if ! tsort "$dir/edges" >/dev/null 2>"$dir/loop"; then
    echo "check-layers: the build's libraries link in a cycle:" >&2
    awk 'NR == FNR { name[$1] = $2; next } { sub(/^tsort: /, ""); if ($1 in name) print "  " name[$1] }' \
      "$dir/names" "$dir/loop" >&2
    status=1
  fi
  rm -rf "$dir"
  return "$status"
}

library_graph || failed=1
if [ "$failed" -eq 0 ]; then echo "check-layers: the layers hold"; fi
exit "$failed"
