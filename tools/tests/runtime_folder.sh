#!/bin/sh
# runtime_folder.sh QXDATAFOLDER QXSAMPLE QXPRINT PXDUMP QXRCMD: every program run where
# the session sets no runtime folder (XDG_RUNTIME_DIR) says nothing about it on standard
# error, and leaves no folder of its own behind when it ends.
set -u
qxdatafolder=$1 qxsample=$2 qxprint=$3 pxdump=$4 qxrcmd=$5
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/tmp"
failures=0
# quiet LABEL SECONDS COMMAND...: runs it without a runtime folder and with its own
# temporary folder; a program that runs until it is closed (the claim printer's screen)
# is ended after SECONDS (0: runs to its end), which is not a failure.
quiet() {
  label=$1 seconds=$2
  shift 2
  if [ "$seconds" -gt 0 ]; then set -- timeout "$seconds" "$@"; fi
  env -u XDG_RUNTIME_DIR TMPDIR="$dir/tmp" QT_QPA_PLATFORM=offscreen "$@" >"$dir/out" 2>"$dir/err"
  code=$?
  if grep -q "XDG_RUNTIME_DIR\|QStandardPaths" "$dir/err"; then
    echo "FAIL: $label warns about the runtime folder:"
    cat "$dir/err"
    failures=$((failures + 1))
  elif [ "$code" -ne 0 ] && [ "$code" -ne 124 ]; then
    echo "FAIL: $label ended with $code:"
    cat "$dir/err"
    failures=$((failures + 1))
  else
    echo "ok: $label"
  fi
  if [ "$seconds" -eq 0 ] && [ -n "$(ls -A "$dir/tmp")" ]; then
    echo "FAIL: $label left $(ls -A "$dir/tmp") in the temporary folder"
    failures=$((failures + 1))
  fi
  rm -rf "$dir/tmp"/* "$dir/tmp"/.[!.]* 2>/dev/null
}
quiet qxdatafolder 0 "$qxdatafolder" "$dir/data" "$dir/QXRCMD.ini"
quiet qxsample 0 "$qxsample" "$dir/Sample.QXR"
quiet "qxprint --list" 0 "$qxprint" --list "$dir/QXRCMD.ini" "$dir/Sample.QXR"
quiet qxprint 0 "$qxprint" "$dir/QXRCMD.ini" "$dir/Sample.QXR" "$dir/out.pdf" "Invoice"
quiet pxdump 0 "$pxdump" "$dir/data/PGT.db"
# A temporary folder nobody can make folders in (as /proc is, also for root).
quiet "qxprint (TMPDIR cannot be written)" 0 env TMPDIR=/proc "$qxprint" "$dir/QXRCMD.ini" "$dir/Sample.QXR" "$dir/out.pdf" "Invoice"
# The claim printer with its ini beside a copy of it, shown off screen until ended.
mkdir "$dir/bin"
cp "$qxrcmd" "$dir/bin/qxrcmd"
cp "$dir/QXRCMD.ini" "$dir/bin/QXRCMD.ini"
quiet qxrcmd 30 "$dir/bin/qxrcmd" "$dir/Sample.QXR"
[ "$failures" -eq 0 ] && echo "runtime-folder-ok"
