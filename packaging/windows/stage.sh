#!/usr/bin/env bash
# Puts what a Windows user gets into one folder, for the zip and the installer
# alike: both programs, the readme (with the version filled in) and the
# licence, the texts with Windows line ends.
#   packaging/windows/stage.sh FOLDER VERSION PROGRAM_DIR
# PROGRAM_DIR holds seamwell.exe and seamwell-sync.exe. FOLDER is made.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: packaging/windows/stage.sh FOLDER VERSION PROGRAM_DIR" >&2; exit 2; }
folder=$1 version=$2 programs=$3
source=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$folder"
cp "$programs/seamwell.exe" "$programs/seamwell-sync.exe" "$folder/"
sed "s/@VERSION@/$version/g" "$source/packaging/windows-readme.txt" | sed 's/$/\r/' >"$folder/README.txt"
sed 's/$/\r/' "$source/LICENSE" >"$folder/LICENSE.txt"
