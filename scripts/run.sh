#!/usr/bin/env bash
# Starts the program from the build tree; without a display it brings up a virtual X server.
set -euo pipefail
build=${1:-build}
program=$build/bin/VantorelleHelper
if [ -z "${DISPLAY:-}" ]; then
    echo "No DISPLAY: starting VantorelleHelper under a virtual X server (Xvfb)."
    echo "The shared-memory feed is published as usual; stop it with Ctrl+C."
    exec xvfb-run -a -s "-screen 0 1600x1000x24" "$program"
fi
exec "$program"
