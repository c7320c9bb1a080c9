#!/usr/bin/env bash
# The Linux build's CTest drives the Windows cross build through this script:
#   prefix      make a fresh wine prefix for this run (removing the last run's)
#   build       configure and build the mingw-w64 tree
#   run EXE...  run a test executable of that tree under wine
#   stop        end this prefix's wine server
# QUARN_SOURCE_DIR, QUARN_WINDOWS_BUILD_DIR and QUARN_WINE_DIR come from CTest.
set -euo pipefail

: "${QUARN_SOURCE_DIR:?}" "${QUARN_WINDOWS_BUILD_DIR:?}" "${QUARN_WINE_DIR:?}"
wine="$QUARN_WINE_DIR/wine64"
wineserver="$QUARN_WINE_DIR/wineserver"

export WINEPREFIX="$QUARN_WINDOWS_BUILD_DIR/wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko installer on a fresh prefix, and no window: everything here is a console program.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

case "${1:-}" in
  prefix)
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$QUARN_WINDOWS_BUILD_DIR"
    timeout 240 "$wine" wineboot -i
    ;;
  build)
    cmake -S "$QUARN_SOURCE_DIR" -B "$QUARN_WINDOWS_BUILD_DIR/tree" -G Ninja \
      --toolchain "$QUARN_SOURCE_DIR/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release
    cmake --build "$QUARN_WINDOWS_BUILD_DIR/tree" --parallel "${QUARN_WINDOWS_JOBS:-4}"
    ;;
  run)
    shift
    exe="$QUARN_WINDOWS_BUILD_DIR/tree/tests/windows/$1.exe"
    shift
    # The registry tests may replace whole keys only in this throw-away prefix.
    export QUARN_FRESH_WINE_PREFIX=1
    exec timeout 240 "$wine" "$exe" --gtest_color=no "$@"
    ;;
  stop)
    "$wineserver" -k 2>/dev/null || true
    ;;
  *)
    echo "usage: $0 prefix|build|run EXE [ARGS...]|stop" >&2
    exit 2
    ;;
esac
