#!/bin/bash
# A station of two slots on Windows: tapsmith-cli.exe under wine starts itself once a slot
# (CreateProcessW, in a job object), each slot plays the file through cvxlink.DLL, the records
# of both come back and the summary names both as passed; a slot that fails is told apart.
#   station_two_slots.sh WINDOWS_CLI FILE.svf
set -u
windows_cli=$1
svf=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
cp "$svf" program.svf || exit 2
export TAPSMITH_SIM=
failed=0

cat > station.ini <<'INI'
[station]
timeout = 300

[slot left]
device = Corvex

[slot right]
device = Corvex2
port = 1
INI
"$windows_cli" --settings /dev/null --station station.ini --result-log results.jsonl program.svf \
  > out.txt 2> err.txt < /dev/null
status=$?
if [ "$status" != 0 ]; then echo "exit status $status, expected 0"; cat out.txt err.txt; failed=1; fi
for slot in left right; do
  if ! grep -q "\"slot\":\"$slot\"" results.jsonl; then echo "no record of slot $slot"; failed=1; fi
  if ! grep -q "^  $slot .* passed" out.txt; then echo "slot $slot not passed in the summary"; failed=1; fi
done
if [ "$(grep -c . results.jsonl)" != 2 ]; then echo "$(grep -c . results.jsonl) records, expected 2"; failed=1; fi

# a slot whose device library is missing fails with the adapter's status; the other passes
cat > broken.ini <<'INI'
[slot good]
device = Corvex

[slot bad]
device = CMSIS-DAP
INI
"$windows_cli" --settings /dev/null --station broken.ini program.svf > broken.txt 2> broken-err.txt < /dev/null
status=$?
if [ "$status" = 0 ]; then echo "a station with a failing slot passed"; cat broken.txt; failed=1; fi
if ! grep -q "^  good .* passed" broken.txt; then echo "the good slot did not pass"; cat broken.txt; failed=1; fi
if grep -q "^  bad .* passed" broken.txt; then echo "the bad slot passed"; cat broken.txt; failed=1; fi
[ "$failed" = 0 ] || { echo "--- out"; cat out.txt err.txt; }
exit $failed
