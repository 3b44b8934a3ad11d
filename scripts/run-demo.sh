#!/usr/bin/env bash
# Builds the door and starts it in local mode in a fresh copy of the demo directory, in this
# terminal. Any arguments are passed to the door (a drop-file path, for instance).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
# Only the door, configured as the tests configure the tree, so that scripts/test.sh goes on
# from this build instead of starting again; ninja shows its progress as it goes.
ZEL_BUILD_TARGETS=zelgarth "$here/scripts/build.sh" "$here/build" -DZEL_WERROR=ON
scratch="$here/scratch/demo"
rm -rf "$scratch"
mkdir -p "$scratch"
cp -p "$here"/demo/* "$scratch"/
cd "$scratch"
status=0
"$here/build/door/zelgarth" "$@" || status=$?
echo "zelgarth ended with exit status $status (demo directory: $scratch)"
exit $status
