#!/usr/bin/env bash
# Writes the .MB fuzz target's seeds: for every table of FOLDER with a .MB beside it, a
# file holding the table's name (PREFIX + its path under FOLDER) on the first line and
# its .MB after it, within the fuzz runs' input size.
#   mb_seeds.sh FOLDER PREFIX RECURSIVE(0|1) OUT
set -euo pipefail
folder=$1 prefix=$2 recursive=$3 out=$4
mkdir -p "$out"
[ -d "$folder" ] || exit 0
depth=()
[ "$recursive" = 1 ] || depth=(-maxdepth 1)
find "$folder" "${depth[@]}" -type f -iname '*.db' -print0 | sort -z | while IFS= read -r -d '' db; do
  stem=${db%.*}
  for mb in "$stem.MB" "$stem.mb" "$stem.Mb" "$stem.mB"; do
    [ -f "$mb" ] || continue
    label=$prefix${db#"$folder"/}
    { printf '%s\n' "$label"; head -c $((262144 - ${#label} - 1)) "$mb"; } > "$out/$(printf '%s' "$label" | tr '/' '_').seed"
    break
  done
done
