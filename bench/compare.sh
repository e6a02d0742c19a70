#!/usr/bin/env bash
# Measures tapsmith-cli and the window side by side with OpenOCD's SVF player on generated
# files: medians of several runs, peak memory, the ratios, and the targets they are held to.
#
#   bench/compare.sh [--build DIR] [--runs N] [--mb N] [--network-only] [--ftdi-only] [--usbblaster-only] [--jam-only]
#
# DIR is a build folder with bin/tapsmith-cli, bin/tapsmith and bench_drivers/cvxlink.so (the
# null driver); by default build/release, as `make bench` builds it. The executables are
# copied with the null driver into a temporary folder, so the driver beside them is the null
# one. Installs /usr/bin/time, openocd and openfpgaloader when they are missing.
#
# The network row: long.svf (without masks) played through the network driver to
# tapsmith-sim-server over XVC on loopback, beside openFPGALoader's XVC client playing the same
# file to the same server; the chain is one device openFPGALoader knows (IDCODE 0x41111043, an
# ECP5 with an 8-bit instruction register). --network-only measures that row alone.
#
# The FTDI row: bench_drivers/tapsmith-ftdi-bench counts what the FTDI driver writes to the USB
# bus over the tests' MPSSE engine (bytes written per TDI byte on a long scan, USB writes, each
# one round trip, per capturing call); no device is needed. --ftdi-only prints that row alone.
#
# The USB-Blaster row: bench_drivers/tapsmith-usbblaster-bench counts the same over the tests'
# USB-Blaster engine; --usbblaster-only prints that row alone.
#
# The JAM row: bench_drivers/tapsmith-jam-bench plays the CONFIGURE action of the corpus's
# Cyclone IV JAM file and the SVF of the same design to the null driver (processor time, peak
# memory) and through the FTDI driver over the stand-in libftdi1 (USB writes); --jam-only prints
# that row alone.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=build/release
runs=5
mb=30
network_only=
ftdi_only=
usbblaster_only=
jam_only=
while [ $# -gt 0 ]; do
    case $1 in
    --build) build=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --mb) mb=$2; shift 2 ;;
    --network-only) network_only=1; shift ;;
    --ftdi-only) ftdi_only=1; shift ;;
    --usbblaster-only) usbblaster_only=1; shift ;;
    --jam-only) jam_only=1; shift ;;
    *) echo "usage: $0 [--build DIR] [--runs N] [--mb N] [--network-only] [--ftdi-only] [--usbblaster-only] [--jam-only]" >&2; exit 2 ;;
    esac
done

# ftdi_figures: the FTDI row (counts, not times: they do not move with the machine's load).
ftdi_figures() {
    echo
    if [ -x "$build/bench_drivers/tapsmith-ftdi-bench" ]; then
        "$build/bench_drivers/tapsmith-ftdi-bench"
    else
        echo "FTDI row: $build/bench_drivers/tapsmith-ftdi-bench is missing"
    fi
}
# usbblaster_figures: the USB-Blaster row (counts as well).
usbblaster_figures() {
    echo
    if [ -x "$build/bench_drivers/tapsmith-usbblaster-bench" ]; then
        "$build/bench_drivers/tapsmith-usbblaster-bench"
    else
        echo "USB-Blaster row: $build/bench_drivers/tapsmith-usbblaster-bench is missing"
    fi
}
# jam_figures: the JAM row.
jam_figures() {
    echo
    if [ -x "$build/bench_drivers/tapsmith-jam-bench" ]; then
        "$build/bench_drivers/tapsmith-jam-bench" --runs "$runs"
    else
        echo "JAM row: $build/bench_drivers/tapsmith-jam-bench is missing"
    fi
}
if [ -n "$jam_only" ]; then
    build=$(cd "$build" 2>/dev/null && pwd || echo "$build")
    jam_figures
    exit 0
fi
if [ -n "$usbblaster_only" ]; then
    build=$(cd "$build" 2>/dev/null && pwd || echo "$build")
    usbblaster_figures
    exit 0
fi
if [ -n "$ftdi_only" ]; then
    build=$(cd "$build" 2>/dev/null && pwd || echo "$build")
    ftdi_figures
    exit 0
fi

