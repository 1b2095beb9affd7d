#!/usr/bin/env bash
# Installs the Debian packages the build needs. As root it installs what is
# missing; otherwise it prints the exact command and fails. With the
# argument "fuzz" it adds what the fuzz build needs: libFuzzer.
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config make
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-mixer-dev libx11-dev libpng-dev zlib1g-dev libenet-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libfreetype-dev fonts-dejavu-core
  xvfb xauth imagemagick xdotool
  clang clang-format
  libegl-dev libgl-dev libopengl-dev libgl1-mesa-dri
)
if [ "${1:-}" = fuzz ]; then packages+=(libclang-rt-dev); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
