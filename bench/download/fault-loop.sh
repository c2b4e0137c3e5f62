#!/bin/bash
# kill -9 in the middle of a download, a resume that meets a fault of the service, then a resume without it.
# For each fault kind (a dropped connection, a short body, a range ignored, 500 on the resume), RUNS times:
#   1. kelo-fetch starts the file in a fresh home and is killed with SIGKILL once a part of it is on disk;
#   2. the fault is set for the next request and kelo-fetch runs again;
#   3. the fault is cleared and kelo-fetch runs once more when step 2 did not finish.
# Counted: a finished run whose file differs from the served one (must be 0), and the files identical at the end
# (must be all); the exit status says whether both held. KINDS="drop short" runs only those; VERBOSE=1 shows
# each faulted run.
# Usage: fault-loop.sh <kelo-devserver> <kelo-fetch> [runs per fault, 20] [file size in MB, 96]
set -u
server_bin=$1
fetch_bin=$2
runs=${3:-20}
size_mb=${4:-96}
work=$(mktemp -d)
trap 'kill $server_pid 2>/dev/null; wait $server_pid 2>/dev/null; rm -rf "$work"' EXIT

"$server_bin" --port 0 --state "$work/state" --no-broker --client-deploy "$work/deploy.ini" >"$work/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 300); do
    base=$(sed -n 's/^kelo-devserver listening on \([^ ]*\).*/\1/p' "$work/server.out")
    [ -n "$base" ] && break
    sleep 0.1
done
[ -n "$base" ] || { echo "the devserver did not start" >&2; exit 1; }

head -c $((size_mb * 1024 * 1024)) /dev/urandom >"$work/source.bin"
url=$(curl -s -f -H 'Content-Type: application/octet-stream' -H 'Expect:' --data-binary @"$work/source.bin" \
    "${base}im/attachments?ext=bin" | sed -n 's/.*"url" *: *"\([^"]*\)".*/\1/p')
[ -n "$url" ] || { echo "the file could not be put on the devserver" >&2; exit 1; }
path=/${url#*://*/}
digest=$(sha256sum "$work/source.bin" | cut -d' ' -f1)
kill_at=$((size_mb * 1024 * 1024 / 4))

fault() { curl -s -f -X POST -H 'Content-Type: application/json' --data-binary "$1" "${base}__admin/fault" >/dev/null; }
fetch() { KELO_HOME="$home" exec "$fetch_bin" --user loop --deploy "$work/deploy.ini" --key t --name loop.bin --url "$url"; }

declare -A faults=(
    [drop]="{\"path\": \"$path\", \"dropAfterBytes\": 1048576, \"times\": 1}"
    [short]="{\"path\": \"$path\", \"truncateBody\": 1000000, \"times\": 1}"
    [norange]="{\"path\": \"$path\", \"ignoreRange\": true, \"times\": 1}"
    [e500]="{\"path\": \"$path\", \"status\": 500, \"times\": 1}"
)
status=0
printf '%-8s %5s %7s %15s %13s %10s %16s\n' fault runs killed "finished/fault" "failed/fault" identical "wrong finished"
for kind in ${KINDS:-drop short norange e500}; do
    killed=0 faulted_finished=0 faulted_failed=0 identical=0 wrong=0
    for _ in $(seq "$runs"); do
        home="$work/home"
        rm -rf "$home"
        target="$home/downloads/kelo/download/loop.bin"
        fetch >/dev/null &
        pid=$!
        while kill -0 $pid 2>/dev/null && [ "$(stat -c %s "$target.part" 2>/dev/null || echo 0)" -lt $kill_at ]; do
            sleep 0.005
        done
        kill -9 $pid 2>/dev/null && killed=$((killed + 1))
        wait $pid 2>/dev/null

        fault "${faults[$kind]}"
        out=$(fetch)
        [ -n "${VERBOSE:-}" ] && echo "$kind: $(stat -c %s "$target.part" "$target" 2>&1 | tr '\n' ' ') $(tail -n1 <<<"$out")" >&2
        curl -s -f -X DELETE "${base}__admin/fault" >/dev/null
        if [ "$(tail -n1 <<<"$out")" = finished ]; then
            faulted_finished=$((faulted_finished + 1))
            [ "$(sha256sum "$target" | cut -d' ' -f1)" = "$digest" ] || wrong=$((wrong + 1))
        else
            faulted_failed=$((faulted_failed + 1))
            out=$(fetch)
            if [ "$(tail -n1 <<<"$out")" = finished ] \
                && [ "$(sha256sum "$target" | cut -d' ' -f1)" != "$digest" ]; then
                wrong=$((wrong + 1))
            fi
        fi
        [ -f "$target" ] && [ ! -e "$target.part" ] \
            && [ "$(sha256sum "$target" | cut -d' ' -f1)" = "$digest" ] && identical=$((identical + 1))
    done
    printf '%-8s %5d %7d %15d %13d %10d %16d\n' "$kind" "$runs" "$killed" "$faulted_finished" "$faulted_failed" \
        "$identical" "$wrong"
    [ "$wrong" -eq 0 ] && [ "$identical" -eq "$runs" ] || status=1
done
exit $status
