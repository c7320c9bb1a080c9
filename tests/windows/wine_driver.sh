#!/usr/bin/env bash
# The Linux build's CTest drives the Windows cross build through this script:
#   prefix      make a fresh wine prefix for this run (removing the last run's)
#   build       configure and build the mingw-w64 tree
#   run EXE...  run a test executable of that tree under wine
#   host PROG   run a Linux test program that drives that tree's executables under wine itself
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
    rm -rf "$WINEPREFIX" "$QUARN_WINDOWS_BUILD_DIR/locale"
    mkdir -p "$QUARN_WINDOWS_BUILD_DIR/locale"
    # A Russian locale of our own (the host need not have one): wine takes the Windows locale and the
    # charset of file names from it.
    localedef -i ru_RU -f UTF-8 "$QUARN_WINDOWS_BUILD_DIR/locale/ru_RU.UTF-8"
    # The wine services started here live on; given CTest's output pipe they would hold it open.
    if ! timeout 240 "$wine" wineboot -i >"$QUARN_WINDOWS_BUILD_DIR/wineboot.log" 2>&1 </dev/null; then
      cat "$QUARN_WINDOWS_BUILD_DIR/wineboot.log"
      exit 1
    fi
    ;;
  build)
    # The cross-compiled third-party libraries (built once, then taken from their cache folder).
    deps=$(bash "$QUARN_SOURCE_DIR/scripts/windows-deps")
    cmake -S "$QUARN_SOURCE_DIR" -B "$QUARN_WINDOWS_BUILD_DIR/tree" -G Ninja \
      --toolchain "$QUARN_SOURCE_DIR/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
      -DQUARN_WINDOWS_DEPS_DIR="$deps"
    cmake --build "$QUARN_WINDOWS_BUILD_DIR/tree" --parallel "${QUARN_WINDOWS_JOBS:-4}"
    ;;
  run)
    shift
    exe="$QUARN_WINDOWS_BUILD_DIR/tree/tests/windows/$1.exe"
    shift
    # The registry tests may replace whole keys only in this throw-away prefix.
    export QUARN_FRESH_WINE_PREFIX=1
    # As on a Russian player's Windows: Russian system messages, ANSI code page 1251.
    export LOCPATH="$QUARN_WINDOWS_BUILD_DIR/locale" LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8
    # Output goes through a file: processes that wine starts on the way (its desktop among them) live on
    # and would keep CTest's pipe open after the tests have ended.
    log="$QUARN_WINDOWS_BUILD_DIR/$(basename "$exe" .exe).log"
    status=0
    timeout 240 "$wine" "$exe" --gtest_color=no "$@" >"$log" 2>&1 </dev/null || status=$?
    cat "$log"
    exit "$status"
    ;;
  host)
    shift
    log="$QUARN_WINDOWS_BUILD_DIR/$(basename "$1").log"
    status=0
    timeout 900 "$@" --gtest_color=no >"$log" 2>&1 </dev/null || status=$?
    cat "$log"
    exit "$status"
    ;;
  stop)
    "$wineserver" -k 2>/dev/null || true
    ;;
  *)
    echo "usage: $0 prefix|build|run EXE [ARGS...]|host PROGRAM|stop" >&2
    exit 2
    ;;
esac
