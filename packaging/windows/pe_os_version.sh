#!/bin/sh
# Sets the operating-system version in the PE header of FILE (makensis has a directive for the
# subsystem version only): pe_os_version.sh FILE MAJOR MINOR. Run by makensis (!packhdr) on
# the installer's stub before it is written out and checked.
set -eu
file=$1 major=$2 minor=$3
pe=$(od -An -tu4 -j60 -N4 "$file" | tr -d ' ')
[ "$(od -An -c -j"$pe" -N4 "$file" | tr -d ' ')" = 'PE\0\0' ] || {
    echo "pe_os_version.sh: $file is no PE file" >&2
    exit 1
}
# MajorOperatingSystemVersion and MinorOperatingSystemVersion: 40 bytes into the optional
# header, which follows the 4-byte signature and the 20-byte file header.
printf '%b' "\\0$(printf %03o "$major")\\0000\\0$(printf %03o "$minor")\\0000" |
    dd of="$file" bs=1 seek=$((pe + 64)) conv=notrunc status=none
