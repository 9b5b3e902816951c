#!/bin/sh
# Runs a command on a virtual X display of its own:
#   xvfb_run.sh [-s "server arguments"] [--] command [arguments...]
# xvfb-run -a looks for a free display number and starts the server on it in
# two steps, so two test runs starting at the same moment (in one ctest run
# or in two build trees side by side) can pick the same number; the second
# server fails and its test meets "the X display could not be opened". Here
# the server picks the number itself (-displayfd), taking it atomically.
set -eu
server_args="-screen 0 1280x1024x24"
if [ "${1:-}" = "-s" ]; then server_args=$2; shift 2; fi
[ "${1:-}" = "--" ] && shift

dir=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$dir"' EXIT
mkfifo "$dir/display"
# shellcheck disable=SC2086
# -noreset: the server would otherwise reset whenever its last client
# leaves, and a test connecting in that moment finds no display.
Xvfb -displayfd 3 -nolisten tcp -noreset $server_args 3>"$dir/display" 2>"$dir/server.log" &
server=$!
if ! read -r number <"$dir/display"; then
  cat "$dir/server.log" >&2
  echo "xvfb_run.sh: the virtual X server did not start" >&2
  exit 1
fi
DISPLAY=:$number
export DISPLAY
# A display of its own is an X11 session, whatever desktop the tests were
# started from: in a Wayland one the agent would take it for Xwayland.
unset WAYLAND_DISPLAY XDG_SESSION_TYPE
status=0
"$@" || status=$?
exit "$status"
