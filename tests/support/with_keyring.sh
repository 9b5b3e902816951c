#!/bin/sh
# Runs the given test program inside a private D-Bus session with an unlocked
# GNOME Keyring serving the Secret Service, under a HOME of its own so that
# no real keyring is touched.
#
# No display reaches the session: an unlock prompt then fails at once, as a
# dismissed one does, instead of opening a window that waits for a person.
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run" \
  env -u DISPLAY -u WAYLAND_DISPLAY dbus-run-session -- sh -c 'mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR" &&
    eval $(printf %s pw | gnome-keyring-daemon --unlock --components=secrets --daemonize) &&
    exec "$@"' keyring "$@"
