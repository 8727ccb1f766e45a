# Sourced by the tests that run scripts/demo, with $demo (the script),
# $build (this build) and $work (a scratch directory) set. Lays $work afresh
# with a scratch root ($root) holding a copy of the script, whose build/ is
# this build and whose bootstrap and cmake are stood in for (nothing to
# install or build), so nothing is written into the source tree. Leaves
# $work and $build absolute and defines fail.
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
rm -rf "$work"
mkdir -p "$work/root/scripts" "$work/stub" || fail "cannot make $work"
work=$(cd "$work" && pwd)
build=$(cd "$build" && pwd)
root=$work/root
cp "$demo" "$root/scripts/demo"
printf '#!/bin/sh\nexit 0\n' > "$root/scripts/bootstrap"
printf '#!/bin/sh\nexit 0\n' > "$work/stub/cmake"
chmod +x "$root/scripts/demo" "$root/scripts/bootstrap" "$work/stub/cmake"
ln -s "$build" "$root/build"
