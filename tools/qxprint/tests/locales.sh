#!/bin/sh
# locales.sh QXPRINT QXSAMPLE QXDATAFOLDER PDFTOTEXT UNZIP ZIP: the stored-template prints
# of the sample archives read the same in C.UTF-8 as in the locales users have: a decimal
# comma (de_DE, fr_FR), Turkish letter case, where I and i are no pair (tr_TR), and a
# script of many bytes a letter (ja_JP).  An archive whose member names are in small
# letters prints in Turkish as the archive does in C.
set -eu
qxprint=$1 qxsample=$2 qxdatafolder=$3 pdftotext=$4 unzip=$5 zip=$6
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
"$qxdatafolder" "$dir/data" "$dir/QXRCMD.ini" >/dev/null
"$qxsample" "$dir/Sample.QXR" "$dir/Featured.QXR" "$dir/BreakOut.QXR" >/dev/null

# print LOCALE ARCHIVE TEMPLATE NAME: the template printed in the locale, its summary,
# messages, exit code and text in $dir/LOCALE/NAME.*
print() {
  out="$dir/$1/$4"
  mkdir -p "$dir/$1"
  code=0
  LC_ALL=$1 "$qxprint" --template "$3" "$dir/QXRCMD.ini" "$dir/$2" "$dir/print.pdf" >"$out.out" 2>"$out.err" || code=$?
  echo "$code" >"$out.code"
  [ ! -e "$dir/print.pdf" ] || "$pdftotext" -layout "$dir/print.pdf" "$out.txt"
  rm -f "$dir/print.pdf"
}
prints() {
  print "$1" Sample.QXR "Full Claim" sample-full
  print "$1" Sample.QXR "Estimates Only" sample-estimates
  print "$1" Featured.QXR "Full Claim" featured-full
  print "$1" BreakOut.QXR "Full Claim Condensed" breakout-condensed
}
same() { # LOCALE: every print of the locale as in C.UTF-8
  for f in "$dir/C.UTF-8"/*; do
    cmp -s "$f" "$dir/$1/${f##*/}" || {
      diff "$f" "$dir/$1/${f##*/}" | head -20
      fail "$1: ${f##*/} differs from C.UTF-8"
    }
  done
}

prints C.UTF-8
for p in sample-full sample-estimates featured-full breakout-condensed; do
  [ "$(cat "$dir/C.UTF-8/$p.code")" = 0 ] || fail "$p did not print in C.UTF-8: $(cat "$dir/C.UTF-8/$p.err")"
done
grep -q 'Computed Area *1408\.00' "$dir/C.UTF-8/featured-full.txt" || fail "no computed area in C.UTF-8"
for locale in de_DE.UTF-8 fr_FR.UTF-8 tr_TR.UTF-8 ja_JP.UTF-8; do
  prints "$locale"
  same "$locale"
done

# The sample's members renamed to small letters, zipped again.
mkdir "$dir/members"
(cd "$dir/members" && "$unzip" -q ../Sample.QXR && for f in *; do
  small=$(printf '%s' "$f" | tr 'A-Z' 'a-z')
  [ "$f" = "$small" ] || mv "$f" "$small"
done && "$zip" -q -r ../Small.QXR .)
grep -q '[A-Z]' "$dir/C.UTF-8/sample-full.out" || fail "no summary"
print C.UTF-8 Small.QXR "Full Claim" small-full
print tr_TR.UTF-8 Small.QXR "Full Claim" small-full
for f in "$dir/C.UTF-8"/small-full.*; do
  cmp -s "$f" "$dir/tr_TR.UTF-8/${f##*/}" || {
    diff "$f" "$dir/tr_TR.UTF-8/${f##*/}" | head -20
    fail "tr_TR.UTF-8: ${f##*/} of the archive in small letters differs from C.UTF-8"
  }
done
[ "$(cat "$dir/C.UTF-8/small-full.code")" = 0 ] || fail "the archive in small letters did not print: $(cat "$dir/C.UTF-8/small-full.err")"
echo "qxprint-locales-ok"
