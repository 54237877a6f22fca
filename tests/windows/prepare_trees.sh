#!/bin/sh
# Trees the Windows tests need that cannot be made from inside Wine: links (Wine shows a Unix
# link to a folder as a reparse point), a small folder mapped to drive Y: of the prefix and an
# empty one to drive V:.
set -eu
dir=$1
prefix=$2
rm -rf "$dir/links" "$dir/drive_y" "$dir/drive_v"
mkdir -p "$dir/links/sub" "$dir/drive_y/sub" "$dir/drive_v"
printf linked >"$dir/links/sub/f.txt"
ln -s .. "$dir/links/sub/up"
ln -s ../links "$dir/links/loop"
ln -s sub/f.txt "$dir/links/tofile"
: >"$dir/drive_y/a.txt"
: >"$dir/drive_y/sub/b.txt"
mkdir -p "$prefix/dosdevices"
ln -sfn "$dir/drive_y" "$prefix/dosdevices/y:"
ln -sfn "$dir/drive_v" "$prefix/dosdevices/v:"
