#!/bin/sh
# The agent's unique memory over a run with the timer on and screenshots
# taken, beside the bare window's flat line (bench/memory_curve.mjs prints
# the curve). The agent is the one the end-to-end suite drives (built with
# WebKit automation, as scripts/test builds it in build/e2e), enrolled with
# the fake organization server, on a virtual 1920x1080 display:
#   bench/memory_curve.sh [e2e-build-dir] [minutes] [capture template]
# The defaults are build/e2e, 12 minutes and "every_5_min" (the shortest
# period a server can set: a capture every 5 minutes); the bare window is
# taken from build/default/bench.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build/e2e}")
export HALYX_BENCH_MINUTES="${2:-12}" HALYX_BENCH_TEMPLATE="${3:-every_5_min}"
export HALYX_E2E_AGENT="$build/src/vostrel-halyx"
export HALYX_E2E_FAKE_SERVER="$build/tests/support/halyx-fake-server"
bare=$(realpath -m "$here/../build/default/bench/bare_window")
[ -x "$bare" ] && export HALYX_BENCH_BARE="$bare"
# Nothing of the desktop the script was started from.
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
exec dbus-run-session -- "$here/../tests/support/xvfb_run.sh" -s "-screen 0 1920x1080x24" \
  node "$here/memory_curve.mjs"
