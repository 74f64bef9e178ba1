#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, run and test.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
    # toolchain
    cmake ninja-build g++ pkg-config clang-format make ccache
    # clang with libFuzzer and its checkers, for `make fuzz`
    clang-14 libclang-rt-14-dev
    # Qt 5 and the desktop side
    qtbase5-dev qtbase5-dev-tools libqt5svg5-dev libx11-dev libxres-dev
    # Qt's own dialogs (file, colour, message) in Chinese
    qttranslations5-l10n
    # the studio's translations: lupdate and lrelease, and their CMake module
    qttools5-dev qttools5-dev-tools
    libglfw3-dev libgl1-mesa-dri mesa-utils
    # effects, face tracking, text
    libopencv-dev libdlib-dev libdlib-data libfreetype-dev libfontconfig-dev fonts-wqy-microhei
    # libraries dlib's CMake package names by path without depending on them
    libblas-dev liblapack-dev libsqlite3-dev libpng-dev libjpeg-dev zlib1g-dev
    # capture, sound, recording
    libv4l-dev libpulse-dev libasound2-dev libsdl2-mixer-dev libyuv-dev libturbojpeg0-dev
    # PipeWire camera node and Wayland desktop capture through the ScreenCast portal
    libpipewire-0.3-dev pipewire wireplumber xdg-desktop-portal dbus
    libavformat-dev libavcodec-dev libavdevice-dev libavutil-dev libswscale-dev libswresample-dev
    # online services
    libcurl4-openssl-dev libjsoncpp-dev libssl-dev openssl
    # art generation
    librsvg2-bin imagemagick sox lame fonts-noto-cjk
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth x11-utils python3 ffmpeg
    # PipeWire readers, the fake portal and a headless Wayland desktop with Xwayland for tests
    gstreamer1.0-pipewire gstreamer1.0-tools gstreamer1.0-plugins-base python3-dbus python3-gi
    weston xwayland
    # GNOME Shell headless with its own portal back end, the real desktop the screen cast test
    # reads (about 320 MB); gdbus writes the share the test restores
    gnome-shell xdg-desktop-portal-gnome libglib2.0-bin
    # a real browser that opens the PipeWire camera through the camera portal, headless
    # (Chromium), and Firefox ESR, which reads it too once allowed
    chromium firefox-esr
    # validators of the installed desktop entry and AppStream data
    desktop-file-utils appstream
    # the Windows build of the unlocker library
    mingw-w64
    # the Debian packages (`make package`): debhelper's CMake build, dpkg-buildpackage, lintian
    debhelper dpkg-dev lintian
    # what the program's package recommends, so that installing it in CI adds nothing but itself
    fonts-arphic-ukai fonts-arphic-uming
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
