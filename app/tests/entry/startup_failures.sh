#!/bin/sh
# qxrcmd's start-up refusals: its own words and exit codes, before any window or Qt
# message.  Usage: startup_failures.sh QXRCMD
qxrcmd=$1
fail() { echo "FAIL: $*"; exit 1; }
tmp=$(mktemp -d) || exit 1
xvfb=
trap '[ -z "$xvfb" ] || kill "$xvfb"; rm -rf "$tmp"' EXIT

# expect CODE TEXT COMMAND...: the command ends with CODE and says TEXT on standard error.
expect() {
  code=$1 text=$2
  shift 2
  "$@" >"$tmp/out" 2>"$tmp/err"
  got=$?
  [ "$got" -eq "$code" ] || fail "$* ended with $got, not $code: $(cat "$tmp/err")"
  grep -qF -- "$text" "$tmp/err" || fail "$* did not say \"$text\": $(cat "$tmp/err")"
  if grep -q "Reinstalling\|could not connect to display\|Aborted" "$tmp/err"; then fail "$* let Qt speak: $(cat "$tmp/err")"; fi
}

# A second archive is refused with the usage, as an unknown option is.
expect 2 "usage: qxrcmd" env QT_QPA_PLATFORM=offscreen "$qxrcmd" a.QXR b.QXR
expect 2 "one claim archive at a time" env QT_QPA_PLATFORM=offscreen "$qxrcmd" a.QXR b.QXR
# Displays that are set but do not answer (no X server on display 987, no such socket).
expect 1 "the display cannot be reached (DISPLAY=:987)" \
  env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY=:987 "$qxrcmd" a.QXR
expect 1 "WAYLAND_DISPLAY=qx-no-such-display" \
  env -u QT_QPA_PLATFORM -u DISPLAY XDG_RUNTIME_DIR="$tmp" WAYLAND_DISPLAY=qx-no-such-display "$qxrcmd" a.QXR
expect 1 "the display cannot be reached (DISPLAY=:987)" \
  env QT_QPA_PLATFORM=xcb DISPLAY=:987 "$qxrcmd" a.QXR
# No display at all.
expect 1 "no display" env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$qxrcmd" a.QXR
# A display that answers the check but refuses the window system afterwards (here: a
# screen it does not have), where Qt would end with its own fatal words and an abort.
if command -v Xvfb >/dev/null 2>&1; then
  Xvfb -displayfd 3 -nolisten tcp -screen 0 320x200x24 3>"$tmp/display" >/dev/null 2>&1 &
  xvfb=$!
  tries=0
  while [ ! -s "$tmp/display" ] && [ "$tries" -lt 100 ]; do sleep 0.1; tries=$((tries + 1)); done
  n=$(cat "$tmp/display")
  [ -n "$n" ] || fail "the virtual display did not start"
  mkdir "$tmp/t"
  expect 1 "the display cannot be reached (DISPLAY=:$n.7)" \
    env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR TMPDIR="$tmp/t" DISPLAY=":$n.7" "$qxrcmd" a.QXR
  [ -z "$(ls -A "$tmp/t")" ] || fail "the refused start left $(ls -A "$tmp/t") behind"
fi
echo qxrcmd-startup-ok
