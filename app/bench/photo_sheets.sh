#!/bin/sh
# photo_sheets.sh BUILD_DIR [COUNT...]: the photo sheets of COUNT photos of 4000 x 3000
# (default 50 and 200) printed to PDF by photo_sheets_bench, against photo_anchor_bench
# (each JPEG read scaled to its 6 x 4 in box by Qt's reader, drawn by Qt's PDF writer).  Both are
# whole processes measured by GNU time: processor time (user + system) and peak
# resident memory.  Goal: at most 2x the anchor's processor time, below 500 MB.
# The photos are made on the spot in a folder under $TMPDIR (about 4 MB each).
set -eu
build=${1:?usage: photo_sheets.sh BUILD_DIR [COUNT...]}
shift
[ $# -gt 0 ] || set -- 50 200
bench=$build/bin/photo_sheets_bench anchor=$build/bin/photo_anchor_bench
for tool in "$bench" "$anchor" /usr/bin/time; do
  [ -x "$tool" ] || { echo "missing $tool (build with QX_BENCHMARKS=ON)" >&2; exit 1; }
done
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d "${TMPDIR:-/tmp}/photo-sheets.XXXXXX")
trap 'rm -rf "$work"' EXIT
measure() {  # measure COMMAND...: "cpu_seconds peak_kb" of the whole process
  /usr/bin/time -f "%U %S %M" -o "$work/time" "$@" >/dev/null
  awk '{ printf "%.2f %d\n", $1 + $2, $3 }' "$work/time"
}
printf "%6s  %22s  %22s  %9s\n" photos "qxrcmd cpu s / peak MB" "anchor cpu s / peak MB" "cpu ratio"
for count in "$@"; do
  dir=$work/$count
  "$bench" prepare "$dir" "$count" >/dev/null
  set -- $(measure "$bench" print "$dir" "$dir/ours.pdf")
  ours_cpu=$1 ours_kb=$2
  set -- $(measure "$anchor" "$dir/jpeg" "$dir/anchor.pdf")
  anchor_cpu=$1 anchor_kb=$2
  awk -v n="$count" -v oc="$ours_cpu" -v ok="$ours_kb" -v ac="$anchor_cpu" -v ak="$anchor_kb" 'BEGIN {
    printf "%6d  %12.1f / %7.0f  %12.1f / %7.0f  %9.2f\n", n, oc, ok / 1024, ac, ak / 1024, oc / ac }'
  rm -rf "$dir"
done
