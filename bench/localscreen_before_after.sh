#!/usr/bin/env bash
# The local screen benchmark of two builds side by side on one machine: each build's
# localscreen_bench runs ROUNDS times, the two alternating, each run one measured round of
# every kind; printed per kind is libvterm's time over the interpreter's, min / median / max,
# for both builds. The art is the same for both (--art, default bench/art of this tree).
#
# Usage: bench/localscreen_before_after.sh BEFORE_BENCH AFTER_BENCH [ROUNDS]
# An older commit's interpreter with this benchmark, for BEFORE_BENCH:
#   git archive COMMIT | tar -x -C /tmp/before && cp bench/localscreen_bench.cpp /tmp/before/bench/
#   cmake -S /tmp/before -B /tmp/before/build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
#   cmake --build /tmp/before/build --target localscreen_bench
set -euo pipefail
[ $# -ge 2 ] || { sed -n '2,13p' "$0" >&2; exit 2; }
before=$1 after=$2 rounds=${3:-11}
art=${ART:-$(cd "$(dirname "$0")" && pwd)/art}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for ((round = 0; round < rounds; round++)); do
  # Which build goes first alternates too.
  if ((round % 2 == 0)); then order="before after"; else order="after before"; fi
  for side in $order; do
    binary=$before
    [ "$side" = after ] && binary=$after
    "$binary" --rounds 1 --raw --art "$art" >>"$out/$side"
  done
done
python3 - "$out/before" "$out/after" "$rounds" <<'PY'
import statistics, sys
def spread(path):
    kinds = {}
    for line in open(path):
        kind, ratio = line.rstrip("\n").split("\t")
        kinds.setdefault(kind, []).append(float(ratio))
    return kinds
before, after = spread(sys.argv[1]), spread(sys.argv[2])
print(f"libvterm time / local screen time, min / median / max over {sys.argv[3]} runs of each build")
print(f"{'kind':40} {'before':>22}   {'after':>22}")
fmt = lambda v: f"{min(v):6.2f} /{statistics.median(v):6.2f} /{max(v):6.2f}" if v else f"{'-':>22}"
for kind in list(dict.fromkeys(list(after) + list(before))):
    print(f"{kind:40} {fmt(before.get(kind, [])):>22}   {fmt(after.get(kind, [])):>22}")
PY
