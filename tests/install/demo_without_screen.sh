#!/usr/bin/env bash
# tools/demo without a screen and without --offscreen says so and ends with 1
# before it installs or builds anything (and before Qt could abort).
#   demo_without_screen.sh SOURCE_DIR
set -uo pipefail
status=0
said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 30 bash "$1/tools/demo" 2>&1) || status=$?
echo "$said"
[ "$status" -eq 1 ] || { echo "FAILED: tools/demo ended with $status, not 1" >&2; exit 1; }
grep -q 'tools/demo: no screen found' <<<"$said" || { echo "FAILED: it did not say that there is no screen" >&2; exit 1; }
