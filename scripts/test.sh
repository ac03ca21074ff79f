#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
# Tests run with HOME in a scratch folder, never the user's own.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

build=${RUDIKO_BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$jobs"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch"

# Editor and host tests open windows: give them a virtual display.
cd "$build"
xvfb-run -a -s "-screen 0 1600x1000x24" ctest --output-on-failure -j"$jobs" --timeout 600
