#!/usr/bin/env bash
# Builds the Debian package in a build tree of its own (build-package/ unless named): the
# programs alone, optimised, with Debian's hardening flags, in games/ as Debian wants a game's
# programs. Then cpack installs everything under /usr in a staging tree, strips the programs
# and finds their dependencies with dpkg-shlibdeps. Prints the package's path.
# Usage: scripts/package.sh [DIR [cmake options...]]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
dir=${1:-build-package}
[ $# -gt 0 ] && shift
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
if ! log=$(scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
             -DCMAKE_CXX_FLAGS="$cxxflags" \
             -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DZEL_TESTS=OFF -DZEL_BENCH=OFF -DZEL_SANITIZE=OFF \
             -DZEL_FUZZ=OFF -DZEL_INSTALL_PROGRAMDIR=games "$@" 2>&1); then
  echo "$log" >&2
  exit 1
fi
cd "$dir"
rm -f zelgarth_*.deb
if ! log=$(cpack -G DEB 2>&1); then
  echo "$log" >&2
  exit 1
fi
ls "$PWD"/zelgarth_*.deb
