#!/bin/bash
# Takes the screenshots of docs/window.md (the Program page's also in the README) of the real
# window under Xvfb (with a window manager, so that title bars show), at the size it opens with:
# the Program page after a run of the demo, the Options page, the Report page, the looping
# window, the Chain page after Detect, the mismatch view of a scan that failed in a chain of
# three devices and the action dialog of a STAPL file with procedures to switch.
#   docs/screenshots.sh [build/dev/bin]
# Needs: xvfb openbox xdotool x11-utils imagemagick.
set -euo pipefail
bin=$(cd "${1:-build/dev/bin}" && pwd)
docs=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
export DISPLAY=:87
Xvfb $DISPLAY -screen 0 1024x640x24 >/dev/null 2>&1 & xvfb=$!
trap 'kill $wm $xvfb 2>/dev/null; rm -rf "$work"' EXIT
sleep 1
openbox >/dev/null 2>&1 & wm=$!
sleep 1

cp "$bin"/tapsmith "$bin"/cvxlink.so "$bin"/cvxlink2.so "$bin"/JAMPlayer.so "$bin"/devices.conf "$work"/
cp "$docs"/../examples/demo.svf "$work"/
printf 'FOO;\n!LOOP TO_ESC\nSTATE IDLE;\n!END_LOOP\n' > "$work"/loop.svf

shot() {  # window-name file
    local id
    id=$(xdotool search --sync --onlyvisible --name "$1" | head -1)
    sleep 0.5
    import -window "$id" -frame "$docs/$2"
}

# the Program page once the demo (named from the working folder) has been played on the
# simulated chain: its verdict. PROGRAM is reached by keys (the file name box first, then
# Browse, SVF, PROGRAM).
mkdir "$work"/boards
cp "$work"/demo.svf "$work"/boards/
printf '[Application]\nPage=0\n[SVF_Player]\nFilename=%s\n' "boards/demo.svf" > "$work"/tapsmith.INI
(cd "$work" && ./tapsmith) & app=$!
id=$(xdotool search --sync --onlyvisible --name "Tapsmith - Version" | head -1)
xdotool windowactivate --sync "$id"
xdotool key --window "$id" Tab Tab Tab Tab space
sleep 2
shot "Tapsmith - Version" program-page.png
kill $app; wait $app 2>/dev/null || true

# the Options page as it opens
printf '[Application]\nPage=2\n[SVF_Player]\nFilename=%s\n' "/home/operator/boards/demo.svf" > "$work"/tapsmith.INI
(cd "$work" && ./tapsmith) & app=$!
shot "Tapsmith - Version" options-page.png
kill $app; wait $app 2>/dev/null || true

# the Report page, held by a prompt at the end of a batch run of the demo
{ grep -v "^STATE RESET;" "$work"/demo.svf; printf 'FOO;\n!USER_PROMPT "Programmed. Remove the board."\n'; } > "$work"/held.svf
printf '[Application]\nPage=1\n[SVF_Player]\nSyntax Check=1\n' > "$work"/tapsmith.INI
(cd "$work" && ./tapsmith held.svf) & app=$!
box=$(xdotool search --sync --onlyvisible --name "^Tapsmith$" | head -1)
xdotool windowmove "$box" 900 600
shot "Tapsmith - Version" report-page.png
kill $app; wait $app 2>/dev/null || true

# the looping window, in a batch run of a file that loops until ESC
printf '[Application]\nPage=0\n' > "$work"/tapsmith.INI
(cd "$work" && ./tapsmith loop.svf) & app=$!
shot "Looping ..." looping-window.png
kill $app; wait $app 2>/dev/null || true

# a chain of three devices in the simulated adapter for the last two
printf 'device = plain ir=4 idcode=0x1A5E5A01\ndevice = plain ir=8 idcode=0x06E5E093\ndevice = plain ir=6 idcode=0x0362D093\n' \
    > "$work"/sim-adapter.conf
# the Chain page after Detect (Alt+D)
printf '[Application]\nPage=3\n' > "$work"/tapsmith.INI
(cd "$work" && ./tapsmith) & app=$!
id=$(xdotool search --sync --onlyvisible --name "Tapsmith - Version" | head -1)
xdotool windowactivate --sync "$id"
xdotool key --window "$id" alt+d
sleep 1
shot "Tapsmith - Version" chain-page.png
kill $app; wait $app 2>/dev/null || true

# the mismatch view: the middle device of three reads back an IDCODE two bits off what the file
# expects; the other two are the header and the trailer. PROGRAM is reached by keys as above,
# then the Report page and its Details button.
cat > "$work"/chain.svf <<'EOF'
! the IDCODE of the middle device of three; the header and the trailer check the other two
STATE RESET;
HDR 32 TDI(00000000) TDO(1A5E5A01) MASK(FFFFFFFF);
TDR 32 TDI(00000000) TDO(0362D093) MASK(FFFFFFFF);
SDR 32 TDI(00000000) TDO(06E5F0D3) MASK(FFFFFFFF);
EOF
printf '[Application]\nPage=0\n[SVF_Player]\nFilename=%s\nOn Error=0\nSyntax Check=0\n' "$work/chain.svf" > "$work"/tapsmith.INI
(cd "$work" && ./tapsmith) & app=$!
id=$(xdotool search --sync --onlyvisible --name "Tapsmith - Version" | head -1)
xdotool windowactivate --sync "$id"
xdotool key --window "$id" Tab Tab Tab Tab space
sleep 1
xdotool key --window "$id" ctrl+Tab alt+d
shot "Scan mismatch" mismatch-view.png
kill $app; wait $app 2>/dev/null || true
rm "$work"/sim-adapter.conf

# the action dialog of a Quartus STAPL file, CONFIGURE chosen with its OPTIONAL and RECOMMENDED
# procedures. PROGRAM is reached by keys (the file name box, Browse, JAM, Variables, PROGRAM).
cp "$docs"/../tests/corpus/jam/softerhardware__Hermes-Lite2__hl2b5up_15cesof.jam "$work"/hl2b5up.jam
printf '[Application]\nPage=0\nFile Type=1\n[SVF_Player]\nFilename=hl2b5up.jam\n' > "$work"/tapsmith.INI
(cd "$work" && ./tapsmith) & app=$!
id=$(xdotool search --sync --onlyvisible --name "Tapsmith - Version" | head -1)
xdotool windowactivate --sync "$id"
xdotool key --window "$id" Tab Tab Tab Tab Tab space
shot "JAM / STAPL ACTIONS" jam-actions.png
kill $app; wait $app 2>/dev/null || true
echo "screenshots written to $docs"
