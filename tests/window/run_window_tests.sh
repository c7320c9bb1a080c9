#!/usr/bin/env bash
# Runs the window tests inside an X display made by xvfb-run, with a window manager, so maximize,
# minimize, frame extents and placement behave as on a desktop.
#   run_window_tests.sh LAUNCHER ARTIFACTS_DIR [TEST_FILE]   (default: window.test.mjs)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
launcher="$1"
artifacts="$2"
mkdir -p "$artifacts"

openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done

QUARN_LAUNCHER="$launcher" QUARN_TEST_ARTIFACTS="$artifacts" \
  node --test --test-concurrency=1 --test-timeout=60000 "${3:-$here/window.test.mjs}"