missing=()
[ -x /usr/bin/time ] || missing+=(time)
command -v openocd >/dev/null || missing+=(openocd)
command -v openFPGALoader >/dev/null || missing+=(openfpgaloader)
command -v python3 >/dev/null || missing+=(python3)
if [ ${#missing[@]} -gt 0 ]; then
    sudo=$([ "$(id -u)" = 0 ] || echo sudo)
    echo "Installing ${missing[*]}"
    $sudo apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi

build=$(cd "$build" 2>/dev/null && pwd || echo "$build")
for f in bin/tapsmith-cli bench_drivers/cvxlink.so bin/tapsmith-network.so bin/tapsmith-sim-server; do
    [ -e "$build/$f" ] || { echo "$build/$f is missing: build first (make bench)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
mkdir -m 700 "$work/xdg"
cp "$build/bin/tapsmith-cli" "$build/bench_drivers/cvxlink.so" "$build/bin/tapsmith-network.so" \
    "$build/bin/tapsmith-sim-server" "$work/bin/"
[ -x "$build/bin/tapsmith" ] && cp "$build/bin/tapsmith" "$work/bin/"
cd "$work"

# ---- files ----------------------------------------------------------------------------------
echo "Generating the files ..."
files=(program long statements vendor)
[ -n "$network_only" ] && files=(long)
for f in "${files[@]}"; do
    case $f in
    program) python3 "$here/gen_svf.py" program program.svf "$mb" ;;
    *) python3 "$here/gen_svf.py" "$f" "$f.svf" ;;
    esac
done
# the vendor file's FREQUENCY, RUNTEST by time and 30 Mbit scan are played in Full SVF
declare -A flags=([vendor]=--full-svf)
vendor_scan_bits=30606304
declare -A size tck
for f in "${files[@]}"; do
    # OpenOCD's dummy adapter sends back all ones: its copy has no mask, so that it reports no
    # mismatches (printing them would cost it more than playing the file)
    python3 "$here/gen_svf.py" zero-masks "$f.svf" "$f.nomask.svf"
    size[$f]=$(stat -c %s "$f.svf")
    tck[$f]=$(python3 "$here/gen_svf.py" tck "$f.svf")
done
# 32 statements: enough for the window to process its messages (and so paint itself) once
for i in $(seq 32); do echo "STATE IDLE;"; done >start.svf
cat ./*.svf >/dev/null  # into the page cache, as a second run of any tool reads them

# ---- measuring ------------------------------------------------------------------------------
median() {  # of the numbers on standard input
    sort -g | awk '{ t[NR] = $1 } END { printf "%.4f", NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}

# measure COMMAND...: the median wall time and the median processor time (user + system) of
# $runs runs, in seconds; then the peak resident memory of one more run (KB, GNU time's %M)
# and its exit status.
measure() {
    local i
    : >times
    for ((i = 0; i < runs; i++)); do
        { time "$@" >/dev/null 2>&1; } 2>>times || true
    done
    local wall cpu status=0
    wall=$(cut -d' ' -f1 times | median)
    cpu=$(awk '{ print $2 + $3 }' times | median)
    /usr/bin/time -f %M -o mem "$@" >out 2>&1 || status=$?
    echo "$wall $(tail -n 1 mem) $status $cpu"
}

calc() { awk "BEGIN { printf \"$1\", $2 }"; }
verdict() { awk "BEGIN { print ($1) ? \"met\" : \"NOT MET\" }"; }
seconds() { echo "${result[$1]}" | cut -d' ' -f1; }
peak_kb() { echo "${result[$1]}" | cut -d' ' -f2; }
cpu_seconds() { echo "${result[$1]}" | cut -d' ' -f4; }

TIMEFORMAT='%3R %3U %3S'
cli=(./bin/tapsmith-cli --settings /dev/null --quiet)
ocd=(openocd -c "adapter driver dummy" -c "transport select jtag" -c "jtag newtap bench tap -irlen 8" -c init)
window=(env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/xdg" ./bin/tapsmith)

declare -A result
run() {  # run KEY COMMAND...
    local key=$1
    shift
    result[$key]=$(measure "$@")
    local status
    status=$(echo "${result[$key]}" | cut -d' ' -f3)
    if [ "$status" != 0 ]; then
        echo "  note: $key exited with status $status:" >&2
        tail -n 3 out | cut -c1-200 | sed 's/^/    /' >&2
    fi
}

# ---- the network row --------------------------------------------------------------------------
printf 'device = plain ir=8 idcode=0x41111043\n' >ecp5.conf
# serve: starts tapsmith-sim-server for the runs of one tool over XVC; sets $port
serve() {
    : >server.out
    ./bin/tapsmith-sim-server --xvc 0 --chain ecp5.conf --clients $((runs + 1)) --timeout 300 >server.out 2>server.err &
    server=$!
    local i
    for ((i = 0; i < 100; i++)); do
        port=$(awk '$1 == "xvc" { print $2 }' server.out)
        [ -n "$port" ] && return
        sleep 0.1
    done
    echo "tapsmith-sim-server named no port: $(cat server.err)" >&2
    exit 1
}
echo "Measuring the network row, $runs runs each ..."
serve
run net.tapsmith "${cli[@]}" --device network --target "xvc:127.0.0.1:$port" long.nomask.svf
wait "$server" || echo "  note: tapsmith-sim-server: $(cat server.err)" >&2
serve
run net.ofl openFPGALoader -c xvc-client --ip 127.0.0.1 --port "$port" long.nomask.svf
wait "$server" || echo "  note: tapsmith-sim-server: $(cat server.err)" >&2

network_figures() {
    local t o
    t=$(seconds net.tapsmith)
    o=$(seconds net.ofl)
    echo
    echo "long.svf without masks over XVC on loopback to tapsmith-sim-server (2048-byte vectors," \
        "chain: IDCODE 0x41111043, IR 8): $(calc %.1f "${tck[long]} / 1e6") M TCK"
    printf '  %-34s %8.3f s %9s M TCK/s %8s KB\n' "tapsmith-cli, network driver" "$t" \
        "$(calc %.2f "${tck[long]} / $t / 1e6")" "$(peak_kb net.tapsmith)"
    printf '  %-34s %8.3f s %9s M TCK/s %8s KB\n' "openFPGALoader -c xvc-client" "$o" \
        "$(calc %.2f "${tck[long]} / $o / 1e6")" "$(peak_kb net.ofl)"
    r=$(calc %.1f "$o / $t")
    printf '  faster than openFPGALoader on long scans %6sx        %s\n' "$r" "$(verdict "$r > 1")"
}

if [ -n "$network_only" ]; then
    echo
    echo "Medians of $runs runs; peak memory is the maximum resident set of one run (GNU time %M)."
    echo "openFPGALoader: $(openFPGALoader --Version 2>&1 | head -n 1)"
    network_figures
    exit 0
fi

echo "Measuring, $runs runs each ..."
for f in "${files[@]}"; do
    extra=(${flags[$f]:-})
    run "$f.syntax" "${cli[@]}" "${extra[@]}" --no-execute "$f.svf"
    run "$f.nil" "${ocd[@]}" -c "svf $f.svf -quiet -nil" -c shutdown
    run "$f.both" "${cli[@]}" "${extra[@]}" "$f.svf"
    run "$f.exec" "${cli[@]}" "${extra[@]}" --no-syntax-check "$f.svf"
    run "$f.dummy" "${ocd[@]}" -c "svf $f.nomask.svf -quiet" -c shutdown
done
if [ -x bin/tapsmith ]; then
    # the window's start-up varies more than the run: three times the runs
    runs=$((3 * runs)) run window.start "${window[@]}" start.svf
    runs=$((3 * runs)) run window.program "${window[@]}" program.svf
    runs=$((3 * runs)) run cli.start "${cli[@]}" start.svf
fi

# ---- the figures ------------------------------------------------------------------------------

echo
echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores," \
    "$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), Linux $(uname -r)"
echo "OpenOCD: $(openocd --version 2>&1 | head -n 1)"
echo "Medians of $runs runs; peak memory is the maximum resident set of one run (GNU time %M)."

line() {  # line LABEL KEY FILE
    local s
    s=$(seconds "$2")
    printf '  %-34s %8.3f s %9s MB/s %9s M TCK/s %8s KB\n' "$1" "$s" \
        "$(calc %.0f "${size[$3]} / $s / 1e6")" "$(calc %.1f "${tck[$3]} / $s / 1e6")" "$(peak_kb "$2")"
}
max_kb=0
for f in "${files[@]}"; do
    echo
    echo "$f.svf: $(calc %.1f "${size[$f]} / 1e6") MB, $(calc %.1f "${tck[$f]} / 1e6") M TCK (scan bits + RUNTEST pulses)"
    line "tapsmith-cli syntax check" "$f.syntax" "$f"
    line "openocd svf -nil" "$f.nil" "$f"
    line "tapsmith-cli syntax + execute" "$f.both" "$f"
    line "tapsmith-cli execute only" "$f.exec" "$f"
    line "openocd dummy adapter" "$f.dummy" "$f"
    printf '  ratios: syntax check %sx openocd -nil; syntax + execute %sx openocd dummy (execute only %sx)\n' \
        "$(calc %.1f "$(seconds "$f.nil") / $(seconds "$f.syntax")")" \
        "$(calc %.1f "$(seconds "$f.dummy") / $(seconds "$f.both")")" \
        "$(calc %.1f "$(seconds "$f.dummy") / $(seconds "$f.exec")")"
    [ "$f" = vendor ] && continue  # held to a target of its own below
    for k in syntax both exec; do
        kb=$(peak_kb "$f.$k")
        [ "$kb" -gt "$max_kb" ] && max_kb=$kb
    done
done

p=program
echo
echo "Targets on program.svf:"
mbs=$(calc %.0f "${size[$p]} / $(seconds $p.syntax) / 1e6")
printf '  syntax check >= 250 MB/s                 %8s MB/s    %s\n' "$mbs" "$(verdict "$mbs >= 250")"
r=$(calc %.1f "$(seconds $p.nil) / $(seconds $p.syntax)")
printf '  syntax check >= 20x openocd -nil         %8sx        %s\n' "$r" "$(verdict "$r >= 20")"
t=$(calc %.0f "${tck[$p]} / $(seconds $p.both) / 1e6")
printf '  syntax + execute >= 300 M TCK/s          %8s M TCK/s %s\n' "$t" "$(verdict "$t >= 300")"
t=$(calc %.0f "${tck[$p]} / $(seconds $p.exec) / 1e6")
printf '  execute only >= 300 M TCK/s              %8s M TCK/s %s\n' "$t" "$(verdict "$t >= 300")"
r=$(calc %.1f "$(seconds $p.dummy) / $(seconds $p.both)")
printf '  syntax + execute >= 20x openocd dummy    %8sx        %s\n' "$r" "$(verdict "$r >= 20")"
printf '  tapsmith-cli peak memory <= 8 MB (8192 KB), every file %8s KB     %s\n' "$max_kb" \
    "$(verdict "$max_kb <= 8192")"
v=vendor
echo
echo "Targets on vendor.svf (Full SVF, one SDR of $vendor_scan_bits bits):"
mbs=$(calc %.0f "${size[$v]} / $(seconds $v.syntax) / 1e6")
printf '  syntax check >= 500 MB/s                 %8s MB/s    %s\n' "$mbs" "$(verdict "$mbs >= 500")"
r=$(calc %.1f "$(seconds $v.nil) / $(seconds $v.syntax)")
printf '  syntax check >= 10x openocd -nil         %8sx        %s\n' "$r" "$(verdict "$r >= 10")"
limit_kb=$(calc %.0f "(6 * ($vendor_scan_bits + 7) / 8 + 8 * 1048576) / 1024")
vendor_kb=0
for k in syntax both exec; do
    kb=$(peak_kb "$v.$k")
    [ "$kb" -gt "$vendor_kb" ] && vendor_kb=$kb
done
printf '  peak memory <= 6 x the scan + 8 MB (%s KB) %6s KB     %s\n' "$limit_kb" "$vendor_kb" \
    "$(verdict "$vendor_kb <= $limit_kb")"
printf '  peak memory below openocd -nil (%s KB)   %8s KB     %s\n' "$(peak_kb $v.nil)" "$vendor_kb" \
    "$(verdict "$vendor_kb < $(peak_kb $v.nil)")"
if [ -n "${result[window.program]:-}" ]; then
    w=$(seconds window.program)
    c=$(seconds $p.both)
    r=$(calc %.2f "$w / $c")
    printf '  window run <= 1.5x tapsmith-cli          %8sx        %s (whole processes: %.3f s against %.3f s)\n' "$r" \
        "$(verdict "$r <= 1.5")" "$w" "$c"
    net=$(calc %.2f "($w - $(seconds window.start)) / ($c - $(seconds cli.start))")
    printf '    the runs alone (each less its start-up, a run of a 32-statement file: %.3f s, %.3f s) %sx  %s\n' \
        "$(seconds window.start)" "$(seconds cli.start)" "$net" "$(verdict "$net <= 1.5")"
    net=$(calc %.2f "($(cpu_seconds window.program) - $(cpu_seconds window.start)) / ($(cpu_seconds $p.both) - $(cpu_seconds cli.start))")
    printf '    the runs alone in processor time (user + system)                      %sx  %s\n' "$net" \
        "$(verdict "$net <= 1.5")"
    printf '    window peak memory %s KB\n' "$(peak_kb window.program)"
fi
network_figures
ftdi_figures
usbblaster_figures
jam_figures
