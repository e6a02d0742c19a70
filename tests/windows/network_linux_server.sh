#!/bin/bash
# The Windows network driver (tapsmith-network.dll, Winsock) plays an SVF file through
# tapsmith-cli.exe under wine against the Linux tapsmith-sim-server on 127.0.0.1: the same
# report, exit status and recorded updates as the Linux build's tapsmith-cli against a Linux
# server of its own.
#   network_linux_server.sh WINDOWS_CLI LINUX_CLI LINUX_SERVER FILE.svf rbb|xvc
set -u
windows_cli=$1
linux_cli=$2
server=$3
svf=$4
protocol=$5
work=$(mktemp -d)
server_pid=
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 2
cp "$svf" program.svf || exit 2

# Plays program.svf with the cli $1 against a fresh server; its output in $2.*
play() {
  local cli=$1 name=$2
  coproc SERVER { exec "$server" "--$protocol" 0 --clients 1 --timeout 60 --record "$name.record" 2> "$name.server-err"; }
  server_pid=$SERVER_PID
  local line=
  if ! read -r -t 60 line <&"${SERVER[0]}"; then
    echo "$name: the server printed no port"; cat "$name.server-err"; return 1
  fi
  local port=${line#"$protocol "}
  "$cli" --settings /dev/null --device Network --target "$protocol:127.0.0.1:$port" program.svf \
    > "$name.txt" 2> "$name.err" < /dev/null
  echo $? > "$name.status"
  wait "$server_pid"
  echo $? > "$name.server-status"
  server_pid=
}

play "$linux_cli" linux || exit 1
play "$windows_cli" windows || exit 1
failed=0
for what in txt status record server-status; do
  if ! cmp -s "linux.$what" "windows.$what"; then
    echo "the $what differs from the Linux build's:"; diff -u "linux.$what" "windows.$what" | head -40
    failed=1
  fi
done
if [ "$(cat windows.status)" != 0 ] || [ ! -s windows.record ]; then
  echo "no clean run: status $(cat windows.status)"; cat windows.err windows.server-err; failed=1
fi
exit $failed
