#!/usr/bin/env bash
# Installs the Debian 12 packages the build, tests and tools need. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ccache git
  juce-modules-source
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev
  libxinerama-dev libxcursor-dev libxcomposite-dev libxext-dev libxrender-dev libxtst-dev
  libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth clang-format
  # The framework finds fonts through fontconfig's folder list; DejaVu Sans and DejaVu Sans Mono
  # (regular and bold) are what its default sans-serif and monospaced typefaces resolve to.
  fontconfig fonts-dejavu-core
  python3-mido
  lv2-dev liblilv-dev lilv-utils jalv jackd2
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
  else
    SUDO=
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
