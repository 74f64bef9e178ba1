#!/usr/bin/env bash
# Runs one test with a private HOME, XDG folders and runtime folder; "gui" adds a virtual X server.
set -u
mode=$1
shift
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vh-test.XXXXXX")
bus_pid=
cleanup() {
    if [ -n "$bus_pid" ]; then kill "$bus_pid" 2>/dev/null; fi
    rm -rf "$scratch"
}
trap cleanup EXIT
export HOME=$scratch/home
export XDG_CONFIG_HOME=$HOME/.config
export XDG_DATA_HOME=$HOME/.local/share
export XDG_RUNTIME_DIR=$scratch/run
export XDG_DOCUMENTS_DIR=$HOME/Documents
export VH_TEST_SCRATCH=$scratch
export TMPDIR=$scratch/tmp
# Shared-memory names are made unique per test run so parallel tests never meet.
export VH_SHM_PREFIX="vhtest$$_"
export SDL_AUDIODRIVER=dummy
# A developer's file camera must not show up among the cameras the tests expect.
unset VH_CAMERA_FILE
# Tests see the studio in its own language whatever the developer's locale; a test that wants
# another sets it on its command line (env LANG=... after this script).
export LANG=C.UTF-8
unset LANGUAGE LC_ALL LC_MESSAGES
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-xcb}
mkdir -p "$TMPDIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_DOCUMENTS_DIR"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
# A session bus of the test's own, as every desktop has. Without one, the first D-Bus use (Qt's
# accessibility bridge asks the session bus whether a screen reader runs) makes libdbus fork
# and exec dbus-launch from a process full of threads; under the address checker that forked
# child can deadlock before its exec and the test waits on it for ever.
if command -v dbus-daemon >/dev/null &&
    dbus-daemon --session --fork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/bus" \
        --print-address=3 --print-pid=4 3>"$scratch/bus-address" 4>"$scratch/bus-pid" \
        2>/dev/null; then
    read -r DBUS_SESSION_BUS_ADDRESS <"$scratch/bus-address"
    read -r bus_pid <"$scratch/bus-pid"
    export DBUS_SESSION_BUS_ADDRESS
fi
status=0
if [ "$mode" = gui ]; then
    xvfb-run -a -s "-screen 0 1600x1000x24" "$@" || status=$?
else
    unset DISPLAY
    export QT_QPA_PLATFORM=offscreen
    "$@" || status=$?
fi
# Leave no shared-memory segment of this run behind.
rm -f /dev/shm/"$VH_SHM_PREFIX"* 2>/dev/null
exit $status
