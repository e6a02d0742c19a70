#!/bin/bash
# The Windows download's contents: the programs and libraries at the top of its folder, the
# examples, the README for Windows and the licence texts, nothing else; each program and library
# a Windows file (MZ), each text not empty.
#   package_contents.sh CMAKE ZIP FOLDER
set -u
cmake=$1
zip=$2
folder=$3
expected="$folder/JAMPlayer.DLL
$folder/LICENSE.txt
$folder/README-Windows.txt
$folder/cvxlink.DLL
$folder/cvxlink2.DLL
$folder/examples/demo.svf
$folder/examples/idcode.stapl
$folder/licences/gcc-runtime.txt
$folder/licences/mingw-w64-runtime.txt
$folder/licences/simpleini.txt
$folder/tapsmith-cli.exe
$folder/tapsmith-network.dll
$folder/tapsmith-sim-server.exe"
[ -f "$zip" ] || { echo "no zip: $zip"; exit 1; }
listed=$("$cmake" -E tar tf "$zip" | grep -v '/$' | LC_ALL=C sort)
if [ "$listed" != "$expected" ]; then
  echo "the zip holds:"; echo "$listed"; echo "expected:"; echo "$expected"
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && "$cmake" -E tar xf "$zip") || { echo "cannot unpack $zip"; exit 1; }
failed=0
for f in $listed; do
  case $f in
    *.exe|*.dll|*.DLL)
      [ "$(head -c 2 "$work/$f")" = MZ ] || { echo "not a Windows file: $f"; failed=1; } ;;
    *)
      [ -s "$work/$f" ] || { echo "empty: $f"; failed=1; } ;;
  esac
done
grep -q "FTDI" "$work/$folder/README-Windows.txt" || { echo "the README does not say what FTDI cables need"; failed=1; }
grep -q -- "--target" "$work/$folder/README-Windows.txt" || { echo "the README does not say how to reach a network target"; failed=1; }
exit $failed
