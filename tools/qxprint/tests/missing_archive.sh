#!/bin/sh
# missing_archive.sh QXPRINT QXDATAFOLDER: a missing archive gives its error on standard
# error, a failing exit code and no PDF.
set -u
qxprint=$1
qxdatafolder=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$qxdatafolder" "$dir/data" "$dir/QXRCMD.ini" >/dev/null || { echo "FAIL: no data folder"; exit 1; }
"$qxprint" "$dir/QXRCMD.ini" "$dir/Missing.QXR" "$dir/out.pdf" 2>"$dir/stderr" >/dev/null
code=$?
cat "$dir/stderr"
[ "$code" -ne 0 ] || { echo "FAIL: exit code 0"; exit 1; }
grep -q "Missing.QXR" "$dir/stderr" || { echo "FAIL: the error does not name the archive"; exit 1; }
[ ! -e "$dir/out.pdf" ] || { echo "FAIL: a PDF was written"; exit 1; }
echo "qxprint-ok"
