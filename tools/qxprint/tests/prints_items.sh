#!/bin/sh
# prints_items.sh QXPRINT QXSAMPLE QXDATAFOLDER PDFTOTEXT: the sample claim's notebooks
# and loss control sheet printed to a PDF whose text holds both.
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
grep -qx "Loss Control Sheet" "$dir/stdout" || fail "the loss control sheet is not listed"
[ "$(wc -l <"$dir/stdout")" -ge 4 ] || fail "not every entry is listed"
echo "qxprint-ok"
