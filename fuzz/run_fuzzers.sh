#!/bin/sh
# Runs every fuzz target for SECONDS seconds of wall time over its seeds (written afresh into
# BUILD_DIR/seeds/<target> by make_seeds.py)
# and a working corpus of its own (build/fuzz/corpus/<target>), one after the other. Fails on
# the first crash, leak, sanitizer finding or time-out; the input that caused it is kept as
# build/fuzz/artifacts/<target>-crash-... (or leak-, timeout-, oom-) and the log beside it.
# Prints the CPU time each target ran.
#   usage: fuzz/run_fuzzers.sh SECONDS [BUILD_DIR]
set -eu
seconds=${1:?usage: run_fuzzers.sh SECONDS [BUILD_DIR]}
root=$(cd "$(dirname "$0")/.." && pwd)
# absolute: the SVF target works in a folder of its own
build=$(cd "${2:-$root/build/fuzz}" && pwd)
targets="svf_player xsvf_player sim_config file_version pe_version settings jam_actions stapl_decode station_file serial_pattern stapl_player
  xvc_answers remote_bitbang_answers dap_answers network_target ftdi_config usbblaster_config cmsis_dap_config devices_conf chain_description command_line"

mkdir -p "$build/artifacts"
python3 "$root/fuzz/make_seeds.py" "$build/seeds"
status=0
for t in $targets; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  log="$build/artifacts/$t.log"
  start=$(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat)
  # A SVF input may hold LOOPs of 2147483647 rounds; the harness presses Abort after a while,
  # and one statement of the longest sound form takes seconds, not minutes.
  # Two frames for the stack of each allocation and release: ASan's fast unwinder follows frame
  # pointers, and through libstdc++ (built without them) deeper frames are stale stack words
  # that differ from input to input. Each such stack is a new entry in ASan's stack depot,
  # which is never freed: about 0.4 KB more per input, up to the RSS limit in a long run. A
  # finding's own stack is unwound in full; replay its input by hand for deeper allocation stacks.
  set +e
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:malloc_context_size=2 \
    "$build/bin/${t}_fuzz" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
    "$corpus" "$build/seeds/$t" >"$log" 2>&1
  result=$?
  set -e
  end=$(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat)
  ticks=$(getconf CLK_TCK)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  cpu=$(awk -v a="$start" -v b="$end" -v t="$ticks" 'BEGIN { printf "%.2f", (b - a) / t / 60 }')
  if [ $result -eq 0 ]; then
    echo "fuzz $t: ${cpu} CPU minutes, ${runs:-?} inputs, nothing found"
  else
    echo "fuzz $t: ${cpu} CPU minutes, FOUND A FAULT (status $result); see $log"
    grep -E "^(==[0-9]+==ERROR|SUMMARY|.*runtime error|artifact_prefix|Test unit written)" "$log" | head -8
    status=1
  fi
done
exit $status
