#!/bin/sh
# Runs a command inside a headless sway session of its own (sway 1.7: a
# virtual 1920x1080 output, Xwayland on, swaybar as the StatusNotifier
# watcher and host), with a D-Bus session of its own:
#   sway_run.sh command [arguments...]
# sway refuses to run as root, so the session and the command run as a
# throwaway system user made here (when missing); the command's environment
# is the caller's, with the session's WAYLAND_DISPLAY, DISPLAY (Xwayland),
# SWAYSOCK, XDG_RUNTIME_DIR, HOME and XDG_SESSION_TYPE=wayland. Exits 77
# (a skip for CTest), saying why, when the compositor cannot start.
set -eu
user=halyx-sway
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
trap 'rm -rf "$dir"' EXIT
chmod 755 "$dir"
install -d -m 700 -o "$user" "$dir/run" "$dir/home"
cat >"$dir/config" <<CONFIG
output HEADLESS-1 resolution 1920x1080
xwayland enable
bar {
  tray_output *
}
# What sway gives its own children: the command gets the same.
exec env >$dir/run/session.env.part && mv $dir/run/session.env.part $dir/run/session.env
CONFIG

# The session: sway until the command ends, the command once sway has
# written the environment it gives its children (well under a second).
env_file=$dir/run/session.env
# shellcheck disable=SC2016 # expanded inside the session
exports='for name in WAYLAND_DISPLAY DISPLAY SWAYSOCK; do
  export "$name=$(sed -n "s/^$name=//p" "'"$env_file"'")"
done'
status=0
setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups \
  env -u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY -u DBUS_SESSION_BUS_ADDRESS -u SWAYSOCK \
  HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" XDG_SESSION_TYPE=wayland \
  XDG_DATA_HOME="$dir/home/.local/share" XDG_CONFIG_HOME="$dir/home/.config" \
  XDG_STATE_HOME="$dir/home/.local/state" \
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  dbus-run-session -- bash "$(dirname "$0")/compositor_session.sh" "$dir/run/sway.log" \
  "[ -s '$env_file' ]" "$exports" sway -c "$dir/config" -- "$@" || status=$?
exit "$status"
