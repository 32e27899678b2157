#!/bin/sh
# template.sh QXPRINT QXSAMPLE QXDATAFOLDER PDFTOTEXT: the stored templates listed and
# "Full Claim" recalled onto the featured sample and printed, each page kind's figures
# against figures worked by hand from the sample's lines, add-ons and invoice rows.
set -eu
qxprint=$1 qxsample=$2 qxdatafolder=$3 pdftotext=$4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
"$qxdatafolder" "$dir/data" "$dir/QXRCMD.ini" >/dev/null
"$qxsample" "$dir/Sample.QXR" "$dir/Featured.QXR" >/dev/null

# The list prints nothing and names the items and the templates.
"$qxprint" --list "$dir/QXRCMD.ini" "$dir/Featured.QXR" >"$dir/list"
grep -qx "Print templates:" "$dir/list" || fail "no templates in the list"
grep -qx "  Full Claim" "$dir/list" || fail "Full Claim is not listed"
grep -qx "  Estimates Only" "$dir/list" || fail "Estimates Only is not listed"
grep -qx "    Roof Plan" "$dir/list" || fail "the diagrams are not listed"
[ ! -e "$dir/out.pdf" ] || fail "the list printed"
if "$qxprint" --template "No Such Template" "$dir/QXRCMD.ini" "$dir/Featured.QXR" "$dir/none.pdf" 2>"$dir/err"; then
  fail "an unknown template printed"
fi
grep -q 'No print template is named "No Such Template"' "$dir/err" || fail "no message for an unknown template"

"$qxprint" --template "Full Claim" "$dir/QXRCMD.ini" "$dir/Featured.QXR" "$dir/out.pdf" >"$dir/stdout" 2>"$dir/stderr"
cat "$dir/stdout"
# No box at all: the sample agrees with itself (its valuation lies inside its cost grid).
if grep "^qxprint: " "$dir/stderr"; then fail "a box was shown"; fi
"$pdftotext" -layout "$dir/out.pdf" "$dir/out.txt"
text() { grep -Eq "$1" "$dir/out.txt" || fail "not printed: $1"; }

# Each entry with its pages; they add up to the PDF's pages.
grep -q "no page" "$dir/stdout" && fail "an entry printed no page"
pdf=$(tr -cd '\f' <"$dir/out.txt" | wc -c)
told=$(tail -n 1 "$dir/stdout" | cut -d' ' -f1)
sum=$(awk '/: [0-9]+ pages?$/ { s += $(NF - 1) } END { print s + 0 }' "$dir/stdout")
[ "$told" -eq "$pdf" ] && [ "$sum" -eq "$pdf" ] || fail "pages: $told told, $sum by entry, $pdf in the PDF"
# Every item of the claim but the scanned document, which a template keeps aside.
grep -E '^    ' "$dir/list" | sed 's/^    //' | while IFS= read -r item; do
  grep -q "^$item: " "$dir/stdout" || fail "not recalled: $item"
done
[ "$(grep -Ec ': [0-9]+ pages?$' "$dir/stdout")" -eq 32 ] || fail "not 32 entries recalled"
grep -q "^Scanned Document" "$dir/stdout" && fail "the scanned document was recalled"
# 16 photos at 2 a sheet and one blank sheet.
grep -qx "Photo Sheets: 9 pages" "$dir/stdout" || fail "the photo sheets are not 16 / 2 + 1 pages"

# Fence and Shed, by hand from its lines (quantity x unit cost, depreciation % of the line):
#   fence 64 x 30.00 = 1,920.00 (45%: 864.00), posts 9 x 65.00 = 585.00 (263.25),
#   stain 704 x 0.58 = 408.32 (30%: 122.50), gate 330.00 (148.50): 3,243.32 / 1,398.25;
#   shed roof 1.5 x 214.00 = 321.00 (55%: 176.55), felt 1.5 x 15.90 = 23.85 (13.12),
#   door 281.00 (40%: 112.40), paint 320 x 0.67 = 214.40 (30%: 64.32): 840.25 / 366.39.
#   Lines 4,083.57, depreciation 1,764.64, ACV 2,318.93.
text 'ALL TRADES TOTAL +\$4,083\.57 +\$1,764\.64 +\$2,318\.93'
text '^ +Privacy Fence +\$3,243\.32 +\$1,398\.25 +\$1,845\.07'
text '^ +Garden Shed +\$840\.25 +\$366\.39 +\$473\.86'
# Overhead $150 and profit $120 agreed; add-ons permit 185 + dumpster 465 + fencing 240
# (36 depreciation) = 890; removal protection 120 + 95 = 215, no deductible.
text 'Estimate Totals With O&P +\$4,353\.57 +\$1,764\.64 +\$2,588\.93'
text 'Additional Items Totals \(3\) +\$890\.00 +\$36\.00 +\$854\.00'
text 'Estimate Grand Totals +\$5,243\.57 +\$1,800\.64 +\$3,442\.93'
text 'APS FINAL TOTALS +\$5,458\.57 +\$1,800\.64 +\$3,657\.93'
# The recap: grand total with the non-deductible items, everything recoverable.
text 'Estimate Grand Totals: +\$5,458\.57'
text 'A\.C\.V\. Estimate Totals: +\$3,657\.93 +Non-Recoverable Depreciation: +\$0\.00'
# Water Loss Repairs: the lines that are not recoverable are the countertop in the
# kitchen and the dining room, 14 x 41.00 = 574.00 at 35% = 200.90 each, and the tub
# drain, 206.00 at 50% = 103.00: 504.80.
text '^NON-RECOVERABLE DEPRECIATION +\$504\.80'
# The invoice: 65% of the $1,456.00 services and 50% of the $542.50 expenses.
text 'Total Amount Due / Amount Due Adjuster +\$1,998\.50 +\$1,217\.65'

# The estimates alone, in the template's order, with the same options.
"$qxprint" --template "Estimates Only" "$dir/QXRCMD.ini" "$dir/Featured.QXR" "$dir/estimates.pdf" >"$dir/estimates" 2>/dev/null
[ "$(sed -n 's/: [0-9]* pages*$//p' "$dir/estimates" | tr '\n' '|')" = "Building Estimate|Contents Estimate|APS Estimate|ALE Estimates|" ] ||
  fail "Estimates Only is not the four estimates"
"$pdftotext" -layout "$dir/estimates.pdf" - | grep -Eq 'APS FINAL TOTALS +\$5,458\.57' || fail "no APS totals in Estimates Only"
echo "qxprint-template-ok"
