#!/usr/bin/env bash
# The Windows installer, built from this build's programs with
# packaging/windows/make-msi.sh, checked by its tables and run under Wine in a
# fresh prefix of its own: an older build's installer first, then this one
# over it (an upgrade in place, one entry in Apps & features), everything it
# says it installs checked where it says, the installed seamwell-sync.exe and
# Explorer's "Sync with Seamwell" run on folders, and last the uninstall that
# Apps & features runs, after which the prefix's files and registry must be
# as they were before the first install.
#   PROGRAMS  the folder of seamwell.exe and seamwell-sync.exe
#   WINDOWS_MAKE_DEMO  the demo maker; ICON  the window's .ico; VERSION  X.Y.Z
#   PUBLISHER  the publisher the programs' version resources name
#   SOURCE  the source tree; WORK  a folder for the test's own (made afresh)
#   RUN_WINDOWS  the Wine runner
set -uo pipefail
source "$(dirname "$0")/support/check.sh"

missing=()
for tool in wixl msibuild msiinfo msidump; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "SKIP: the installer cannot be built here: ${missing[*]} missing (Debian's wixl and msitools; scripts/install-deps.sh installs them)"
    exit 77
fi

rm -rf "$WORK"
mkdir -p "$WORK"
export WINEPREFIX=$WORK/prefix
trap '"$SOURCE/scripts/wine-prefix.sh" stop >/dev/null 2>&1; rm -rf "$WORK"' EXIT

# --- The package and its tables ---------------------------------------------
# The older build: the same programs under a lower version.
older=$(echo "$VERSION" | awk -F. '{ if ($3 > 0) print $1 "." $2 "." $3 - 1
                                     else if ($2 > 0) print $1 "." $2 - 1 ".0"
                                     else print $1 - 1 ".0.0" }')
"$SOURCE/packaging/windows/stage.sh" "$WORK/stage" "$VERSION" "$PROGRAMS"
"$SOURCE/packaging/windows/make-msi.sh" "$WORK/seamwell-$VERSION-x64.msi" "$VERSION" "$WORK/stage" "$ICON"
check "the installer is built" 0 $?
"$SOURCE/packaging/windows/make-msi.sh" "$WORK/seamwell-$older-x64.msi" "$older" "$WORK/stage" "$ICON"
check "the older build's installer is built" 0 $?
msi=$WORK/seamwell-$VERSION-x64.msi
[ -f "$msi" ] || { finish "windows installer"; exit; }
# A rebuild of this version: the same files under a new ProductCode.
mkdir "$WORK/rebuilt"
"$SOURCE/packaging/windows/make-msi.sh" "$WORK/rebuilt/seamwell-$VERSION-x64.msi" "$VERSION" "$WORK/stage" "$ICON"
check "a rebuild of this version is built" 0 $?

# msiinfo's summary: "Source" is the word count, whose bit 8 says that no
# elevated privileges are needed, and 2 that the files are compressed.
suminfo=$(msiinfo suminfo "$msi")
check "a 64-bit package" "Template: x64;1033" "$(grep '^Template:' <<<"$suminfo")"
check "needs no administrator" 8 $(($(sed -n 's/^Source: \([0-9]*\).*/\1/p' <<<"$suminfo") & 8))
check "says that the program folder goes on the PATH" 1 \
    "$(grep '^Comments:' <<<"$suminfo" | grep -c 'seamwell-sync.exe, whose folder is added to the user.s PATH')"
property() { msiinfo export "$msi" Property | tr -d '\r' | awk -F'\t' -v name="$1" '$1 == name { print $2 }'; }
check "ProductVersion" "$VERSION" "$(property ProductVersion)"
check "UpgradeCode, the same in every build" "{92774AF3-62BB-4447-B0E1-2F239E690086}" "$(property UpgradeCode)"
check "Manufacturer, the programs' publisher" "$PUBLISHER" "$(property Manufacturer)"
check "no ALLUSERS: a per-user install" "" "$(property ALLUSERS)"
mkdir "$WORK/tables"
# (It writes the Icon table's streams into Icon/ where it runs.)
(cd "$WORK/tables" && msidump -t -d . "$msi" >/dev/null)
table() { tr -d '\r' <"$WORK/tables/$1.idt" | tail -n +4; }
check "the four files" "LICENSE.txt README.txt seamwell-sync.exe seamwell.exe" \
    "$(table File | cut -f3 | sed 's/.*|//' | sort | paste -sd' ')"
