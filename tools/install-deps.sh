#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with.
# Packages already installed are skipped, so a machine that has them all
# runs no apt-get at all.
set -euo pipefail

packages=(
  # toolchain and build
  build-essential cmake ninja-build ccache pkg-config git lld
  # command line of the program
  libcli11-dev
  clang-14 libclang-rt-14-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the random-play runner (tools/randomplay.py: the standard library only)
  python3
  # data, compression, script benchmarks
  zlib1g-dev libjpeg-dev libstb-dev fonts-dejavu-core fonts-vlgothic liblua5.4-dev lua5.4 lua5.1 luajit
  # Talmyr compiler generators (libfl-dev holds the C++ scanner's FlexLexer.h)
  bison flex libfl-dev
  # window, input, video (Mesa's GL/EGL and its software rasteriser)
  libsdl2-dev libepoxy-dev libegl-dev libgl-dev libegl1-mesa-dev libgl1-mesa-dri
  # sound
  libopenal-dev libsndfile1-dev
  # physics
  libbullet-dev
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
