#!/bin/sh
# shared_folder.sh QXPRINT QXSAMPLE QXDATAFOLDER PDFTOTEXT: one data folder, two accounts
# of one group.  The administrator makes the data folder for the group (group
# read-write, setgid) and leaves a read-only settings file in it; each member prints the
# sample claim in turn, under the umask 022 of most accounts and then under 002, and
# gets the same pages; what the runs made in the folder keeps the group's rights and
# group (a run lock an earlier run kept to itself is named with its owner, and given
# the group's rights by that owner's next run); the settings file stays as it was.  Then both print at once: the one that comes
# second while the other prints is told in words who prints (account, machine,
# process), and the claims register is where it was after all of it.
# Makes its accounts and group (named qxt...) with useradd and groupadd and removes them
# again: root only; skipped otherwise.
set -eu
qxprint=$1 qxsample=$2 qxdatafolder=$3 pdftotext=$4
fail() { echo "FAIL: $*"; exit 1; }
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: needs root to make two accounts of one group (useradd, groupadd)"
  exit 77
fi
for tool in useradd userdel groupadd groupdel setpriv; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

tag=$$
group=qxtg$tag a=qxta$tag b=qxtb$tag
# Outside the test's own temporary folder, which the accounts may not be able to enter
# (in memory where there is such a folder: the data folder's tables are flushed).
base=/tmp
if [ -d /dev/shm ] && [ -w /dev/shm ]; then base=/dev/shm; fi
dir=$(mktemp -d "$base/qxt-shared.XXXXXX")
cleanup() {
  for account in "$a" "$b"; do
    if id "$account" >/dev/null 2>&1; then userdel "$account" 2>/dev/null || true; fi
    if getent group "$account" >/dev/null; then groupdel "$account" 2>/dev/null || true; fi
  done
  if getent group "$group" >/dev/null; then groupdel "$group" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
chmod 0755 "$dir"

groupadd "$group"
for account in "$a" "$b"; do
  # Each with a group of its own, the shared group beside it, as members usually are.
  useradd --no-create-home --user-group --groups "$group" --shell /usr/sbin/nologin "$account"
  mkdir -m 0700 "$dir/home-$account"
  chown "$account:" "$dir/home-$account"
done
setpriv --reuid="$a" --regid="$a" --init-groups test -x "$qxprint" ||
  { echo "SKIP: the accounts cannot reach $qxprint (its folders are not open to everyone)"; exit 77; }

# The administrator's data folder for the group, made before the tool fills it.
data=$dir/data
mkdir "$data"
chgrp "$group" "$data"
chmod 2770 "$data"
(umask 022 && "$qxdatafolder" "$data" "$dir/QXRCMD.ini" >/dev/null)
"$qxsample" "$dir/Sample.QXR" >/dev/null
chmod 0644 "$dir/QXRCMD.ini" "$dir/Sample.QXR"
register() { (cd "$data" && find . -maxdepth 1 -iname 'claims.*' -type f -exec sha256sum {} + | sort); }
registerBefore=$(register)
[ -n "$registerBefore" ] || fail "the data folder has no claims register"
find "$data" ! -perm -g+rw -exec echo "FAIL: the data folder tool left {} without the group's rights" \; | grep . && exit 1

# settings MODE: UserP.ini made read-only (0444) or the group's (0660) by the administrator.
settings() {
  chown "root:$group" "$data/UserP.ini"
  chmod "$1" "$data/UserP.ini"
  settingsBefore=$(stat -c '%a %U %G %s' "$data/UserP.ini")$(sha256sum <"$data/UserP.ini")
}
settingsKept() {
  now=$(stat -c '%a %U %G %s' "$data/UserP.ini")$(sha256sum <"$data/UserP.ini")
  [ "$now" = "$settingsBefore" ] || fail "the settings file changed: $settingsBefore -> $now"
}

# as ACCOUNT UMASK OUT: qxprint of the estimates of the sample claim as that account, in
# place of the calling shell (called in a subshell, whose process it becomes).
as() {
  account=$1 mask=$2 out=$3
  shift 3
  exec setpriv --reuid="$account" --regid="$account" --init-groups -- \
    env -i PATH=/usr/bin:/bin HOME="$dir/home-$account" TMPDIR="$dir/home-$account" QT_QPA_PLATFORM=offscreen \
    sh -c 'umask "$1"; shift; exec "$@"' sh "$mask" \
    "$qxprint" --template "Estimates Only" "$dir/QXRCMD.ini" "$dir/Sample.QXR" "$dir/home-$account/$out" "$@"
}
printsAs() {
  (as "$1" "$2" out.pdf) >"$dir/stdout" 2>"$dir/stderr" || { cat "$dir/stderr"; fail "$1 (umask $2) could not print"; }
  "$pdftotext" -layout "$dir/home-$1/out.pdf" "$dir/$1-$2.txt"
}
# What the runs made in the data folder: the group's rights (and setgid for folders)
# and the group.
madeShared() {
  for f in claim.qxe claim.qxe/claim.qxn Network; do
    [ "$(stat -c '%G' "$data/$f")" = "$group" ] || fail "$f is not the group's"
    [ "$(stat -c '%A' "$data/$f" | cut -c5-7)" = "rws" ] || fail "$f: $(stat -c '%A' "$data/$f"), not group rws"
  done
  [ "$(stat -c '%A %G' "$data/claim.qxe/QXRCMD.lck" | cut -c5-6)" = "rw" ] || fail "the run lock is not the group's to write"
  [ "$(stat -c '%G' "$data/claim.qxe/QXRCMD.lck")" = "$group" ] || fail "the run lock is not the group's"
}

# An earlier build's run of a's kept its run lock to itself (0644): b is told whose it
# is; a's next run gives the group its rights to it.
lock=$data/claim.qxe/QXRCMD.lck
mkdir "$data/claim.qxe"
: >"$lock"
chown "$a:$group" "$data/claim.qxe" "$lock"
chmod 2775 "$data/claim.qxe"
chmod 0644 "$lock"
if (as "$b" 022 legacy.pdf) >/dev/null 2>"$dir/legacy"; then fail "b printed through a's own run lock"; fi
grep -qF "its run lock \"$lock\" cannot be opened (Permission denied): the account \"$a\" made it" "$dir/legacy" ||
  fail "b was not told whose the run lock is: $(cat "$dir/legacy")"

# Read-only: it stays as it was, though the prints would add a key to it.
settings 0444
printsAs "$a" 022
madeShared
printsAs "$b" 022
settingsKept
# The group's: the first print may add its key; the file keeps its rights and group,
# and prints that change nothing leave it.
settings 0660
printsAs "$b" 002
[ "$(stat -c '%a %G' "$data/UserP.ini")" = "660 $group" ] || fail "the settings file lost its rights or group: $(stat -c '%a %U %G' "$data/UserP.ini")"
settingsBefore=$(stat -c '%a %U %G %s' "$data/UserP.ini")$(sha256sum <"$data/UserP.ini")
printsAs "$a" 002
settingsKept
madeShared
for t in "$b-022" "$b-002" "$a-002"; do
  cmp -s "$dir/$a-022.txt" "$dir/$t.txt" || fail "the pages of $t are not those of $a-022"
done
[ -s "$dir/$a-022.txt" ] || fail "no pages"

# At once.  a prints; while it holds the folder it is stopped, and b is told who prints.
(as "$a" 022 held.pdf) >"$dir/held.out" 2>&1 &
holder=$!
tries=0
until grep -q "Process=$holder" "$lock" 2>/dev/null && grep -q "State=printing" "$lock"; do
  tries=$((tries + 1))
  [ "$tries" -lt 1000 ] || fail "the holder never said it prints: $(cat "$dir/held.out")"
  sleep 0.01
done
kill -STOP "$holder"
if (as "$b" 022 refused.pdf) >/dev/null 2>"$dir/refused"; then kill -CONT "$holder"; fail "b printed while a held the folder"; fi
kill -CONT "$holder"
wait "$holder" || fail "a could not finish: $(cat "$dir/held.out")"
expected="Another copy of the claim printer is printing from the data folder \"$data\" (account \"$a\" on machine \"$(hostname)\", process $holder)."
grep -qF "$expected" "$dir/refused" || fail "b was not told who prints: $(cat "$dir/refused")"
grep -qF "Wait until it has finished, then open this claim again." "$dir/refused" || fail "b was not told to wait"
[ ! -e "$dir/home-$b/refused.pdf" ] || fail "the refused run left a PDF"

# Started together: each prints or is told another prints; at least one prints.
(as "$a" 022 together.pdf) >/dev/null 2>"$dir/together-a" &
first=$!
(as "$b" 022 together.pdf) >/dev/null 2>"$dir/together-b" || true
wait "$first" || true
printed=0
for who in a b; do
  eval account=\$$who
  if [ -s "$dir/home-$account/together.pdf" ]; then
    printed=$((printed + 1))
  else
    grep -q "Another copy of the claim printer is printing from the data folder" "$dir/together-$who" ||
      fail "$account neither printed nor was told why: $(cat "$dir/together-$who")"
  fi
done
[ "$printed" -ge 1 ] || fail "neither printed"

settingsKept
madeShared
[ "$(register)" = "$registerBefore" ] || fail "the claims register is not where it was"
[ ! -e "$data/claim.qxe/register.aside" ] || fail "the register was left aside"
echo "qxprint-shared-folder-ok"
