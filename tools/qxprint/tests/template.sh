#!/bin/sh
# template.sh QXPRINT QXSAMPLE QXDATAFOLDER PDFTOTEXT PXDUMP UNZIP: the stored templates
# listed and "Full Claim" recalled onto the featured sample and printed, each page kind's
# figures against figures worked by hand from the sample's lines, add-ons and invoice
# rows; the cover page's blocks against the estimate's own row; and "Full Claim
# Condensed" recalled onto the sample whose first building estimate has both break-out
# runs, each run's totals against sums of the estimate's lines read back with pxdump.
set -eu
# The figures worked here by awk and printf read and write a decimal point (locales.sh
# prints in other locales).
LC_ALL=C.UTF-8
export LC_ALL
qxprint=$1 qxsample=$2 qxdatafolder=$3 pdftotext=$4 pxdump=$5 unzip=$6
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
"$qxdatafolder" "$dir/data" "$dir/QXRCMD.ini" >/dev/null
"$qxsample" "$dir/Sample.QXR" "$dir/Featured.QXR" "$dir/BreakOut.QXR" >/dev/null

# The list prints nothing and names the items and the templates.
"$qxprint" --list "$dir/QXRCMD.ini" "$dir/Featured.QXR" >"$dir/list"
grep -qx "Print templates:" "$dir/list" || fail "no templates in the list"
grep -qx "  Full Claim" "$dir/list" || fail "Full Claim is not listed"
grep -qx "  Estimates Only" "$dir/list" || fail "Estimates Only is not listed"
grep -qx "  Full Claim Condensed" "$dir/list" || fail "Full Claim Condensed is not listed"
grep -qx "    Roof Plan" "$dir/list" || fail "the diagrams are not listed"
[ ! -e "$dir/out.pdf" ] || fail "the list printed"
if "$qxprint" --template "No Such Template" "$dir/QXRCMD.ini" "$dir/Featured.QXR" "$dir/none.pdf" 2>"$dir/err"; then
  fail "an unknown template printed"
fi
grep -q 'No print template is named "No Such Template"' "$dir/err" || fail "no message for an unknown template"

"$qxprint" --template "Full Claim" "$dir/QXRCMD.ini" "$dir/Featured.QXR" "$dir/out.pdf" >"$dir/stdout" 2>"$dir/stderr"
cat "$dir/stdout"
# No box, only the warnings naming the two photos that cannot be decoded (their corner
# marks stand in their places): the sample agrees with itself (its valuation lies inside
# its cost grid).
if grep "^qxprint: " "$dir/stderr" | grep -v "^qxprint: warning: Photo Sheets: a picture on page [0-9]* could not be drawn: "; then
  fail "a box was shown"
fi
grep -q "^qxprint: warning: Photo Sheets: a picture on page [0-9]* could not be drawn: photo Broken Upload: " "$dir/stderr" ||
  fail "the cut-off photo is not named"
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
# 17 photos at 2 a sheet and one blank sheet.
grep -qx "Photo Sheets: 10 pages" "$dir/stdout" || fail "the photo sheets are not 17 / 2 + 1 pages"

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
# The recap: grand total with the non-deductible items, everything recoverable; with
# every option on, fair market value and adjustment stand for cash value and depreciation.
text 'Estimate Grand Totals: +\$5,458\.57'
text 'F\.M\.V\. Estimate Totals: +\$3,657\.93 +Non-Recoverable Adjustment: +\$0\.00'
# Water Loss Repairs: the lines that are not recoverable are the countertop in the
# kitchen and the dining room, 14 x 41.00 = 574.00 at 35% = 200.90 each, and the tub
# drain, 206.00 at 50% = 103.00: 504.80.
text '^NON-RECOVERABLE ADJUSTMENT +\$504\.80'
# The invoice: 65% of the $1,456.00 services and 50% of the $542.50 expenses.
text 'Total Amount Due / Amount Due Adjuster +\$1,998\.50 +\$1,217\.65'

