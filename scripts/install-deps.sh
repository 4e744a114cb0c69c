#!/usr/bin/env bash
# Installs the Debian packages a command of ./dev needs, and only those that
# are missing. Uses sudo when not run as root.
#   scripts/install-deps.sh run    what building and running the window needs
#                                  (./dev run, ./dev bench)
#   scripts/install-deps.sh test   that and what every test needs (./dev test,
#                                  ./dev windows, ./dev fuzz, ./dev package);
#                                  the default
set -euo pipefail

run_packages=(
    g++ cmake ninja-build pkgconf   # the toolchain
    ccache                          # builds made again take their objects from its cache
    qt6-base-dev                    # the window (Qt 6 Widgets)
    libspng-dev                     # pictures of a pass's changes, written as PNG
    python3                         # draws the icon at build time
    fonts-liberation2               # Liberation Mono, Courier New's metric twin, for the log
)
test_packages=(
    libgtest-dev libgmock-dev       # the tests
    python3                         # reading the test results for ./dev test's summary
    clang libclang-rt-14-dev        # the fuzz targets (libFuzzer and the sanitizers' runtime)
    clang-format                    # the format check of ./dev test
    clang-tidy                      # and its checks of the sources (.clang-tidy)
    tzdata                          # time-zone tests
    util-linux                      # setpriv, for permission tests as an unprivileged user
    inotify-tools                   # the shell tests wait for a folder's changes (inotifywait)
    g++-mingw-w64-x86-64-posix      # the Windows programs (the posix threads variant: std::mutex)
    wine64 wine                     # running the Windows tests
    fonts-wine                      # the fonts the Windows window tests look for under Wine
    zip                             # the Windows download (./dev package)
    wixl msitools                   # the Windows installer (wixl builds it, msitools' tools check it)
    # Editors' saves, re-read by the round-trip test (GIMP, much larger, only
    # where it is installed already) and compared against by the benchmark
    # where they are installed.
    imagemagick graphicsmagick python3-pil netpbm
    # The Debian package (./dev package) and its test: dpkg-shlibdeps and
    # dpkg-buildflags, lintian, and the validators of the desktop entry, the
    # AppStream metadata, the man pages and the completion.
    dpkg-dev lintian desktop-file-utils appstream man-db bash-completion
    # The file systems the command is tested on, made in image files (as
    # root): ext4, xfs, btrfs and FAT on loop devices, NTFS, exFAT, FAT and
    # an SFTP share through FUSE.
    e2fsprogs xfsprogs btrfs-progs dosfstools ntfs-3g exfatprogs exfat-fuse fusefat
    sshfs openssh-sftp-server
)

case "${1:-test}" in
    run) packages=("${run_packages[@]}") ;;
    test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
    *)
        echo "usage: scripts/install-deps.sh [run|test]" >&2
        exit 2
        ;;
esac

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
run=()
[ "$(id -u)" -eq 0 ] || run=(sudo)
"${run[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${run[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
