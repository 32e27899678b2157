#!/usr/bin/env bash
# Runs one fuzz target for a time budget.
#   fuzzrun.sh MODE PROGRAM SECONDS WORKDIR REGRESSIONS [SEED-FILE-OR-FOLDER | --dict=FILE | --max_len=BYTES...]
# MODE libfuzzer: a coverage-guided run that mutates a corpus made of the seeds (files
#   are copied into WORKDIR/seeds at run time, folders are read where they are), the
#   inputs it found before (WORKDIR/corpus) and the regression seeds (REGRESSIONS);
#   it stops after SECONDS and prints libFuzzer's final coverage.  A crash is kept in
#   WORKDIR/crashes and the run fails.
# MODE replay: the replay driver of builds without libFuzzer feeds it the same inputs.
# QX_FUZZ_GENERATED (optional) names a folder of seeds made by the sample tools; its
# subfolder named like the program joins the seeds.
# --dict=FILE names a dictionary of the format's keywords and magic values that steers
# libFuzzer's mutations; --max_len=BYTES caps its inputs (256 KB by default); the replay
# driver has no use for either.
set -euo pipefail
mode=$1 program=$2 seconds=$3 work=$4 regressions=$5
shift 5
name=$(basename "$program")
mkdir -p "$work/corpus" "$work/seeds" "$work/crashes"
dirs=() dictopt=() maxlen=262144
for s in "$@" "$regressions" "${QX_FUZZ_GENERATED:+$QX_FUZZ_GENERATED/$name}"; do
  [ -n "$s" ] || continue
  if [[ "$s" == --dict=* ]]; then
    dictopt=(-dict="${s#--dict=}")
  elif [[ "$s" == --max_len=* ]]; then
    maxlen=${s#--max_len=}
  elif [ -d "$s" ]; then
    dirs+=("$s")
  elif [ -f "$s" ] && [ "$(stat -c %s "$s")" -le 1048576 ]; then
    cp -f "$s" "$work/seeds/"
  fi
done

if [ "$mode" = replay ]; then
  QX_FUZZ_SECONDS=$seconds exec "$program" "$work/seeds" "${dirs[@]}"
fi

# One input may take at most QX_FUZZ_TIMEOUT seconds (120 by default; a deadlock or a
# runaway loop counts as a crash); -max_total_time ends the run cleanly, libFuzzer's
# exit code tells a crash.
# With LeakSanitizer off (scripts/fuzz turns it off) libFuzzer's second run of each input
# that allocated more than it freed looks for leaks it cannot report: a quarter of the
# time of a target whose tables stay cached between inputs.
leakopt=()
[[ ":${ASAN_OPTIONS:-}:" != *:detect_leaks=0:* ]] || leakopt=(-detect_leaks=0)
set +e
"$program" "${dictopt[@]}" "${leakopt[@]}" -max_total_time="$seconds" -timeout="${QX_FUZZ_TIMEOUT:-120}" -rss_limit_mb=3072 -max_len="$maxlen" \
  -print_final_stats=1 -artifact_prefix="$work/crashes/" \
  "$work/corpus" "$work/seeds" "${dirs[@]}" 2>"$work/log.txt"
rc=$?
set -e
grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::number_of_executed_units' "$work/log.txt" | sed "s/^/$name: /" || true
if [ $rc -ne 0 ]; then
  tail -n 60 "$work/log.txt"
  echo "$name: crashed; the input is in $work/crashes" >&2
fi
exit $rc
