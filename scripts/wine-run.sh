#!/usr/bin/env bash
# Runs a Windows program under Wine in Seamwell's own Wine prefix: the emulator
# that CMake and CTest put in front of every program the windows preset builds.
#   scripts/wine-run.sh PROGRAM.exe [ARGS...]
# The prefix is build/windows/wine-prefix unless WINEPREFIX names another;
# scripts/wine-prefix.sh sets it up and keeps its server running.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build/windows/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No .NET or HTML engine: Wine would otherwise offer to install them on the first start.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEARCH=win64
exec wine "$@"
