#!/bin/bash
# tools/check_format.sh (given as $1) tells a file laid out as .clang-format says from one that
# is not, in each way the layout is described, and --count counts the files that differ.
set -uo pipefail
check=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# a name of n letters, for lines of a given length: "int x = NAME;" is 9 columns more
name_of() { printf 'a%.0s' $(seq "$1"); }

# name | expected status | the file's text (printf format)
cases=(
    "laid out|0|int f(int a) { return a; }\n"
    "four-space indent|0|void g() {\n    h();\n    h();\n}\n"
    "two-space indent|1|void g() {\n  h();\n  h();\n}\n"
    "brace on a line of its own|1|void g()\n{\n    h();\n    h();\n}\n"
    "short if on one line|0|int f(int a) {\n    if (a) return 1;\n    return 0;\n}\n"
    "access specifier at the class's indent|0|class A {\npublic:\n    int x;\n};\n"
    "access specifier indented|1|class A {\n  public:\n    int x;\n};\n"
    "includes sorted within a block|0|#include <string>\n#include <vector>\n\n#include \"b.hpp\"\n"
    "includes out of order|1|#include <vector>\n#include <string>\n"
    "pointer by the type|0|int* p = nullptr;\n"
    "pointer by the name|1|int *p = nullptr;\n"
    "120 columns of code|0|int x = $(name_of 111);\n"
    "121 columns of code|1|int x = $(name_of 112);\n"
)

failures=0
differing=0
files=()
for i in "${!cases[@]}"; do
    IFS='|' read -r name expected text <<<"${cases[$i]}"
    file="$scratch/case$i.cpp"
    printf "$text" >"$file"
    files+=("$file")
    [ "$expected" -eq 1 ] && differing=$((differing + 1))
    "$check" "$file" >/dev/null 2>&1
    status=$?
    if [ "$status" -eq 77 ]; then
        echo "clang-format 14 is not installed: not checked"
        exit 77
    fi
    if [ "$status" -ne "$expected" ]; then
        echo "FAILED: $name: status $status, expected $expected"
        failures=$((failures + 1))
    fi
done

summary=$("$check" --count "${files[@]}")
if [ "$summary" != "$differing of ${#files[@]} files differ from .clang-format (tools/format.sh lays them out)" ]; then
    echo "FAILED: --count printed: $summary"
    failures=$((failures + 1))
fi
"$check" "$scratch/not-there.cpp" >/dev/null 2>&1
status=$?
if [ "$status" -ne 2 ]; then
    echo "FAILED: a file that is not there: status $status, expected 2"
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "all ${#cases[@]} cases and the count passed"
[ "$failures" -eq 0 ]
