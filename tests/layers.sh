#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own. The layers, from the
# bottom: the runtime's rooms (text; system; profile and walk, which do not see each other; the
# services at runtime/'s top), each a portable part and one platform part beside it; the window
# declarations, the engine, the application; beside the application, on the runtime alone, the
# Linux result viewer. Only a platform part of the runtime sees the operating system, and only
# its own platform's part of a room at or below its own; of the rest, only the viewer, a Qt
# program with no other platform, sees the toolkit.
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 2

# The rooms each room may include, itself among them.
declare -A below=(
    [text]='text'
    [system]='text|system'
    [profile]='text|system|profile'
    [walk]='text|system|walk'
)
rooms='text|system|profile|walk'
window_decls='ui/main_window\.h|ui/texts\.h'
system_headers='Q[A-Za-z]+|qt[a-z]*/.*|windows\.h|winbase\.h|shlobj\.h|commctrl\.h|unistd\.h|fcntl\.h|dirent\.h|spawn\.h|sched\.h|malloc\.h|iconv\.h|sys/.*|linux/.*'
os_headers='windows\.h|winbase\.h|shlobj\.h|commctrl\.h|unistd\.h|fcntl\.h|dirent\.h|spawn\.h|sched\.h|malloc\.h|iconv\.h|sys/.*|linux/.*'
failures=0
# Any portable header of the runtime: a room's or the services'.
portable="runtime/(($rooms)/)?[a-z0-9_]+\\.h"

# check FILE ALLOWED-PROJECT-HEADERS (a regular expression) FORBID-SYSTEM (yes/no/os)
check() {
    local file=$1 allowed=$2 forbid_system=$3 line header
    while IFS= read -r line; do
        if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
            header=${BASH_REMATCH[1]}
            [[ $header =~ ^($allowed)$ ]] && continue
            echo "$file: includes \"$header\", which is outside its layer or below it"
            failures=$((failures + 1))
        elif [[ $forbid_system != no && $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
            header=${BASH_REMATCH[1]}
            if [[ $forbid_system == os ]]; then
                [[ $header =~ ^($os_headers)$ ]] || continue
            else
                [[ $header =~ ^($system_headers)$ ]] || continue
            fi
            echo "$file: includes <$header>, which only a platform part of the runtime may see"
            failures=$((failures + 1))
        fi
    done <"$file"
}

files() { find "$@" -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort; }

# The rooms, and the platform parts beside them.
for room in text system profile walk; do
    for f in $(files "runtime/$room" -maxdepth 1); do
        check "$f" "runtime/(${below[$room]})/[a-z0-9_]+\\.h" yes
    done
    for platform in posix win32; do
        for f in $(files "runtime/$room/$platform"); do
            check "$f" "runtime/(${below[$room]})/([a-z0-9_]+|$platform/[a-z0-9_]+)\\.h" no
        done
    done
done
# The services, on every room.
for f in $(files runtime -maxdepth 1); do
    check "$f" "runtime/(($rooms)/)?[a-z0-9_]+\\.h" yes
done
for platform in posix win32; do
    for f in $(files "runtime/$platform"); do
        check "$f" "runtime/(($rooms)/)?([a-z0-9_]+|$platform/[a-z0-9_]+)\\.h" no
    done
done
# A folder of the runtime that is none of these would go unchecked.
for d in $(find runtime -mindepth 1 -type d | sort); do
    [[ $d =~ ^runtime/((($rooms)/)?(posix|win32)|$rooms)$ ]] && continue
    echo "$d: a folder of the runtime that is no room and no platform part of one"
    failures=$((failures + 1))
done
for f in ui/main_window.h ui/main_window.cpp ui/texts.h ui/texts.cpp; do
    check "$f" "$portable|$window_decls" yes
done
for f in $(files engine); do
    check "$f" "$portable|$window_decls|engine/[a-z0-9_]+\\.h" yes
done
for f in $(files ui); do
    [[ $f =~ ^($window_decls|ui/main_window\.cpp|ui/texts\.cpp)$ ]] && continue
    check "$f" "$portable|ui/[a-z0-9_]+\\.h|engine/[a-z0-9_]+\\.h|resources/embedded\\.h" yes
done
# The viewer: the runtime's portable headers, its toolkit start and dialogs, and its own.
for f in $(files viewer); do
    check "$f" "$portable|runtime/posix/(toolkit|dialogs)_qt\\.h|viewer/[a-z0-9_]+\\.h" os
done

if ((failures > 0)); then
    echo "layers: $failures include(s) above their layer or folder(s) outside the layers"
    exit 1
fi
echo "layers: every include stays within its layer or below"
