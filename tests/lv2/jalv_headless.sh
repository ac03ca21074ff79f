#!/usr/bin/env bash
# Runs the built LV2 plug-in in jalv (a JACK host) for a few seconds against a private JACK server
# with the dummy driver, so no sound card or desktop is needed. Fails on any error jalv reports.
# Usage: jalv_headless.sh LV2_FOLDER PLUGIN_URI
set -uo pipefail
folder=$1
uri=$2

scratch=$(mktemp -d)
export HOME="$scratch"
trap 'kill "$jackd" 2>/dev/null; wait "$jackd" 2>/dev/null; rm -rf "$scratch"' EXIT

# A server name nobody else uses, so parallel runs never meet.
server="rudiko-$(basename "$scratch")"
export JACK_DEFAULT_SERVER="$server" JACK_NO_START_SERVER=1
export LV2_PATH="$folder:/usr/lib/lv2"

jackd --no-realtime -n "$server" -d dummy -r 48000 -p 512 >"$scratch/jackd.log" 2>&1 &
jackd=$!

# jalv gives up (and crashes) when the server is not up yet: wait until it has made its socket.
for attempt in $(seq 1 100); do
    [ -e "/dev/shm/jack_${server}_$(id -u)_0" ] && break
    kill -0 "$jackd" 2>/dev/null || { echo "jackd stopped:"; cat "$scratch/jackd.log"; exit 1; }
    sleep 0.1
done
if [ ! -e "/dev/shm/jack_${server}_$(id -u)_0" ]; then
    echo "the dummy JACK server did not start:"
    cat "$scratch/jackd.log"
    exit 1
fi

# jalv reads commands from stdin and stops at its end: keep it open for three seconds.
(sleep 3) | timeout 20 jalv -n rudiko "$uri" >"$scratch/jalv.log" 2>&1
code=$?

cat "$scratch/jalv.log"
if [ "$code" -ne 0 ]; then
    echo "jalv exited with $code"
    exit 1
fi
if ! grep -q "^Plugin: *$uri" "$scratch/jalv.log"; then
    echo "jalv did not load $uri"
    exit 1
fi
if grep -qi "error\|assert\|failed\|not found" "$scratch/jalv.log"; then
    echo "jalv reported a problem"
    exit 1
fi
echo "jalv ran $uri for three seconds"
