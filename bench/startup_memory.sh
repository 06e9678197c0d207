#!/usr/bin/env bash
# Start-up time (launch to the page's first paint of the welcome view) and memory (PSS of the
# launcher and its WebKit processes) of the real program, under a virtual X server.
# bench/startup_memory.sh BUILD_DIR [RUNS]
set -euo pipefail
build="$(cd "${1:?build dir}" && pwd)"
runs="${2:-5}"
exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
  node "$(dirname "$0")/startup_memory.mjs" "$build/zelvo-vpn" "$runs"
