#!/bin/sh
# Runs a command inside a headless GNOME Mutter session of its own (mutter
# 43: a virtual 1920x1080 monitor, Xwayland on), with a D-Bus session of its
# own on which Mutter offers its IdleMonitor and RemoteDesktop:
#   mutter_run.sh command [arguments...]
# The command's environment is the caller's, with the session's
# WAYLAND_DISPLAY, DISPLAY and XAUTHORITY (Xwayland), XDG_RUNTIME_DIR, HOME
# and XDG_SESSION_TYPE=wayland. Exits 77 (a skip for CTest), saying why,
# when the compositor cannot start.
set -eu
skip() {
  echo "mutter_run.sh: SKIP: $*" >&2
  exit 77
}
command -v mutter >/dev/null || skip "mutter is not installed"

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
install -d -m 700 "$dir/run" "$dir/home"

# Ready once it names its X display and its Wayland socket is there.
log=$dir/mutter.log
ready="grep -q 'Using public X11 display' '$log' && [ -S '$dir/run/wayland-0' ]"
# shellcheck disable=SC2016 # expanded inside the session
exports='DISPLAY=$(sed -n "s/.*Using public X11 display \(:[0-9]*\).*/\1/p" "'"$log"'")
XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.*)
export DISPLAY XAUTHORITY WAYLAND_DISPLAY=wayland-0'
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY -u DBUS_SESSION_BUS_ADDRESS \
  HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" XDG_SESSION_TYPE=wayland \
  XDG_DATA_HOME="$dir/home/.local/share" XDG_CONFIG_HOME="$dir/home/.config" \
  XDG_STATE_HOME="$dir/home/.local/state" \
  dbus-run-session -- bash "$(dirname "$0")/compositor_session.sh" "$log" "$ready" "$exports" \
  mutter --headless --wayland --virtual-monitor 1920x1080 -- "$@" || status=$?
exit "$status"
