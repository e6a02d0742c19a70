#!/bin/bash
# Runs one scenario folder through tapsmith-cli and the simulated adapter, and compares the
# whole report (and the adapter trace, when the folder has one) with the expected files.
#   run_scenario.sh TAPSMITH_CLI SCENARIO_DIR [--update]
# A folder holds: program.svf; optional `args` (flags, one line), `sim.conf` (the simulated
# chain; `trace = trace.txt` writes the trace), `stdin`; expected.txt (standard output),
# status (the exit status), optional expected-trace.txt and expected-err.txt (standard error).
set -u
cli=$1
case=$2
update=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$case"/. "$work"/
cd "$work" || exit 2
args=()
[ -f args ] && read -r -a args < args
export TAPSMITH_SIM=
[ -f sim.conf ] && export TAPSMITH_SIM="$work/sim.conf"
input=/dev/null
[ -f stdin ] && input=stdin
"$cli" --settings /dev/null "${args[@]}" program.svf < "$input" > actual.txt 2> actual-err.txt
status=$?

if [ "$update" = --update ]; then
  cp actual.txt "$case/expected.txt"
  echo "$status" > "$case/status"
  [ -f trace.txt ] && cp trace.txt "$case/expected-trace.txt"
  [ -f expected-err.txt ] && cp actual-err.txt "$case/expected-err.txt"
  exit 0
fi

failed=0
if ! diff -u expected.txt actual.txt; then failed=1; fi
if [ "$status" != "$(cat status)" ]; then
  echo "exit status $status, expected $(cat status)"; cat actual-err.txt; failed=1
fi
if [ -f expected-trace.txt ] && ! diff -u expected-trace.txt trace.txt; then failed=1; fi
if [ -f expected-err.txt ] && ! diff -u expected-err.txt actual-err.txt; then failed=1; fi
exit $failed
