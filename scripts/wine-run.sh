#!/usr/bin/env bash
# Runs a Windows program under Wine in Seamwell's own Wine prefix: the emulator
# that CMake and CTest put in front of every program the windows preset builds.
#   scripts/wine-run.sh PROGRAM.exe [ARGS...]
# The prefix is build/windows/wine-prefix unless WINEPREFIX names another;
# scripts/wine-prefix.sh sets it up and keeps its server running.
set -euo pipefail
source "$(dirname "$0")/wine-env.sh"
exec wine "$@"