# The claim's own rows, read back from the archives: the value of the named field of the
# row whose field key holds value, and money as the reports write it.
rows() { mkdir -p "$dir/$1" && (cd "$dir/$1" && "$unzip" -q -o "../$2" "$3.DB" "$3.MB" 2>/dev/null || true); }
field() { # FOLDER TABLE KEYFIELD KEY FIELD
  "$pxdump" "$dir/$1/$2.DB" | awk -F'\t' -v kf="$3" -v key="$4" -v f="$5" '
    $1 == "#field" { col[$2] = ++n; next } /^#/ { next } $col[kf] == key { print $col[f]; exit }'
}
money() {
  awk -v v="$1" 'BEGIN { s = sprintf("%.2f", v + (v < 0 ? -0.0000001 : 0.0000001)); i = index(s, ".");
    w = substr(s, 1, i - 1); d = substr(s, i); o = ""
    while (length(w) > 3) { o = "," substr(w, length(w) - 2) o; w = substr(w, 1, length(w) - 3) }
    printf "\\$%s%s", w o, d }' | sed 's/\./\\./g'
}

# The cover page of the building estimate (Water Loss Repairs), every block from its row:
# the square-foot valuation 1,600 x 159.10 = 254,560.00 less its depreciation of 22%,
# 56,003.20: 198,556.80; the building's facts, the first lines of its notes, and its cost
# database, price list and depreciation table.
rows featured Featured.QXR ESTIMATE
est="Water Loss Repairs"
sqft=$(field featured ESTIMATE Description "$est" VSQFT1) cost=$(field featured ESTIMATE Description "$est" VCost1)
dep=$(field featured ESTIMATE Description "$est" VDep1)
total=$(awk -v a="$sqft" -v b="$cost" 'BEGIN { printf "%.2f", a * b }')
for block in "BUILDING INFORMATION" "BUILDING VALUATION" "ESTIMATE VITALS" "ESTIMATE COMMENTS"; do
  text "^ +$block\$"
done
text "Type of Building: +$(field featured ESTIMATE Description "$est" TypeOfRisk)\$"
text "Type of Foundation: +$(field featured ESTIMATE Description "$est" Foundation)\$"
text "Number of Baths: +$(field featured ESTIMATE Description "$est" Baths)\$"
text "Total Square Feet: +$sqft\.0 +Estimated Total Value: +$(money "$total")\$"
text "Value PSF: +$(printf %.2f "$cost" | sed 's/\./\\./') +Adjustment: +$(money "$dep")\$"
text "Est\. Fair Market Value: +$(money "$(awk -v t="$total" -v d="$dep" 'BEGIN { printf "%.2f", t - d }')")\$"
text "^  $(field featured ESTIMATE Description "$est" Notes | cut -c1-60)"
text "Database: +$(field featured ESTIMATE Description "$est" DatabaseName) +Location Factors: +Stroudsburg, PA\(1L/1M/1E\)"
text "Price Table: +$(field featured ESTIMATE Description "$est" GMTName) +Adj Table: +$(field featured ESTIMATE Description "$est" DepTableName)"

# The other side of each either/or choice, on the claim whose first building estimate is
# the mold remediation: both break-out runs print, each area's and each run's totals the
# sums of the estimate's lines (the mold part of a line is its mold quantity's share, the
# rest is the non-mold part).
"$qxprint" --template "Full Claim Condensed" "$dir/QXRCMD.ini" "$dir/BreakOut.QXR" "$dir/cond.pdf" >"$dir/cond" 2>"$dir/cond.err" ||
  fail "Full Claim Condensed did not print: $(cat "$dir/cond.err")"
