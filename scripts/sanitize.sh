#!/usr/bin/env bash
# Builds the concurrency stress test and the engine's real-time test under ThreadSanitizer and
# AddressSanitizer (with LeakSanitizer) and runs them. Separate build trees: build-tsan, build-asan.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for sanitizer in thread address; do
    build="build-${sanitizer:0:1}san"
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUDIKO_SANITIZER=$sanitizer -DRUDIKO_FORCE_DEBUG=ON -DRUDIKO_BUILD_BENCHMARKS=OFF
    cmake --build "$build" -j"$jobs" --target rudiko_stress_tests rudiko_core_tests
    HOME="$scratch" TSAN_OPTIONS="halt_on_error=1" ASAN_OPTIONS="detect_leaks=1" \
        "$build/tests/stress/rudiko_stress_tests"
    HOME="$scratch" TSAN_OPTIONS="halt_on_error=1" ASAN_OPTIONS="detect_leaks=1" \
        "$build/tests/rudiko_core_tests" --gtest_filter='SampleHandOver.*:PluginState.*:LoadSample.*:SafeXml.*'
done

# The editor opened and closed 100 times through a VST3 host while audio plays, with the
# framework's assertions and leak detector on: no assertion, no leak, no memory error.
cmake --build build-asan -j"$jobs" --target rudiko_host_tests
HOME="$scratch" ASAN_OPTIONS="detect_leaks=1" LSAN_OPTIONS="suppressions=$PWD/tests/host/lsan.supp" \
    xvfb-run -a -s "-screen 0 1600x1000x24" build-asan/tests/host/rudiko_host_tests --gtest_filter='HostedEditor.*' 
echo "Sanitizer runs passed."
