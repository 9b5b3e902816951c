#!/bin/sh
# Runs the given test program inside a private D-Bus session with an unlocked
# GNOME Keyring serving the Secret Service, under a HOME of its own so that
# no real keyring is touched.
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run" \
  dbus-run-session -- sh -c 'mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR" &&
    eval $(printf %s pw | gnome-keyring-daemon --unlock --components=secrets --daemonize) &&
    exec "$@"' keyring "$@"
