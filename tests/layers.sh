#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own. The layers, from the
# bottom: the runtime (its portable part, then one platform part), the window declarations,
# the engine, the application; beside the application, on the runtime alone, the Linux result
# viewer. Only a platform part of the runtime sees the operating system; of the rest, only the
# viewer, a Qt program with no other platform, sees the toolkit.
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 2

window_decls='ui/main_window\.h|ui/texts\.h'
system_headers='Q[A-Za-z]+|qt[a-z]*/.*|windows\.h|winbase\.h|shlobj\.h|commctrl\.h|unistd\.h|fcntl\.h|dirent\.h|spawn\.h|sched\.h|malloc\.h|iconv\.h|sys/.*|linux/.*'
os_headers='windows\.h|winbase\.h|shlobj\.h|commctrl\.h|unistd\.h|fcntl\.h|dirent\.h|spawn\.h|sched\.h|malloc\.h|iconv\.h|sys/.*|linux/.*'
failures=0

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

for f in $(files runtime -maxdepth 1); do
    check "$f" 'runtime/[a-z0-9_]+\.h' yes
done
for platform in posix win32; do
    for f in $(files "runtime/$platform"); do
        check "$f" "runtime/[a-z0-9_]+\\.h|runtime/$platform/[a-z0-9_]+\\.h" no
    done
done
for f in ui/main_window.h ui/main_window.cpp ui/texts.h ui/texts.cpp; do
    check "$f" "runtime/[a-z0-9_]+\\.h|$window_decls" yes
done
for f in $(files engine); do
    check "$f" "runtime/[a-z0-9_]+\\.h|$window_decls|engine/[a-z0-9_]+\\.h" yes
done
for f in $(files ui); do
    [[ $f =~ ^($window_decls|ui/main_window\.cpp|ui/texts\.cpp)$ ]] && continue
    check "$f" 'runtime/[a-z0-9_]+\.h|ui/[a-z0-9_]+\.h|engine/[a-z0-9_]+\.h|resources/embedded\.h' yes
done
# The viewer: the runtime's portable headers, its toolkit start, and its own.
for f in $(files viewer); do
    check "$f" 'runtime/[a-z0-9_]+\.h|runtime/posix/toolkit_qt\.h|viewer/[a-z0-9_]+\.h' os
done

if ((failures > 0)); then
    echo "layers: $failures include(s) above their layer"
    exit 1
fi
echo "layers: every include stays within its layer or below"