check "the program folder" "INSTALLDIR UserProgramsFolder Seamwell" \
    "$(table Directory | awk -F'\t' '$1 == "INSTALLDIR"' | paste -sd' ' | tr '\t' ' ')"
check "every component's key path is a value under HKCU" 4 \
    "$(table Component | cut -f6 | while read -r key; do table Registry | awk -F'\t' -v key="$key" '$1 == key && $2 == 1'; done | wc -l)"
check "the PATH entry" "=-PATH [~];[INSTALLDIR]" "$(table Environment | cut -f2,3 | tr '\t' ' ')"
check "the actions that write and remove it" "RemoveEnvironmentStrings WriteEnvironmentStrings" \
    "$(table InstallExecuteSequence | cut -f1 | grep Environment | sort | paste -sd' ')"
check "the upgrade of older builds" "RemoveExistingProducts" \
    "$(table InstallExecuteSequence | cut -f1 | grep RemoveExisting)"
check "and of a rebuild of this version (VersionMax inclusive)" "$VERSION 513" \
    "$(table Upgrade | awk -F'\t' '$7 == "WIX_UPGRADE_DETECTED" { print $3, $5 }')"
check "the entry names the folder and the readme" \
    "ARPINSTALLLOCATION [INSTALLDIR] 51 ARPREADME [INSTALLDIR]README.txt 51" \
    "$(table CustomAction | awk -F'\t' '{ print $3, $4, $2 }' | sort | paste -sd' ')"

# --- Under Wine ---------------------------------------------------------------
if ! "$SOURCE/scripts/wine-prefix.sh" start >"$WORK/wine-start.log" 2>&1; then
    cat "$WORK/wine-start.log"
    check "a fresh Wine prefix starts" 0 1
    finish "windows installer"
    exit
fi
wine() { "$RUN_WINDOWS" "$@"; }
unixPath() { winepath -u "$1" 2>/dev/null; }
windowsPath() { winepath -w "$1" 2>/dev/null; }

# The prefix's every file and registry key and value, in text, sorted so that
# Wine's order of keys does not count.
snapshot() {
    (cd "$WINEPREFIX/drive_c" && find . -print | LC_ALL=C sort) >"$WORK/files.$1"
    for root in HKCU HKLM; do
        wine reg export "$root" "$WORK/$root.reg" /y >/dev/null 2>&1
        iconv -f UTF-16 -t UTF-8 "$WORK/$root.reg" | tr -d '\r' | sed 's/^\xef\xbb\xbf//'
    done | awk '/^\[/ { key = $0; print key; next } NF { print key " " $0 }' | LC_ALL=C sort >"$WORK/registry.$1"
}
# A user's own PATH, which the install appends to and the uninstall gives back.
wine reg add 'HKCU\Environment' /v PATH /t REG_EXPAND_SZ /d 'C:\Tools' /f >/dev/null 2>&1
snapshot before

userPath() {
    wine reg query 'HKCU\Environment' /v PATH 2>/dev/null | tr -d '\r' | sed -n 's/^ *PATH *REG_[A-Z_]* *//p'
}
# The user's PATH split into its entries, one a line, the empty ones left out.
pathEntries() { tr ';' '\n' | grep . || true; }

wine msiexec /i "$WORK/seamwell-$older-x64.msi" /qn >/dev/null 2>&1
check "the older build installs" 0 $?
# A program started afterwards finds it by its name alone. (Asked here: Wine's
# upgrades leave empty entries in the PATH, below, in which Wine's cmd finds
# nothing any more.)
wine cmd /c "seamwell-sync.exe --version" >"$WORK/out" 2>&1
check "seamwell-sync.exe is on the PATH" "seamwell-sync" "$(tr -d '\r' <"$WORK/out" | head -n 1 | cut -d' ' -f1)"
wine msiexec /i "$msi" /qn >/dev/null 2>&1
check "this build installs over it" 0 $?
wine msiexec /i "$WORK/rebuilt/seamwell-$VERSION-x64.msi" /qn >/dev/null 2>&1
check "a rebuild of this version installs over that" 0 $?
snapshot installed

# Where it says: %LOCALAPPDATA%\Programs\Seamwell, the very files staged.
localAppData=$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
folder="$localAppData\\Programs\\Seamwell"
for file in seamwell.exe seamwell-sync.exe README.txt LICENSE.txt; do
    cmp -s "$WORK/stage/$file" "$(unixPath "$folder\\$file")"
    check "$file is installed in %LOCALAPPDATA%\\Programs\\Seamwell" 0 $?
