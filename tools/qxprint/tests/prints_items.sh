#!/bin/sh
# prints_items.sh QXPRINT QXSAMPLE QXDATAFOLDER PDFTOTEXT: the sample claim's notebooks
# and loss control sheet printed to a PDF whose text holds both; the summary names each
# entry with its pages, and its page count is the PDF's; an output named .rtf gets the
# RTF output.  (An entry that prints nothing is a case of exits.sh.)
set -eu
qxprint=$1 qxsample=$2 qxdatafolder=$3 pdftotext=$4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$qxdatafolder" "$dir/data" "$dir/QXRCMD.ini" >/dev/null
"$qxsample" "$dir/Sample.QXR" >/dev/null
"$qxprint" "$dir/QXRCMD.ini" "$dir/Sample.QXR" "$dir/out.pdf" "NoteBooks" "Loss Control Sheet" >"$dir/stdout"
cat "$dir/stdout"
text=$("$pdftotext" -layout "$dir/out.pdf" -)
fail() { echo "FAIL: $*"; exit 1; }
echo "$text" | grep -q "CLAIM NOTEBOOK" || fail "no notebook in the PDF"
echo "$text" | grep -q "Loss Control Sheet" || fail "no loss control sheet in the PDF"
tail -n 1 "$dir/stdout" | grep -Eq '^[0-9]+ pages? written to ' || fail "no page count"
grep -Eqx "Loss Control Sheet: [1-9][0-9]* pages?" "$dir/stdout" || fail "the loss control sheet is not listed with its pages"
[ "$(grep -Ec ': [1-9][0-9]* pages?$' "$dir/stdout")" -eq 3 ] || fail "not every entry is listed with its pages"
# The pages told are the PDF's pages, and the entries' pages add up to them.
told=$(tail -n 1 "$dir/stdout" | cut -d' ' -f1)
pdf=$("$pdftotext" -layout "$dir/out.pdf" - | tr -cd '\f' | wc -c)
[ "$told" -eq "$pdf" ] || fail "$told pages told, the PDF has $pdf"
sum=$(awk '/: [0-9]+ pages?$/ { s += $(NF - 1) } END { print s + 0 }' "$dir/stdout")
[ "$sum" -eq "$pdf" ] || fail "the entries' pages add up to $sum, the PDF has $pdf"
# An output named .rtf gets the report engine's RTF output, one section a page.
"$qxprint" "$dir/QXRCMD.ini" "$dir/Sample.QXR" "$dir/out.rtf" "NoteBooks" >"$dir/stdout"
head -c 6 "$dir/out.rtf" | grep -qF '{\rtf1' || fail "the .rtf output is no RTF"
pages=$(tail -n 1 "$dir/stdout" | cut -d' ' -f1)
sections=$(grep -o '\\sectd' "$dir/out.rtf" | wc -l)
[ "$sections" -eq "$pages" ] || fail "$pages pages printed to RTF in $sections sections"
grep -q "CLAIM NOTEBOOK" "$dir/out.rtf" || fail "no notebook in the RTF"
echo "qxprint-ok"
