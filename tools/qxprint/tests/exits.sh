#!/bin/sh
# exits.sh QXPRINT QXSAMPLE QXDATAFOLDER ZIP PDFTOTEXT SHIM: the exit code, the output
# file and the messages of qxprint, as a table of cases.  0: every entry printed; 1:
# nothing printed, then no PDF is left and no "written" line is printed; 3: some entries
# printed and the others are each named once on standard error.  A PDF left has no
# blank page.  A box the screen shows and prints past is a warning; one error is told
# once.  Messages about the output name the path and the system's reason; a missing
# configuration file is called missing.  SHIM is the library that turns the data folder
# read-only once the PDF is in place (readonly_shim.cpp).
set -u
# The system's reasons in its own English words (locales.sh prints in other locales).
LC_ALL=C.UTF-8
export LC_ALL
qxprint=$1 qxsample=$2 qxdatafolder=$3 zip=$4 pdftotext=$5 shim=$6
dir=$(mktemp -d)
ro=""
trap 'rm -rf "$dir"; [ -z "$ro" ] || { chmod -R u+w "$ro"; rm -rf "$ro"; }' EXIT
"$qxdatafolder" "$dir/data" "$dir/QXRCMD.ini" >/dev/null || { echo "FAIL: no data folder"; exit 1; }
"$qxsample" "$dir/Sample.QXR" "$dir/Featured.QXR" >/dev/null || { echo "FAIL: no sample claim"; exit 1; }
# The featured claim without its coverage table: the forms that read it cannot be made
# or printed.
cp "$dir/Featured.QXR" "$dir/NoCoverage.QXR"
"$zip" -q -d "$dir/NoCoverage.QXR" 'COVERAGE.*' >/dev/null || { echo "FAIL: zip"; exit 1; }
# A data folder without the valuation disclaimer: the valuation shows a box and prints.
"$qxdatafolder" "$dir/nodisclaimer" "$dir/NoDisclaimer.ini" >/dev/null || { echo "FAIL: no data folder"; exit 1; }
rm "$dir/nodisclaimer/disclmyy.txt"
mkdir "$dir/out"
ini=$dir/QXRCMD.ini
failures=0
out=$dir/out/out.pdf
runner=""

# full_disk DIR CMD...: runs CMD in a mount namespace of its own with a 1 MB file system
# on DIR, and names on standard error what it left there.
full_disk() {
  unshare --mount --propagation private sh -c 'd=$1; shift
    mount -t tmpfs -o size=1m qxfull "$d" || exit 99
    "$@"; rc=$?
    left=$(ls -A "$d"); [ -z "$left" ] || echo "left on the full disk: $left" >&2
    exit $rc' sh "$@"
}
# read_only CMD...: runs CMD with the shim, unprivileged (as nobody when run as root).
read_only() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=nobody --regid=nogroup --clear-groups env TMPDIR="$ro" LD_PRELOAD="$shim" QX_SHIM_OUTPUT="$out" \
      QX_SHIM_READONLY="$ro/data" "$@"
  else
    env LD_PRELOAD="$shim" QX_SHIM_OUTPUT="$out" QX_SHIM_READONLY="$ro/data" "$@"
  fi
}

