#!/bin/sh
# Runs a command with a fresh, private Wine prefix and a persistent wineserver, then removes
# both. Without the persistent server and the boot done ahead, every captured run waits for
# Wine's helper processes to let go of the pipe.
#   cmake/wine_session.sh COMMAND [ARGUMENT...]
set -eu

session=$(mktemp -d "${TMPDIR:-/tmp}/sprite2bmp-wine.XXXXXX")
export WINEPREFIX="$session/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES=winedbg.exe=d
export WINEARCH=win64

finish() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$session"
}
trap finish EXIT
trap 'exit 130' INT TERM

mkdir -p "$WINEPREFIX"
wineserver -p >/dev/null 2>&1
wine wineboot -i >/dev/null 2>&1
"$@"
