#!/usr/bin/env bash
# Builds the Debian package and checks it as a sysop would meet it: every file under /usr, a
# manual page for each program and no other program, the installed programs' --version (the
# package's own version) and --help, the pages rendered without a warning, a clean install and
# removal in a dpkg database of its own, and lintian's verdict where lintian is installed.
# Needs no network. Run by scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "package test: $*" >&2
  exit 1
}

deb=$(scripts/package.sh)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
version=$(dpkg-deb -f "$deb" Version)

# The files: all under /usr; the programs and their pages, one for one.
dpkg-deb -c "$deb" | awk '{print $6}' >"$scratch/files"
if grep -v '^\./usr/' "$scratch/files"; then fail "files outside /usr"; fi
for path in ./usr/share/zelgarth/demo/ZELGART.DAT ./usr/share/zelgarth/demo/setup.dat \
            ./usr/share/doc/zelgarth/README.md ./usr/share/doc/zelgarth/sysop.md \
            ./usr/share/doc/zelgarth/design.md ./usr/share/doc/zelgarth/examples/logrotate \
            ./usr/share/doc/zelgarth/interbbs.md \
            ./usr/share/doc/zelgarth/copyright ./usr/share/doc/zelgarth/changelog.gz; do
  grep -qx "$path" "$scratch/files" || fail "$path missing"
done
programs=$(sed -n 's|^\./usr/games/\(.\+\)$|\1|p' "$scratch/files" | sort)
pages=$(sed -n 's|^\./usr/share/man/man6/\(.\+\)\.6\.gz$|\1|p' "$scratch/files" | sort)
[ "$programs" = "$pages" ] || fail "programs ($programs) and manual pages ($pages) differ"
for program in zelgarth zelinstl; do
  grep -qx "$program" <<<"$programs" || fail "$program not in /usr/games"
done

root=$scratch/root
dpkg-deb -x "$deb" "$root"
zcat "$root/usr/share/doc/zelgarth/changelog.gz" | head -n 1 | grep -qF "zelgarth ($version)" ||
  fail "the changelog's last entry is not for version $version"

# Each program answers --version with the package's version and --help with its usage, on
# standard output alone, with exit status 0.
answer() {
  local program=$1 option=$2
  if ! "$root/usr/games/$program" "$option" >"$scratch/out" 2>"$scratch/err" </dev/null; then
    fail "$program $option failed"
  fi
  [ -s "$scratch/err" ] && fail "$program $option wrote to standard error: $(cat "$scratch/err")"
  cat "$scratch/out"
}
for program in $programs; do
  [ "$(answer "$program" --version)" = "$program $version" ] ||
    fail "$program --version: $(cat "$scratch/out")"
  answer "$program" --help | head -n 1 | grep -q "^Usage: $program " ||
    fail "$program --help: $(cat "$scratch/out")"
done

# The manual pages: no warning from mandoc's checker, nor from groff as man runs it.
for page in "$root"/usr/share/man/man6/*.6.gz; do
  if ! mandoc -Tlint -Wwarning "$page" >"$scratch/lint" 2>&1 || [ -s "$scratch/lint" ]; then
    cat "$scratch/lint" >&2
    fail "mandoc finds fault with $(basename "$page")"
  fi
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$scratch/warnings" >/dev/null
  if [ -s "$scratch/warnings" ]; then
    cat "$scratch/warnings" >&2
    fail "man warns about $(basename "$page")"
  fi
done

# Installed and removed again in a database of its own, which holds none of the dependencies.
if [ "$(id -u)" -eq 0 ]; then
  target=$scratch/target
  mkdir -p "$target/var/lib/dpkg/info" "$target/var/lib/dpkg/updates"
  touch "$target/var/lib/dpkg/status"
  dpkg --root="$target" --force-depends -i "$deb" >"$scratch/dpkg" 2>&1 ||
    { cat "$scratch/dpkg" >&2; fail "dpkg -i failed"; }
  [ -x "$target/usr/games/zelgarth" ] || fail "dpkg -i did not install zelgarth"
  dpkg --root="$target" -r zelgarth >"$scratch/dpkg" 2>&1 ||
    { cat "$scratch/dpkg" >&2; fail "dpkg -r failed"; }
  left=$(cd "$target" && find . -path ./var -prune -o -print | grep -vx '\.' || true)
  [ -z "$left" ] || fail "dpkg -r left: $left"
fi

if command -v lintian >/dev/null; then
  status=0
  lintian --fail-on error,warning "$deb" >"$scratch/lintian" 2>&1 || status=$?
  grep -v 'running with root privileges' "$scratch/lintian" >&2 || true
  [ $status -eq 0 ] || fail "lintian finds fault"
fi
echo "package test: $(basename "$deb") passed"
