#!/bin/bash
# Lays out the C and C++ sources as .clang-format says, in place: the files given, else every
# one under src/, drivers/, tests/, fuzz/ and bench/. Needs clang-format 14.
set -euo pipefail
. "$(dirname "$0")/format_common.sh"

clang_format=$(find_clang_format)
if [ -z "$clang_format" ]; then
    echo "format.sh: clang-format 14 is not installed (apt-get install clang-format-14)" >&2
    exit 2
fi
mapfile -t files < <(source_files "$@")
cd "$top"
[ "${#files[@]}" -eq 0 ] || "$clang_format" -i --style="file:$top/.clang-format" "${files[@]}"
