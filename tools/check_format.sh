#!/bin/bash
# Checks that the C and C++ sources are laid out as .clang-format says: the files given, else
# every one under src/, drivers/, tests/, fuzz/ and bench/. Names each file that differs and
# exits 1 when there is one; with --count, prints only how many differ and exits 0. Exits 2 when
# a file given is not there, 77 (a skipped test) when clang-format 14 is not installed. Changes
# nothing: tools/format.sh does.
set -euo pipefail
. "$(dirname "$0")/format_common.sh"

count_only=false
if [ "${1:-}" = "--count" ]; then
    count_only=true
    shift
fi
clang_format=$(find_clang_format)
if [ -z "$clang_format" ]; then
    echo "check_format.sh: clang-format 14 is not installed (apt-get install clang-format-14): not checked" >&2
    exit 77
fi
for file in "$@"; do
    [ -f "$file" ] || { echo "check_format.sh: $file: no such file" >&2; exit 2; }
done
mapfile -t files < <(source_files "$@")
cd "$top"
# --dry-run -Werror names each place it would change as "FILE:LINE:COL: error: ..."
mapfile -t differing < <("$clang_format" --style="file:$top/.clang-format" --dry-run -Werror "${files[@]}" 2>&1 |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | uniq)
total=${#files[@]}

if [ "$count_only" = true ]; then
    echo "${#differing[@]} of $total files differ from .clang-format (tools/format.sh lays them out)"
    exit 0
fi
if [ "${#differing[@]}" -gt 0 ]; then
    printf 'not laid out as .clang-format says: %s\n' "${differing[@]}"
    echo "${#differing[@]} of $total files differ; tools/format.sh FILE... lays them out"
    exit 1
fi
echo "all $total files laid out as .clang-format says"
