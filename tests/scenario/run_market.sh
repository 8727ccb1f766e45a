#!/bin/sh
# Runs the real program headless over the installed script in a fresh copy of
# the run directory and checks what it leaves behind.
# Usage: run_market.sh MARKET RUN_DIR ACCESSORY_DIR WORK_DIR
set -u
absolute() { (cd "$(dirname "$1")" && echo "$(pwd)/$(basename "$1")"); }
market=$(absolute "$1") run_dir=$(absolute "$2") accessories=$(absolute "$3") work=$4

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work" || fail "cannot make $work"
work=$(absolute "$work")
cp -R "$run_dir" "$work/run" || fail "cannot copy $run_dir"
frames=$work/frames

# --max-keys only guards against a script that never ends (status 3).
(cd "$work/run" && PATH="$accessories:$PATH" "$market" --headless --speed=0 \
    --frames="$frames" --today=1995-06-15 --max-keys=5000)
status=$?
[ "$status" -eq 0 ] || fail "market ended with status $status"

[ -f "$frames/keys.tsv" ] || fail "no keys.tsv"
[ -f "$frames/000001.png" ] || fail "no first frame"
[ -f "$frames/final.png" ] || fail "no final frame"
pngs=$(find "$frames" -name '[0-9][0-9][0-9][0-9][0-9][0-9].png' | wc -l)
# keys.tsv: a header line, then one line per frame.
lines=$(($(wc -l < "$frames/keys.tsv") - 1))
[ "$lines" -eq "$pngs" ] || fail "keys.tsv has $lines frame lines for $pngs frames"
last=$(tail -n 1 "$frames/keys.tsv" | cut -f 1)
[ "$last" -eq "$pngs" ] || fail "the last frame line names frame $last of $pngs"
# The calculator (F2) is on the frames: a frame for each key it reads and
# one when it ends, of source accessory.
f2=$(awk -F '\t' '$3 == "0x00BC" { print $1; exit }' "$frames/keys.tsv")
[ -n "$f2" ] || fail "the script presses no F2"
awk -F '\t' -v f2="$f2" '$1 == f2 + 1 && $2 == "accessory" { found = 1 } END { exit !found }' \
    "$frames/keys.tsv" || fail "no accessory frame follows the F2 frame"
awk -F '\t' '$2 == "accessory" && $3 == "0x0000" && $4 == "end" { found = 1 } END { exit !found }' \
    "$frames/keys.tsv" || fail "no frame of the accessory's end"
# It gives back the screen it covered: the frame of the key the system reads
# after it is the frame of the F2 key itself, byte for byte.
next=$(awk -F '\t' -v f2="$f2" 'NR > 1 && $1 > f2 && $2 != "accessory" { print $1; exit }' "$frames/keys.tsv")
[ -n "$next" ] || fail "no key is read after the calculator"
after=$(printf '%06d' "$next")
cmp -s "$frames/$(printf '%06d' "$f2").png" "$frames/$after.png" ||
    fail "the screen after the calculator differs from the screen before it"
echo "market: status 0, $pngs frames"
rm -rf "$work"
