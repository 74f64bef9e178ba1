#!/usr/bin/env bash
# Builds the 32-bit Windows Ostrelid.dll from the same sources with mingw-w64, then checks that
# the installer finds its entry points by their plain names and that it needs no compiler DLLs.
#   unlocker/build-windows.sh [OUTPUT_FOLDER]      (default: build-windows beside unlocker/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../build-windows}
mkdir -p "$out"

cxx=
for candidate in i686-w64-mingw32-g++ i686-w64-mingw32-g++-win32 i686-w64-mingw32-g++-posix; do
    if command -v "$candidate" >/dev/null 2>&1; then
        cxx=$candidate
        break
    fi
done
if [ -z "$cxx" ]; then
    echo "build-windows.sh: no i686-w64-mingw32 C++ compiler (Debian package mingw-w64)" >&2
    exit 1
fi
objdump=i686-w64-mingw32-objdump

sources=(Exports.cpp ClosePrompt.cpp DesktopDialog_windows.cpp HolderList_windows.cpp
    ProcessCloser_windows.cpp WideText_windows.cpp)
"$cxx" -std=c++17 -O2 -Wall -Wextra -DOSTRELID_BUILD -DUNICODE -D_UNICODE -D_WIN32_WINNT=0x0601 \
    -I"$here" -shared -static -s -o "$out/Ostrelid.dll" "${sources[@]/#/$here/}" \
    -Wl,--out-implib,"$out/libOstrelid.dll.a" -lrstrtmgr -luser32

headers=$("$objdump" -p "$out/Ostrelid.dll")
fail=0
grep -q 'Magic.*010b' <<<"$headers" || { echo "Ostrelid.dll is not a 32-bit image" >&2; fail=1; }
for name in KillRelatedProgress UnLockInXP SetPromptHook; do
    if ! grep -Eq "\]? *${name}\$" <<<"$headers"; then
        echo "Ostrelid.dll does not export ${name} by its plain name" >&2
        fail=1
    fi
done
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u)
for dll in $imports; do
    case $dll in
    kernel32.dll | user32.dll | rstrtmgr.dll | msvcrt.dll) ;;
    *)
        echo "Ostrelid.dll needs ${dll}, which Windows does not ship" >&2
        fail=1
        ;;
    esac
done
[ "$fail" -eq 0 ] || exit 1
echo "built $out/Ostrelid.dll (imports: $(echo $imports))"
