#!/bin/sh
# exits.sh QXPRINT QXSAMPLE QXDATAFOLDER ZIP: the exit code, the output file and the
# messages of qxprint, as a table of cases.  0: every entry printed; 1: nothing printed,
# then no PDF is left and no "written" line is printed; 3: some entries printed and the
# others are each named on standard error.  Messages about the output name the path and
# the system's reason; a missing configuration file is called missing.
set -u
# The system's reasons in its own English words (locales.sh prints in other locales).
LC_ALL=C.UTF-8
export LC_ALL
qxprint=$1 qxsample=$2 qxdatafolder=$3 zip=$4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$qxdatafolder" "$dir/data" "$dir/QXRCMD.ini" >/dev/null || { echo "FAIL: no data folder"; exit 1; }
"$qxsample" "$dir/Sample.QXR" "$dir/Featured.QXR" >/dev/null || { echo "FAIL: no sample claim"; exit 1; }
# The featured claim without its coverage table: the forms that read it cannot be made
# or printed.
cp "$dir/Featured.QXR" "$dir/NoCoverage.QXR"
"$zip" -q -d "$dir/NoCoverage.QXR" 'COVERAGE.*' >/dev/null || { echo "FAIL: zip"; exit 1; }
mkdir "$dir/out"
ini=$dir/QXRCMD.ini
failures=0

# check LABEL CODE PDF STDERR_HAS STDERR_HAS_NOT -- ARGS: runs qxprint ARGS (its output
# $dir/out/out.pdf unless ARGS name another); PDF is "yes" when the PDF must be left.
check() {
  label=$1 want=$2 pdf=$3 has=$4 hasnot=$5
  shift 6
  rm -f "$dir/out/out.pdf"
  code=0
  "$qxprint" "$@" >"$dir/stdout" 2>"$dir/stderr" || code=$?
  bad=""
  [ "$code" -eq "$want" ] || bad="$bad; exit code $code, not $want"
  if [ "$pdf" = yes ]; then
    [ -s "$dir/out/out.pdf" ] || bad="$bad; no PDF"
    tail -n 1 "$dir/stdout" | grep -Eq '^[0-9]+ pages? written to ' || bad="$bad; no \"written\" line"
  else
    [ -z "$(ls -A "$dir/out")" ] || bad="$bad; a file was left: $(ls -A "$dir/out")"
    ! grep -q "written" "$dir/stdout" || bad="$bad; a \"written\" line"
  fi
  [ -z "$(find "$dir" -maxdepth 2 -name '.qxprint-*')" ] || bad="$bad; a scratch folder was left"
  old_ifs=$IFS
  IFS='|'
  for text in $has; do
    grep -qF -- "$text" "$dir/stderr" || bad="$bad; stderr lacks: $text"
  done
  for text in $hasnot; do
    ! grep -qF -- "$text" "$dir/stderr" || bad="$bad; stderr has: $text"
  done
  IFS=$old_ifs
  if [ -n "$bad" ]; then
    echo "FAIL: $label${bad}"
    sed 's/^/    stdout: /' "$dir/stdout"
    sed 's/^/    stderr: /' "$dir/stderr"
    failures=$((failures + 1))
  else
    echo "ok: $label"
  fi
}

out=$dir/out/out.pdf
check "every entry printed" 0 yes "" "not printed" -- "$ini" "$dir/Sample.QXR" "$out" "Loss Control Sheet" "Invoice"
check "every entry failed" 1 no \
  'not printed: "Loss Control Sheet"|nothing was printed' "" -- "$ini" "$dir/NoCoverage.QXR" "$out" "Loss Control Sheet"
# The template's three entries that read the coverage table fail alone; the other 29 print.
check "a template on a claim without its coverage table" 3 yes \
  'not printed: "Statement Of Loss"|not printed: "ALE Estimates"|not printed: "Loss Control Sheet"' \
  "could not be recalled|nothing was printed" -- --template "Full Claim" "$ini" "$dir/NoCoverage.QXR" "$out"
[ "$(grep -Ec ': [0-9]+ pages?$' "$dir/stdout")" -eq 29 ] || {
  echo "FAIL: not 29 entries of the template printed"
  failures=$((failures + 1))
}
check "an entry that prints nothing, alone" 1 no \
  'not printed: "Scanned Document": it printed nothing|nothing was printed' "" \
  -- "$ini" "$dir/Sample.QXR" "$out" "Scanned Document"
check "an entry that prints nothing, beside others" 3 yes 'not printed: "Scanned Document": it printed nothing' \
  'not printed: "Invoice"|nothing was printed' -- "$ini" "$dir/Sample.QXR" "$out" "Invoice" "Scanned Document"
check "an output in a missing folder" 1 no \
  "\"$dir/out/missing/out.pdf\"|\"$dir/out/missing\"|No such file or directory" "scratch" \
  -- "$ini" "$dir/Sample.QXR" "$dir/out/missing/out.pdf" "Invoice"
check "a folder as the output" 1 no "\"$dir/out\"|Is a directory" "Not a directory" \
  -- "$ini" "$dir/Sample.QXR" "$dir/out" "Invoice"
check "a missing configuration file" 1 no \
  "The configuration file \"$dir/none.ini\" is missing" "The data folder is not set" \
  -- "$dir/none.ini" "$dir/Sample.QXR" "$out" "Invoice"
check "wrong usage" 2 no "usage: qxprint" "" -- "$ini" "$dir/Sample.QXR"

# Every line of the help reads whole: each exit code with its meaning on its own line.
"$qxprint" --help >"$dir/help"
for line in "  0  every entry printed" "  2  wrong usage" \
  "  1  nothing printed (the claim, an item, the output or every entry failed); no PDF is left" \
  "  3  some entries printed and others did not (failed, or printed nothing): each is named on standard error"; do
  grep -qxF -- "$line" "$dir/help" || { echo "FAIL: the help lacks the line: $line"; failures=$((failures + 1)); }
done

[ "$failures" -eq 0 ] && echo "qxprint-exits-ok"
