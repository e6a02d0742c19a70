# Shared by format.sh and check_format.sh: the clang-format to use and the files it covers.
# Sourced, not run. The layout is .clang-format's, as clang-format 14 reads it (Debian 12's
# clang-format); another version lays out some lines otherwise, so only 14 is taken unless
# CLANG_FORMAT names a program.

top=$(cd "$(dirname "$0")/.." && pwd)

# The clang-format program, or nothing when no version 14 is installed.
find_clang_format() {
    if [ -n "${CLANG_FORMAT:-}" ]; then
        echo "$CLANG_FORMAT"
        return
    fi
    for candidate in clang-format-14 clang-format; do
        if command -v "$candidate" >/dev/null 2>&1 &&
            "$candidate" --version | grep -q 'clang-format version 14\.'; then
            echo "$candidate"
            return
        fi
    done
}

# The C and C++ sources, one a line: the given files (as full paths), else every one under
# src/, drivers/, tests/, fuzz/ and bench/ (relative to the top of the tree).
source_files() {
    if [ "$#" -gt 0 ]; then
        realpath -e -- "$@"
        return
    fi
    (cd "$top" && find src drivers tests fuzz bench -type f \
        \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) | LC_ALL=C sort)
}