done

# One entry in Apps & features, this build's, that uninstalls it (Wine keeps
# a per-user package's entry where Windows keeps a machine's).
entries=$(grep -i -E '\\(Uninstall)\\[^\\]*\] "DisplayName"="Seamwell"$' "$WORK/registry.installed" |
    sed 's/\] .*/]/')
check "one entry in Apps & features after the upgrade" 1 "$(grep -c . <<<"$entries")"
entry() { grep -F "$entries \"$1\"=" "$WORK/registry.installed" | sed 's/^[^]]*\] "[^"]*"=//'; }
check "the entry's version" "\"$VERSION\"" "$(entry DisplayVersion)"
check "the entry's publisher" "\"$PUBLISHER\"" "$(entry Publisher)"
check "the entry's folder" "\"${folder//\\/\\\\}\\\\\"" "$(entry InstallLocation)"
check "the entry's readme" "\"${folder//\\/\\\\}\\\\README.txt\"" "$(entry ReadMe)"
productCode=$(sed 's/.*\\\({[^}]*}\)\]$/\1/' <<<"$entries")
check "the entry uninstalls by msiexec" 1 \
    "$(wine reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$productCode" /v UninstallString 2>/dev/null |
        tr -d '\r' | grep -c -i "MsiExec.exe /X$productCode")"

# The Start menu's shortcut: the window, its icon, started in Documents.
appData=$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')
shortcut=$(unixPath "$appData\\Microsoft\\Windows\\Start Menu\\Programs\\Seamwell.lnk")
check "the Start menu has Seamwell" 0 "$([ -f "$shortcut" ]; echo $?)"
check "the shortcut starts the installed window" 1 "$(strings -a "$shortcut" | grep -c -x -F "$folder\\seamwell.exe")"
check "the shortcut shows the icon" 1 "$(strings -a -el "$shortcut" | grep -c -i "\\\\Installer\\\\$productCode\\\\seamwell.ico$")"
check "the readme is in the Start menu" 0 \
    "$([ -f "$(unixPath "$appData\\Microsoft\\Windows\\Start Menu\\Programs\\Seamwell README.lnk")" ]; echo $?)"

# Explorer's verbs, on a folder (%1) and on its background (%V).
verb() {
    wine reg query "HKCU\\Software\\Classes\\$1\\shell\\$2\\command" /ve 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *(Default) *REG_SZ *//p'
}
window="\"$folder\\seamwell.exe\""
check "Sync with Seamwell on a folder" "$window --sync \"%1\"" "$(verb Directory Seamwell.Sync)"
check "Open with Seamwell on a folder" "$window \"%1\"" "$(verb Directory Seamwell.Open)"
check "Sync with Seamwell on a folder's background" "$window --sync \"%V\"" \
    "$(verb Directory\\Background Seamwell.Sync)"
check "Open with Seamwell on a folder's background" "$window \"%V\"" \
    "$(verb Directory\\Background Seamwell.Open)"
check "the verbs' names" "Sync with Seamwell" \
    "$(wine reg query 'HKCU\Software\Classes\Directory\shell\Seamwell.Sync' /ve 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *(Default) *REG_SZ *//p')"

check "the folder is appended to the user's own PATH, once" "C:\\Tools $folder\\" \
    "$(userPath | pathEntries | paste -sd' ')"

# The installed seamwell-sync.exe says the installer's version and syncs a folder.
wine "$folder\\seamwell-sync.exe" --version >"$WORK/out" 2>&1
check "the installed seamwell-sync.exe says the installer's version" "seamwell-sync $VERSION" \
    "$(tr -d '\r' <"$WORK/out" | head -n 1)"
"$RUN_WINDOWS" "$WINDOWS_MAKE_DEMO" "$WORK/demo" >/dev/null 2>&1
wine "$folder\\seamwell-sync.exe" "$(windowsPath "$WORK/demo")" >"$WORK/out" 2>&1
check "the installed seamwell-sync.exe syncs a folder" 0 $?
check "and says so" 1 "$(tr -d '\r' <"$WORK/out" | grep -c -x 'Both versions are up to date.')"
check "every pair then has both files" 0 "$(cd "$WORK/demo" && for normal in [1-6]*.BMP; do
    [ -e "G$normal" ] || echo "$normal"; done | wc -l)"

