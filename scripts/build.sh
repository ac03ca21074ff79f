#!/usr/bin/env bash
# Installs what is missing, builds the release plug-in and installs the VST3 bundle into ~/.vst3.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

build=${RUDIKO_BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$jobs" --target Rudiko_VST3

bundle="$build/Rudiko_artefacts/Release/VST3/Rudiko.vst3"
target="$HOME/.vst3"
mkdir -p "$target"
rm -rf "$target/Rudiko.vst3"
cp -R "$bundle" "$target/"
echo "Installed the Rudiko VST3 plug-in to $target/Rudiko.vst3"
