#!/bin/sh
# Runs the end-to-end suite: a private session bus with an unlocked GNOME
# Keyring (the agent keeps its device token there), a virtual X display, and
# Node's test runner over the suite. Arguments: the agent built with
# -DHALYX_AUTOMATION=ON, the fake server program, the artefacts folder.
set -eu
here=$(dirname "$0")
export HALYX_E2E_AGENT="$1" HALYX_E2E_FAKE_SERVER="$2" HALYX_E2E_ARTEFACTS="$3"
mkdir -p "$HALYX_E2E_ARTEFACTS"
# No display inside the session bus until Xvfb gives one, so that the
# keyring never waits on a prompt.
unset DISPLAY WAYLAND_DISPLAY
exec dbus-run-session -- sh -c '
  eval "$(printf %s e2e | gnome-keyring-daemon --unlock --components=secrets --daemonize)"
  export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
  exec xvfb-run -a -s "-screen 0 1280x1024x24" node --test --test-concurrency=1 "'"$here"'"/agent.test.mjs
'
