#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing. As root it
# installs them; as another user it says which apt-get command to run, and fails. binkd and
# crashmail are the mailer and tosser that the league end-to-end test links two boards with.
set -euo pipefail

packages=(cmake ninja-build g++ clang make pkg-config libncurses-dev libgtest-dev libgmock-dev
          libbenchmark-dev libvterm-dev python3 util-linux mount tmux dpkg-dev file mandoc man-db
          faketime tzdata telnet lintian logrotate binkd crashmail)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq </dev/null
  apt-get install -y -qq "${missing[@]}" </dev/null >/dev/null
else
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with:  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
