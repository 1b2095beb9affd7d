#!/usr/bin/env bash
# The layers' fence: platform <- kit/core <- kit/Windows, kit/model <- game.
# Fails, naming each line, when kit/core includes kit/Windows or kit/model,
# when the kit includes game code, or when SDL is included outside
# platform/sdl/.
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
if [ "$failed" -eq 0 ]; then echo "check-layers: the layers hold"; fi
exit "$failed"
