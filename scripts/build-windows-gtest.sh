#!/usr/bin/env bash
# Builds GoogleTest for Windows from the sources Debian's libgtest-dev installs
# (/usr/src/googletest), with the project's mingw-w64 toolchain, and installs
# it into build/windows-gtest, where the windows preset finds it. Does nothing
# when that install is there already.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$root/build/windows-gtest
[ -e "$prefix/lib/cmake/GTest/GTestConfig.cmake" ] && exit 0
work=$root/build/windows-gtest-build
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S /usr/src/googletest -B "$work" -G Ninja "${launcher[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF >/dev/null
cmake --build "$work"
cmake --install "$work" >/dev/null
