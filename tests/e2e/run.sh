#!/bin/sh
# Runs the end-to-end suite: every tests/e2e/*.test.mjs file (or the files
# named after the three arguments), one at a time, each on a virtual X
# display and a session bus of its own, under Node's test runner. Arguments:
# the agent built with -DHALYX_AUTOMATION=ON, the fake server program, the
# artefacts folder (each file's pictures go to a folder named after it).
# The harness gives every home its own session bus and unlocked keyring.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
# Absolute paths: the harness knows the agent's processes by their program.
agent=$(realpath "$1") fake_server=$(realpath "$2") artefacts=$(realpath -m "$3")
shift 3
[ "$#" -gt 0 ] || set -- "$here"/*.test.mjs

export HALYX_E2E_AGENT="$agent" HALYX_E2E_FAKE_SERVER="$fake_server"
# Built beside the fake server.
export HALYX_E2E_MAP_WATCH="$(dirname "$fake_server")/map_watch"
export HALYX_E2E_TRAY_WATCH="$(dirname "$fake_server")/tray_watch"
# The product icon's theme as the agent's build drew it, for the tray's look.
export HALYX_E2E_ICON_THEME="$(dirname "$(dirname "$agent")")/icons/hicolor"
# Nothing of the desktop the suite was started from is used: no display
# until the virtual one, no session bus until the private one, and no
# Wayland session (the agent would take the virtual X display for Xwayland).
unset DISPLAY WAYLAND_DISPLAY XDG_SESSION_TYPE DBUS_SESSION_BUS_ADDRESS

failed=""
for file in "$@"; do
  name=$(basename "$file" .test.mjs)
  HALYX_E2E_ARTEFACTS="$artefacts/$name"
  export HALYX_E2E_ARTEFACTS
  mkdir -p "$HALYX_E2E_ARTEFACTS"
  echo "== e2e $name"
  # A step that waits on nothing for two minutes has hung: the runner ends
  # it and goes on to the next.
  if ! dbus-run-session -- "$here/../support/xvfb_run.sh" \
    node --test --test-timeout=120000 --test-reporter=spec "$file"; then
    failed="$failed $name"
  fi
done
if [ -n "$failed" ]; then
  echo "e2e: failed:$failed" >&2
  exit 1
fi
