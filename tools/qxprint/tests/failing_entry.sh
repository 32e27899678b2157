#!/bin/sh
# failing_entry.sh QXPRINT QXSAMPLE QXDATAFOLDER PDFTOTEXT ZIP: the sample claim without
# its coverage table, so that the loss control sheet cannot be printed.  The invoice
# after it still prints, one line stands in for the sheet, stderr names it with its
# reason, only the invoice is listed as printed and the exit code is 3.
set -eu
qxprint=$1 qxsample=$2 qxdatafolder=$3 pdftotext=$4 zip=$5
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$qxdatafolder" "$dir/data" "$dir/QXRCMD.ini" >/dev/null
"$qxsample" "$dir/Sample.QXR" >/dev/null
"$zip" -q -d "$dir/Sample.QXR" 'COVERAGE.*' >/dev/null
status=0
"$qxprint" "$dir/QXRCMD.ini" "$dir/Sample.QXR" "$dir/out.pdf" "Loss Control Sheet" "Invoice" >"$dir/stdout" 2>"$dir/stderr" ||
  status=$?
cat "$dir/stdout" "$dir/stderr"
fail() { echo "FAIL: $*"; exit 1; }
[ "$status" -eq 3 ] || fail "exit code $status, not 3"
line="Loss Control Sheet cannot be printed: a table could not be used"
text=$("$pdftotext" -layout "$dir/out.pdf" -)
[ "$(echo "$text" | grep -c "cannot be printed")" -eq 1 ] || fail "not one notice line in the PDF"
echo "$text" | grep -q "$line" || fail "no line for the loss control sheet in the PDF"
echo "$text" | grep -q "SERVICE INVOICE" || fail "no invoice in the PDF"
grep -qF 'not printed: "Loss Control Sheet": a table could not be used (a line in the PDF stands in for it)' "$dir/stderr" ||
  fail "the failed entry is not named on standard error"
grep -q "^Invoice: " "$dir/stdout" || fail "the invoice is not listed"
! grep -q "^Loss Control Sheet" "$dir/stdout" || fail "the failed entry is listed as printed"
echo "qxprint-ok"
