#!/bin/bash
# Builds the Debian package from a configured and built tree, unpacks it into a scratch root and
# runs the installed tapsmith-cli from there: its version must be the build's, and the example
# must play on the simulated adapter with no errors.
#   packaging/check_package.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: check_package.sh BUILD_DIR}
build=$(cd "$build" && pwd)

out=$(cpack --config "$build/CPackConfig.cmake" 2>&1) || { echo "$out" >&2; exit 1; }
deb=$(ls "$build"/package/tapsmith_*.deb)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

expected=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
version=$("$root/usr/bin/tapsmith-cli" --version)
if [ "$version" != "tapsmith-cli $expected" ]; then
    echo "check_package: the packaged tapsmith-cli says \"$version\", not \"tapsmith-cli $expected\"" >&2
    exit 1
fi
# The unpacked tree is not where it was installed to, so its programs keep their settings beside
# themselves; the demo reads none.
cd "$root/usr/share/tapsmith/examples"
TAPSMITH_SIM= "$root/usr/bin/tapsmith-cli" --settings /dev/null --quiet demo.svf
# The packaged JAM/STAPL player finds the packaged driver library.
TAPSMITH_SIM= "$root/usr/bin/tapsmith-cli" --settings /dev/null --quiet --type jam idcode.stapl
echo "check_package: $(basename "$deb"): $version, the demo and the STAPL example played with no errors"
