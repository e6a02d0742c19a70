#!/bin/bash
# Runs clang-tidy 14 with .clang-tidy over the C++ sources of src/ and drivers/ and fails on any
# finding. Which sources:
#   tools/tidy.sh [--build DIR] --all         every one
#   tools/tidy.sh [--build DIR] --base REF    those changed since the merge base of REF and HEAD
#                                             (committed or not, new files too), and those that
#                                             include a changed header
#   tools/tidy.sh [--build DIR]               --base main (or origin/main) when HEAD has moved
#                                             on from it, else --all (main itself, a fresh clone)
# DIR (default build/dev) is a configured build that has been built (the window's sources need
# the files Qt's tools write there); its compile_commands.json gives each source's flags.
# TIDY_JOBS clang-tidy processes run at once (default: the number of processors).
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build/dev"
mode=auto
base=""
while [ "$#" -gt 0 ]; do
    case "$1" in
        --build) build=$(realpath -m -- "$2"); shift 2 ;;
        --all) mode=all; shift ;;
        --base) mode=base; base="$2"; shift 2 ;;
        *) echo "usage: tools/tidy.sh [--build DIR] [--all | --base REF]" >&2; exit 2 ;;
    esac
done

clang_tidy=${CLANG_TIDY:-}
if [ -z "$clang_tidy" ]; then
    for candidate in clang-tidy-14 clang-tidy; do
        if command -v "$candidate" >/dev/null 2>&1 && "$candidate" --version | grep -q 'LLVM version 14\.'; then
            clang_tidy=$candidate
            break
        fi
    done
fi
if [ -z "$clang_tidy" ]; then
    echo "tidy.sh: clang-tidy 14 is not installed (apt-get install clang-tidy-14)" >&2
    exit 2
fi
if [ ! -f "$build/compile_commands.json" ]; then
    if [ -f "$build/CMakeCache.txt" ]; then
        # a build configured before the presets wrote the file
        cmake -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$build" >/dev/null
    else
        echo "tidy.sh: $build is not configured: run cmake --preset dev and build it first" >&2
        exit 2
    fi
fi
cd "$top"

# Every source of src/ and drivers/ that the build compiles, relative to the top, once.
mapfile -t units < <(sed -n 's#^ *"file": "\(.*\)",\?$#\1#p' "$build/compile_commands.json" |
    sed -n "s#^$top/\\(\\(src\\|drivers\\)/.*\\)#\\1#p" | LC_ALL=C sort -u)

if [ "${#units[@]}" -eq 0 ]; then
    echo "tidy.sh: $build/compile_commands.json names no source of $top/src or $top/drivers" >&2
    exit 2
fi

if [ "$mode" = auto ]; then
    mode=all
    for candidate in main origin/main; do
        if git rev-parse --verify -q "$candidate" >/dev/null 2>&1; then
            if [ "$(git merge-base "$candidate" HEAD)" != "$(git rev-parse HEAD)" ]; then
                mode=base
                base=$candidate
            fi
            break
        fi
    done
fi

if [ "$mode" = all ]; then
    chosen=("${units[@]}")
    echo "tidy.sh: all ${#chosen[@]} sources of src/ and drivers/"
else
    fork=$(git merge-base "$base" HEAD)
    mapfile -t changed < <({ git diff --name-only "$fork" -- src drivers
        git ls-files --others --exclude-standard -- src drivers; } | LC_ALL=C sort -u)
    # A changed header brings in every source that includes it, directly or through another
    # header (by file name: an over-estimate is harmless).
    headers=()
    for f in "${changed[@]}"; do
        case "$f" in *.h | *.hpp | *.def) [ -f "$f" ] && headers+=("$(basename "$f")") ;; esac
    done
    seen=" ${headers[*]:-} "
    while [ "${#headers[@]}" -gt 0 ]; do
        pattern=$(printf '%s\n' "${headers[@]}" | sed 's/[.]/\\./g' | paste -sd'|')
        headers=()
        while IFS= read -r includer; do
            changed+=("$includer")
            name=$(basename "$includer")
            case "$name" in
                *.h | *.hpp | *.def) [[ "$seen" == *" $name "* ]] || { seen+="$name "; headers+=("$name"); } ;;
            esac
        done < <(grep -rlE "#include [<\"]([^\">]*/)?($pattern)[\">]" src drivers || true)
    done
    chosen=()
    for unit in "${units[@]}"; do
        for f in "${changed[@]}"; do
            if [ "$f" = "$unit" ]; then chosen+=("$unit"); break; fi
        done
    done
    echo "tidy.sh: ${#chosen[@]} of ${#units[@]} sources of src/ and drivers/, changed since $base ($(git rev-parse --short "$fork"))"
fi
[ "${#chosen[@]}" -gt 0 ] || exit 0

jobs=${TIDY_JOBS:-$(nproc)}
export clang_tidy build top
# Each source's findings are printed whole when it is done; the count of warnings that clang-tidy
# notes (those of system headers, not shown) is left out.
printf '%s\n' "${chosen[@]}" | xargs -d '\n' -P "$jobs" -n 1 bash -c '
    out=$("$clang_tidy" -p "$build" --quiet --warnings-as-errors="*" --header-filter="^$top/(src|drivers)/" "$0" 2>&1)
    status=$?
    printf "%s\n" "$out" | grep -v -e "^[0-9]* warnings\? generated\.$" -e "^$" || true
    exit $status' && status=0 || status=$?
if [ "$status" -ne 0 ]; then
    echo "tidy.sh: clang-tidy found something (above); fix it, or say in a NOLINT why not" >&2
    exit 1
fi
echo "tidy.sh: clean"
