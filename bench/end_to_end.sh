#!/bin/sh
# The whole command against libvips' `vips` on the same files: wall time and
# peak memory of the whole process (/usr/bin/time -v), medians of pairs run
# in turn, all cores and one thread, output sizes at both commands' defaults,
# and whether our output is the same for every thread count.
#
#   bench/end_to_end.sh [-n RUNS] [-o WORKDIR] [-c CORE] PHOTO.jpg
#
# "all" is every core; "1" is `--threads 1` against VIPS_CONCURRENCY=1; "core"
# is the same pinned to core CORE (default 2) with taskset.
# PHOTO is a photograph of 12 megapixels or more; it is used as it is (JPEG)
# and saved as PNG by vips (its defaults). VEXEL (default build/vexel) and
# VIPS (default vips) name the two commands.
set -eu
runs=3
core=2
work=${TMPDIR:-/tmp}/vexel-end-to-end
while getopts n:o:c: option; do
  case $option in
    c) core=$OPTARG ;;
    n) runs=$OPTARG ;;
    o) work=$OPTARG ;;
    *) echo "usage: $0 [-n RUNS] [-o WORKDIR] [-c CORE] PHOTO.jpg" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || { echo "usage: $0 [-n RUNS] [-o WORKDIR] [-c CORE] PHOTO.jpg" >&2; exit 2; }
photo=$1
vexel=${VEXEL:-build/vexel}
vips=${VIPS:-vips}
[ -x "$vexel" ] || { echo "$0: no $vexel (make build first, or set VEXEL)" >&2; exit 2; }
command -v "$vips" >/dev/null || { echo "$0: no vips (Debian's libvips-tools)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "$0: no /usr/bin/time (Debian's time package)" >&2; exit 2; }
mkdir -p "$work"
cp "$photo" "$work/in.jpg"
"$vips" copy "$work/in.jpg" "$work/in.png"
width=$(vipsheader -f width "$work/in.jpg")
scale=$(python3 -c "print(f'{1920 / $width:.6f}')")

# job name | our arguments | vips' arguments (IN and OUT are replaced)
jobs="gaussian|gaussian --radius 8|gaussblur IN OUT 3
mirror|flip-h|flip IN OUT horizontal
resize|resize --width 1920 --filter lanczos|resize IN OUT $scale
median|median --radius 3|rank IN OUT 7 7 24"

# run LOG COMMAND...: appends "seconds kib" of one run to LOG.
run() {
  log=$1
  shift
  /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>&1 || { echo "$0: failed: $*" >&2; exit 1; }
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + t[i] }
              /Maximum resident set size/ { k = $2 }
              END { print s, k }' "$work/time.txt" >>"$log"
}

printf '| input | job | threads | vexel | vips | time vexel / vips | memory vexel / vips | output vexel / vips | same bytes, 1 thread and all |\n'
printf '|---|---|---|---:|---:|---:|---:|---:|---|\n'
for ext in png jpg; do
  in=$work/in.$ext
  echo "$jobs" | while IFS='|' read -r name ours theirs; do
    for threads in all 1 core; do
      rm -f "$work/ours.log" "$work/theirs.log"
      i=0
      while [ $i -lt "$runs" ]; do
        vipsargs=$(echo "$theirs" | sed "s|IN|$in|; s|OUT|$work/vips.$ext|")
        if [ $threads = all ]; then
          # shellcheck disable=SC2086
          run "$work/ours.log" "$vexel" run $ours --quiet "$in" "$work/vexel.$ext"
          # shellcheck disable=SC2086
          run "$work/theirs.log" "$vips" $vipsargs
        elif [ $threads = 1 ]; then
          # shellcheck disable=SC2086
          run "$work/ours.log" "$vexel" run $ours --quiet --threads 1 "$in" "$work/vexel1.$ext"
          # shellcheck disable=SC2086
          run "$work/theirs.log" env VIPS_CONCURRENCY=1 "$vips" $vipsargs
        else
          # Both pipelines keep helper threads (reading, writing) besides
          # their one worker: here everything shares one core.
          # shellcheck disable=SC2086
          run "$work/ours.log" taskset -c "$core" "$vexel" run $ours --quiet --threads 1 "$in" "$work/vexel1.$ext"
          # shellcheck disable=SC2086
          run "$work/theirs.log" env VIPS_CONCURRENCY=1 taskset -c "$core" "$vips" $vipsargs
        fi
        i=$((i + 1))
      done
      same=-
      if [ $threads != all ]; then
        if cmp -s "$work/vexel.$ext" "$work/vexel1.$ext"; then same=yes; else same=NO; fi
      fi
      python3 - "$work/ours.log" "$work/theirs.log" "$work/vexel.$ext" "$work/vips.$ext" "$ext" "$name" \
        "$threads" "$same" <<'PY'
import os, statistics, sys
ours, theirs, ourfile, theirfile, ext, name, threads, same = sys.argv[1:]
def medians(path):
    rows = [tuple(map(float, line.split())) for line in open(path)]
    return statistics.median(r[0] for r in rows), statistics.median(r[1] for r in rows) / 1024
ot, om = medians(ours)
tt, tm = medians(theirs)
size = os.path.getsize(ourfile) / os.path.getsize(theirfile)
print(f"| {ext.upper()} | {name} | {threads} | {ot:.2f} s, {om:.0f} MiB | {tt:.2f} s, {tm:.0f} MiB "
      f"| {ot / tt:.2f} | {om / tm:.2f} | {size:.2f} | {same} |")
PY
    done
  done
done

# The floor: reading the file alone, on one thread (ours: a 16-pixel-wide
# nearest resize, whose work is nothing next to the decoding; vips: a copy to
# its own uncompressed format).
printf '\n| input | reading alone, one thread | vexel | vips | vexel / vips |\n|---|---|---:|---:|---:|\n'
for ext in png jpg; do
  in=$work/in.$ext
  rm -f "$work/ours.log" "$work/theirs.log"
  i=0
  while [ $i -lt "$runs" ]; do
    run "$work/ours.log" "$vexel" run resize --width 16 --filter nearest --quiet --threads 1 "$in" "$work/floor.png"
    run "$work/theirs.log" env VIPS_CONCURRENCY=1 "$vips" copy "$in" "$work/floor.v"
    i=$((i + 1))
  done
  python3 - "$work/ours.log" "$work/theirs.log" "$ext" <<'PY'
import statistics, sys
ours, theirs, ext = sys.argv[1:]
def median(path):
    return statistics.median(float(line.split()[0]) for line in open(path))
o, t = median(ours), median(theirs)
print(f"| {ext.upper()} | decode | {o:.2f} s | {t:.2f} s | {o / t:.2f} |")
PY
done
rm -f "$work/floor.v"

