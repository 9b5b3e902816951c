#!/bin/sh
# Installs the build into a fresh prefix, as a packager does, and checks what
# a desktop finds there: the program, and a valid desktop entry that the
# desktop's own xdg-mime names as the handler of quenmarlo: links.
# Arguments: cmake, the build folder.
set -eu
cmake=$1 build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install: $*" >&2; exit 1; }
[ -x "$prefix/bin/vostrel-halyx" ] || fail "no program in bin"
entry="$prefix/share/applications/app.quenmarlo.agent.desktop"
[ -f "$entry" ] || fail "no desktop entry in share/applications"
desktop-file-validate "$entry" || fail "the desktop entry is not valid"
for line in 'Exec=vostrel-halyx %u' 'MimeType=x-scheme-handler/quenmarlo;' 'Icon=app.quenmarlo.agent'; do
  grep -qxF "$line" "$entry" || fail "the desktop entry lacks $line"
done

# A user who has chosen nothing yet, on a machine with only this package.
home="$prefix/home"
handler=$(env -i PATH=/usr/bin:/bin HOME="$home" XDG_DATA_HOME="$home/data" \
  XDG_CONFIG_HOME="$home/config" XDG_DATA_DIRS="$prefix/share" \
  xdg-mime query default x-scheme-handler/quenmarlo)
[ "$handler" = app.quenmarlo.agent.desktop ] || fail "xdg-mime names '$handler' as the handler"
