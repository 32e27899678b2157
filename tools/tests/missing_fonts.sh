#!/bin/sh
# missing_fonts.sh QXPRINT QXRCMD QXSAMPLE QXDATAFOLDER: on a machine whose fonts lack
# the faces the pages are laid out in (a font configuration listing only some font
# folders), both programs name the missing faces and the Debian packages that bring
# them, print nothing and end with exit code 1; with every face found the same
# configuration prints.
set -u
qxprint=$1 qxrcmd=$2 qxsample=$3 qxdatafolder=$4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
"$qxdatafolder" "$dir/data" "$dir/QXRCMD.ini" >/dev/null || fail "no data folder"
"$qxsample" "$dir/Sample.QXR" >/dev/null || fail "no sample claim"

# The folder that holds a face on this machine.
folder() { dirname "$(fc-match -f '%{file}' "$1")"; }
liberation=$(folder "Liberation Sans") symbola=$(folder "Symbola") unifont=$(folder "Unifont")
dejavu=$(folder "DejaVu Sans")
# conf NAME FOLDER...: a configuration whose fonts are those of the folders alone.
conf() {
  name=$1
  shift
  {
    echo '<?xml version="1.0"?><fontconfig>'
    for d in "$@"; do echo "<dir>$d</dir>"; done
    echo "<cachedir>$dir/cache</cachedir></fontconfig>"
  } >"$dir/$name.conf"
}
conf none
conf dejavu "$dejavu"
conf nosymbols "$liberation" "$unifont" "$dejavu"
conf all "$liberation" "$symbola" "$unifont"

# refused CONF "SAYS|..." "NOT|...": both programs refuse with these words and without those.
refused() {
  cfg=$1 says=$2 not=$3
  rm -f "$dir/out.pdf"
  FONTCONFIG_FILE="$dir/$cfg.conf" "$qxprint" "$dir/QXRCMD.ini" "$dir/Sample.QXR" "$dir/out.pdf" \
    "Loss Control Sheet" >"$dir/qxprint.out" 2>"$dir/qxprint.err"
  [ $? -eq 1 ] || fail "$cfg: qxprint did not end with 1: $(cat "$dir/qxprint.err")"
  [ ! -e "$dir/out.pdf" ] || fail "$cfg: qxprint wrote a PDF"
  grep -q "Nothing was printed" "$dir/qxprint.err" || fail "$cfg: qxprint does not say nothing was printed"
  FONTCONFIG_FILE="$dir/$cfg.conf" QT_QPA_PLATFORM=offscreen timeout 60 "$qxrcmd" "$dir/Sample.QXR" \
    >"$dir/qxrcmd.out" 2>"$dir/qxrcmd.err"
  [ $? -eq 1 ] || fail "$cfg: qxrcmd did not end with 1: $(cat "$dir/qxrcmd.err")"
  for program in qxprint qxrcmd; do
    echo "$says" | tr '|' '\n' | while read -r word; do
      grep -qF -- "$word" "$dir/$program.err" || { echo "FAIL: $cfg: $program does not name $word: $(cat "$dir/$program.err")"; exit 1; }
    done || exit 1
    [ -z "$not" ] && continue
    echo "$not" | tr '|' '\n' | while read -r word; do
      if grep -qF -- "$word" "$dir/$program.err"; then echo "FAIL: $cfg: $program names $word: $(cat "$dir/$program.err")"; exit 1; fi
    done || exit 1
  done
}
every="Liberation Sans|Liberation Serif|Liberation Mono|Liberation Sans Narrow|Symbola|Unifont"
packages="fonts-liberation|fonts-symbola|fonts-unifont"
refused none "$every|$packages" ""
refused dejavu "$every|$packages" "DejaVu"
refused nosymbols "Symbola|fonts-symbola" "Liberation|fonts-liberation|Unifont|fonts-unifont"

# The configuration itself works: with every face in its folders the claim prints.
FONTCONFIG_FILE="$dir/all.conf" "$qxprint" "$dir/QXRCMD.ini" "$dir/Sample.QXR" "$dir/out.pdf" "Loss Control Sheet" \
  >"$dir/qxprint.out" 2>"$dir/qxprint.err" || fail "every face found, qxprint failed: $(cat "$dir/qxprint.err")"
[ -s "$dir/out.pdf" ] || fail "every face found, no PDF"
echo "missing-fonts-ok"
