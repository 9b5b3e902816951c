#!/usr/bin/env bash
# The inside of a compositor's test session (sway_run.sh, mutter_run.sh):
# starts the compositor, waits until it is ready (10 s at most), runs the
# command with the session's environment, and ends the compositor:
#   compositor_session.sh LOG READY EXPORTS COMPOSITOR... -- COMMAND...
# LOG takes the compositor's output; READY is a shell condition that holds
# once the compositor serves; EXPORTS is shell code then run to export what
# the command needs of the session. Exits 77 (a skip for CTest), with the
# compositor's output, when it ends or is not ready in time.
set -u
log=$1 ready=$2 exports=$3
shift 3
compositor=()
while (($#)) && [ "$1" != -- ]; do
  compositor+=("$1")
  shift
done
shift

"${compositor[@]}" >"$log" 2>&1 &
pid=$!
tries=0
until eval "$ready"; do
  if ! kill -0 "$pid" 2>/dev/null || ((tries >= 200)); then
    cat "$log" >&2
    echo "compositor_session.sh: SKIP: ${compositor[0]} did not start" >&2
    kill "$pid" 2>/dev/null
    exit 77
  fi
  tries=$((tries + 1))
  sleep 0.05
done
eval "$exports"
status=0
"$@" || status=$?
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit "$status"
