#!/usr/bin/env bash
# Installs the built program into a scratch prefix and checks that the copy stands on its own:
# every file in place, nothing pointing into the build tree, the desktop entry and AppStream
# data valid, and the program started from the prefix shows its window, writes its log, loads
# its recorder library and data from the prefix, and quits on SIGTERM.
# Usage: InstalledProgramTest.sh <build folder>   (run under X: the test runs it in xvfb-run)
set -uo pipefail
build=$(cd "$1" && pwd)
scratch=${VH_TEST_SCRATCH:-$(mktemp -d)}
prefix=$scratch/prefix
app_id=io.github.vantorelle.Helper
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
    exit 0
}

# --- install ----------------------------------------------------------------------------------
if ! cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log" >&2
    fail "cmake --install into $prefix"
    finish
fi

# --- layout -----------------------------------------------------------------------------------
for file in bin/VantorelleHelper lib/libFlashX.so lib/libOstrelid.so \
    share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml \
    share/icons/hicolor/scalable/apps/vantorelle-helper.svg; do
    [ -s "$prefix/$file" ] || fail "missing $file"
done
[ -x "$prefix/bin/VantorelleHelper" ] || fail "bin/VantorelleHelper is not executable"

# Every rendered icon has the size its folder promises.
for size in 16 22 24 32 48 64 128 256; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/vantorelle-helper.png
    if [ ! -s "$png" ]; then
        fail "missing ${size}x${size} icon"
        continue
    fi
    actual=$(python3 -c 'import struct,sys
d=open(sys.argv[1],"rb").read(24)
print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8]==b"\x89PNG\r\n\x1a\n" else "not-png")' "$png")
    [ "$actual" = "${size}x${size}" ] || fail "${size}x${size} icon is $actual"
done

# The whole data folder, file for file.
(cd "$build/share/vantorelle" && find . -type f | LC_ALL=C sort) >"$scratch/data.build"
(cd "$prefix/share/vantorelle" && find . -type f | LC_ALL=C sort) >"$scratch/data.prefix"
[ -s "$scratch/data.build" ] || fail "the build's data folder is empty"
diff -q "$scratch/data.build" "$scratch/data.prefix" >/dev/null ||
    fail "share/vantorelle differs from the build's data folder:
$(diff "$scratch/data.build" "$scratch/data.prefix" | head -20)"

# Nothing the loader reads may name the build tree.
for binary in "$prefix/bin/VantorelleHelper" "$prefix"/lib/*.so; do
    if readelf -d "$binary" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
        fail "$(basename "$binary") searches the build tree: $(readelf -d "$binary" | grep -E 'R(UN)?PATH')"
    fi
done

# --- desktop entry and AppStream data -----------------------------------------------------------
desktop=$prefix/share/applications/$app_id.desktop
grep -qxF "Exec=$prefix/bin/VantorelleHelper" "$desktop" ||
    fail "the desktop entry does not start the installed program: $(grep '^Exec=' "$desktop")"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $app_id.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" ||
    fail "appstreamcli rejects $app_id.metainfo.xml"

# --- the installed program runs from the prefix ---------------------------------------------------
if [ -z "${DISPLAY:-}" ]; then
    fail "no DISPLAY: the test must run under xvfb-run"
    finish
fi
unset LD_LIBRARY_PATH
# Started from elsewhere, so only its own location can lead it to its files.
cd "$scratch"
"$prefix/bin/VantorelleHelper" >"$scratch/program.out" 2>&1 &
pid=$!
log_folder=${XDG_CONFIG_HOME:-$HOME/.config}/VantorelleHelper/Log
window=""
for _ in $(seq 1 240); do
    kill -0 "$pid" 2>/dev/null || break
    window=$(xwininfo -root -tree 2>/dev/null | grep -iF '"VantorelleHelper"' | grep -vE ' 1x1\+' | head -1)
    if [ -n "$window" ] && ls "$log_folder"/TorvaneLog_*.log >/dev/null 2>&1; then
        break
    fi
    sleep 0.5
done
if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    fail "the installed program ended by itself (status $?):
$(head -40 "$scratch/program.out")"
    finish
fi
[ -n "$window" ] || fail "no window of the installed program appeared"
ls "$log_folder"/TorvaneLog_*.log >/dev/null 2>&1 || fail "no log written in $log_folder"
cwd=$(readlink "/proc/$pid/cwd")
[ "$cwd" = "$prefix/share/vantorelle" ] || fail "works in $cwd instead of the installed data folder"
recorder=$(grep -F libFlashX.so "/proc/$pid/maps" | awk '{print $6}' | sort -u)
[ "$recorder" = "$prefix/lib/libFlashX.so" ] || fail "recorder library loaded from '${recorder}'"

kill -TERM "$pid"
status=""
for _ in $(seq 1 60); do
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        status=$?
        break
    fi
    sleep 0.5
done
if [ -z "$status" ]; then
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    fail "still running 30 s after SIGTERM"
elif [ "$status" -ne 0 ]; then
    fail "ended with status $status after SIGTERM:
$(tail -20 "$scratch/program.out")"
fi
finish
