#!/usr/bin/env bash
# The Debian packages as a user meets them: installed with apt-get from the .deb files, the
# installed files checked (layout, dependencies, no build path, desktop data valid, Ostrelid
# usable from its development package), the installed program run under a virtual X server on
# the file camera with a PipeWire session of its own (its window comes up, the shared-memory
# feed and the PipeWire camera carry the decorated picture, it quits cleanly on SIGTERM), then
# the packages purged and the system's folders compared with the list taken before the install.
#
# Usage: tests/package/check-installed.sh <folder of the .deb files> [camera file]
#   The camera file defaults to the test portrait; CI passes the generated face clip.
# Runs as root (or through sudo): it installs and purges system packages.
set -uo pipefail
debs=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$here/../.." && pwd)
camera_file=$(realpath "${2:-$tree/tests/data/astronaut.png}")
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
packages=(vantorelle-helper libostrelid1 libostrelid-dev)
program=/usr/bin/VantorelleHelper
data=/usr/share/vantorelle
recorder=/usr/lib/$multiarch/vantorelle-helper/libFlashX.so
app_id=io.github.vantorelle.Helper
node_name="Vantorelle直播伴侣"
# Where the developer scene (VH_SCENE=full) puts its first pendant on a 1280 x 720 picture.
pendant_folder=$data/guajian/dianguanzhu_pendant/guanzhu300
pendant_x=0
pendant_y=0

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vh-package.XXXXXX")
failures=0
pids=()

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
apt_get() {
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -y -q "$@"
}
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
step() {
    echo "--- $* ($(date -u +%H:%M:%S))"
}
stop_started() {
    local pid
    for pid in "${pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null
    done
    pids=()
}
cleanup() {
    if [ -n "${pid:-}" ] && kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid"
        wait "$pid" 2>/dev/null
    fi
    stop_started
    # A run that stopped half-way leaves no package of ours behind.
    if [ -n "${ours_installed:-}" ] && installed vantorelle-helper; then
        apt_get purge "${packages[@]}" >/dev/null 2>&1
    fi
    rm -f /dev/shm/"${shm_prefix:-none}"* 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
    exit 0
}
installed() {
    dpkg-query -W -f='${db:Status-Status}\n' "$1" 2>/dev/null | grep -qx installed
}
# Every path under the system's folders, with its type. The user's own folders (/root, /home),
# /tmp and the runtime folders are not the system's; apt's lists and logs and dpkg's own
# bookkeeping change with every install by design.
system_paths() {
    find /etc /opt /srv /usr /var -xdev \
        \( -path /var/log -o -path /var/tmp -o -path /var/cache/apt -o -path /var/lib/apt \
        -o -path /var/lib/dpkg/updates -o -path /var/lib/dpkg/triggers -o -path /var/backups \
        -o -name '*-old' -path '/var/lib/dpkg/*' -o -path /var/cache/debconf \) -prune \
        -o -printf '%y %p\n' 2>/dev/null | LC_ALL=C sort
}

# --- the .deb files --------------------------------------------------------------------------
step "packages in $debs"
files=()
for package in "${packages[@]}"; do
    deb=$(ls "$debs/${package}"_*.deb 2>/dev/null | head -1)
    if [ -z "$deb" ]; then
        fail "no ${package}_*.deb in $debs (make package builds them)"
        finish
    fi
    files+=("$deb")
    echo "$(basename "$deb")"
done
for package in "${packages[@]}"; do
    if installed "$package"; then
        echo "$package is installed already (an earlier run?): purging it first"
        apt_get purge "${packages[@]}" >"$scratch/purge-before.log" 2>&1
        break
    fi
done

