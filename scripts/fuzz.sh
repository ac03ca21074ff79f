#!/usr/bin/env bash
# Fuzzes the parsers that take outside bytes (plug-in state, preset files, samples) with libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer. Builds with clang in its own tree, build-fuzz,
# and runs each target for the given number of seconds (default 60) from its seed corpus.
# A run lasts the whole time whatever it finds (libFuzzer's fork mode keeps going after a crash,
# hang or runaway allocation). Findings (crash-*, timeout-*, oom-*, leak-*) land in
# tests/fuzz/crashes/<target>/. The normal test suite replays every file there, so commit a finding
# together with its fix; until then it waits in tests/fuzz/pending/<target>/, which is not replayed.
# New corpus entries stay in build-fuzz/corpus.
# Usage: scripts/fuzz.sh [seconds] [target...]     targets: state preset sample (default all)
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

# clang and its libFuzzer runtime.
missing=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(state preset sample)

build=build-fuzz
jobs=$(nproc 2>/dev/null || echo 2)
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRUDIKO_SANITIZER=address,undefined,fuzzer-no-link -DRUDIKO_LIBFUZZER=ON \
    -DRUDIKO_BUILD_BENCHMARKS=OFF
for target in "${targets[@]}"; do
  cmake --build "$build" -j"$jobs" --target "rudiko_fuzz_$target"
done

# Undefined behaviour stops the run like a crash, so the fuzzer keeps the input.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$PWD/tests/fuzz/ubsan-suppressions.txt
export ASAN_OPTIONS=detect_leaks=1

found=0
# First every committed input once under the sanitizers: the normal test suite replays them too,
# but without AddressSanitizer a read past a buffer goes unnoticed there.
for target in "${targets[@]}"; do
  mkdir -p "$build/logs"
  replay="$build/logs/$target-replay.log"
  : >"$replay"
  failed=()
  for input in tests/fuzz/corpus/"$target"/* tests/fuzz/crashes/"$target"/*; do
    [ -f "$input" ] || continue
    "$build/tests/fuzz/rudiko_fuzz_$target" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
        "$input" >>"$replay" 2>&1 || failed+=("$input")
  done
  if [ ${#failed[@]} -gt 0 ]; then
    found=1
    echo "$target: committed inputs failing under the sanitizers (log: $replay):"
    printf '  %s\n' "${failed[@]}"
  fi
done

for target in "${targets[@]}"; do
  work="$build/corpus/$target"
  crashes="tests/fuzz/crashes/$target"
  mkdir -p "$work" "$crashes" "$build/logs"
  log="$build/logs/$target.log"
  echo "Fuzzing $target for $seconds s (log: $log)"
  # The first corpus folder takes the new entries, the committed seeds stay as they are.
  # A 10 s timeout reports hangs; the memory limits report runaway allocations.
  if "$build/tests/fuzz/rudiko_fuzz_$target" "$work" "tests/fuzz/corpus/$target" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
      -artifact_prefix="$crashes/" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
      >"$log" 2>&1; then
    result="run ended"
  else
    result="run failed"
    found=1
  fi
  # Fork mode's last status line: "#<executions>: cov: ... oom/timeout/crash: a/b/c time: ..."
  status=$(grep -E '^#[0-9]+: cov:' "$log" | tail -1)
  runs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$status")
  counts=$(grep -oE 'oom/timeout/crash: [0-9/]+' <<<"$status" || true)
  case "$counts" in
    ""|*" 0/0/0") ;;
    *) result="FINDINGS ($counts), see $log and $crashes/"; found=1 ;;
  esac
  echo "$target: ${runs:-?} executions in $seconds s: $result"
done
exit $found
