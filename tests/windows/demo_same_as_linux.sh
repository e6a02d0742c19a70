#!/bin/bash
# The Windows tapsmith-cli.exe (under wine, through cvxlink.DLL) plays an SVF file as the Linux
# build's tapsmith-cli plays it through cvxlink.so: the same report, byte for byte, and the same
# exit status, for each set of flags.
#   demo_same_as_linux.sh WINDOWS_CLI LINUX_CLI FILE.svf
set -u
windows_cli=$1
linux_cli=$2
svf=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
cp "$svf" program.svf || exit 2
export TAPSMITH_SIM=
failed=0
while IFS= read -r flags; do
  read -r -a args <<< "$flags"
  "$linux_cli" --settings /dev/null "${args[@]}" program.svf > linux.txt 2> linux-err.txt < /dev/null
  linux_status=$?
  "$windows_cli" --settings /dev/null "${args[@]}" program.svf > windows.txt 2> windows-err.txt < /dev/null
  windows_status=$?
  if [ "$linux_status" != "$windows_status" ]; then
    echo "flags '$flags': exit status $windows_status on Windows, $linux_status on Linux"; cat windows-err.txt
    failed=1
  fi
  if ! cmp -s linux.txt windows.txt; then
    echo "flags '$flags': the reports differ"; diff -u linux.txt windows.txt | head -40
    failed=1
  fi
  # the report is there at all: both cannot have failed alike without a word
  if ! grep -q '^Errors: ' windows.txt; then
    echo "flags '$flags': no report"; cat windows.txt windows-err.txt; failed=1
  fi
done <<'FLAGS'

--device Corvex2
--no-syntax-check --runtest tck
--on-error retry --retries 3 --show-retries
--device Corvex --port 3 --tck 7
FLAGS
exit $failed
