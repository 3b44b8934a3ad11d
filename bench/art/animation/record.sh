#!/usr/bin/env bash
# Records the animations of this folder again: the steam locomotive of Debian's `sl` package
# (apt-get install sl), drawn by ncurses on an 80x25 terminal described by ansi-subset.terminfo,
# which offers ncurses only the sequences a PC screen of the BBS era understands (positions,
# moves, clears, colours), so that it draws every frame with them. Not run by the benchmark;
# the recordings are kept in the repository. Usage: bench/art/animation/record.sh
set -euo pipefail
cd "$(dirname "$0")"
sl=/usr/games/sl
[ -x "$sl" ] || { echo "record.sh: $sl is missing: apt-get install sl" >&2; exit 1; }
terminfo=$(mktemp -d)
trap 'rm -rf "$terminfo"' EXIT
tic -o "$terminfo" ansi-subset.terminfo
for options in "" "-c" "-lF"; do
  name="sl${options}.vt"
  raw="$terminfo/raw"
  TERMINFO="$terminfo" TERM=ansi-subset script -qfec "stty rows 25 cols 80; $sl $options" \
    "$raw" </dev/null >/dev/null
  # script(1) adds a line of its own before and after what the program wrote.
  sed '1d;$d' "$raw" >"$name"
  echo "$name: $(wc -c <"$name") bytes"
done
