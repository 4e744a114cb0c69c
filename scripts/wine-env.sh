# The environment every Wine call of the project runs in, sourced by
# wine-run.sh and wine-prefix.sh. The prefix is build/windows/wine-prefix
# unless WINEPREFIX names another.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build/windows/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No .NET or HTML engine: Wine would otherwise offer to install them on the
# first start. No menu builder: it would start the desktop at the server's
# start, under Wine's own limit, instead of scripts/wine-prefix.sh.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
export WINEARCH=win64
