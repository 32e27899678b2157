#!/bin/sh
# area_headers.sh QXPRINT QXSAMPLE QXDATAFOLDER PDFTOTEXT: the sample claim's building
# estimate printed to PDF shows its area headers: groups with notes, area names,
# dimension lines, measures, roof sections and a title continued on the next page.
set -eu
qxprint=$1 qxsample=$2 qxdatafolder=$3 pdftotext=$4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$qxdatafolder" "$dir/data" "$dir/QXRCMD.ini" >/dev/null
"$qxsample" "$dir/Sample.QXR" >/dev/null
"$qxprint" "$dir/QXRCMD.ini" "$dir/Sample.QXR" "$dir/out.pdf" "Building Estimate" >"$dir/stdout"
text=$("$pdftotext" -layout "$dir/out.pdf" -)
fail() { echo "FAIL: $*"; exit 1; }
echo "$text" | grep -Eq "Main Grouping: +First Floor" || fail "no group line"
echo "$text" | grep -q "Ceilings stained below the bathroom" || fail "no group note"
echo "$text" | grep -Eq "Area Name: +Kitchen" || fail "no area name"
echo "$text" | grep -Eq "Kitchen \.+ +14' x 12' x 8'" || fail "no dimension line"
echo "$text" | grep -Eq "Window \.+ +1 @ 3' x 4' \(Sill @ 3' 6\.0\"\)" || fail "no window line"
echo "$text" | grep -Eq "Lower Perimeter: +52\.00 +LF +Floor SF: +168\.00 +SF" || fail "no room measures"
# Each slope 44' x 16' measured on the roof: 7.04 SQ, the two the roof's 14.08.
echo "$text" | grep -Eq "Front Slope: +7\.04 +SQ +\(Rectangle: 44' x 16' \)" || fail "no roof section"
echo "$text" | grep -Eq "Total Squares: +15\.49 +SQ +\(14\.08 with 10\.00% waste\)" || fail "no roof squares"
echo "$text" | grep -q -- "- continued\.\.\." || fail "no continued title"
echo "qxprint-ok"