"$pdftotext" -layout "$dir/cond.pdf" "$dir/cond.txt"
in_cond() { grep -Eq "$1" "$dir/cond.txt" || fail "not printed in Full Claim Condensed: $1"; }
in_cond '^ +MOLD REMEDIATION$'
in_cond '^ +Estimate - Mold Related Items$'
in_cond '^ +Estimate - Non-Mold Related Items$'
rows breakout BreakOut.QXR ESTIMATE
rows breakout BreakOut.QXR REPAIRS
rows breakout BreakOut.QXR AREAS
mold=$(field breakout ESTIMATE Description "Mold Remediation" UniqueTransaction)
[ -n "$mold" ] || fail "no mold remediation estimate in the claim"
"$pxdump" "$dir/breakout/AREAS.DB" >"$dir/areas"
"$pxdump" "$dir/breakout/REPAIRS.DB" | awk -F'\t' -v est="$mold" '
  function pct(d, r) { return r ? sprintf("%.1f%%", d / r * 100 + 0.0000001) : "" }
  function m(v,   s, i, w, d, o) { s = sprintf("%.2f", v + 0.0000001); i = index(s, "."); w = substr(s, 1, i - 1)
    d = substr(s, i); o = ""; while (length(w) > 3) { o = "," substr(w, length(w) - 2) o; w = substr(w, 1, length(w) - 3) }
    return "\\$" w o "\\" d }
  FNR == 1 { file++ }
  $1 == "#field" { col[file, $2] = ++n[file]; next } /^#/ { next }
  file == 1 { name[$col[1, "UniqueTransaction"]] = $col[1, "Description"]; next }
  $col[2, "Estimate"] == est {
    a = $col[2, "Area"]; if (!(a in seen)) { seen[a] = 1; order[++areas] = a }
    r = $col[2, "RCV"]; d = $col[2, "Depreciation"]; v = $col[2, "ACV"]
    mr = $col[2, "MRCV"]; md = $col[2, "MDepreciation"]; mv = $col[2, "MACV"]
    moR[a] += mr; moD[a] += md; moV[a] += mv; noR[a] += r - mr; noD[a] += d - md; noV[a] += v - mv
    tr += mr; td += md; tv += mv; ur += r - mr; ud += d - md; uv += v - mv
  }
  END {
    for (i = 1; i <= areas; ++i) {
      a = order[i]
      printf "Mold Related Totals For %s +%s +%s +%s +%s\n", name[a], m(moR[a]), m(moD[a]), pct(moD[a], moR[a]), m(moV[a])
      printf "Non-Mold Related Totals For .* +%s +%s +%s +%s\n", m(noR[a]), m(noD[a]), pct(noD[a], noR[a]), m(noV[a])
    }
    printf "Repair Item Totals +%s +%s +%s\n", m(tr), m(td), m(tv)
    printf "Repair Item Totals +%s +%s +%s\n", m(ur), m(ud), m(uv)
    printf "Repair Item Totals +%s +%s +%s\n", m(tr + ur), m(td + ud), m(tv + uv)
  }' "$dir/areas" - >"$dir/runs"
[ "$(wc -l <"$dir/runs")" -ge 5 ] || fail "the mold estimate has no lines: $(cat "$dir/runs")"
cat "$dir/runs"
while IFS= read -r figures; do in_cond "$figures"; done <"$dir/runs"

# The estimates alone, in the template's order, with the same options.
"$qxprint" --template "Estimates Only" "$dir/QXRCMD.ini" "$dir/Featured.QXR" "$dir/estimates.pdf" >"$dir/estimates" 2>/dev/null
[ "$(sed -n 's/: [0-9]* pages*$//p' "$dir/estimates" | tr '\n' '|')" = "Building Estimate|Contents Estimate|APS Estimate|ALE Estimates|" ] ||
  fail "Estimates Only is not the four estimates"
"$pdftotext" -layout "$dir/estimates.pdf" "$dir/estimates.txt"
grep -Eq 'APS FINAL TOTALS +\$5,458\.57' "$dir/estimates.txt" || fail "no APS totals in Estimates Only"
# Without fair market value: cash value and depreciation.
grep -Eq 'A\.C\.V\. Estimate Totals: +\$3,657\.93 +Non-Recoverable Depreciation: +\$0\.00' "$dir/estimates.txt" ||
  fail "no A.C.V. recap in Estimates Only"
grep -Eq '^NON-RECOVERABLE DEPRECIATION +\$504\.80' "$dir/estimates.txt" || fail "no non-recoverable depreciation in Estimates Only"
echo "qxprint-template-ok"
