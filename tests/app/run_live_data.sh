#!/bin/sh
# Live use through scripts/demo keeps its data: a record entered at the
# keyboard (headless, the keys from --live-keys) is there when live use
# starts again, the installed data is never written, and laying the live
# directory afresh needs --new-data twice and keeps the old one aside.
# Like run_demo_script.sh: a copy of the script in a scratch root whose
# build/ is this build, with bootstrap and cmake stood in for.
# Usage: run_live_data.sh DEMO_SCRIPT BUILD_DIR WORK_DIR
set -u
demo=$1 build=$2 work=$3
. "$(dirname "$0")/demo_root.sh"

# Keys as the live keyboard gives them: the ASCII byte, then the scan code.
keys() {
    for text in "$@"; do
        case "$text" in
            Esc) printf '\033\001' ;;
            *) printf '%s' "$text" | od -An -v -tx1 | tr -s ' \n' '\n\n' | grep . |
                   while read -r byte; do printf "\\$(printf '%03o' "0x$byte")\\000"; done ;;
        esac
    done
}
# 1.市场信息 / 1.市场登录: a record of its number alone, saved (Esc, y), the
# form and the menu left; then 5.附加功能 / 4.退出市场管理.
keys 11 LV0000001 Esc y Esc Esc 54 > "$work/enter.bin"
keys 54 > "$work/leave.bin"
[ "$(wc -c < "$work/enter.bin")" -eq 34 ] || fail "the key file is $(wc -c < "$work/enter.bin") bytes"

installed() { (cd "$build/run" && find . -type f | LC_ALL=C sort | xargs md5sum); }
before=$(installed)
# demo ARGS...: scripts/demo live and headless; what it said in said.txt.
demo() {
    (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY PATH="$work/stub:$PATH" \
        "$root/scripts/demo" --headless --today=1995-06-15 "$@" > "$work/said.txt" 2> "$work/errors.txt")
}
# holds DIR: whether the live MARKET in DIR holds the record entered.
holds() {
    (cd "$1" && "$build/tools/tabledump/tabledump" DATA/MARKET) | grep -q '^LV0000001,'
}
live=$root/market-data

demo --keyboard --live-keys=enter.bin || fail "the entry ended with status $?: $(cat "$work/errors.txt")"
grep -qxF "demo: live data in $live (laid now from the installed data)" "$work/said.txt" ||
    fail "the live directory is not said: $(cat "$work/said.txt")"
holds "$live" || fail "the record is not in the live MARKET"

demo --keyboard --live-keys=leave.bin || fail "the second run ended with status $?"
grep -qxF "demo: live data in $live" "$work/said.txt" || fail "second run: $(cat "$work/said.txt")"
holds "$live" || fail "the record entered in the first run is gone"
[ "$(installed)" = "$before" ] || fail "the installed data was written"
holds "$build/run" && fail "the record is in the installed MARKET"
[ -e "$root/demo-run" ] && fail "live use laid demo-run/"

# Starting over: once is only a question, twice lays afresh, the old kept.
demo --keyboard --live-keys=leave.bin --new-data
[ $? -eq 2 ] || fail "--new-data once did not refuse with status 2"
grep -q "give --new-data twice" "$work/errors.txt" || fail "the refusal says: $(cat "$work/errors.txt")"
holds "$live" || fail "a refused --new-data lost the record"
demo --keyboard --live-keys=leave.bin --new-data --new-data || fail "--new-data twice: status $?"
aside=$(sed -n 's/^demo: the earlier live data is kept in //p' "$work/said.txt")
[ -n "$aside" ] && holds "$aside" || fail "the earlier live data is not kept: $(cat "$work/said.txt")"
holds "$live" && fail "the live data was not laid afresh"
grep -qxF "demo: live data in $live (laid now from the installed data)" "$work/said.txt" ||
    fail "the fresh lay is not said: $(cat "$work/said.txt")"

# Another directory, named relative to the caller's.
demo --keyboard --live-keys=enter.bin --data=elsewhere || fail "--data: status $?"
grep -qxF "demo: live data in $work/elsewhere (laid now from the installed data)" "$work/said.txt" ||
    fail "--data: $(cat "$work/said.txt")"
holds "$work/elsewhere" || fail "the record is not in the --data directory"
holds "$live" && fail "--data wrote the default live directory"

demo --data=elsewhere
[ $? -eq 2 ] || fail "--data without --keyboard was not refused"
demo --keyboard --live-keys=enter.bin --data="$build/run"
[ $? -eq 2 ] || fail "--data naming the installed data was not refused"
[ "$(installed)" = "$before" ] || fail "the installed data was written"
echo "live data: kept across runs, installed data untouched, laid afresh only when asked twice"
rm -rf "$work"
