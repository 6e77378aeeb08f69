#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the card and the
# tests need and this machine lacks.
set -euo pipefail

packages=(
  cmake g++ make pkg-config git
  freeglut3-dev libglu1-mesa-dev libgl-dev libgl1-mesa-dri libx11-dev
  libopenal-dev libopenal1 libsndfile1-dev libvorbis-dev libogg-dev libglm-dev libpng-dev zlib1g-dev libdeflate-dev
  libgtest-dev libbenchmark-dev nlohmann-json3-dev
  xvfb xauth xdotool imagemagick x11-utils
  clang libclang-rt-14-dev valgrind sox
  ffmpeg libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  libegl-dev libegl-mesa0 libgbm1
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
