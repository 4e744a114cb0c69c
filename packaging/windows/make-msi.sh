#!/usr/bin/env bash
# Builds the Windows installer on Linux: packaging/windows/seamwell.wxs by
# wixl (Debian's wixl), then what wixl cannot say added by msitools' msibuild.
#   packaging/windows/make-msi.sh OUTPUT.msi VERSION FOLDER ICON
# FOLDER holds what packaging/windows/stage.sh puts there; VERSION is X.Y.Z;
# ICON is the window's .ico. Fails, saying so, where wixl or msitools is missing.
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: packaging/windows/make-msi.sh OUTPUT.msi VERSION FOLDER ICON" >&2; exit 2; }
output=$1 version=$2 folder=$3 icon=$4
here=$(cd "$(dirname "$0")" && pwd)
for tool in wixl msibuild msiinfo; do
    command -v "$tool" >/dev/null || {
        echo "make-msi.sh: $tool is missing: install Debian's wixl and msitools (scripts/install-deps.sh)" >&2
        exit 1
    }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# wixl finds files by paths relative to where it runs only.
cp -r "$folder" "$work/files"
cp "$icon" "$work/seamwell.ico"

# wixl warns of every attribute it does not know and carries on without it: a
# warning here is an installer that does less than its source says.
(cd "$work" && wixl -a x64 -D Version="$version" -D Folder=files -D Icon=seamwell.ico \
    -o seamwell.msi "$here/seamwell.wxs") 2>"$work/wixl.log" || { cat "$work/wixl.log" >&2; exit 1; }
if grep -q -i 'warning\|critical' "$work/wixl.log"; then
    cat "$work/wixl.log" >&2
    exit 1
fi

# The program folder on the user's PATH: wixl has no Environment element, so
# the table and its two actions are added to the database it made. "=-": set
# at install, taken out again at uninstall; "[~];": appended to the user's
# own PATH, which is kept.
printf '%s\r\n' 'Environment	Name	Value	Component_' 's72	l255	L255	s72' 'Environment	Environment' \
    'SeamwellPath	=-PATH	[~];[INSTALLDIR]	Programs' >"$work/Environment.idt"
sequence() {
    echo "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('$1', $2)"
}
# Apps & features' entry names the program folder and the readme: properties
# set once the folder is known (after CostFinalize, 1000), by custom actions
# of type 51 (set a property, at once), which wixl makes deferred instead.
setProperty() {
    echo "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('Set$1', 51, '$1', '$2')"
}
# A rebuild of the same version (a new ProductCode) replaces the one installed
# too, instead of standing beside it: the upgrade's upper bound is inclusive
# (512, with MigrateFeatures, 1), which wixl's MajorUpgrade and UpgradeVersion
# cannot say. Attributes is part of the row's key: the row is made again.
upgradeCode=$(msiinfo export "$work/seamwell.msi" Property | tr -d '\r' | awk -F'\t' '$1 == "UpgradeCode" { print $2 }')
olderRow="DELETE FROM \`Upgrade\` WHERE \`ActionProperty\` = 'WIX_UPGRADE_DETECTED'"
upToThisRow="INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`) VALUES ('$upgradeCode', '$version', 513, 'WIX_UPGRADE_DETECTED')"
(cd "$work" && msibuild seamwell.msi -i Environment.idt -q "$olderRow" -q "$upToThisRow" \
    -q "$(sequence RemoveEnvironmentStrings 3300)" -q "$(sequence WriteEnvironmentStrings 5200)" \
    -q "$(setProperty ARPINSTALLLOCATION '[INSTALLDIR]')" -q "$(sequence SetARPINSTALLLOCATION 1001)" \
    -q "$(setProperty ARPREADME '[INSTALLDIR]README.txt')" -q "$(sequence SetARPREADME 1002)")
mv "$work/seamwell.msi" "$output"