# What the packages need is installed before the list is taken, so that the install and the
# purge move nothing but the packages themselves. apt-get installs recommendations by default,
# so those are included.
needs=()
for deb in "${files[@]}"; do
    for field in Pre-Depends Depends Recommends; do
        value=$(dpkg-deb -f "$deb" "$field")
        [ -n "$value" ] || continue
        while IFS= read -r relation; do
            relation=$(echo "$relation" | sed 's/^ *//; s/ *$//')
            name=${relation%% *}
            [ -n "$relation" ] || continue
            case " ${packages[*]} " in *" $name "*) continue ;; esac
            needs+=("$relation")
        done < <(echo "$value" | tr ',' '\n')
    done
done
step "dependencies"
if ! apt_get satisfy "$(IFS=,; echo "${needs[*]}")" >"$scratch/satisfy.log" 2>&1; then
    cat "$scratch/satisfy.log" >&2
    fail "the packages' dependencies cannot be installed"
    finish
fi

# --- install -----------------------------------------------------------------------------------
step "list of the system's files before the install"
system_paths >"$scratch/paths.before"
dpkg-query -W -f='${Package}\n' | LC_ALL=C sort >"$scratch/packages.before"
step "apt-get install ${files[*]##*/}"
if ! apt_get install "${files[@]}" >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log" >&2
    fail "apt-get install of the packages"
    finish
fi
ours_installed=yes
dpkg-query -W -f='${Package}\n' | LC_ALL=C sort >"$scratch/packages.after"
# The list must see what a package puts there, or the comparison after the purge proves nothing.
system_paths >"$scratch/paths.installed"
comm -13 "$scratch/paths.before" "$scratch/paths.installed" >"$scratch/paths.new"
for path in "$program" "$recorder" /usr/share/doc/vantorelle-helper/copyright \
    /var/lib/dpkg/info/vantorelle-helper.list; do
    grep -qxF "f $path" "$scratch/paths.new" || fail "the list of the system's files misses $path"
done
echo "the install added $(wc -l <"$scratch/paths.new") paths"
added=$(comm -13 "$scratch/packages.before" "$scratch/packages.after" | tr '\n' ' ')
[ "$added" = "libostrelid-dev libostrelid1 vantorelle-helper " ] ||
    fail "the install added other packages than ours: $added"

# --- installed files -----------------------------------------------------------------------------
step "installed files"
for file in "$program" "$recorder" "$data/assets/v3.bundle" "$data/guajian/left_bg.png" \
    "$pendant_folder" /usr/share/applications/$app_id.desktop \
    /usr/share/metainfo/$app_id.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/vantorelle-helper.svg \
    /usr/share/man/man1/VantorelleHelper.1.gz /usr/share/doc/vantorelle-helper/copyright \
    /usr/lib/$multiarch/libOstrelid.so.1 /usr/lib/$multiarch/libOstrelid.so \
    /usr/include/Ostrelid.h; do
    [ -e "$file" ] || fail "missing $file"
done
for size in 16 22 24 32 48 64 128 256; do
    [ -s /usr/share/icons/hicolor/${size}x${size}/apps/vantorelle-helper.png ] ||
        fail "missing the ${size}x${size} icon"
done
ls "$data/yinxiao/"*.mp3 >/dev/null 2>&1 || fail "no sound effects in $data/yinxiao"
# Each package's files, for the checks below and the report.
for package in "${packages[@]}"; do
    dpkg -L "$package" | while IFS= read -r path; do
        [ -f "$path" ] && [ ! -L "$path" ] && echo "$path"
    done >"$scratch/files.$package"
    echo "$package: $(wc -l <"$scratch/files.$package") files"
done
# Only the files a desktop, the manual and dpkg expect may be outside the program's own folders.
grep -vE "^(/usr/bin/VantorelleHelper|/usr/lib/$multiarch/vantorelle-helper/|$data/|/usr/share/(applications|metainfo|icons/hicolor|man/man1|doc/vantorelle-helper)/)" \
    "$scratch/files.vantorelle-helper" >"$scratch/stray" && fail "vantorelle-helper installs elsewhere:
$(cat "$scratch/stray")"

