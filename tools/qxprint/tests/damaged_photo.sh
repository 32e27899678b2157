#!/bin/sh
# damaged_photo.sh QXPRINT QXSAMPLE QXDATAFOLDER PDFTOPPM ZIP UNZIP: the sample claim with
# 400 bytes of its first photo's scan data zeroed (a photo damaged inside its coded data,
# which libjpeg decodes with a warning), printed through "Full Claim Condensed".  The
# photo is drawn in its place, the run exits 0, and only the photos that cannot be
# decoded at all (the upload cut off before any of its picture and the forged picture,
# drawn as corner marks) are named on standard error; the upload cut half-way is drawn.
set -eu
qxprint=$1 qxsample=$2 qxdatafolder=$3 pdftoppm=$4 zip=$5 unzip=$6
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
"$qxdatafolder" "$dir/data" "$dir/QXRCMD.ini" >/dev/null
"$qxsample" "$dir/Sample.QXR" >/dev/null

# The photos' bytes are kept whole in the blob file: the first JPEG there is the first
# photo's.  Its scan data runs from the end of its scan header to its end marker.
blobs=$("$unzip" -Z1 "$dir/Sample.QXR" | LC_ALL=C grep -ix 'image\.mb')
(cd "$dir" && "$unzip" -q Sample.QXR "$blobs")
at() { LC_ALL=C grep -obUaP "$1" "$dir/$blobs" | cut -d: -f1; }
start=$(at '\xFF\xD8\xFF' | head -n 1)
sos=$(at '\xFF\xDA' | awk -v s="$start" '$1 > s { print; exit }')
len=$(od -An -tu1 -j $((sos + 2)) -N 2 "$dir/$blobs" | awk '{ print $1 * 256 + $2 }')
data=$((sos + 2 + len))
end=$(at '\xFF\xD9' | awk -v s="$data" '$1 > s { print; exit }')
[ $((end - data)) -gt 1200 ] || fail "the first photo's scan data is $((end - data)) bytes"
dd if=/dev/zero of="$dir/$blobs" bs=1 seek=$(((data + end) / 2)) count=400 conv=notrunc 2>/dev/null
(cd "$dir" && "$zip" -q Sample.QXR "$blobs")

status=0
"$qxprint" --template "Full Claim Condensed" "$dir/QXRCMD.ini" "$dir/Sample.QXR" "$dir/out.pdf" >"$dir/stdout" \
  2>"$dir/stderr" || status=$?
cat "$dir/stdout" "$dir/stderr"
[ "$status" -eq 0 ] || fail "exit code $status, not 0"
grep -q "^Photo Sheets: " "$dir/stdout" || fail "the photo sheets are not listed as printed"
# Named: the two photos that cannot be decoded, not the damaged one.
grep -q "Photo Sheets: a picture on page [0-9]* could not be drawn: photo Broken Upload: " "$dir/stderr" ||
  fail "the cut-off photo is not named"
grep -q "Photo Sheets: a picture on page [0-9]* could not be drawn: photo Forged Picture: " "$dir/stderr" ||
  fail "the forged photo is not named"
grep -q "Front Elevation" "$dir/stderr" && fail "the damaged photo is named"
grep -q "Partial Upload" "$dir/stderr" && fail "the photo cut half-way, which is drawn, is named"

# The first photo sheet: the page after the entries before the photo sheets.
before=$(awk '/^Photo Sheets: / { print s + 0; exit } /: [0-9]+ pages?$/ { s += $(NF - 1) }' "$dir/stdout")
page=$((before + 1))
# The first photo's box (6 x 4 inches from half an inch in and 1.86 down), at 20 dpi,
# a little inside it: grey levels, one byte a pixel.
"$pdftoppm" -r 20 -gray -f "$page" -l "$page" -x 14 -y 41 -W 112 -H 72 "$dir/out.pdf" "$dir/photo"
shot=$(ls "$dir"/photo*.pgm)
inked=$(tail -c $((112 * 72)) "$shot" | od -An -tu1 -v | awk '{ for (i = 1; i <= NF; ++i) if ($i < 245) ++n } END { print n + 0 }')
echo "first photo: $inked of $((112 * 72)) pixels inked"
[ "$inked" -gt $((112 * 72 * 8 / 10)) ] || fail "the damaged photo is not drawn in its place"
echo "qxprint-ok"
