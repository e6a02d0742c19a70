#!/bin/bash
# Takes the README's screenshots of the real window under Xvfb (with a window manager, so that
# title bars show): the three pages after a run of the demo, and the looping window.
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

cp "$bin"/tapsmith "$bin"/cvxlink.so "$bin"/cvxlink2.so "$bin"/JAMPlayer.so "$work"/
cp "$docs"/../examples/demo.svf "$work"/
printf 'FOO;\n!LOOP TO_ESC\nSTATE IDLE;\n!END_LOOP\n' > "$work"/loop.svf

shot() {  # window-name file
    local id
    id=$(xdotool search --sync --onlyvisible --name "$1" | head -1)
    sleep 0.5
    import -window "$id" -frame "$docs/$2"
}

# the Program and Options pages as they open
for page in 0 2; do
    printf '[Application]\nPage=%s\n[SVF_Player]\nFilename=%s\n' "$page" "/home/operator/boards/demo.svf" > "$work"/tapsmith.INI
    (cd "$work" && ./tapsmith) & app=$!
    shot "Tapsmith - Version" "$([ $page = 0 ] && echo program-page.png || echo options-page.png)"
    kill $app; wait $app 2>/dev/null || true
done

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
echo "screenshots written to $docs"
