#!/bin/sh
# Runs a command inside a headless sway session of its own (sway 1.7: a
# virtual 1920x1080 output, Xwayland on, swaybar as the StatusNotifier
# watcher and host), with a D-Bus session of its own:
#   sway_run.sh command [arguments...]
# sway refuses to run as root, so sway alone runs as a throwaway system user
# made here (when missing), and the command as the caller, who can reach
# sway as root can: the Wayland socket by its path, sway's IPC socket, the
# D-Bus session (whose policy lets every user in) and Xwayland (which the
# throwaway user opens to root). The command's environment is the caller's
# with the session's WAYLAND_DISPLAY (a path), DISPLAY, SWAYSOCK,
# DBUS_SESSION_BUS_ADDRESS, a private XDG_RUNTIME_DIR and HOME, and
# XDG_SESSION_TYPE=wayland. Exits 77 (a skip for CTest), saying why, when
# the compositor cannot start.
set -eu
user=halyx-sway
here=$(dirname "$0")
skip() {
  echo "sway_run.sh: SKIP: $*" >&2
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "sway runs as a throwaway user, which only root can make"
command -v sway >/dev/null || skip "sway is not installed"
if ! id -u "$user" >/dev/null 2>&1; then
  # Two tests may make it at the same moment; either one's user serves.
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" \
    2>/dev/null || id -u "$user" >/dev/null
fi

dir=$(mktemp -d)
bus=""
trap '[ -n "$bus" ] && kill "$bus" 2>/dev/null; rm -rf "$dir"' EXIT
chmod 755 "$dir"
install -d -m 700 -o "$user" "$dir/sway"
install -d -m 700 "$dir/run" "$dir/home"
env_file=$dir/sway/session.env
cat >"$dir/config" <<CONFIG
output HEADLESS-1 resolution 1920x1080
xwayland enable
bar {
  tray_output *
}
# What sway gives its own children: the command gets the same.
exec env >$env_file.part && mv $env_file.part $env_file
CONFIG

# The session bus, root's, open to sway's user too.
cat >"$dir/bus.conf" <<'BUS'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
BUS
mkfifo "$dir/bus.address"
dbus-daemon --config-file="$dir/bus.conf" --nofork --print-address=3 3>"$dir/bus.address" \
  2>"$dir/bus.log" &
bus=$!
read -r DBUS_SESSION_BUS_ADDRESS <"$dir/bus.address" || skip "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS

# Once sway has written its children's environment (well under a second):
# the sockets by their paths, and Xwayland opened to root (this starts it).
# shellcheck disable=SC2016 # expanded inside the session
exports='for name in WAYLAND_DISPLAY DISPLAY SWAYSOCK; do
  export "$name=$(sed -n "s/^$name=//p" "'"$env_file"'")"
done
WAYLAND_DISPLAY='"$dir/sway"'/$WAYLAND_DISPLAY
setpriv --reuid='"$user"' --regid='"$(id -g "$user")"' --clear-groups \
  env DISPLAY="$DISPLAY" xhost +si:localuser:root >/dev/null'
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY -u SWAYSOCK \
  HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" XDG_SESSION_TYPE=wayland \
  XDG_DATA_HOME="$dir/home/.local/share" XDG_CONFIG_HOME="$dir/home/.config" \
  XDG_STATE_HOME="$dir/home/.local/state" \
  bash "$here/compositor_session.sh" "$dir/sway.log" "[ -s '$env_file' ]" "$exports" \
  setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups \
  env HOME=/nonexistent XDG_RUNTIME_DIR="$dir/sway" \
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  sway -c "$dir/config" -- "$@" || status=$?
exit "$status"
