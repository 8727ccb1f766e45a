#!/bin/sh
# Runs scripts/demo as a person without a display would, on the program this
# build made: a copy of the script in a scratch root whose build/ is this
# build, with bootstrap and cmake stood in for (nothing to install or build),
# so nothing is written into the source tree. Checks that it says where its
# frames, last screen and film are, and that they are there.
# Usage: run_demo_script.sh DEMO_SCRIPT BUILD_DIR WORK_DIR
set -u
demo=$1 build=$2 work=$3
. "$(dirname "$0")/demo_root.sh"

(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY PATH="$work/stub:$PATH" \
    "$root/scripts/demo" --today=1995-06-15 > "$work/said.txt" 2> "$work/errors.txt")
status=$?
[ "$status" -eq 0 ] || fail "scripts/demo ended with status $status: $(cat "$work/errors.txt")"
out=$root/demo-out
grep -qxF "demo: frames and their key log: $out/frames/" "$work/said.txt" ||
    fail "the frames are not named: $(cat "$work/said.txt")"
grep -qxF "demo: the last screen: $out/final.png" "$work/said.txt" ||
    fail "the last screen is not named: $(cat "$work/said.txt")"
[ -f "$out/frames/000001.png" ] || fail "no first frame"
[ "$(wc -l < "$out/frames/keys.tsv")" -gt 10 ] || fail "keys.tsv is short"
[ "$(head -c 4 "$out/final.png" | od -An -c | tr -d ' ')" = "211PNG" ] || fail "final.png is no PNG"
if command -v ffmpeg > /dev/null; then
    grep -qxF "demo: the film: $out/demo.mp4" "$work/said.txt" || fail "the film is not named"
    [ -s "$out/demo.mp4" ] || fail "no film"
fi
echo "scripts/demo: $(wc -l < "$work/said.txt") paths said, all there"
rm -rf "$work"