# No installed file names the tree the packages were built in.
cat "$scratch"/files.* | tr '\n' '\0' |
    xargs -0 grep -l -a -F -e "$tree" -e "build-deb/source" -e "obj-$multiarch" \
        >"$scratch/build-paths" 2>/dev/null
[ -s "$scratch/build-paths" ] && fail "installed files name the build tree:
$(cat "$scratch/build-paths")"

# The program finds its recorder library on its run path, which must stay inside the install.
runpath=$(readelf -d "$program" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[ "$runpath" = "\$ORIGIN/../lib/$multiarch/vantorelle-helper" ] ||
    fail "the program's run path is '$runpath'"
soname=$(readelf -d /usr/lib/$multiarch/libOstrelid.so.1 | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libOstrelid.so.1 ] || fail "libOstrelid's SONAME is '$soname'"

# Every library an installed binary needs, libFlashX's FFmpeg libraries included, comes from a
# package the binary's package depends on (by name, or by the virtual name of an alternative
# such as liblapack.so.3). The loader resolves each name once per binary; dpkg is asked once.
owner_of() {
    local path=$1 candidate
    for candidate in "$path" "$(realpath "$path" 2>/dev/null)" "${path#/usr}" "/usr$path"; do
        [ -n "$candidate" ] || continue
        if [ -n "${owners[$candidate]:-}" ]; then
            echo "${owners[$candidate]}"
            return
        fi
    done
}
: >"$scratch/needed"
for package in vantorelle-helper libostrelid1; do
    while IFS= read -r binary; do
        readelf -h "$binary" >/dev/null 2>&1 || continue
        ldd "$binary" >"$scratch/ldd" 2>&1
        for needed in $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
            path=$(awk -v lib="$needed" '$1 == lib && $2 == "=>" { print $3; exit }
                $1 ~ ("/" lib "$") { print $1; exit }' "$scratch/ldd")
            echo "$package $binary $needed ${path:-?}" >>"$scratch/needed"
        done
    done <"$scratch/files.$package"
done
declare -A owners=()
while IFS= read -r path; do
    for candidate in "$path" "$(realpath "$path" 2>/dev/null)" "${path#/usr}" "/usr$path"; do
        echo "$candidate"
    done
done < <(awk '$4 != "?" { print $4 }' "$scratch/needed" | sort -u) | sort -u >"$scratch/paths"
while IFS= read -r line; do
    owners[${line#*: }]=$(echo "${line%%: *}" | sed 's/:[a-z0-9]*//; s/,.*//')
done < <(xargs dpkg -S <"$scratch/paths" 2>/dev/null)
while read -r package binary needed path; do
    depends=" $(dpkg-query -W -f='${Pre-Depends}, ${Depends}' "$package" |
        tr ',|' '\n\n' | sed 's/^ *//; s/[ :].*//' | tr '\n' ' ') "
    owner=$(owner_of "$path")
    if [ -z "$owner" ]; then
        fail "$(basename "$binary") needs $needed ($path), which no package provides"
    elif [[ "$depends" != *" $owner "* && "$depends" != *" $needed "* ]]; then
        fail "$(basename "$binary") needs $needed from $owner, not among $package's dependencies"
    fi
done <"$scratch/needed"
echo "vantorelle-helper depends on: $(dpkg-query -W -f='${Depends}' vantorelle-helper)"

desktop-file-validate /usr/share/applications/$app_id.desktop ||
    fail "desktop-file-validate rejects the installed desktop entry"
grep -qxF "Exec=$program" /usr/share/applications/$app_id.desktop ||
    fail "the desktop entry does not start $program"
appstreamcli validate --no-net /usr/share/metainfo/$app_id.metainfo.xml >"$scratch/appstream.log" 2>&1 ||
    fail "appstreamcli rejects the installed metainfo: $(cat "$scratch/appstream.log")"
LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z /usr/share/man/man1/VantorelleHelper.1.gz \
    2>&1 >/dev/null | grep . &&
    fail "the manual page does not format cleanly"

# An installer built against the development package links and runs.
cat >"$scratch/installer.c" <<'EOF'
#include <Ostrelid.h>
#include <stdio.h>

int main(void) {
    /* Nobody holds a file with an empty name; the old entry point does nothing. */
    printf("%d %d\n", KillRelatedProgress(""), UnLockInXP());
    return 0;
}
EOF
if cc -o "$scratch/installer" "$scratch/installer.c" -lOstrelid 2>"$scratch/cc.log"; then
    [ "$("$scratch/installer")" = "0 0" ] || fail "a program linked with -lOstrelid answers wrongly"
    readelf -d "$scratch/installer" | grep -qF '[libOstrelid.so.1]' ||
        fail "a program linked with -lOstrelid does not record libOstrelid.so.1"
else
    fail "a program cannot be built against libostrelid-dev: $(cat "$scratch/cc.log")"
fi

# --- the installed program ----------------------------------------------------------------------
step "the installed program on the file camera ($(basename "$camera_file"))"
home=$scratch/home
run=$scratch/run
mkdir -p "$home/.config/VantorelleBanlv/Config" "$home/Documents" "$scratch/cwd"
mkdir -m 700 "$run"
# The file camera at 1280 x 720, and the version of this program, so no first-start guide opens.
printf '[Caputure]\nCapName=File camera (%s)\nCapOutWidth=1280.000000\nCapOutHeight=720.000000\n[Version]\nversion=1.140000\n' \
    "$(basename "$camera_file")" >"$home/.config/VantorelleBanlv/Config/config.ini"
shm_prefix="vhpkg$$_"

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
pids+=($!)
for _ in $(seq 1 100); do
    [ -s "$scratch/display" ] && break
    sleep 0.1
done
display=":$(head -1 "$scratch/display")"
[ "$display" != ":" ] || { fail "Xvfb did not start: $(cat "$scratch/xvfb.log")"; finish; }

session_env=(env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/.config"
    XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$run" XDG_DOCUMENTS_DIR="$home/Documents"
    DISPLAY="$display" LANG=C.UTF-8)
# A session bus and PipeWire with its session manager of this run's own, as a desktop has.
"${session_env[@]}" dbus-daemon --session --nofork --nopidfile --address="unix:path=$run/bus" \
    >"$scratch/dbus.log" 2>&1 &
pids+=($!)
session_env+=(DBUS_SESSION_BUS_ADDRESS="unix:path=$run/bus")
"${session_env[@]}" pipewire >"$scratch/pipewire.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
    [ -S "$run/pipewire-0" ] && break
    sleep 0.1
done
"${session_env[@]}" wireplumber >"$scratch/wireplumber.log" 2>&1 &
pids+=($!)

# The program alone, started from elsewhere: only its own location leads it to its files.
(cd "$scratch/cwd" && exec "${session_env[@]}" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy \
    VH_SHM_PREFIX="$shm_prefix" VH_CAMERA_FILE="$camera_file" VH_SCENE=full \
    "$program" >"$scratch/program.out" 2>&1) &
pid=$!
window=""
flag=""
node=""
for _ in $(seq 1 240); do
    kill -0 "$pid" 2>/dev/null || break
    [ -n "$window" ] ||
        window=$(DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -F '"VantorelleHelper"' |
            grep -vE ' 1x1\+' | head -1)
    flag=$(od -An -tu1 -N1 "/dev/shm/${shm_prefix}SHARED_FLAG_MEMORY" 2>/dev/null | tr -d ' ')
    [ -n "$node" ] ||
        node=$("${session_env[@]}" pw-dump 2>/dev/null | python3 "$here/picture_check.py" node "$node_name")
    [ -n "$window" ] && [ "$flag" = 2 ] && [ -n "$node" ] && break
    sleep 0.5
done
if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    fail "the installed program ended by itself (status $?):
$(tail -40 "$scratch/program.out")"
    finish
fi
[ -n "$window" ] && echo "window: $window" || fail "no window of the installed program appeared"
[ "$flag" = 2 ] || fail "the feed's flag is '$flag', not 2 (the 1280 x 720 picture)"
[ -n "$node" ] && echo "PipeWire camera: $node" ||
    fail "no PipeWire camera node \"$node_name\":
$(tail -20 "$scratch/pipewire.log" "$scratch/wireplumber.log")"
cwd=$(readlink "/proc/$pid/cwd")
[ "$cwd" = "$data" ] || fail "works in $cwd instead of $data"
loaded=$(grep -F libFlashX.so "/proc/$pid/maps" | awk '{print $6}' | sort -u)
[ "$loaded" = "$recorder" ] || fail "recorder library loaded from '$loaded'"

# The feed and the camera carry the decorated picture: the camera's picture with the pendant
# from the installed data drawn over it. The pendants come on after the camera has started,
# and a picture may be read while it is rewritten, so a few tries are allowed.
feed_ok=""
for _ in $(seq 1 20); do
    cp "/dev/shm/${shm_prefix}1280_720_SHARE" "$scratch/feed.raw" 2>/dev/null &&
        python3 "$here/picture_check.py" pendant "$scratch/feed.raw" feed 1280 720 \
            "$pendant_folder" $pendant_x $pendant_y >"$scratch/feed.check" 2>&1 &&
        feed_ok=yes && break
    sleep 1
done
cat "$scratch/feed.check"
[ -n "$feed_ok" ] || fail "the feed does not hold the decorated picture"
camera_ok=""
for _ in $(seq 1 3); do
    rm -f "$scratch/camera.raw"
    "${session_env[@]}" timeout 30 gst-launch-1.0 -q pipewiresrc target-object="$node_name" \
        num-buffers=1 always-copy=true ! video/x-raw,format=BGRx,width=1280,height=720 ! \
        filesink location="$scratch/camera.raw" >"$scratch/gst.log" 2>&1 &&
        python3 "$here/picture_check.py" pendant "$scratch/camera.raw" bgrx 1280 720 \
            "$pendant_folder" $pendant_x $pendant_y >"$scratch/camera.check" 2>&1 &&
        camera_ok=yes && break
    sleep 1
done
cat "$scratch/camera.check" 2>/dev/null
[ -n "$camera_ok" ] || fail "the PipeWire camera does not give the decorated picture: $(cat "$scratch/gst.log")"
log_folder=$home/.config/VantorelleHelper/Log
ls "$log_folder"/TorvaneLog_*.log >/dev/null 2>&1 || fail "no log written in $log_folder"
missing=$(grep -h "资源文件缺失" "$log_folder"/TorvaneLog_*.log 2>/dev/null | head -3)
[ -z "$missing" ] || fail "the face effects did not find their data: $missing"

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
else
    echo "quit on SIGTERM with status 0"
fi
stop_started
# The feed's objects belong to the user who ran the program, as the files in the home folder.
rm -f /dev/shm/"$shm_prefix"*

# --- purge ---------------------------------------------------------------------------------------
step "apt-get purge ${packages[*]}"
if ! apt_get purge "${packages[@]}" >"$scratch/purge.log" 2>&1; then
    cat "$scratch/purge.log" >&2
    fail "apt-get purge of the packages"
    finish
fi
for package in "${packages[@]}"; do
    dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null | grep -q . &&
        fail "$package is still known to dpkg after the purge"
done
system_paths >"$scratch/paths.after"
left=$(comm -13 "$scratch/paths.before" "$scratch/paths.after")
gone=$(comm -23 "$scratch/paths.before" "$scratch/paths.after")
[ -z "$left" ] || fail "left after the purge:
$left"
[ -z "$gone" ] || fail "gone after the purge, though there before the install:
$gone"
finish