# "Sync with Seamwell" as Explorer runs it: the command, with the folder for
# %1, syncs in a window that stays open until it is closed.
mkdir "$WORK/verb"
cp "$WORK/demo/1TIL0000.BMP" "$WORK/verb/"
command=$(verb Directory Seamwell.Sync)
command=${command//%1/$(windowsPath "$WORK/verb")}
eval "set -- $command"
wine "$@" >/dev/null 2>&1 &
started=$!
wait_in=$WORK/verb wait_for test -e "$WORK/verb/G1TIL0000.BMP"
check "Sync with Seamwell syncs the folder" 0 "$([ -e "$WORK/verb/G1TIL0000.BMP" ]; echo $?)"
check "and keeps its window open" 0 "$(kill -0 "$started" 2>/dev/null; echo $?)"
wine taskkill /im seamwell.exe >/dev/null 2>&1
wait "$started"
check "the window closes with 0" 0 $?

# --- The uninstall, as Apps & features runs it ---------------------------------
wine msiexec /x "$productCode" /qn >/dev/null 2>&1
check "the uninstall succeeds" 0 $?
rm -rf "$WORK/demo" "$WORK/verb"
# Wine's msi takes the folder out of the PATH but leaves the separator it
# added, one per install: the user's own entries must be all that is left,
# and the stray separators, named, are put right before the comparison.
left=$(userPath)
check "the uninstall gives the user's PATH back" "C:\\Tools" "$(pathEntries <<<"$left" | paste -sd' ')"
if [ "$left" != 'C:\Tools' ]; then
    echo "Wine's msi left the user's PATH as $left: set back to C:\Tools"
    wine reg add 'HKCU\Environment' /v PATH /t REG_EXPAND_SZ /d 'C:\Tools' /f >/dev/null 2>&1
fi
snapshot after
# Windows Installer's own books (its folders and the keys of its lists of
# products) are made, empty, at its first use in a prefix and stay, as on any
# Windows; so does the key where Wine keeps its temporary mouse settings
# while a window runs. They are named, and must hold nothing. The window's
# own settings (it ran above) stay, as a user's settings do through an
# upgrade, which uninstalls first: only their names are let through.
itsOwn() {
    grep -v -x -E '\./windows/Installer|\./users/[^/]*/AppData/Roaming/Microsoft/Installer' |
        grep -v -x -E '\[HKEY_[A-Z_]*\\Software\\Microsoft\\(Windows\\CurrentVersion\\)?Installer(\\(Features|Products|UpgradeCodes|UserData|UserData\\S-[-0-9]*|UserData\\S-[-0-9]*\\(Components|Products)))?\]' |
        grep -v -x -F '[HKEY_CURRENT_USER\Software\Wine\Temporary System Parameters\Control Panel\Mouse]' |
        grep -v -x -E '\[HKEY_CURRENT_USER\\Software\\Seamwell\]( "(RecentFolder[1-8]|Window(X|Y|Width|Height)|SyncOnSave|KeepOnTop)"=".*")?'
}
added() { LC_ALL=C comm -13 "$WORK/$1.before" "$WORK/$1.$2"; }
gone() { LC_ALL=C comm -23 "$WORK/$1.before" "$WORK/$1.$2"; }
lines() { grep -c . || true; }
echo "before the install: $(lines <"$WORK/files.before") files and folders, $(lines <"$WORK/registry.before") registry keys and values"
echo "installed: $(added files installed | lines) files and folders added, $(gone files installed | lines) gone;" \
    "$(added registry installed | lines) registry keys and values added, $(gone registry installed | lines) gone"
echo "  the files and folders added:"
added files installed | sed 's/^/    /'
echo "after the uninstall: $(added files after | lines) files and folders added, $(gone files after | lines) gone;" \
    "$(added registry after | lines) registry keys and values added, $(gone registry after | lines) gone"
echo "left by Windows Installer and Wine themselves, empty:"
added files after | sed 's/^/  /'
added registry after | sed 's/^/  /'
while read -r folder; do
    check "$folder is an empty folder" "" "$(ls -A "$WINEPREFIX/drive_c/$folder" 2>&1)"
done < <(added files after)
check "the uninstall leaves no other file or folder" "" "$( (added files after; gone files after) | itsOwn)"
check "the uninstall leaves no other registry key or value" "" \
    "$( (added registry after; gone registry after) | itsOwn)"
finish "windows installer"