# check LABEL CODE PDF STDERR_HAS STDERR_HAS_NOT -- ARGS: runs qxprint ARGS (through
# $runner when set; its output $out unless ARGS name another); PDF is "yes" when the PDF
# must be left.
check() {
  label=$1 want=$2 pdf=$3 has=$4 hasnot=$5
  shift 6
  rm -f "$out"
  code=0
  $runner "$qxprint" "$@" >"$dir/stdout" 2>"$dir/stderr" || code=$?
  bad=""
  [ "$code" -eq "$want" ] || bad="$bad; exit code $code, not $want"
  if [ "$pdf" = yes ]; then
    [ -s "$out" ] || bad="$bad; no PDF"
    tail -n 1 "$dir/stdout" | grep -Eq '^[0-9]+ pages? written to ' || bad="$bad; no \"written\" line"
    # No page is blank: each holds text (every page of these claims has a header or a line).
    blank=$("$pdftotext" -layout "$out" - 2>/dev/null | awk 'BEGIN { RS = "\f" } !/[^[:space:]]/ { n++ } END { print n + 0 }')
    [ "$blank" -le 0 ] || bad="$bad; $blank blank pages"
    told=$(tail -n 1 "$dir/stdout" | cut -d' ' -f1)
    pages=$("$pdftotext" -layout "$out" - 2>/dev/null | tr -cd '\f' | wc -c)
    [ "$told" = "$pages" ] || bad="$bad; $told pages told, the PDF has $pages"
  else
    [ -z "$(ls -A "$(dirname "$out")")" ] || bad="$bad; a file was left: $(ls -A "$(dirname "$out")")"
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
# once TEXT: the text is on standard error exactly once.
once() {
  n=$(grep -cF -- "$1" "$dir/stderr")
  [ "$n" -eq 1 ] || { echo "FAIL: told $n times: $1"; failures=$((failures + 1)); }
}

check "every entry printed" 0 yes "" "not printed" -- "$ini" "$dir/Sample.QXR" "$out" "Loss Control Sheet" "Invoice"
# No item named: every item, the photo sheets and the scanned document with every photo
# and document chosen.
check "every item, none named" 0 yes "" "not printed|nothing" -- "$ini" "$dir/Sample.QXR" "$out"
for entry in "Photo Sheets" "Scanned Document" "Invoice"; do
  grep -Eq "^$entry: [1-9][0-9]* pages?\$" "$dir/stdout" || { echo "FAIL: $entry is not printed"; failures=$((failures + 1)); }
done
# A box the screen shows and then prints past (no valuation disclaimer) is a warning.
check "a box printed past" 0 yes "warning: Unexpected Exception|disclmyy.txt" "not printed" \
  -- "$dir/NoDisclaimer.ini" "$dir/Sample.QXR" "$out" "Dwelling Valuation" "Invoice"
grep -Eq '^Dwelling Valuation: [1-9][0-9]* pages?$' "$dir/stdout" || {
  echo "FAIL: the valuation is not printed"
  failures=$((failures + 1))
}
check "every entry failed" 1 no 'not printed: "Loss Control Sheet": a table could not be used|nothing was printed' \
  "a line in the PDF|could not be printed" -- "$ini" "$dir/NoCoverage.QXR" "$out" "Loss Control Sheet"
# The template's three entries that read the coverage table fail alone; the other 29
# print.  Each is named once, the missing table told once.
check "a template on a claim without its coverage table" 3 yes \
  'not printed: "Statement Of Loss": a table could not be used (a line in the PDF stands in for it)|not printed: "ALE Estimates"|not printed: "Loss Control Sheet"' \
  "could not be recalled|nothing was printed|could not be printed;" -- --template "Full Claim" "$ini" "$dir/NoCoverage.QXR" "$out"
[ "$(grep -Ec ': [0-9]+ pages?$' "$dir/stdout")" -eq 29 ] || {
  echo "FAIL: not 29 entries of the template printed"
  failures=$((failures + 1))
}
for text in "Open Table Name : Coverage.db" 'not printed: "Statement Of Loss"' 'not printed: "ALE Estimates"' \
  'not printed: "Loss Control Sheet"' "photo Broken Upload"; do
  once "$text"
done
check "an entry that prints nothing, alone" 1 no \
  'not printed: "Scanned Document": it printed nothing|nothing was printed' "" \
  -- "$ini" "$dir/Sample.QXR" "$out" "Scanned Document"
check "an entry that prints nothing, beside others" 3 yes 'not printed: "Scanned Document": it printed nothing' \
  'not printed: "Invoice"|nothing was printed' -- "$ini" "$dir/Sample.QXR" "$out" "Invoice" "Scanned Document"
check "an entry that prints nothing, before others" 3 yes 'not printed: "Scanned Document": it printed nothing' \
  'not printed: "Invoice"|nothing was printed' -- "$ini" "$dir/Sample.QXR" "$out" "Scanned Document" "Invoice"
check "an output in a missing folder" 1 no \
  "\"$dir/out/missing/out.pdf\"|\"$dir/out/missing\"|No such file or directory" "scratch" \
  -- "$ini" "$dir/Sample.QXR" "$dir/out/missing/out.pdf" "Invoice"
check "a folder as the output" 1 no "\"$dir/out\"|Is a directory" "Not a directory" \
  -- "$ini" "$dir/Sample.QXR" "$dir/out" "Invoice"
check "a missing configuration file" 1 no \
  "The configuration file \"$dir/none.ini\" is missing" "The data folder is not set" \
  -- "$dir/none.ini" "$dir/Sample.QXR" "$out" "Invoice"
check "wrong usage" 2 no "usage: qxprint" "" -- "$ini" "$dir/Sample.QXR"
check "a template with item names after it" 2 no "usage: qxprint" "" \
  -- --template "Full Claim" "$ini" "$dir/Sample.QXR" "$out" "Invoice"

# The PDF on a disk with room for half of it: the system's reason, nothing left.  The
# disk is a 1 MB file system of a mount namespace of the run's own, which takes root.
if [ "$(id -u)" -eq 0 ] && unshare --mount --propagation private true 2>/dev/null; then
  mkdir "$dir/full"
  out=$dir/full/out.pdf runner="full_disk $dir/full"
  check "the PDF on a full disk" 1 no "Cannot write \"$out\": No space left on device" \
    "left on the full disk|.qxprint-|pages written to" -- --template "Full Claim" "$ini" "$dir/Sample.QXR" "$out"
  out=$dir/out/out.pdf runner=""
else
  echo "skipped: the PDF on a full disk (mounting a 1 MB file system takes root and mount namespaces)"
fi

# The data folder turned read-only once the PDF is in place: the claim's clean-up fails,
# which changes nothing written.
ro=$(mktemp -d /tmp/qxprint-readonly.XXXXXX)
chmod 755 "$ro"
"$qxdatafolder" "$ro/data" "$ro/QXRCMD.ini" >/dev/null && cp "$dir/Sample.QXR" "$ro/" && mkdir "$ro/out" ||
  { echo "FAIL: no read-only case"; exit 1; }
[ "$(id -u)" -ne 0 ] || chown -R nobody:nogroup "$ro"
out=$ro/out/out.pdf runner=read_only
check "the data folder turned read-only after the PDF" 0 yes "warning: " "not printed" \
  -- "$ro/QXRCMD.ini" "$ro/Sample.QXR" "$out" "Loss Control Sheet" "Invoice"
[ -n "$(find "$ro/data" -maxdepth 0 ! -perm -u+w)" ] || { echo "FAIL: the data folder did not turn read-only"; failures=$((failures + 1)); }
out=$dir/out/out.pdf runner=""

# Every line of the help reads whole: each exit code with its meaning on its own line.
"$qxprint" --help >"$dir/help"
for line in "  0  every entry printed" "  2  wrong usage" \
  "  1  nothing printed (the claim, an item, the output or every entry failed); no PDF is left" \
  "  3  some entries printed and others did not (failed, or printed nothing): each is named on standard error"; do
  grep -qxF -- "$line" "$dir/help" || { echo "FAIL: the help lacks the line: $line"; failures=$((failures + 1)); }
done

[ "$failures" -eq 0 ] && echo "qxprint-exits-ok"
