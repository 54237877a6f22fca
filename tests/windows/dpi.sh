#!/bin/sh
# Runs a program of the Windows suite with the prefix's screen at DPI, as a user's display
# setting gives it (LogPixels of the user's desktop), and gives the setting back afterwards.
# Usage: dpi.sh WINE-RUN DPI PROGRAM [ARGUMENTS...]
set -u
wine_run=$1
dpi=$2
shift 2
key='HKCU\Control Panel\Desktop'
before=$("$wine_run" reg query "$key" /v LogPixels 2>/dev/null </dev/null |
    sed -n 's/.*LogPixels[[:space:]]*REG_DWORD[[:space:]]*\(0x[0-9a-fA-F]*\).*/\1/p')
restore() {
    if [ -n "$before" ]; then
        "$wine_run" reg add "$key" /v LogPixels /t REG_DWORD /d "$((before))" /f \
            </dev/null >/dev/null 2>&1
    else
        "$wine_run" reg delete "$key" /v LogPixels /f </dev/null >/dev/null 2>&1
    fi
}
trap restore EXIT
trap 'exit 130' INT TERM HUP
"$wine_run" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f </dev/null >/dev/null 2>&1 ||
    { echo "dpi.sh: cannot set LogPixels" >&2; exit 1; }
# Each program reads the setting when it starts.
TOBRIK_EXPECT_DPI=$dpi "$wine_run" "$@"
