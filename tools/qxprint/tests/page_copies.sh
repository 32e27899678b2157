#!/bin/sh
# page_copies.sh check|write COPIES QXPRINT QXSAMPLE QXDATAFOLDER PDFTOTEXT FAKETIME:
# the stored-template prints of the three sample archives, each page's whole text in the
# form of pagetext.sh, against the reviewed copies kept in the folder COPIES ("check":
# a unified diff of each print that differs, its hunks named by page) or written there
# ("write", scripts/update-page-copies).
#
# The one thing that changes from run to run on these pages is today's date (the report
# date of the pages without an estimate's own date): every program runs with the clock
# held at one instant (faketime, in UTC), so the pages print as on that day.  File times
# are left as they are (NO_FAKE_STAT) and the monotonic clock runs (waits keep their
# length).  The temporary folder is the only path in the summary and messages kept in a
# copy: it is written as "DIR".
set -eu
mode=$1 copies=$2 qxprint=$3 qxsample=$4 qxdatafolder=$5 pdftotext=$6 faketime=$7
here=$(cd "$(dirname "$0")" && pwd)
LC_ALL=C.UTF-8
TZ=UTC
NO_FAKE_STAT=1
FAKETIME_DONT_FAKE_MONOTONIC=1
export LC_ALL TZ NO_FAKE_STAT FAKETIME_DONT_FAKE_MONOTONIC
clock='2024-11-28 10:30:00'
fail() { echo "FAIL: $*"; exit 1; }
case $mode in check | write) ;; *) fail "the mode is check or write, not $mode" ;; esac
command -v "$faketime" >/dev/null 2>&1 || fail "faketime is missing (Debian package faketime; scripts/install-deps installs it)"
held() { "$faketime" -m -f "$clock" "$@"; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
held "$qxdatafolder" "$dir/data" "$dir/QXRCMD.ini" >/dev/null
held "$qxsample" "$dir/Sample.QXR" "$dir/Featured.QXR" "$dir/BreakOut.QXR" >/dev/null

# The prints: copy name, archive, template.
prints='sample-full-claim|Sample.QXR|Full Claim
sample-full-claim-condensed|Sample.QXR|Full Claim Condensed
sample-estimates-only|Sample.QXR|Estimates Only
featured-full-claim|Featured.QXR|Full Claim
featured-full-claim-condensed|Featured.QXR|Full Claim Condensed
breakout-full-claim|BreakOut.QXR|Full Claim
breakout-full-claim-condensed|BreakOut.QXR|Full Claim Condensed'

# One data folder prints one job at a time: the prints run in turn, the page text of
# each is read while the next one prints.
echo "$prints" | {
  while IFS='|' read -r name archive template; do
    code=0
    held "$qxprint" --template "$template" "$dir/QXRCMD.ini" "$dir/$archive" "$dir/$name.pdf" \
      >"$dir/$name.out" 2>"$dir/$name.err" || code=$?
    {
      echo "# qxprint --template \"$template\" $archive, the clock held at $clock UTC: exit code $code"
      sed -e "s|$dir|DIR|g" -e 's/^/# /' "$dir/$name.out" "$dir/$name.err"
    } >"$dir/$name.txt"
    [ -e "$dir/$name.pdf" ] || continue
    { sh "$here/pagetext.sh" "$pdftotext" "$dir/$name.pdf" "$dir/$name.out" >"$dir/$name.pages" ||
        echo "FAIL: the pages of \"$template\" of $archive could not be read" >"$dir/$name.unread"; } &
  done
  wait
}
echo "$prints" | while IFS='|' read -r name archive template; do
  [ ! -e "$dir/$name.unread" ] || fail "$(cat "$dir/$name.unread")"
  [ ! -e "$dir/$name.pages" ] || cat "$dir/$name.pages" >>"$dir/$name.txt"
done

if [ "$mode" = write ]; then
  mkdir -p "$copies"
  echo "$prints" | while IFS='|' read -r name archive template; do
    cp "$dir/$name.txt" "$copies/$name.txt"
    echo "$copies/$name.txt: $(grep -c '^=== Page ' "$copies/$name.txt") pages"
  done
  exit 0
fi

echo "$prints" | while IFS='|' read -r name archive template; do
  if [ ! -e "$copies/$name.txt" ]; then
    echo "FAIL: there is no copy $copies/$name.txt"
    : >"$dir/failed"
  elif ! cmp -s "$copies/$name.txt" "$dir/$name.txt"; then
    echo "FAIL: \"$template\" of $archive differs from its copy $copies/$name.txt:"
    diff -u -F '^=== Page ' --label "copy/$name.txt" --label "printed/$name.txt" \
      "$copies/$name.txt" "$dir/$name.txt" >"$dir/$name.diff" || true
    lines=$(wc -l <"$dir/$name.diff")
    head -n 400 "$dir/$name.diff"
    [ "$lines" -le 400 ] || echo "... and $((lines - 400)) more lines of the difference"
    : >"$dir/failed"
  fi
done
if [ -e "$dir/failed" ]; then
  echo "FAIL: the pages printed are not their copies. A change meant to change them writes new"
  echo "      copies with scripts/update-page-copies: read their diff and commit them with it."
  exit 1
fi
echo "qxprint-pages-ok"
