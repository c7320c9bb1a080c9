#!/usr/bin/env bash
# Runs the page's real-window tests in the X display of xvfb-run, with a window manager so maximize and
# minimize behave as on a desktop.
#   run_page_window.sh LAUNCHER ARTIFACTS_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$2"
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done
QUARN_LAUNCHER="$1" QUARN_TEST_ARTIFACTS="$2" node --test --test-concurrency=1 --test-timeout=60000 "$here/page_window.test.mjs"
